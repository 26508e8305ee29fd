// The small decoders that outside text passes through: hex (strict and lenient), base64,
// Base58Check addresses, SEC public keys, UTF-8 tests and cuts, outpoint texts in their forms,
// BIP39 words, signed-message signatures, and the handle, alias, label, paymail and URL
// texts. Where a decoder has an encoder, what it accepts must encode back.
#include "base/settings.h"
#include "base/text.h"
#include "chain/address.h"
#include "chain/art_tag.h"
#include "chain/hex.h"
#include "chain/inscription.h"
#include "chain/keys.h"
#include "chain/message.h"
#include "chain/outpoint.h"
#include "fuzz_support.h"
#include "net/http.h"
#include "wallet/identity_lookup.h"
#include "wallet/label_registry.h"
#include "wallet/record_text.h"
#include "wallet/registry_bind.h"
#include "wallet/registry_files.h"
#include "wallet/wallet_contacts.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Three checks. First, any bytes must come back unchanged from encode then strict decode. Second,
// when the strict decoder yields bytes, re-encoding them must give the lower-cased input, so
// strict decoding accepts hex digits in either case and nothing else. An empty result is skipped,
// because it stands for both a refusal and an empty input. Third, the lenient decoder, where it
// succeeds and strict did too, must agree with it.
void hex_codecs(const std::string& text, const std::vector<uint8_t>& bytes)
{
    ZT_FUZZ_CHECK(ov_kelvo_hex_decode(ov_kelvo_hex_encode(bytes)) == bytes);
    const std::vector<uint8_t> strict = ov_kelvo_hex_decode(text);
    if (!strict.empty()) ZT_FUZZ_CHECK(ov_kelvo_hex_encode(strict) == lower_string(text));
    std::vector<uint8_t> lenient;
    if (ov_hex_decode_text(text, lenient) && !strict.empty()) ZT_FUZZ_CHECK(lenient == strict);
}

void base64_codec(const std::string& text, const std::vector<uint8_t>& bytes)
{
    OvBytes out;
    // The lenient decoder must accept whatever the encoder makes, whatever the bytes. The raw text
    // after it only has to pass without a crash, and its result is not checked.
    ZT_FUZZ_CHECK(ov_kelvo_base64_decode_lenient(ov_kelvo_base64_encode(bytes), out) && out == bytes);
    ov_kelvo_base64_decode_lenient(text, out);
}

void address_and_key(const std::string& text, const std::vector<uint8_t>& bytes)
{
    std::array<uint8_t, 20> hash{};
    // A text the decoder accepts as an address must encode back to exactly that text from its
    // 20-byte hash.
    if (ov_kelvo_address_decode(text, hash)) ZT_FUZZ_CHECK(ov_kelvo_address_from_hash160(hash) == text);
    // The result is either empty or 66 hex characters, and a non-empty key must yield some
    // address.
    const std::string key = ov_pubkey_compressed_hex(bytes);
    ZT_FUZZ_CHECK(key.empty() || key.size() == 66);
    if (!key.empty()) ZT_FUZZ_CHECK(!ov_kelvo_address_from_pub(key).empty());
    std::string pub;
    if (ov_kelvo_pub_from_priv(text, pub)) ZT_FUZZ_CHECK(pub.size() == 66);
    std::array<uint8_t, 16> entropy{};
    // Only has to pass without a crash; the 16-byte entropy is not checked.
    ov_kelvo_mnemonic_entropy(text, entropy);
}

void utf8(const std::string& text, size_t cut)
{
    // The cut must be a prefix of the text of at most cut bytes. When the text is valid UTF-8 the
    // prefix must be too, so a cut never leaves half a character.
    const std::string part = ov_utf8_cut(text, cut);
    ZT_FUZZ_CHECK(part.size() <= cut && text.compare(0, part.size(), part) == 0);
    if (ov_utf8_valid(text)) ZT_FUZZ_CHECK(ov_utf8_valid(part));
    ov_trim_space(text);
    ov_kelvo_trim(text);
}

void outpoints(const std::string& text)
{
    std::string txid;
    int32_t vout = -1;
    if (ov_kelvo_parse_outpoint(text, txid, vout)) {
        ZT_FUZZ_CHECK(ov_kelvo_is_hex64(txid) && vout >= 0);
        std::string again;
        int32_t again_vout = -1;
        // Rebuilding the accepted outpoint in the txid_vout form must parse back to the same txid
        // and index.
        ZT_FUZZ_CHECK(ov_kelvo_parse_outpoint(txid + "_" + std::to_string(vout), again, again_vout));
        ZT_FUZZ_CHECK(again == txid && again_vout == vout);
        ZT_FUZZ_CHECK(art_tag_key(text) == lower_string(txid) + "_" + std::to_string(vout) ||
                      art_tag_key(text) == lower_string(text));
        // The same outpoint must match itself when its txid is given in reversed byte order.
        ZT_FUZZ_CHECK(ov_kelvo_same_txid_vout(txid, vout, ov_kelvo_txid_reversed(txid), vout));
    }
    art_tag_key(text);
    ov_kelvo_txid_reversed(text);
    ov_kelvo_outpoint_key(text, 0);
}

void names(const std::string& text)
{
    std::string name, domain;
    ov_split_paymail(text, name, domain);
    // A paymail split yields both a name and a domain, or neither.
    ZT_FUZZ_CHECK(name.empty() == domain.empty());
    const std::string handle = lower_string(ov_normalize_handle(text));
    ov_identity_handle_is_label(handle);
    const std::string label = ov_paymail_normalize_label(text);
    // A normalized label that is non-empty, at most 64 bytes and not "." or ".." must count as a
    // handle label.
    if (!label.empty() && label.size() <= 64 && label != "." && label != "..")
        ZT_FUZZ_CHECK(ov_identity_handle_is_label(label));
    normalize_alias(text);
    ov_kelvo_contact_dest_normalize(text);
    ov_is_address_text(text);
    ov_kelvo_wallet_id_form_ok(text);
    const std::string stem = ov_kelvo_bind_file_stem(text);
    // Whatever the text, the stem is non-empty, at most 96 bytes and holds no slash, backslash or
    // dot, so it cannot name a path outside its own folder.
    ZT_FUZZ_CHECK(!stem.empty() && stem.size() <= 96 && stem.find_first_of("/\\.") == std::string::npos);
    ov_kelvo_url_encode(text);
    ov_settings_is_loopback_url(text);
}

void signature(const uint8_t* data, size_t size)
{
    // Splits the raw bytes on their own: up to 140 bytes become the key text, up to 100 the
    // signature, and the rest the message.
    FuzzedDataProvider in(data, size);
    const std::string pub = in.ConsumeRandomLengthString(140);
    const std::string sig = in.ConsumeRandomLengthString(100);
    const std::string text = in.ConsumeRemainingBytesAsString();
    ov_verify_message_signature(text, pub, sig);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = zt_fuzz_text(data, size);
    const std::vector<uint8_t> bytes(data, data + size);
    hex_codecs(text, bytes);
    base64_codec(text, bytes);
    address_and_key(text, bytes);
    // The first byte picks a cut from 0 to size. For example, with size 5 and a first byte of 200,
    // 200 % 6 gives 2. An empty input gives 0 without reading any byte.
    utf8(text, size ? data[0] % (size + 1) : 0);
    outpoints(text);
    names(text);
    signature(data, size);
    return 0;
}
