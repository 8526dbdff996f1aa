#include "commands/card_routes.h"

namespace pellisar {

const CardRoutes& level_card_routes() {
    static const CardRoutes routes;
    return routes;
}

}  // namespace pellisar
