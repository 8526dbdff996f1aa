// The appliers of processes that read a document's audio, through a fake editor, on a
// document whose file another program changed after it was opened: other bytes written
// in place refuse the process before its job, in one WARN that names the file and says
// what to do, and nothing is pushed; the file's time set alone lets the job run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "commands/combine.h"
#include "commands/level_processes.h"
#include "commands/noise_processes.h"
#include "commands/quick_fade.h"
#include "fake_command_host.h"
#include "nodes/open_document.h"
#include "riff_fixtures.h"
#include "temp_dir.h"

namespace {

using namespace pellisar;
using commands_test::FakeHost;
namespace fs = std::filesystem;

constexpr int64_t CHANGED_FRAMES = 48000;

// Writes 16-bit stereo at 48 kHz into the take's audio, every sample `level` (0: a
// sine), in place, and sets its modification time to `seconds`.
void changed_take_write(const fs::path& path, bool create, int level, int64_t seconds) {
    std::string data;
    for (int64_t f = 0; f < CHANGED_FRAMES; ++f) {
        for (int c = 0; c < 2; ++c) {
            const double sine = 12000.0 * std::sin(0.031 * static_cast<double>(f) + c);
            // Level 0 selects the sine, so it cannot be used to write silence.
            const auto sample = static_cast<int16_t>(level != 0 ? level : std::lround(sine));
            data += riff_fixtures::u16le(static_cast<uint16_t>(sample));
        }
    }
    const std::string bytes =
        riff_fixtures::riff_bytes({{"fmt ", riff_fixtures::fmt_body(1, 2, 48000, 16)}, {"data", data}});
    // Without O_CREAT the existing file is opened and, with no O_TRUNC, overwritten from offset 0
    // in the same inode. Both versions have the same length, so the size does not give the change
    // away; only the bytes and the time differ.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0), 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    // The access time is left alone. The modification time has to be set after the write, which
    // would otherwise stamp the current time, and fixed seconds make the difference between two
    // calls independent of the clock.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// Moves the modification time to the same second the rewriting case uses, without writing to the
// file, so the two cases differ in the bytes alone.
void changed_take_touch(const fs::path& path) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// One process under test: `name` becomes part of the test's name, while `title` is what the job
// and the warning carry. They differ for Paste, whose title is Combine.
struct ChangedProcess {
    const char* name;
    const char* title;
    std::function<void(FakeHost&, WaveDocument&)> apply;
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the object's bytes.
void PrintTo(const ChangedProcess& process, std::ostream* os) { *os << process.name; }

const std::vector<ChangedProcess>& changed_processes() {
    static const std::vector<ChangedProcess> all = {
        {"KillDc", "Kill DC", [](FakeHost& host, WaveDocument&) { _apply_kill_dc(host, 1, 0, CHANGED_FRAMES); }},
        {"Normalize", "Normalize",
         [](FakeHost& host, WaveDocument&) {
             _apply_normalize(host, 1, 0, CHANGED_FRAMES,
                              ProcessValues{{"target_db", -1.0}, {"mode", "Ceiling"}, {"per_channel", false}});
         }},
        {"QuickFadeIn", "Quick Fade In",
         [](FakeHost& host, WaveDocument&) {
             run_fade(host, 1, 0, 4800, FadeDirection::In, QStringLiteral("Quick Fade In"), "linear");
         }},
        {"Paste", "Combine",
         [](FakeHost& host, WaveDocument& doc) {
             // The incoming audio is a slice of the document itself, so its source is the same
             // file that was changed.
             _apply_combine(host, 1, 0, CombineIncoming{doc.content()->slice(1000, 2000), 48000, 2, {}},
                            ProcessValues::object(), QStringLiteral("Paste"));
         }},
        // A short stretch, read without a job.
        {"CaptureNoiseProfile", "Capture Noise Profile",
         [](FakeHost& host, WaveDocument& doc) {
             doc.set_selection(0, 12000);
             capture_noise_profile(host, 1);
         }},
    };
    return all;
}

class SourceChangedProcesses : public ::testing::TestWithParam<std::tuple<bool, ChangedProcess>> {
protected:
    // Declared before the host, so it is destroyed after it: the host lets go of its documents
    // before the directory holding their file goes.
    TempDir dir;
    FakeHost host;
};

TEST_P(SourceChangedProcesses, OtherBytesAreRefusedBeforeTheJobATouchRunsIt) {
    const auto& [bytes_changed, process] = GetParam();
    const fs::path take = dir.path() / "take.wav";
    changed_take_write(take, true, 0, 1600000000);
    const WaveDocumentPtr doc = open_document(take);
    // Finishes the scans while the file still holds the bytes that were opened, so the later
    // change is met by the process and not by a scan.
    for (const auto& store : doc->scanning_stores()) ASSERT_TRUE(store->scan_pyramid());
    host.nodes[1] = CommandNode{1, doc, QStringLiteral("take.wav"), 0};
    host.active = 1;
    if (bytes_changed) {
        changed_take_write(take, false, 3000, 1700000000);
    } else {
        changed_take_touch(take);
    }

    process.apply(host, *doc);
    std::vector<std::string> jobs;
    for (const std::string& call : host.calls)
        if (call.rfind("job ", 0) == 0 || call.rfind("push ", 0) == 0) jobs.push_back(call);
    std::vector<std::string> warnings;
    for (const std::string& line : host.lines)
        if (line.rfind("WARN ", 0) == 0 || line.rfind("ERROR ", 0) == 0) warnings.push_back(line);
    if (!bytes_changed) {
        EXPECT_EQ(warnings, std::vector<std::string>{});
        // The capture makes no job call to look for, so its success is read from the profile
        // stored on the node.
        if (std::string(process.name) != "CaptureNoiseProfile") {
            ASSERT_FALSE(jobs.empty());
            EXPECT_EQ(jobs.front(), std::string("job ") + process.title);
        } else {
            EXPECT_NE(host.nodes.at(1).noise_profile, nullptr);
        }
        return;
    }
    // Comparing the whole list allows exactly one warning, with this wording, and no error beside
    // it.
    EXPECT_EQ(warnings, std::vector<std::string>{std::string("WARN ") + process.title +
                                                 " failed: take.wav changed on disk: it was rewritten in place after "
                                                 "it was opened, and what it holds now is not what was opened. Close "
                                                 "it and open it again."});
    EXPECT_EQ(jobs, std::vector<std::string>{}) << "a job started, or a step was pushed";
    EXPECT_FALSE(doc->edits().can_undo());
    EXPECT_EQ(host.nodes.at(1).noise_profile, nullptr);
}

// Two states of the file times five processes give ten tests, named for example OtherBytesKillDc
// or TimeSetPaste. GoogleTest needs these names to be unique, so each `name` in the list must be
// too.
INSTANTIATE_TEST_SUITE_P(Processes, SourceChangedProcesses,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(changed_processes())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "OtherBytes" : "TimeSet") +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
