// The store's default pyramid scan, apart from the rest of the store: it is the one part
// of Store that reads the pyramid itself, and the pyramid is built from stores.
#include "sample_store/peak_pyramid.h"
#include "sample_store/store.h"

namespace pellisar {

bool Store::scan_pyramid(const CancelToken*, const ScanProgress&) const {
    const auto p = pyramid();
    return !p || p->complete();
}

}  // namespace pellisar
