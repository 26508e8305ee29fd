// Completing and signing the family signed records this program writes (marketplace posts,
// reports, gate and button records, Pexmar trade records) with the wallet's identity key,
// then verifying the result exactly as a reader would, identity-key lookup included.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// Fills the record's author fields for its kind, signs its canonical text with the identity
// key, stores "pubkey" and "sig" and verifies the record. True with an empty error; false with
// "Connect Kelvo" (nothing written), the signer's text, or a failed self-verification text
// (the record then holds every field written). Takes no lock of its own; the wallet accessors
// and the signer take ov_kelvo_state_lock each for their own duration.
bool ov_record_sign(nlohmann::json& record, std::string& error);
