// The replay of the book: accepted posts, in replay order, overlaid into listing states.
// Listings are created by "tv_list" posts and changed by the posts that name them; nothing is
// ever undone. Runs on the calling worker thread; the only request it may make is for the
// architects list, at most once per replay (again only after a failure).
#pragma once

#include "tovani/book_post.h"
#include "tovani/book_rows.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using TovaniListingMap = std::map<std::string, TovaniListingRow>;

// Expiry given to a listing posted without one: 28 days after its post time.
constexpr int64_t tovani_listing_lifetime_s = 2419200;

// Replays the posts into listings (the map is cleared first).
void tovani_book_overlay(const std::vector<TovaniBookPost>& posts, TovaniListingMap& listings);
// An unsigned decimal: leading white space and a "+" allowed, trailing characters ignored;
// 0 for an empty text, a "-" sign, no digits or a value past 64 bits.
uint64_t tovani_parse_uint(const std::string& text);
// True when an offer-cancel with this offer txid and poster key withdraws the offer: same
// txid, and both keys non-empty and equal.
bool tovani_offer_matches(const TovaniOffer& offer, const std::string& cancel_txid, const std::string& cancel_key);
// n * price / e rounded down, without overflow (e above 0).
uint64_t tovani_scale_price(uint64_t price, uint64_t n, uint64_t e);
