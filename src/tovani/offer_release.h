// Freeing the coins of this wallet's own buy offers once they can no longer complete: after a
// book load, an own offer that is not open on a live listing any more (listing sold, cancelled
// or expired, offer withdrawn), or whose lot the explorer reports spent, no longer needs its
// coins kept back from payments.
#pragma once

#include "tovani/book_post.h"
#include "tovani/book_rows.h"

#include <string>
#include <vector>

// Removes from the offer locks every input of the own "tv_buy" posts among posts (poster key =
// the wallet's public key) except those of own offers still open on a live row whose lot is
// not reported spent. Offers not in the book yet are left alone. Makes one explorer request per
// input of each own open offer; takes ov_kelvo_state_lock only to rewrite the locks. Call it
// only after a load in which every post could be read.
void tovani_release_closed_offers(const std::vector<TovaniBookPost>& posts, const std::vector<TovaniListingRow>& rows);
