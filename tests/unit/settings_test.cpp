// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "temp_dir.h"

namespace zarvin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Checks the settings file byte for byte, in both directions. The fixture gives each of its tests
// a fresh folder and the path of a file not yet made. Raw bytes are put in or taken out by
// WriteBytes and FileBytes, so that ReadSettings and WriteSettings are each held against the
// format and not just against each other. The remaining tests make opening or writing fail:
// reading then has to give the defaults, and writing has to return false.
const Bytes kDefaultBytes = {0xE8, 0x03, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};

class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override { path_ = (dir_ / kSettingsFileName).string(); }

    void WriteBytes(const Bytes& bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // A missing file gives no bytes rather than an error, so a comparison with expected bytes
    // still fails.
    Bytes FileBytes() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    test::TempDir temp_;
    // Refers into temp_ and therefore has to be declared after it.
    const fs::path& dir_ = temp_.Path();
    std::string path_;
};

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndDefaultsWriteTheKnownBytes) {
    EXPECT_EQ(ReadSettings(path_), StoredSettings{});
    ASSERT_TRUE(WriteSettings(StoredSettings{}, path_));
    EXPECT_EQ(FileBytes(), kDefaultBytes);
}

// 5000 is 0x1388 and is stored as 88 13; -8 is 0xFFF8 and is stored as F8 FF. The loop flag takes
// one byte at offset 6, so the next field starts at the odd offset 7 without padding.
TEST_F(SettingsFileTest, FieldsAreLittleEndianAndPacked) {
    const StoredSettings values{5000, 300, 400, false, -8, 0x1234};
    ASSERT_TRUE(WriteSettings(values, path_));
    EXPECT_EQ(FileBytes(),
              (Bytes{0x88, 0x13, 0x2C, 0x01, 0x90, 0x01, 0x00, 0xF8, 0xFF, 0x34, 0x12}));
    EXPECT_EQ(ReadSettings(path_), values);
}

// A field counts only when all its bytes are there; a half one and those after it keep their
// defaults. With 05 00 07 the delay is 5, but the brightness stays 0 and does not become 7.
TEST_F(SettingsFileTest, ReadingTakesTheBytesAsTheyStand) {
    struct Case {
        const char* what;
        Bytes bytes;
        StoredSettings expected;
    };
    const Case cases[] = {
        {"loop byte 2 reads as on",
         {0x64, 0x00, 0x80, 0x00, 0x19, 0x00, 0x02, 0x0A, 0x00, 0x14, 0x00},
         {100, 128, 25, true, 10, 20}},
        {"loop byte 0 reads as off",
         {0x64, 0x00, 0x80, 0x00, 0x19, 0x00, 0x00, 0x0A, 0x00, 0x14, 0x00},
         {100, 128, 25, false, 10, 20}},
        {"negative positions",
         {0, 0, 0, 0, 0, 0, 1, 0xF8, 0xFF, 0x00, 0x80},
         {0, 0, 0, true, -8, -32768}},
        {"bytes after the 11th are ignored",
         {0x00, 0x00, 0xFF, 0x00, 0x0A, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x77, 0x88},
         {0, 255, 10, false, 1, 2}},
        {"empty file", {}, {}},
        {"one byte of the delay", {0x05}, {}},
        {"delay and half the brightness", {0x05, 0x00, 0x07}, {5, 0, 10, true, 0, 0}},
        {"half the contrast", {0x05, 0x00, 0x07, 0x00, 0x0C}, {5, 7, 10, true, 0, 0}},
        {"up to the loop byte",
         {0x05, 0x00, 0x07, 0x00, 0x0C, 0x00, 0x00},
         {5, 7, 12, false, 0, 0}},
        {"half the left edge",
         {0x05, 0x00, 0x07, 0x00, 0x0C, 0x00, 0x00, 0xF8},
         {5, 7, 12, false, 0, 0}},
        {"left edge but half the top",
         {0x05, 0x00, 0x07, 0x00, 0x0C, 0x00, 0x00, 0xF8, 0xFF, 0x01},
         {5, 7, 12, false, -8, 0}},
    };
    for (const auto& c : cases) {
        // Truncates the file, so a short case holds no bytes of the longer one before it.
        WriteBytes(c.bytes);
        EXPECT_EQ(ReadSettings(path_), c.expected) << c.what;
    }
}

TEST_F(SettingsFileTest, WritingReplacesALongerFileByExactlyElevenBytes) {
    // Without truncation 29 of these bytes would remain after the 11 new ones.
    WriteBytes(Bytes(40, 0xAA));
    ASSERT_TRUE(WriteSettings(StoredSettings{}, path_));
    EXPECT_EQ(FileBytes(), kDefaultBytes);
}

TEST_F(SettingsFileTest, ReadOnlyFileReadsAsDefaultsAndCannotBeWritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
    // These values differ from the defaults, so reading them in spite of the missing write
    // permission would show.
    WriteBytes({0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00});
    // The file can still be removed afterwards, since that depends on the folder's permissions.
    fs::permissions(path_, fs::perms::owner_read);
    EXPECT_EQ(ReadSettings(path_), StoredSettings{});
    EXPECT_FALSE(WriteSettings(StoredSettings{}, path_));
}

TEST_F(SettingsFileTest, FailedCreateReportsFalse) {
    EXPECT_FALSE(WriteSettings(StoredSettings{}, (dir_ / "missing" / kSettingsFileName).string()));
    // Root may write in spite of the permissions set below; the check above has already run, so
    // this is no skip.
    if (::geteuid() == 0) return;
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WriteSettings(StoredSettings{}, path_));
}

// On Linux a directory can be opened for reading and fails only at the read, so a successful open
// is not enough.
TEST_F(SettingsFileTest, DirectoryInPlaceOfTheFileGivesDefaults) {
    fs::create_directory(path_);
    EXPECT_EQ(ReadSettings(path_), StoredSettings{});
    EXPECT_FALSE(WriteSettings(StoredSettings{}, path_));
}

// The device opens normally but refuses the data with ENOSPC; buffered output may learn of this
// only when it is flushed or closed.
TEST(SettingsFile, FullDiskWriteReportsFalse) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(WriteSettings(StoredSettings{}, "/dev/full"));
}

}  // namespace
}  // namespace zarvin
