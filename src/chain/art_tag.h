// Art tags: the sealed class word ("Artwork" or "Certificate") in an inscription's MAP
// ArtOwnership "tag", and the local file art/tags.json that remembers the class found for
// each inscription. The class is a display hint only; nothing is decided by it.
#pragma once

#include <mutex>
#include <string>

// Guards every read and read-modify-write of art/tags.json inside the process. Never held
// together with another lock.
extern std::mutex ov_kelvo_art_tags_mutex;

// Plaintext of a sealed tag (hex of IV 12 | GCM tag 16 | ciphertext) under the key SHA-256 of
// the art-tag label setting; "" when it is not hex, too short or fails authentication. Any thread.
std::string ov_kelvo_decrypt_art_tag(const std::string& hex);
// The file's member name for an outpoint text: lower-cased "txid_N" ("_0" added to a bare
// txid; N not examined); "" when the text has no txid head (":" is not accepted).
std::string art_tag_key(std::string outpoint);
// Path of art/tags.json under the data folder; creates the art folder.
std::string art_tags_path();
// Stores the value under the outpoint's key (file written atomically); nothing when either is
// empty. Takes ov_kelvo_art_tags_mutex itself.
void ov_kelvo_set_art_tag(const std::string& outpoint, const std::string& value);
// The value stored for the outpoint (normalised key first, then the text as given), or "".
// Takes ov_kelvo_art_tags_mutex itself.
std::string ov_kelvo_get_art_tag(const std::string& outpoint);
