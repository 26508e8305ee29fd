// Which marketplace reserves a successful book load lets go of: those whose listing the book
// no longer holds, or shows closed and not the user's own live listing. A listing whose post
// could not be fetched on this load is not concluded to be gone.
#pragma once

#include "coins/reserve_ledger.h"
#include "tovani/book_rows.h"

#include <string>
#include <vector>

// The listing txids to release (each once, in ledger order). user_key is compared lower-cased.
std::vector<std::string> tovani_reserves_to_release(const std::vector<TovaniReserve>& reserves,
                                                    const std::vector<TovaniListingRow>& rows,
                                                    const std::string& user_key,
                                                    const std::vector<std::string>& failed_txids);
