/*
 * Reads BSV-20 inscription bodies with nlohmann::json in non-throwing mode and does arithmetic on
 * token amounts kept as decimal text. Names are trimmed and cut through clean_name. Amounts are
 * digit strings normalised by norm_digits, and add, subtract and compare work digit by digit on
 * those texts.
 */
#include "inventory/bsv20.h"

#include "base/text.h"

namespace {

using nlohmann::json;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

json parse_or_discarded(const std::string& text)
{
    // Parsing without exceptions yields a discarded value on bad input, which is not an object, so
    // callers fall through to their non-JSON path.
    return json::parse(text, nullptr, false);
}

// Reads obj[key] into out when it is a string; false when present with another type.
bool read_string(const json& obj, const char* key, std::string& out)
{
    auto it = obj.find(key);
    // An absent key leaves out untouched and counts as success; only a present value that is not a
    // string fails.
    if (it == obj.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

std::string zero_when_empty(const std::string& digits) { return digits.empty() ? "0" : digits; }

}  // namespace

std::string ov_kelvo_clean_name(const std::string& text)
{
    size_t begin = 0;
    while (begin < text.size() && is_blank(text[begin])) ++begin;
    size_t end = text.size();
    while (end > begin && (is_blank(text[end - 1]) || text[end - 1] == '\n')) --end;
    return ov_utf8_cut(text.substr(begin, end - begin), OV_KELVO_NAME_MAX);
}

std::string ov_kelvo_name_from_text(const std::string& text)
{
    if (text.empty()) return "";
    json doc = parse_or_discarded(text);
    if (doc.is_object()) {
        auto it = doc.find("name");
        if (it == doc.end()) return "";
        if (it->is_string()) return ov_kelvo_clean_name(it->get<std::string>());
    }
    if (text.size() > OV_KELVO_NAME_MAX || text.find('\0') != std::string::npos) return "";
    return ov_kelvo_clean_name(text);
}

std::string ov_kelvo_json_amt(const json& value)
{
    if (!value.is_object()) return "";
    auto it = value.find("amt");
    if (it == value.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
    // Negative integers and floating-point amounts give "".
    if (it->is_number_integer() && it->get<int64_t>() >= 0) return std::to_string(it->get<int64_t>());
    return "";
}

std::string ov_kelvo_json_dec(const json& value)
{
    if (!value.is_object()) return "";
    auto it = value.find("dec");
    if (it == value.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    return "";
}

bool ov_kelvo_parse_bsv20(const std::vector<uint8_t>& content, Bsv20Fields& fields)
{
    fields = Bsv20Fields{};
    if (content.empty()) return false;
    json doc = json::parse(content.begin(), content.end(), nullptr, false);
    if (!doc.is_object()) return false;
    std::string p;
    // A missing "p" leaves p empty, so it fails like a wrong protocol.
    if (!read_string(doc, "p", p) || p != "bsv-20") return false;
    if (!read_string(doc, "op", fields.op)) return false;
    fields.amt = ov_kelvo_json_amt(doc);
    if (!read_string(doc, "sym", fields.sym)) return false;
    fields.dec = ov_kelvo_json_dec(doc);
    if (!read_string(doc, "icon", fields.icon)) return false;
    std::string name;
    if (!read_string(doc, "name", name)) return false;
    fields.name = ov_kelvo_clean_name(name);
    if (!read_string(doc, "id", fields.id)) return false;
    // Every other member may be absent; the body counts only when amt is not empty.
    return !fields.amt.empty();
}

std::string ov_kelvo_norm_digits(const std::string& text)
{
    size_t begin = 0;
    while (begin < text.size() && is_blank(text[begin])) ++begin;
    size_t end = text.size();
    while (end > begin && is_blank(text[end - 1])) --end;
    if (begin == end) return "";
    for (size_t i = begin; i < end; ++i)
        if (text[i] < '0' || text[i] > '9') return "";
    while (end - begin > 1 && text[begin] == '0') ++begin;
    return text.substr(begin, end - begin);
}

std::string ov_kelvo_dec_sub(const std::string& a, const std::string& b)
{
    if (a.empty()) return "0";
    std::string out(a.size(), '0');
    int borrow = 0;
    // Example: a="105", b="7": 5-7 borrows to 8, 0-0-1 borrows to 9, 1-0-1 gives 0, and "098"
    // normalises to "98".
    for (size_t k = 0; k < a.size(); ++k) {
        size_t ia = a.size() - 1 - k;
        int db = k < b.size() ? b[b.size() - 1 - k] - '0' : 0;
        int d = (a[ia] - '0') - db - borrow;
        borrow = d < 0 ? 1 : 0;
        if (d < 0) d += 10;
        out[ia] = static_cast<char>('0' + d);
    }
    return zero_when_empty(ov_kelvo_norm_digits(out));
}

std::string ov_kelvo_dec_add(const std::string& a, const std::string& b)
{
    const std::string x = zero_when_empty(ov_kelvo_norm_digits(a));
    const std::string y = zero_when_empty(ov_kelvo_norm_digits(b));
    // One extra place holds a final carry: "999"+"1" runs four places and gives "1000".
    const size_t n = std::max(x.size(), y.size()) + 1;
    std::string out(n, '0');
    int carry = 0;
    for (size_t k = 0; k < n; ++k) {
        int dx = k < x.size() ? x[x.size() - 1 - k] - '0' : 0;
        int dy = k < y.size() ? y[y.size() - 1 - k] - '0' : 0;
        int d = dx + dy + carry;
        carry = d / 10;
        out[n - 1 - k] = static_cast<char>('0' + d % 10);
    }
    return ov_kelvo_norm_digits(out);
}

bool ov_kelvo_dec_less(const std::string& a, const std::string& b)
{
    const std::string x = zero_when_empty(ov_kelvo_norm_digits(a));
    const std::string y = zero_when_empty(ov_kelvo_norm_digits(b));
    // Normalised texts have no leading zeros, so the shorter one is smaller and equal lengths
    // compare as strings: "9" < "10", "12" < "21".
    if (x.size() != y.size()) return x.size() < y.size();
    return x < y;
}
