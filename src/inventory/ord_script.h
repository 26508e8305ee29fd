// The two shapes of a 1Sat output script that carries an inscription: a P2PKH part followed
// by the "ord" envelope, or the envelope followed directly by the P2PKH part. Pure; any thread.
#pragma once

#include "chain/hash.h"

#include <string>

// What one such script holds.
struct OvKelvoScriptInscription {
    OvHash160 owner{};        // key hash of the P2PKH part
    std::string type;         // content type, never empty on success
    OvBytes body;
    std::string text;         // the envelope's text field (tag 5)
};

// True when the first 25 bytes from pos are a P2PKH script.
bool ov_kelvo_is_p2pkh_at(const OvBytes& script, size_t pos);
// Reads the script in either shape; false (out reset) for a bare P2PKH script, a script
// without an envelope, or an envelope that is not next to a P2PKH part.
bool ov_kelvo_script_inscription(const OvBytes& script, OvKelvoScriptInscription& out);
