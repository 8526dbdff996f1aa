#pragma once
// Cooperative cancellation of long work. The token is set on the GUI thread and
// polled by workers at chunk boundaries; it is set once and never reset.

#include <atomic>
#include <stdexcept>
#include <string>

namespace pellisar {

// Raised by long work that found its token set; the message is the operation's
// title as the user sees it ("Saturate", "Export Regions", ...).
class Cancelled : public std::runtime_error {
public:
    explicit Cancelled(const std::string& label) : std::runtime_error(label) {}
};

class CancelToken {
public:
    void cancel() { _flag.store(true, std::memory_order_release); }
    bool cancelled() const { return _flag.load(std::memory_order_acquire); }
    // Raises `Cancelled` with `label` when the token is set.
    void check(const std::string& label) const {
        if (cancelled()) throw Cancelled(label);
    }

private:
    std::atomic<bool> _flag{false};
};

}  // namespace pellisar
