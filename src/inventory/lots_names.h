// Names of a lots run's rows: every lot's inscription content brought into the local cache,
// each row's type, display name, token fields and name flags derived from that content and the
// wallet's records, names and icons of tokens that still lack them asked of the 1Sat index, and
// token rows given the icon of their matching art inscription.
#pragma once

#include "inventory/lot_row.h"

#include <map>
#include <string>
#include <vector>

// A token's display name and icon as the index describes it.
struct OvKelvoTokenMeta {
    std::string name;
    std::string icon;
};

// Origins of the rows whose content the cache lacks (and that it does not know to carry no
// inscription), in row order, each once. Caller holds
// ov_kelvo_state_lock.
std::vector<std::string> ov_kelvo_lots_uncached_origins(const std::vector<OvKelvoOrdRow>& rows);
// Loads each origin's content into the cache (network allowed) on 6 workers; what is not found
// stays missing. Called without ov_kelvo_state_lock.
void ov_kelvo_lots_prefetch_content(const std::vector<std::string>& origins);
// Type, name, token fields and the named / own-unnamed / identity flags of every row, from the
// cache alone; learned names go to the name cache and the owned list. True when an owned
// entry's name or amount changed. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_lots_name_rows(std::vector<OvKelvoOrdRow>& rows);
// Distinct token ids (first occurrence order) of the rows, longer than 65 characters, that
// still lack a proper name or an icon. No lock.
std::vector<std::string> ov_kelvo_lots_meta_ids(const std::vector<OvKelvoOrdRow>& rows);
// Name and icon of each id from the index on 4 workers; ids for which neither is known are
// left out. Called without ov_kelvo_state_lock.
std::map<std::string, OvKelvoTokenMeta> ov_kelvo_lots_fetch_token_meta(const std::vector<std::string>& ids);
// Fills empty or ticker-like names and empty icons of the rows of each token in meta, and the
// same fields of their owned entries (left for the run's next save). Caller holds
// ov_kelvo_state_lock.
void ov_kelvo_lots_apply_token_meta(std::vector<OvKelvoOrdRow>& rows,
                                    const std::map<std::string, OvKelvoTokenMeta>& meta);
// A token row without an icon takes the origin of the first image row named after it plus
// " art". True when an owned entry got that icon (the caller saves). Caller holds
// ov_kelvo_state_lock.
bool ov_kelvo_lots_art_icons(std::vector<OvKelvoOrdRow>& rows);
