// A file cut short by another program: its overview shows what the file now holds, the
// audio up to the cut and silence after it, whether the cut came while the peak scan ran
// (the point of the cut injected from the scan's own progress call) or after it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "sample_store/file_store.h"
#include "sample_store/memory_store.h"
#include "sample_store/peak_pyramid.h"
#include "temp_dir.h"
#include "test_pyramid_support.h"

namespace fs = std::filesystem;
using namespace pellisar;

namespace {

constexpr int64_t HEADER = 44;
// More than one scan chunk, so a cut can land behind the scan or ahead of it.
constexpr int64_t CUT_FILE_FRAMES = PYRAMID_BUILD_CHUNK_FRAMES + 600000;

int16_t sample_at(int64_t frame) { return static_cast<int16_t>((frame * 7919) % 60001 - 30000); }

WavFormat mono16() {
    WavFormat f;
    f.sample_rate = 48000;
    f.channels = 1;
    f.bit_depth = 16;
    return f;
}

void cut_file_write_take(const fs::path& path) {
    std::vector<int16_t> data(static_cast<size_t>(CUT_FILE_FRAMES));
    for (int64_t f = 0; f < CUT_FILE_FRAMES; ++f) data[static_cast<size_t>(f)] = sample_at(f);
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> header(HEADER, 0);
    out.write(header.data(), HEADER);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 2));
}

void cut_to(const fs::path& path, int64_t held) { ASSERT_EQ(::truncate(path.c_str(), HEADER + 2 * held), 0); }

// The pyramid of what the file holds after the cut: its first `held` frames, then silence.
std::shared_ptr<PeakPyramid> pyramid_of_what_is_left(int64_t held, int64_t base) {
    Block left = Block::zeros(1, CUT_FILE_FRAMES);
    for (int64_t f = 0; f < held; ++f) left.view().at(0, f) = static_cast<float>(sample_at(f)) / 32768.0F;
    const MemoryStore store(std::move(left));
    return PeakPyramid::build(store, base);
}

struct CutCase {
    const char* name;
    int64_t held;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name << " (" << c.held << " frames left)"; }

class CutFileOverview : public ::testing::TestWithParam<CutCase> {
protected:
    void SetUp() override { cut_file_write_take(path); }
    std::unique_ptr<FileStore> open_store() {
        return std::make_unique<FileStore>(path, mono16(), HEADER, CUT_FILE_FRAMES, 0,
                                           [this](const std::string& line, const std::string& level) {
                                               lines.push_back(level + " " + line);
                                           });
    }
    void expect_shows_what_is_left(const FileStore& store) {
        const std::shared_ptr<const PeakPyramid> shown = store.pyramid();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->complete());
        pellisar_test::expect_same_pyramid(*shown, *pyramid_of_what_is_left(GetParam().held, shown->base()));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("WARN take.wav changed on disk: it holds " + std::to_string(GetParam().held) +
                                      " of the " + std::to_string(CUT_FILE_FRAMES) + " frames",
                                  0),
                  0u)
            << lines[0];
    }

    TempDir dir;
    fs::path path = dir.path() / "take.wav";
    std::vector<std::string> lines;
};

TEST_P(CutFileOverview, ACutWhileTheScanRunsFinishesTheOverviewWithSilence) {
    const auto store = open_store();
    bool cut = false;
    const bool complete = store->scan_pyramid(nullptr, [&](int64_t done, int64_t) {
        if (!cut && done < CUT_FILE_FRAMES) cut_to(path, GetParam().held);  // after the first chunk
        cut = true;
    });
    ASSERT_TRUE(cut);
    EXPECT_TRUE(complete);
    expect_shows_what_is_left(*store);
}

TEST_P(CutFileOverview, ACutAfterTheScanShowsSilenceOnceARead) {
    const auto store = open_store();
    ASSERT_TRUE(store->scan_pyramid());
    const std::shared_ptr<const PeakPyramid> before = store->pyramid();
    cut_to(path, GetParam().held);
    EXPECT_EQ(store->pyramid(), before) << "nothing changes until the cut is noticed";
    // What the sample zoom or playback does past the cut: the read comes short.
    EXPECT_LT(store->read(CUT_FILE_FRAMES - 1000, 1000).frames(), 1000);
    expect_shows_what_is_left(*store);
    EXPECT_GT(store->pyramid()->revision(), before->revision()) << "a cached drawing of the old one is redone";
}

INSTANTIATE_TEST_SUITE_P(
    CutPoints, CutFileOverview,
    ::testing::Values(CutCase{"BehindTheFirstChunk", 1000003}, CutCase{"AheadOfTheFirstChunk", CUT_FILE_FRAMES - 200001},
                      CutCase{"OnAColumnBoundary", 2 * 1024 * 16}, CutCase{"ToNothing", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
