// Questions the inventory asks of the held wallet's owned list (ov_kelvo_owned_ords) and of
// lot rows: is this origin owned, do two outpoint texts name one output, which row is this
// outpoint, is this lot or token hidden. The functions that read the owned list take no
// lock: the caller holds ov_kelvo_state_lock.
#pragma once

#include "base/held.h"
#include "inventory/lot_row.h"

#include <set>
#include <string>
#include <vector>

// The owned record whose origin equals the text byte for byte, or null.
LocalOrd* ov_kelvo_find_owned_ord(const std::string& origin);
// True when the texts are equal, or both parse as outpoints (a bare txid is output 0) naming
// the same output in either txid case or byte order. No lock.
bool ov_kelvo_same_outpoint(const std::string& a, const std::string& b);
// The first row whose origin is the same outpoint as the text, or null. No lock.
OvKelvoOrdRow* ov_kelvo_find_by_outpoint(std::vector<OvKelvoOrdRow>& rows, const std::string& outpoint);
// The token id of the cached BSV-20 body with an amount and an "id", else the origin itself.
// Cache only, no request. No lock needed (the cache read takes ov_kelvo_state_lock itself).
std::string ov_kelvo_owned_token_key(const std::string& origin);
// True when some owned record matches the key (by origin or token key) and every matching
// record is hidden; false for an empty key or an empty owned list.
bool ov_kelvo_is_hidden_ord(const std::string& key);
// Every key for which ov_kelvo_is_hidden_ord holds, found in one pass over the owned list (one
// cache read per record), for callers that ask about many keys. Caller holds
// ov_kelvo_state_lock.
std::set<std::string> ov_kelvo_hidden_ord_keys();
// Appends a copy unless its origin is empty or already owned; true when appended.
bool ov_kelvo_add_owned_ord(const LocalOrd& record);
