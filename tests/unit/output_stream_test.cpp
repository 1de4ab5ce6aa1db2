// SPDX-License-Identifier: MIT
// The exporter's file output that is replaced whole: written under a temporary name
// and renamed when complete, never leaving a partial file, refusing an existing file
// unless told to replace it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "movie_export.h"
#include "temp_dir.h"

namespace zarvin::exporter {
namespace {

// Drives OutputStream through Open, Append, Flush and Close in a fresh temporary folder and judges
// it by what the folder holds. The tests list the file names and read the contents at chosen
// moments: while writing, after Close, and after a stream is destroyed or discarded unfinished.
// Inner scopes matter here, because they make the destructor run before the folder is examined.
// Refusals are checked through the failure kind, path and detail of the returned ExportResult.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // Directory iteration has no defined order, so sorting makes the list comparable with a fixed
    // one.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that can't be opened also gives an empty string, so a missing file looks like an empty
// one here.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OutputStreamTest, AReplacedFileAppearsOnlyWhenClosed) {
    test::TempDir dir;
    const std::string path = (dir.Path() / "out.gif").string();
    OutputStream out(path, OutputStream::Replace{});
    ASSERT_TRUE(out.Open().Ok());
    ASSERT_TRUE(out.Append("GIF89a", 6).Ok());
    // Without the flush, the bytes might still sit in a buffer when the file is read below.
    ASSERT_TRUE(out.Flush().Ok());
    // Written so far under another name, in the same folder.
    const std::vector<std::string> during = Names(dir.Path());
    // Must stop the test on failure, since during[0] is read next.
    ASSERT_EQ(during.size(), 1u);
    EXPECT_NE(during[0], "out.gif");
    EXPECT_EQ(Contents(dir.Path() / during[0]), "GIF89a");

    ASSERT_TRUE(out.Append(";", 1).Ok());
    ASSERT_TRUE(out.Close().Ok());
    // Comparing the whole list also proves that the temporary name is gone.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"out.gif"});
    EXPECT_EQ(Contents(path), "GIF89a;");
}

TEST(OutputStreamTest, AnUnfinishedFileLeavesNothingAndTheOldFileStands) {
    test::TempDir dir;
    const std::string fresh = (dir.Path() / "fresh.png").string();
    const std::string old = dir.Write("old.png", std::string("old"));
    for (const std::string& path : {fresh, old}) {
        SCOPED_TRACE(path);
        {
            // Overwriting is allowed so that the existing old.png passes Open() too; the same
            // steps then serve both paths.
            OutputStream out(path, OutputStream::Replace{.overwrite = true});
            ASSERT_TRUE(out.Open().Ok());
            ASSERT_TRUE(out.Append("partial", 7).Ok());
            // Puts partial bytes on disk, so the destructor has a real file to clean up.
            ASSERT_TRUE(out.Flush().Ok());
        }  // destroyed without Close(), as after a failure or an interruption
        // One expectation fits both paths: fresh.png must not have appeared, and old.png must
        // still be there with no temporary file beside it.
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"old.png"});
        {
            OutputStream out(path, OutputStream::Replace{.overwrite = true});
            ASSERT_TRUE(out.Open().Ok());
            // The destructor still runs after Discard(), so the pair together must leave the
            // folder as it was.
            out.Discard();
        }
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"old.png"});
    }
    EXPECT_EQ(Contents(old), "old");
}

// A file complete when the work is interrupted does not take its name: an interrupted
// export leaves no output, however far it got.
TEST(OutputStreamTest, AnInterruptionBeforeCloseLeavesNoFile) {
    test::TempDir dir;
    const std::string old = dir.Write("old.png", std::string("old"));
    for (const std::string& path : {(dir.Path() / "fresh.png").string(), old}) {
        SCOPED_TRACE(path);
        bool interrupted = false;
        OutputStream out(path, OutputStream::Replace{.overwrite = true});
        out.SetInterrupted([&interrupted] { return interrupted; });
        ASSERT_TRUE(out.Open().Ok());
        ASSERT_TRUE(out.Append("whole", 5).Ok());
        interrupted = true;
        EXPECT_EQ(out.Close().failure, ExportFailure::Interrupted);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"old.png"});
    }
    EXPECT_EQ(Contents(old), "old");
}

// A signal that arrived while the export was busy elsewhere (encoding a picture) is
// heard before the next write, which could wait for ever on a reader that has
// stalled (here: a full pipe, which a write to would have to wait for).
TEST(OutputStreamTest, AWriteAfterAnInterruptionDoesNotBegin) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const std::vector<char> block(4096, 'x');
    while (::write(ends[1], block.data(), block.size()) > 0) {
    }
    {
        OutputStream out(ends[1], "pipe");
        out.SetInterrupted([] { return true; });
        const std::vector<char> picture(std::size_t{1} << 20, 'p');
        EXPECT_EQ(out.Append(picture.data(), picture.size()).failure, ExportFailure::Interrupted);
        EXPECT_TRUE(out.Append("small", 5).Ok());  // only gathered
        EXPECT_EQ(out.Flush().failure, ExportFailure::Interrupted);
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(OutputStreamTest, AnExistingFileIsReplacedOnlyWithOverwrite) {
    test::TempDir dir;
    const std::string path = dir.Write("out.gif", std::string("mine"));
    {
        OutputStream out(path, OutputStream::Replace{});
        // The refusal comes from Open(), before any output is produced, and its detail names the
        // option that would permit the replacement.
        const ExportResult refused = out.Open();
        EXPECT_EQ(refused.failure, ExportFailure::Refused);
        EXPECT_EQ(refused.path, path);
        EXPECT_NE(refused.detail.find("--overwrite"), std::string::npos) << refused.detail;
    }
    EXPECT_EQ(Contents(path), "mine");

    // A file that appears while the output is written is not replaced either.
    const std::string late = (dir.Path() / "late.gif").string();
    {
        OutputStream out(late, OutputStream::Replace{});
        ASSERT_TRUE(out.Open().Ok());
        ASSERT_TRUE(out.Append("new", 3).Ok());
        // Takes the final name after Open() found it free, so only a check made at Close() can
        // notice it. That late conflict is reported as Output, not as Refused.
        dir.Write("late.gif", std::string("theirs"));
        const ExportResult closed = out.Close();
        EXPECT_EQ(closed.failure, ExportFailure::Output);
        EXPECT_EQ(closed.path, late);
    }
    EXPECT_EQ(Contents(late), "theirs");
    // The failed stream's temporary file must be gone too, leaving just the two finished names.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"late.gif", "out.gif"}));

    OutputStream out(path, OutputStream::Replace{.overwrite = true});
    ASSERT_TRUE(out.Open().Ok());
    ASSERT_TRUE(out.Append("new", 3).Ok());
    ASSERT_TRUE(out.Close().Ok());
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"late.gif", "out.gif"}));
}

// The reasons are compared whole, as the system's own error texts. /dev/null exists yet opens
// without the overwrite option, so the refusal of existing files doesn't extend to devices.
TEST(OutputStreamTest, FoldersAreRefusedAndDevicesWrittenInPlace) {
    test::TempDir dir;
    struct Case {
        std::string path;
        bool opens;
        std::string reason;
    } const cases[] = {
        {dir.Path().string(), false, "Is a directory"},
        {(dir.Path() / "no" / "out.gif").string(), false, "No such file or directory"},
        {"/dev/null", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OutputStream out(c.path, OutputStream::Replace{});
        const ExportResult opened = out.Open();
        EXPECT_EQ(opened.Ok(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(opened.failure, ExportFailure::Refused);
            EXPECT_EQ(opened.detail, c.reason);
            continue;
        }
        ASSERT_TRUE(out.Append("x", 1).Ok());
        EXPECT_TRUE(out.Close().Ok());
    }
    // Renaming a temporary file over the device would turn it into a regular file; this shows that
    // it is still a device.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // Also shows that the missing folder "no" was not created on the way.
    EXPECT_TRUE(Names(dir.Path()).empty());
}

}  // namespace
}  // namespace zarvin::exporter
