/*
 * Builds 1Sat ordinal locking scripts and reads their envelopes back. The builder appends, after
 * the P2PKH script, OP_FALSE OP_IF, the "ord" marker push and numbered fields, then OP_ENDIF, and
 * optionally an OP_RETURN MAP tail. The parser walks the same layout with ov_kelvo_read_push,
 * which decodes one data push at a time. Both sides share no state.
 */
#include "chain/inscription.h"

#include "base/text.h"
#include "chain/address.h"
#include "chain/tx.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace {

// The Bitcom prefix that the MAP protocol is registered under.
const char* const kMapPrefix = "1PuQa7K62MiKCtssSLKy1kh56WWU7MtUR5";

// Pushes the string's raw bytes as one data push, with no terminator, so "ord" becomes 0x03 'o'
// 'r' 'd'.
void put_push(std::vector<uint8_t>& out, const std::string& text)
{
    ov_kelvo_put_pushdata(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The "name" text of a metadata JSON object; "" for anything else.
std::string metadata_name(const std::string& metadata)
{
    // Parsing without exceptions turns invalid JSON into a discarded value, which is not an
    // object, so malformed metadata gives "" instead of throwing.
    nlohmann::json doc = nlohmann::json::parse(metadata, nullptr, false);
    if (!doc.is_object()) return {};
    auto it = doc.find("name");
    if (it == doc.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Little-endian length of n bytes at pos; false when they run past the end.
bool read_length(const std::vector<uint8_t>& script, size_t& pos, int n, size_t& len)
{
    // Callers keep pos at or below the size, so the subtraction counts the bytes left. For
    // example, a width of 2 with bytes 0x10 0x01 gives len 0x0110 = 272.
    if (script.size() - pos < static_cast<size_t>(n)) return false;
    len = 0;
    for (int i = 0; i < n; ++i) len |= static_cast<size_t>(script[pos + i]) << (8 * i);
    pos += n;
    return true;
}

} // namespace

std::vector<uint8_t> ov_kelvo_inscription_script(const std::array<uint8_t, 20>& key_hash,
                                                 const std::string& content_type,
                                                 const std::vector<uint8_t>& content,
                                                 const std::string& metadata, const std::string& tag)
{
    std::vector<uint8_t> script = ov_kelvo_p2pkh_script(key_hash);
    script.push_back(0x00);  // OP_FALSE
    script.push_back(0x63);  // OP_IF
    put_push(script, std::string("ord"));
    script.push_back(0x51);  // field 1: content type
    put_push(script, content_type);
    if (!metadata.empty()) {
        script.push_back(0x55);  // field 5: metadata
        put_push(script, metadata);
    }
    // The body is written last, after the content type and the optional metadata.
    script.push_back(0x00);  // field 0: body
    ov_kelvo_put_pushdata(script, content);
    script.push_back(0x68);  // OP_ENDIF
    // The tag is checked here as well, so the metadata JSON is parsed only when a MAP tail will be
    // written.
    if (!tag.empty()) append_art_ownership(script, ov_utf8_cut(metadata_name(metadata), 48), tag);
    return script;
}

void append_art_ownership(std::vector<uint8_t>& script, const std::string& name, const std::string& tag)
{
    // This guard stops a direct caller with an empty tag from getting even a lone OP_RETURN.
    if (tag.empty()) return;
    script.push_back(0x6a);  // OP_RETURN
    for (const char* word : {kMapPrefix, "SET", "app", "ArtOwnership", "type", "ord"})
        put_push(script, std::string(word));
    if (!name.empty()) {
        put_push(script, std::string("name"));
        put_push(script, name);
    }
    put_push(script, std::string("tag"));
    put_push(script, tag);
}

bool ov_kelvo_read_push(const std::vector<uint8_t>& script, size_t& pos, std::vector<uint8_t>& out)
{
    out.clear();
    if (pos >= script.size()) return false;
    size_t at = pos;
    uint8_t op = script[at++];
    size_t len = 0;
    // Opcodes 0x00..0x4b push that many bytes directly, and 0x00 gives an empty push.
    if (op <= 0x4b) {
        len = op;
    } else if (op == 0x4c || op == 0x4d || op == 0x4e) {
        // OP_PUSHDATA1/2/4 carry a little-endian length of 1, 2 or 4 bytes. For example, 0x4d 0x00
        // 0x02 means 512 bytes follow.
        int width = op == 0x4c ? 1 : op == 0x4d ? 2 : 4;
        if (!read_length(script, at, width, len)) return false;
    } else {
        // Every other opcode, OP_1..OP_16 included, is refused here. On any failure pos is
        // unchanged because only the copy at moves.
        return false;
    }
    if (script.size() - at < len) return false;
    out.assign(script.begin() + static_cast<std::ptrdiff_t>(at),
               script.begin() + static_cast<std::ptrdiff_t>(at + len));
    pos = at + len;
    return true;
}

bool ov_kelvo_parse_inscription(const std::vector<uint8_t>& script, size_t& pos, std::string& content_type,
                                std::vector<uint8_t>* body, std::string* metadata)
{
    content_type.clear();
    if (metadata) metadata->clear();
    // Six bytes is the least an envelope can open with: OP_FALSE, OP_IF, 0x03 and "ord". The first
    // test keeps the subtraction from wrapping.
    if (pos > script.size() || script.size() - pos < 6) return false;
    if (script[pos] != 0x00 || script[pos + 1] != 0x63) return false;
    size_t at = pos + 2;
    std::vector<uint8_t> push;
    if (!ov_kelvo_read_push(script, at, push)) return false;
    if (push != std::vector<uint8_t>{'o', 'r', 'd'}) return false;

    // Later fields of the same number replace earlier ones; unknown numbered fields are skipped.
    std::vector<uint8_t> content, type, meta;
    while (at < script.size() && script[at] != 0x68) {
        uint8_t field = script[at];
        // Field markers are 0x00 (body) or OP_1..OP_16 (0x51..0x60, fields 1..16). Any other byte
        // before OP_ENDIF makes the whole envelope invalid.
        bool known = field == 0x00 || (field >= 0x51 && field <= 0x60);
        if (!known) return false;
        ++at;
        if (!ov_kelvo_read_push(script, at, push)) return false;
        // Only fields 0, 1 and 5 are kept. Other numbered fields still need a valid push after
        // them.
        if (field == 0x00) content = push;
        else if (field == 0x51) type = push;
        else if (field == 0x55) meta = push;
    }
    // The loop stopped at the end of the script rather than at 0x68.
    if (at >= script.size()) return false;  // no OP_ENDIF
    // pos, body and metadata are set before the content-type test, so an envelope with no type
    // still moves pos past OP_ENDIF and fills them while returning false.
    pos = at + 1;
    content_type.assign(type.begin(), type.end());
    if (body) *body = std::move(content);
    if (metadata) metadata->assign(meta.begin(), meta.end());
    return !content_type.empty();
}
