/*
 * Ties a listener's registration to the lifetime of an owning object. Construction adds the handle
 * to the shared list, moving passes on the duty to remove it, and reset, which the destructor also
 * calls, takes it out if the list still exists.
 */
#include "nodes/document_subscription.h"

#include <algorithm>
#include <utility>

namespace pellisar {

DocumentSubscription::DocumentSubscription(const std::shared_ptr<ListenerList>& list, ListenerHandle handle)
    : _list(list), _handle(std::move(handle)) {
    if (!list || !_handle) return;
    if (std::find(list->begin(), list->end(), _handle) == list->end()) list->push_back(_handle);
}

DocumentSubscription::DocumentSubscription(DocumentSubscription&& other) noexcept
    : _list(std::move(other._list)), _handle(std::move(other._handle)) {
    other._list.reset();
}

DocumentSubscription& DocumentSubscription::operator=(DocumentSubscription&& other) noexcept {
    if (this == &other) return *this;
    // Leaves the current list first; overwriting the members alone would keep the old handle
    // registered with nobody left to remove it.
    reset();
    _list = std::move(other._list);
    _handle = std::move(other._handle);
    other._list.reset();
    return *this;
}

DocumentSubscription::~DocumentSubscription() { reset(); }

void DocumentSubscription::reset() {
    // The locked pointer keeps the list alive during the erase, and is null once its owner is
    // gone.
    if (const std::shared_ptr<ListenerList> list = _list.lock(); list && _handle) std::erase(*list, _handle);
    _list.reset();
    _handle.reset();
}

bool DocumentSubscription::active() const {
    if (!_handle) return false;
    const std::shared_ptr<ListenerList> list = _list.lock();
    return list && std::find(list->begin(), list->end(), _handle) != list->end();
}

}  // namespace pellisar
