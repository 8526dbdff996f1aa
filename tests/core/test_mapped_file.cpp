/*
 * Checks mapping and positional reading of part of a file against a byte pattern that can be
 * recomputed from any file position. Each test writes its own file in a temporary folder, maps a
 * range and compares bytes at the range's edges, where a wrong offset or length would show.
 * Positions passed to the map count from the start of the range, not of the file. Two tests remove
 * the file while the map is alive, so the data has to outlast its name.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/mapped_file.h"
#include "common/regular_file.h"
#include "temp_dir.h"

using namespace pellisar;

namespace {

// The pattern repeats every 251 bytes, which no page size divides into, so data shifted by whole
// pages does not match by accident. Keep the formula equal to the one in byte_at.
std::filesystem::path write_bytes(const std::filesystem::path& path, int64_t n) {
    std::ofstream out(path, std::ios::binary);
    for (int64_t i = 0; i < n; ++i) out.put(static_cast<char>(i * 31 % 251));
    return path;
}

uint8_t byte_at(int64_t i) { return static_cast<uint8_t>(i * 31 % 251); }

TEST(MappedFile, MapsARangeFromAnyOffset) {
    TempDir dir;
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto path = write_bytes(dir.path() / "f", 3 * page + 100);
    // Offsets 37 and page + 1 are not page-aligned, as mmap itself demands. The furthest range
    // ends at 3 * page + 1, still inside the file, so none is cut.
    for (const int64_t offset : {int64_t{0}, int64_t{37}, int64_t{page}, int64_t{page + 1}}) {
        const MappedFile map(path, offset, 2 * page);
        ASSERT_EQ(map.size(), 2 * page);
        EXPECT_EQ(map.data()[0], byte_at(offset)) << offset;
        EXPECT_EQ(map.data()[2 * page - 1], byte_at(offset + 2 * page - 1)) << offset;
    }
}

TEST(MappedFile, RangeIsCutToTheFile) {
    TempDir dir;
    const auto path = write_bytes(dir.path() / "f", 1000);
    const MappedFile map(path, 900, 5000);
    EXPECT_EQ(map.size(), 100);
    EXPECT_EQ(map.data()[99], byte_at(999));
    // A start beyond the end is an empty map, not an error.
    const MappedFile beyond(path, 2000, 10);
    EXPECT_EQ(beyond.size(), 0);
    EXPECT_EQ(beyond.data(), nullptr);
}

TEST(MappedFile, EmptyRangeOpensNothing) {
    TempDir dir;
    const MappedFile map(dir.path() / "missing", 0, 0);
    EXPECT_EQ(map.size(), 0);
}

TEST(MappedFile, MissingOrUnreadableFileRaisesTheSystemError) {
    TempDir dir;
    try {
        MappedFile map(dir.path() / "missing", 0, 10);
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_THROW(MappedFile(dir.path(), 0, 10), NotRegularFileError) << "a folder cannot be mapped";
}

TEST(MappedFile, PositionalReadsCopyTheSameRange) {
    TempDir dir;
    const auto path = write_bytes(dir.path() / "f", 5000);
    const MappedFile map(path, 1000, 3000);
    std::filesystem::remove(path);  // the kept descriptor still reads the data
    std::vector<uint8_t> out(4000, 0);
    ASSERT_EQ(map.read(10, out.data(), 100), 100);
    for (int64_t i = 0; i < 100; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], byte_at(1010 + i)) << i;
    EXPECT_EQ(map.read(2990, out.data(), 100), 10) << "cut at the end of the mapped range";
    // Position 2999 of the range is file byte 1000 + 2999.
    EXPECT_EQ(out[9], byte_at(3999));
    EXPECT_EQ(map.read(3000, out.data(), 1), 0);
    EXPECT_EQ(MappedFile().read(0, out.data(), 1), 0);
}

TEST(MappedFile, MappedPagesSurviveUnlink) {
    TempDir dir;
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto path = write_bytes(dir.path() / "f", 8 * page);
    MappedFile map(path, 11, 8 * page - 11);
    int64_t sum = 0;
    for (int64_t i = 0; i < map.size(); ++i) sum += map.data()[i];
    std::filesystem::remove(path);
    int64_t again = 0;
    for (int64_t i = 0; i < map.size(); ++i) again += map.data()[i];
    EXPECT_EQ(again, sum);

    MappedFile moved = std::move(map);
    EXPECT_EQ(map.data(), nullptr);
    EXPECT_EQ(moved.data()[0], byte_at(11));
}

}  // namespace
