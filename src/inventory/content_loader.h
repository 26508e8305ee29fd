// Inscription content for an outpoint: from the content cache when it can, else (when network
// use is allowed) read out of the transaction on the explorer (JSON, hex, raw), and as a last
// resort from the 1Sat index's content paths with the type sniffed from the first bytes.
// What is found is cached, so an inscription is fetched at most once; an output the cache
// knows to carry no inscription is not asked about at all. Content above
// OV_KELVO_CONTENT_MAX is a miss on every source. Any thread: ov_kelvo_state_lock is taken
// only around each cache read and write, never during a request.
#pragma once

#include "chain/hash.h"

#include <string>

// True with content type and content when the inscription was found (outputs cleared first).
bool ov_kelvo_load_content(const std::string& outpoint, std::string& content_type, OvBytes& content,
                           bool allow_network);
// The index step alone: /content/{key}, then /api/files/inscriptions/{key}; stores what it
// finds (no name). A bare txid is fetched as output 0.
bool ov_kelvo_fetch_index_content(const std::string& outpoint, std::string& content_type, OvBytes& content);
// Content type of index content from its first bytes.
std::string ov_kelvo_sniff_content_type(const OvBytes& content);
