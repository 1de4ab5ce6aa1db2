// SPDX-License-Identifier: MIT
// What an animation refuses before anything is written: a movie without a frame (its
// ring frame alone) is named in the words of its format.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "flic_writer.h"
#include "movie_export.h"
#include "temp_dir.h"

namespace zarvin::exporter {
namespace {

namespace fw = flicwriter;

TEST(AnimationExportTest, AMovieWithoutFramesIsRefusedInItsFormatsWords) {
    test::TempDir dir;
    const std::string movie = dir.Write("ring-only.flc", fw::Flc(2, 2, {fw::Frame{}}));
    struct Case {
        AnimationFormat format;
        std::string detail;
    };
    const Case cases[] = {
        {AnimationFormat::Gif,
         "a GIF needs at least one frame of at least one pixel; the movie has 0 frame(s) of 2 x 2"},
        {AnimationFormat::Apng,
         "an APNG needs at least one frame of at least one pixel; the movie has 0 frame(s) of 2 x "
         "2"},
    };
    for (const Case& c : cases) {
        const std::string path = (dir.Path() / "out").string();
        OutputStream out(path, OutputStream::Replace{});
        AnimationOptions options;
        options.format = c.format;
        const ExportResult result = ExportAnimation(movie, out, options, {});
        EXPECT_EQ(result.failure, ExportFailure::Refused);
        EXPECT_EQ(result.detail, c.detail);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

}  // namespace
}  // namespace zarvin::exporter
