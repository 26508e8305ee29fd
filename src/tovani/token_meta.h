// Display name, symbol and icon of what a listing offers, completed from the 1Sat index and
// kept per origin for the life of the process. The cache is one map under the token metadata
// lock, which is never held across a request; the book load, history and window threads use
// it at once.
#pragma once

#include <string>

// Fills whichever of name, sym and icon are empty. A "picture" takes its origin as icon (and
// nothing else, no request); a token asks the 1Sat index once per origin after a success
// (failures are asked again); an origin not in the strict outpoint form is never asked for.
void tovani_token_meta(const std::string& origin, const std::string& kind, std::string& name, std::string& sym,
                       std::string& icon);
