#pragma once
// Nodes that are not regular files, under the names of a user's files, for the tests of
// every reader and writer of user-chosen paths: a FIFO, a bound socket, a folder, a
// character device and a loop of links. And a way to run a call that might block (an
// open of a FIFO waits for a writer) so that a block fails the test instead of hanging it.
//
// Every node, devices included, is the test's own, made in its temporary folder: a
// writer whose refusal regressed then replaces that node and fails the test, where
// aimed at /dev/null (or a link to it) it would put a file in the system's place and
// break every program on the machine. No test aims a write at a system path.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace non_regular_files {

struct PathNode {
    std::string kind;  // names the row in a failure
    std::filesystem::path path;
    std::vector<std::string> expected_parts;  // of the refusal's message: what it says and the file it names
};

// Whether `message` holds every expected part; the message with the parts missing otherwise.
inline std::string missing_parts(const PathNode& node, const std::string& message) {
    std::string missing;
    for (const std::string& part : node.expected_parts)
        if (message.find(part) == std::string::npos) missing += " [" + part + "]";
    return missing;
}

inline std::string not_regular(const std::filesystem::path& name) {
    return "'" + name.filename().string() + "' is not a regular file";
}

// The numbers of the system's /dev/null and /dev/zero, for nodes of a test's own.
struct DeviceNumbers {
    unsigned major, minor;
};
inline constexpr DeviceNumbers NULL_DEVICE{1, 3};
inline constexpr DeviceNumbers ZERO_DEVICE{1, 5};

// Makes a character device node at `path` (in the test's own folder) with `numbers`:
// reading and writing it do what the system's device does, and replacing it harms
// nothing of the system's. Making one takes root: elsewhere it returns false and says
// on the test's output that `row` is skipped.
inline bool make_device_node(const std::filesystem::path& path, DeviceNumbers numbers, const std::string& row) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(numbers.major, numbers.minor)) == 0) return true;
    const int error = errno;
    std::printf("[  SKIPPED ] %s: no device node can be made here (%s)\n", row.c_str(), std::strerror(error));
    return false;
}

// The nodes, made in `folder` under `stem` + each kind's suffix + `extension` (".wav",
// ".kzwave", ".json"); they live as long as the object.
class NonRegularFiles {
public:
    NonRegularFiles(const std::filesystem::path& folder, const std::string& extension)
        : _fifo(folder / ("take" + extension)),
          _socket(folder / ("socket" + extension)),
          _folder(folder / ("folder" + extension)),
          _device(folder / ("device" + extension)),
          _loop(folder / ("loop" + extension)) {
        if (::mkfifo(_fifo.c_str(), 0644) != 0) fail("mkfifo", _fifo);
        _socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (_socket.string().size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
        std::strcpy(address.sun_path, _socket.c_str());
        if (_socket_fd < 0 || ::bind(_socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            fail("bind", _socket);
        std::filesystem::create_directory(_folder);
        // Reads endless zeros: a reader that went through would never come back.
        _has_device = make_device_node(_device, ZERO_DEVICE, "the device rows");
        std::filesystem::create_symlink(_loop.filename().string() + ".next", _loop);
        std::filesystem::create_symlink(_loop.filename(), _loop.string() + ".next");
    }
    ~NonRegularFiles() {
        // A reader left blocked on the FIFO by a failed test is let go.
        const int writer = ::open(_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        if (_socket_fd >= 0) ::close(_socket_fd);
    }
    NonRegularFiles(const NonRegularFiles&) = delete;
    NonRegularFiles& operator=(const NonRegularFiles&) = delete;

    // To be read, or written over; a refusal names the path given, also where it is a
    // link. Without the device row where no device node could be made.
    std::vector<PathNode> to_read() const { return nodes(); }
    std::vector<PathNode> to_write() const { return nodes(); }
    bool has_device() const { return _has_device; }

private:
    std::vector<PathNode> nodes() const {
        std::vector<PathNode> out = {{"FIFO", _fifo, {not_regular(_fifo)}},
                                     {"socket", _socket, {not_regular(_socket)}},
                                     {"folder", _folder, {not_regular(_folder)}}};
        if (_has_device) out.push_back({"device", _device, {not_regular(_device)}});
        out.push_back({"link loop", _loop, {std::strerror(ELOOP), _loop.filename().string()}});
        return out;
    }
    [[noreturn]] static void fail(const char* what, const std::filesystem::path& path) {
        throw std::runtime_error(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
    }

    std::filesystem::path _fifo, _socket, _folder, _device, _loop;
    int _socket_fd = -1;
    bool _has_device = false;
};

// What stands at `path` now, links not followed, and what it leads to: compared before
// and after a write that must leave it as it was.
inline std::string identity(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    std::string text = "mode " + std::to_string(st.st_mode) + " inode " + std::to_string(st.st_ino) + " device " +
                       std::to_string(st.st_rdev);
    if (S_ISLNK(st.st_mode)) {
        std::error_code ignored;
        text += " link to " + std::filesystem::read_symlink(path, ignored).string();
        if (::stat(path.c_str(), &st) == 0)
            text += " naming mode " + std::to_string(st.st_mode) + " inode " + std::to_string(st.st_ino);
    }
    return text;
}

// Runs `call` on a thread of its own; gives the message of what it raised, "" when it
// raised nothing, or nothing when it had not returned within `deadline`. A call that
// blocks is left on its thread: it must hold copies of what it uses, not references.
inline std::optional<std::string> error_within_deadline(std::function<void()> call,
                                                        std::chrono::seconds deadline = std::chrono::seconds(5)) {
    auto outcome = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = outcome->get_future();
    std::thread([call = std::move(call), outcome] {
        try {
            call();
            outcome->set_value("");
        } catch (const std::exception& error) {
            outcome->set_value(error.what());
        } catch (...) {
            outcome->set_value("an exception of no standard type");
        }
    }).detach();
    if (result.wait_for(deadline) != std::future_status::ready) return std::nullopt;
    return result.get();
}

// `call` on `node` must return within the deadline and be refused with every expected
// part of its message, leaving the node as it was. A call that reports its refusal
// rather than raising it throws the report itself.
inline void expect_refused(const PathNode& node, std::function<void()> call) {
    SCOPED_TRACE(node.kind);
    const std::string before = identity(node.path);
    const std::optional<std::string> error = error_within_deadline(std::move(call));
    if (!error) {
        ADD_FAILURE() << "did not return";
        return;
    }
    EXPECT_NE(*error, "") << "went through";
    EXPECT_EQ(missing_parts(node, *error), "") << *error;
    EXPECT_EQ(identity(node.path), before);
}

}  // namespace non_regular_files
