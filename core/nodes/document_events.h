#pragma once
// The events a WaveDocument sends its listeners, and the listener type. Listeners
// are called synchronously on the thread that changed the document (the GUI thread)
// with the event name and its values; they re-read the document's properties.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace pellisar {

inline constexpr std::string_view EV_DATA = "data";            // content or format changed
inline constexpr std::string_view EV_SELECTION = "selection";  // start, end
inline constexpr std::string_view EV_CURSOR = "cursor";        // frame
inline constexpr std::string_view EV_VIEW = "view";            // start, end
inline constexpr std::string_view EV_LOOPS = "loops";          // no values
inline constexpr std::string_view EV_MARKERS = "markers";      // no values
inline constexpr std::string_view EV_DIRTY = "dirty";          // dirty

// The named values of one event; each event fills only its own.
struct EventValues {
    std::optional<int64_t> start = std::nullopt;
    std::optional<int64_t> end = std::nullopt;
    std::optional<int64_t> frame = std::nullopt;
    std::optional<bool> dirty = std::nullopt;

    bool operator==(const EventValues&) const = default;
};

using DocumentListener = std::function<void(std::string_view event, const EventValues& values)>;
// A subscribed listener is known by its handle, so it can be added once and removed.
using ListenerHandle = std::shared_ptr<const DocumentListener>;

}  // namespace pellisar
