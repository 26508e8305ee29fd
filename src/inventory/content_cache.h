// The content and name cache: inscription content is immutable, so what was fetched once is
// kept on disk in <data>/ord_cache and never fetched again, beside the inscription's content
// type and a short display name. Seeding copies names from every other wallet file of this
// machine, so that lots moved between the user's wallets keep their names.
//
// File names: an origin names files only when it parses as an outpoint (a bare txid is output
// 0); the name is rebuilt from the parsed parts as lower-case "txid_vout", so an upper-case
// origin finds the same files and nothing else ("..", "/", "CON", "_+5") reads or writes
// anything. Every file is written to a temporary file unique to the writer and renamed into
// place, the type before the content, so no crash or concurrent writer leaves a short file
// that later reads as content. The functions take no lock of their own; concurrent writers
// of one origin write the same immutable content.
#pragma once

#include "chain/hash.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

// Largest content stored or returned, in bytes (10 MiB).
constexpr size_t OV_KELVO_CONTENT_MAX = 10485760;
// Most bytes read from a type file.
constexpr size_t OV_KELVO_TYPE_MAX = 255;

// The file stem of an origin ("txid_vout", lower case); false when the origin does not parse.
bool ov_kelvo_cache_stem(const std::string& origin, std::string& stem);
// <data>/ord_cache (not created here).
std::string ov_kelvo_cache_dir();

// Stores content and type (the type only when not empty); nothing for an origin that names
// no file, empty content or content above OV_KELVO_CONTENT_MAX.
void ov_kelvo_cache_put_content(const std::string& origin, const std::string& content_type, const OvBytes& content);
// Stores the cleaned name when origin and cleaned name are not empty.
void ov_kelvo_cache_put_name(const std::string& origin, const std::string& name);
// The cleaned first line of the name file (at most 48 bytes read); "" when there is none.
std::string ov_kelvo_cache_get_name(const std::string& origin);
// True with 1 to OV_KELVO_CONTENT_MAX bytes of content and the type file's first line (at most
// 255 bytes; "" without one). Both outputs are cleared first.
bool ov_kelvo_cache_get_content(const std::string& origin, std::string& content_type, OvBytes& content);
// Remembers that the output carries no inscription, so that no later run asks for its content
// again. Only for a confirmed output that the index lists as an ordinal of its own without any
// data: its script holds no envelope and no earlier inscription lands in it, and an output
// never changes. Nothing for an origin that names no file.
void ov_kelvo_cache_put_no_inscription(const std::string& origin);
// True when the output is known to carry no inscription.
bool ov_kelvo_cache_no_inscription(const std::string& origin);

// Names of a wallet object's "ord_owned" entries for origins that have none cached yet.
void ov_kelvo_seed_names_from_wallet(const nlohmann::json& wallet);
// Seeds from the registry's other wallets, the detached wallet files in the data folder and
// the parked wallets. Every text, decrypted text and parsed object of those files is wiped
// before it is released. Caller holds ov_kelvo_state_lock.
void ov_kelvo_seed_names_from_local_wallets();
