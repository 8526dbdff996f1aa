// Saving audio that is still one plain stretch of its source file copies the encoded
// bytes; anything else goes through decode and encode. Both must give the same file.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nodes/open_document.h"
#include "nodes/plans/plan_structural.h"
#include "nodes/save_document.h"
#include "temp_dir.h"
#include "test_document_support.h"

using namespace pellisar;
using namespace document_test;

namespace {

std::vector<char> save_copy_data_bytes(const std::filesystem::path& path) {
    const WavScan scan = scan_wav(path);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto begin = all.begin() + scan.data_offset;
    return {begin, begin + scan.data_size};
}

struct CopyCase {
    const char* name;
    int bits;
    bool copied;  // whether the plain-stretch copy applies
    std::function<EditCommandPtr(WaveDocument&)> edit;
    const char* cut_line;  // a copy's failure once the source ends 1000 bytes into its audio
};

class SaveCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(SaveCopy, CopyAppliesOnlyToPlainSourceStretchesAndGivesTheDecodedResult) {
    const CopyCase& c = GetParam();
    TempDir dir;
    const auto src = write_test_wav(dir.path() / "src.wav", 5000, 2, {}, c.bits);
    const auto doc = open_document(src);
    if (c.edit) doc->edits().push(c.edit(*doc), *doc);

    EXPECT_EQ(unchanged_source_bytes(*doc->content(), doc->fmt()).has_value(), c.copied);

    save_document(*doc, dir.path() / "out.wav");
    // The reference: the same document saved through decode and encode.
    WavFormat fmt = doc->fmt();
    WriteOptions options;
    options.dither = save_needs_dither(*doc);
    write_wav_stream(
        dir.path() / "ref.wav", [&](int64_t s, int64_t n) { return doc->read(s, s + n); }, doc->frames(), fmt,
        options);
    EXPECT_EQ(save_copy_data_bytes(dir.path() / "out.wav"), save_copy_data_bytes(dir.path() / "ref.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveCopy,
    ::testing::Values(
        CopyCase{"unedited16", 16, true, nullptr,
                 "src.wav changed on disk: it now ends at byte 1044, and 19000 of the 20000 bytes to be read from "
                 "byte 44 on are missing"},
        CopyCase{"unedited24", 24, true, nullptr,
                 "src.wav changed on disk: it now ends at byte 1044, and 29000 of the 30000 bytes to be read from "
                 "byte 44 on are missing"},
        CopyCase{"trimmed", 24, true, [](WaveDocument& d) { return plan_trim(d, 1000, 4000); },
                 "src.wav changed on disk: it now ends at byte 1044, and 18000 of the 18000 bytes to be read from "
                 "byte 6044 on are missing"},
        CopyCase{"gained", 16, false, [](WaveDocument& d) { return plan_gain(d, 0, d.frames(), 0.5, "Gain"); },
                 nullptr},
        CopyCase{"reversed", 16, false, [](WaveDocument& d) { return plan_reverse(d, 0, d.frames()); }, nullptr},
        CopyCase{"cut", 16, false, [](WaveDocument& d) { return plan_replace(d, 100, 200, {}, "Cut"); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<char> whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A source cut short while open fails the save, whether the audio is copied as it is
// (unedited, trimmed) or decoded and encoded (gained, reversed): never a file with
// silence, or fewer bytes, where the audio was. The target stays as it was.
TEST_P(SaveCopy, ASourceCutShortWhileOpenFailsTheSaveAndLeavesTheTargetAlone) {
    const CopyCase& c = GetParam();
    TempDir dir;
    const auto src = write_test_wav(dir.path() / "src.wav", 5000, 2, {}, c.bits);
    const auto doc = open_document(src);
    if (c.edit) doc->edits().push(c.edit(*doc), *doc);
    const auto target = write_test_wav(dir.path() / "out.wav", 10, 1, {}, 16);
    const std::vector<char> before = whole_file(target);
    ASSERT_EQ(scan_wav(src).data_offset, 44);
    std::filesystem::resize_file(src, 44 + 1000);

    try {
        save_document(*doc, target);
        ADD_FAILURE() << "saved from missing audio";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("src.wav changed on disk: ", 0), 0u) << e.what();
        // A copy names the bytes it lost and where the file ends now, not the step that met the end.
        if (c.cut_line) {
            EXPECT_EQ(std::string(e.what()), c.cut_line);
        }
    }
    EXPECT_EQ(whole_file(target), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "src.wav" || entry.path().filename() == "out.wav") << entry.path();
}

TEST(SaveCopy, SavingOverItsOwnSourceKeepsTheAudio) {
    TempDir dir;
    const auto src = write_test_wav(dir.path() / "src.wav", 3000, 2, {}, 24);
    const auto before = save_copy_data_bytes(src);
    const auto doc = open_document(src);
    save_document(*doc, src);
    save_document(*doc, src);  // the store still reads the file as it was opened
    EXPECT_EQ(save_copy_data_bytes(src), before);
}

}  // namespace
