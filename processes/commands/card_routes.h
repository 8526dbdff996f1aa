#pragma once
// Which card a card key opens. A card row that needs nothing of its family says so in the
// operation table and opens its heart's card (applier_support.h); for every other card
// row its family lists the key with the function that opens it over the node's edit range
// (the function finds the node, builds or looks up its declaration, and wires the card's
// Apply to its applier, mostly through `card_of`). The dispatcher's card opener reads the
// families' lists together. GUI thread only.

#include <cstdint>
#include <map>
#include <string_view>

namespace pellisar {

class CommandHost;

using CardRoute = void (*)(CommandHost& host, int node_id, int64_t a, int64_t b);
using CardRoutes = std::map<std::string_view, CardRoute>;

// One list per family, each in its family's file.
const CardRoutes& level_card_routes();
const CardRoutes& filter_card_routes();
const CardRoutes& loop_card_routes();

// The route of `key` in any family's list, or null.
CardRoute find_card_route(std::string_view key);

}  // namespace pellisar
