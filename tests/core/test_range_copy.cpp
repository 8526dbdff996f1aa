#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "file_bytes.h"
#include "helpers_dsp/wav_codec/range_copy.h"
#include "temp_dir.h"

using namespace pellisar;
namespace fs = std::filesystem;

// A range in memory goes through the buffer in blocks; one in a file goes through the
// kernel. Either way the bytes of the range alone arrive, in order, after what was
// already written.
TEST(RangeCopy, CopiesExactlyTheRangeFromMemoryAndFromFiles) {
    TempDir dir;
    std::vector<uint8_t> bytes(1000);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    const fs::path source_path = dir.path() / "source.bin";
    write_file_atomically(source_path, std::string(bytes.begin(), bytes.end()));
    const std::shared_ptr<const ByteSource> sources[] = {std::make_shared<MemorySource>(bytes),
                                                         FileSource::open(source_path)};
    for (const auto& source : sources) {
        const fs::path target = dir.path() / "out.bin";
        std::vector<uint8_t> buffer;
        {
            AtomicFileWriter out(target, false);
            out.write("head");
            copy_range_into(out, {source, 7, 500}, buffer, 64);
            out.commit();
        }
        EXPECT_EQ(read_all(target), "head" + std::string(bytes.begin() + 7, bytes.begin() + 507));
        EXPECT_LE(buffer.size(), 64u);
    }
}

TEST(RangeCopy, RangePastTheSourceRaisesAndLeavesTheTargetAlone) {
    TempDir dir;
    const fs::path target = dir.path() / "out.bin";
    write_file_atomically(target, "old");
    std::vector<uint8_t> buffer;
    {
        AtomicFileWriter out(target);
        EXPECT_THROW(copy_range_into(out, {std::make_shared<MemorySource>(std::vector<uint8_t>(10)), 4, 20}, buffer, 8),
                     std::runtime_error);
    }
    EXPECT_EQ(read_all(target), "old");
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"out.bin"}));
}

// A file cut short after it was opened: a copy from it, and a plain read, name the
// bytes that are gone and where the file ends now, however far into the range the
// copy got before it met the end.
TEST(RangeCopy, AFileCutShortSinceItOpenedIsNamedForTheBytesItLost) {
    struct Case {
        int64_t cut_to;
        const char* line;
    };
    const Case cases[] = {
        {300, "source.bin changed on disk: it now ends at byte 300, and 600 of the 800 bytes to be read from byte 100 "
              "on are missing"},
        {50, "source.bin changed on disk: it now ends at byte 50, and 800 of the 800 bytes to be read from byte 100 on "
             "are missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut_to);
        TempDir dir;
        const fs::path source_path = dir.path() / "source.bin";
        write_file_atomically(source_path, std::string(1000, 's'));
        const auto source = FileSource::open(source_path);
        fs::resize_file(source_path, static_cast<uintmax_t>(c.cut_to));

        const fs::path target = dir.path() / "out.bin";
        write_file_atomically(target, "old");
        std::vector<uint8_t> buffer;
        try {
            AtomicFileWriter out(target, false);
            copy_range_into(out, {source, 100, 800}, buffer, 64);
            ADD_FAILURE() << "copied bytes that are gone";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.line);
        }
        EXPECT_EQ(read_all(target), "old");

        std::vector<uint8_t> whole(1000);
        try {
            source->read_at(0, whole.data(), whole.size());
            ADD_FAILURE() << "read bytes that are gone";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "source.bin changed on disk: it now ends at byte " +
                                                 std::to_string(c.cut_to) + ", and " + std::to_string(1000 - c.cut_to) +
                                                 " of the 1000 bytes to be read from byte 0 on are missing");
        }
    }
}
