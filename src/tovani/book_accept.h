// Which gathered posts take part in the replay, and in what order. A post is accepted when
// its transaction carries an "OV-Tovani" payload whose signature and author key verify, whose
// time is above 0 and at most 2 hours after the load's clock, whose digest (when it binds
// one) matches its trade fields, and, for a buy offer, whose offer spends at most 50 inputs.
// Among posts that bind no digest, two with the same key, type and time but different trade
// fields cannot both be genuine, and neither is believed.
#pragma once

#include "tovani/book_post.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Latest post time accepted, relative to the load's clock.
constexpr int64_t tovani_post_future_slack_s = 2 * 3600;
// Most inputs a buy offer's transaction may spend.
constexpr size_t tovani_offer_input_cap = 50;

// The accepted post of a fetched transaction; false when it carries none. now is the load's
// Unix time. May ask the home server for the author's identity key (cached per actor).
bool tovani_accept_post(const std::string& txid, nlohmann::json tx, int64_t now, TovaniBookPost& post);
// Drops every digest-less post whose (key, type, ts) another digest-less post shares with
// different trade fields.
void tovani_drop_conflicting_legacy(std::vector<TovaniBookPost>& posts);
// Keeps one transaction of each signed post that several transactions carry (same author key
// and signature: anyone can pay for a copy of a post already on chain). The copy that another
// post names as its listing or offer is kept, else the one of the lowest txid.
void tovani_drop_replayed_copies(std::vector<TovaniBookPost>& posts);
// Replay order: a listing at its own time; any other post at the later of its own time and
// that of the listing it names (when gathered); equal times put listings first, then txids
// ascending bytewise.
void tovani_sort_book_posts(std::vector<TovaniBookPost>& posts);
