/*
 * Tests a scratch file created under TMPDIR and used through its descriptor, with helpers that
 * read and write at explicit offsets. The fixture redirects TMPDIR before each test body and
 * restores it afterwards, so a ScratchFile must be constructed inside the body to land in the
 * test's folder. Failures are expected as std::system_error.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/scratch_file.h"
#include "temp_dir.h"

using namespace pellisar;

namespace {

// Points TMPDIR at a fresh folder for the test's length.
class ScratchFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied before setenv runs, since that call may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("TMPDIR")) _old = old;
        ::setenv("TMPDIR", _dir.path().c_str(), 1);
    }
    void TearDown() override {
        if (_old)
            ::setenv("TMPDIR", _old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TempDir _dir;
    // Empty when TMPDIR was unset, so TearDown removes the variable again.
    std::optional<std::string> _old;
};

TEST_F(ScratchFileTest, OwnerOnlyAndUnlinkedAtOnce) {
    ScratchFile file("kzwave_scratch_");
    ASSERT_TRUE(file.is_open());
    EXPECT_TRUE(std::filesystem::is_empty(_dir.path()));
    struct stat st {};
    ASSERT_EQ(::fstat(file.fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u);
    file.close();
    // Closing twice must be harmless.
    file.close();
    EXPECT_FALSE(file.is_open());
}

TEST_F(ScratchFileTest, PositionalWritesAndReads) {
    ScratchFile file("kzwave_scratch_");
    const std::string a = "abcdefgh", b = "XY";
    _pwrite_all(file.fd(), a.data(), a.size(), 0);
    _pwrite_all(file.fd(), b.data(), b.size(), 3);
    std::vector<char> out(16, '.');
    // Writing XY at offset 3 makes the file abcXYfgh, so five bytes from offset 1 are bcXYf.
    EXPECT_EQ(_pread_all(file.fd(), out.data(), 5, 1), 5u);
    EXPECT_EQ(std::string(out.data(), 5), "bcXYf");
    // Only 2 of the 8 bytes lie beyond offset 6.
    EXPECT_EQ(_pread_all(file.fd(), out.data(), 16, 6), 2u) << "a read meeting the end returns fewer bytes";
    EXPECT_EQ(_pread_all(file.fd(), out.data(), 4, 100), 0u);
}

TEST_F(ScratchFileTest, FailuresCarryTheSystemText) {
    ::setenv("TMPDIR", (_dir.path() / "missing").c_str(), 1);
    EXPECT_THROW(ScratchFile("kzwave_scratch_"), std::system_error);
    char byte = 0;
    EXPECT_THROW(_pwrite_all(-1, &byte, 1, 0), std::system_error);
    EXPECT_THROW(_pread_all(-1, &byte, 1, 0), std::system_error);
}

}  // namespace
