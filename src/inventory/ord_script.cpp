/*
 * Recognizes an inscription script in one of two layouts and takes the owner key hash from its
 * P2PKH part. The first layout is P2PKH first, then the envelope. The second is the envelope, with
 * the P2PKH part right where the envelope parser leaves pos.
 */
#include "inventory/ord_script.h"

#include "chain/inscription.h"

#include <algorithm>

bool ov_kelvo_is_p2pkh_at(const OvBytes& script, size_t pos)
{
    // The first test keeps the subtraction from wrapping when pos is past the end. For example, a
    // size of 30 at pos 10 leaves 20 bytes, so the answer is false.
    if (script.size() < pos || script.size() - pos < 25) return false;
    return script[pos] == 0x76 && script[pos + 1] == 0xa9 && script[pos + 2] == 0x14 && script[pos + 23] == 0x88 &&
           script[pos + 24] == 0xac;
}

namespace {

void take_owner(const OvBytes& script, size_t p2pkh_at, OvHash160& owner)
{
    // The 20-byte hash follows the 3 opcode bytes, so it is read from p2pkh_at+3.
    std::copy_n(script.begin() + static_cast<std::ptrdiff_t>(p2pkh_at + 3), owner.size(), owner.begin());
}

}  // namespace

bool ov_kelvo_script_inscription(const OvBytes& script, OvKelvoScriptInscription& out)
{
    out = OvKelvoScriptInscription{};
    size_t pos = 0;
    // Needs more than 25 bytes, so a script that is exactly a P2PKH part goes to the
    // envelope-first path below.
    if (script.size() > 25 && ov_kelvo_is_p2pkh_at(script, 0)) {
        pos = 25;
        if (!ov_kelvo_parse_inscription(script, pos, out.type, &out.body, &out.text)) {
            out = OvKelvoScriptInscription{};
            return false;
        }
        take_owner(script, 0, out.owner);
        return true;
    }
    // Parsing starts at pos 0 and moves pos past the envelope, where the P2PKH part must begin.
    const bool parsed = ov_kelvo_parse_inscription(script, pos, out.type, &out.body, &out.text);
    if (!parsed || !ov_kelvo_is_p2pkh_at(script, pos)) {
        out = OvKelvoScriptInscription{};
        return false;
    }
    take_owner(script, pos, out.owner);
    return true;
}
