// A FIFO chosen in Open Project, dropped as a project or opened as audio: the editor says
// it is not a regular file and goes on, instead of waiting for a writer that never comes.
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "canvas/wave_canvas.h"
#include "editor_e2e_support.h"
#include "main/project_flows.h"
#include "main/project_session.h"
#include "toolbar/main_toolbar.h"

using namespace editor_e2e;

namespace {

// A FIFO that is let go after `deadline` if a reader is then still waiting on it: a
// reader that blocked gets an empty file and the test goes on to fail, instead of
// hanging with the editor's window frozen.
class WatchedFifo {
public:
    WatchedFifo(fs::path path, std::chrono::seconds deadline) : _path(std::move(path)) {
        if (::mkfifo(_path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + _path.string());
        _watchdog = std::thread([this, deadline] {
            std::unique_lock<std::mutex> lock(_mutex);
            while (!_done) {
                if (_changed.wait_for(lock, deadline, [this] { return _done; })) return;
                const int writer = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    _blocked = true;
                    ::close(writer);
                }
            }
        });
    }
    ~WatchedFifo() {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _done = true;
        }
        _changed.notify_all();
        _watchdog.join();
    }
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    const fs::path& path() const { return _path; }
    QString text() const { return QString::fromStdString(_path.string()); }
    // Whether a reader was found waiting on it at a deadline.
    bool blocked_a_reader() const { return _blocked; }

private:
    fs::path _path;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _done = false;
    std::atomic<bool> _blocked{false};
    std::thread _watchdog;
};

class NonRegularFilesEndToEnd : public EditorEndToEnd {
protected:
    std::vector<std::string> lines_since(size_t before) const {
        const std::vector<std::string> all = harness.lines();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
};

}  // namespace

TEST_F(NonRegularFilesEndToEnd, AFifoChosenOrDroppedAsAProjectIsRefusedNamingItAndTheEditorGoesOn) {
    const WatchedFifo fifo(files / "x.kzwave", std::chrono::seconds(5));
    const std::string refusal = "ERROR Project load failed: 'x.kzwave' is not a regular file";

    size_t before = harness.lines().size();
    accept_open_dialog_with(files, {"x.kzwave"});
    emit probe(tool).toolbar()->project_open_requested();
    EXPECT_FALSE(fifo.blocked_a_reader()) << "Open Project waited on the FIFO";
    EXPECT_EQ(lines_since(before), (std::vector<std::string>{refusal}));

    before = harness.lines().size();
    emit probe(tool).canvas()->project_dropped(fifo.text());
    EXPECT_FALSE(fifo.blocked_a_reader()) << "the drop waited on the FIFO";
    EXPECT_EQ(lines_since(before), (std::vector<std::string>{refusal}));
    EXPECT_FALSE(probe(tool).session().current_project_path().has_value());

    // The editor still opens what the user picks next.
    EXPECT_NE(open_through_dialog(files, QStringLiteral("kick.wav")), 0);
}

TEST_F(NonRegularFilesEndToEnd, AFifoOpenedAsAudioEndsItsNodeWithALineInsteadOfLoadingForEver) {
    const WatchedFifo fifo(files / "take.wav", std::chrono::seconds(5));
    accept_open_dialog_with(files, {"take.wav"});
    emit probe(tool).toolbar()->audio_open_requested();
    const std::string refusal = "ERROR Could not load take.wav: 'take.wav' is not a regular file";
    EXPECT_TRUE(wait_until([&] { return logged(refusal) || fifo.blocked_a_reader(); }, 20000)) << refusal;
    EXPECT_FALSE(fifo.blocked_a_reader()) << "the load waited on the FIFO";
    EXPECT_TRUE(logged(refusal));
    EXPECT_TRUE(wait_until([&] { return probe(tool).registry().nodes().empty(); }));
}
