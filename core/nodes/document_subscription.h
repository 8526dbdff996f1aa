#pragma once
// A listener's subscription to one document, owned by the subscriber: it unsubscribes
// when it is reset or destroyed, and does nothing when the document went first (a view
// torn down after the documents it showed). GUI thread only, like every listener call.

#include <memory>
#include <vector>

#include "nodes/document_events.h"

namespace pellisar {

// The listener list a document owns; subscriptions hold it weakly.
using ListenerList = std::vector<ListenerHandle>;

class DocumentSubscription {
public:
    DocumentSubscription() = default;
    // Subscribes `handle` to `list` unless it already is.
    DocumentSubscription(const std::shared_ptr<ListenerList>& list, ListenerHandle handle);
    DocumentSubscription(DocumentSubscription&& other) noexcept;
    DocumentSubscription& operator=(DocumentSubscription&& other) noexcept;
    DocumentSubscription(const DocumentSubscription&) = delete;
    DocumentSubscription& operator=(const DocumentSubscription&) = delete;
    ~DocumentSubscription();

    // Unsubscribes from a document that still lives; afterwards the subscription is empty.
    void reset();
    // Whether it still listens to a living document.
    bool active() const;

private:
    std::weak_ptr<ListenerList> _list;
    ListenerHandle _handle;
};

}  // namespace pellisar
