/*
 * Loads and stores the held contacts list, ov_kelvo_contacts, from and to a wallet JSON object.
 * Each destination is normalised so that one contact written with or without a leading "@" or "$",
 * in other letter case, or with the family paymail domain compares equal. Loading clears the list
 * first and rebuilds it in file order. Saving writes no "contacts" member when the list is empty.
 */
#include "wallet/wallet_contacts.h"

#include "base/held.h"
#include "base/settings.h"
#include "base/text.h"
#include "wallet/json_io.h"

using nlohmann::json;

namespace {

constexpr size_t NOTE_MAX = 80;

bool trim_byte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string ov_kelvo_trim(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && trim_byte(text[first])) ++first;
    while (last > first && trim_byte(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::string ov_kelvo_contact_dest_normalize(const std::string& text)
{
    std::string dest = ov_kelvo_trim(text);
    const size_t start = dest.find_first_not_of("@$");
    dest = ov_kelvo_trim(start == std::string::npos ? std::string() : dest.substr(start));
    // Text over 25 bytes beginning with "1" is kept as typed, case included, and is not
    // lower-cased or stripped of a domain.
    if (dest.size() > 25 && dest[0] == '1') return dest;
    dest = lower_string(dest);
    const std::string domain = lower_string(ov_settings()->paymail_domain);
    const size_t at = dest.find('@');
    if (at != std::string::npos && !domain.empty() && dest.substr(at + 1) == domain) dest.erase(at);
    return dest;
}

bool ov_kelvo_contacts_from_json(const json& wallet)
{
    ov_kelvo_contacts.clear();
    auto list = wallet.find("contacts");
    if (list == wallet.end() || !list->is_array()) return true;
    for (const json& e : *list) {
        if (!e.is_object()) continue;
        std::string dest, note;
        if (!ov_json_text_member(e, "dest", dest) || !ov_json_text_member(e, "note", note)) {
            // One malformed entry discards every contact already read, so a partial list is never
            // kept.
            ov_kelvo_contacts.clear();
            return false;
        }
        dest = ov_kelvo_contact_dest_normalize(dest);
        if (dest.empty()) continue;
        // The note is trimmed before the cut, so the 80-byte limit counts only its inner text.
        ov_kelvo_contacts.push_back({dest, ov_utf8_cut(ov_kelvo_trim(note), NOTE_MAX)});
    }
    return true;
}

void ov_kelvo_contacts_to_json(json& wallet)
{
    if (ov_kelvo_contacts.empty()) return;
    json list = json::array();
    for (const OvKelvoContact& c : ov_kelvo_contacts) {
        json entry = {{"dest", c.dest}};
        if (!c.note.empty()) entry["note"] = c.note;
        list.push_back(std::move(entry));
    }
    wallet["contacts"] = std::move(list);
}
