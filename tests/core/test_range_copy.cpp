#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <vector>

#include "common/atomic_file.h"
#include "helpers_dsp/wav_codec/range_copy.h"
#include "temp_dir.h"

using namespace pellisar;
namespace fs = std::filesystem;

namespace {
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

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
        EXPECT_EQ(slurp(target), "head" + std::string(bytes.begin() + 7, bytes.begin() + 507));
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
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"out.bin"}));
}
