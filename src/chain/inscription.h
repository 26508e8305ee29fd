// 1Sat ordinal inscription scripts: the "ord" envelope after a P2PKH script with optional MAP
// "ArtOwnership" data, and reading the envelope and single pushes back. The outpoint texts
// that name inscriptions are read by chain/outpoint.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Locking script: P2PKH of the key hash, the envelope (content type, metadata when not empty,
// body) and, when the tag is not empty, MAP ArtOwnership data named from the metadata's
// "name" (cut to 48 bytes on a character boundary). Any thread.
std::vector<uint8_t> ov_kelvo_inscription_script(const std::array<uint8_t, 20>& key_hash,
                                                 const std::string& content_type,
                                                 const std::vector<uint8_t>& content,
                                                 const std::string& metadata, const std::string& tag);
// Appends OP_RETURN and the MAP pushes (SET app ArtOwnership type ord [name N] tag T);
// nothing when the tag is empty.
void append_art_ownership(std::vector<uint8_t>& script, const std::string& name, const std::string& tag);
// Reads the data push at pos into out and moves pos past it; false (out empty) for an opcode
// that is not a data push or a push that runs past the end.
bool ov_kelvo_read_push(const std::vector<uint8_t>& script, size_t& pos, std::vector<uint8_t>& out);
// Reads the envelope starting at pos (its OP_FALSE); on success pos is just after OP_ENDIF.
// body and metadata may be null. False for a malformed envelope or one without content type.
bool ov_kelvo_parse_inscription(const std::vector<uint8_t>& script, size_t& pos, std::string& content_type,
                                std::vector<uint8_t>* body, std::string* metadata);
