// SPDX-License-Identifier: MIT
// The FLIC loader through gdk-pixbuf's own API, as image viewers use it: the module
// is found through GDK_PIXBUF_MODULE_FILE (a cache made from the build tree), the
// exporter's PNG pictures (read back by gdk-pixbuf's built-in PNG loader) are what
// every frame must show.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "encoders.h"
#include "flic_writer.h"
#include "run_process.h"
#include "temp_dir.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // gdk-pixbuf's animations count time in GTimeVal

    namespace {
    namespace fs = std::filesystem;
    namespace fw = zarvin::flicwriter;
    using zarvin::test::TempDir;

    template <typename T>
    struct Unref {
        void operator()(T* object) const { g_object_unref(object); }
    };
    template <typename T>
    using Ref = std::unique_ptr<T, Unref<T>>;

    struct ErrorFree {
        void operator()(GError* error) const { g_error_free(error); }
    };
    using Error = std::unique_ptr<GError, ErrorFree>;

    // A picture as packed red, green and blue bytes.
    struct Picture {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        bool operator==(const Picture&) const = default;
    };

    Picture PictureOf(GdkPixbuf * pixbuf) {
        Picture picture;
        picture.width = gdk_pixbuf_get_width(pixbuf);
        picture.height = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const guchar* p = pixels + y * stride + x * channels;
                picture.rgb.insert(picture.rgb.end(), p, p + 3);
            }
        }
        return picture;
    }

    // The exporter's PNG pictures of every record (frame-0000.png ...), read back.
    std::vector<Picture> ExportedPictures(const std::string& movie, const TempDir& dir) {
        const fs::path out = dir.Path() / "frames";
        const int status =
            zarvin::test::RunProcess({ZARVIN_EXPORT_EXE, movie, out.string()},
                                     (dir.Path() / "out").string(), (dir.Path() / "err").string());
        EXPECT_EQ(status, 0) << zarvin::test::ReadText(dir.Path() / "err");
        std::vector<Picture> pictures;
        for (int index = 0;; ++index) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%04d.png", index);
            if (!fs::exists(out / name)) break;
            GError* error = nullptr;
            Ref<GdkPixbuf> png(gdk_pixbuf_new_from_file((out / name).c_str(), &error));
            EXPECT_NE(png, nullptr) << error->message;
            if (png == nullptr) break;
            pictures.push_back(PictureOf(png.get()));
        }
        return pictures;
    }

    Ref<GdkPixbufAnimation> LoadAnimation(const std::string& path, Error& error) {
        GError* raw = nullptr;
        Ref<GdkPixbufAnimation> animation(gdk_pixbuf_animation_new_from_file(path.c_str(), &raw));
        error.reset(raw);
        return animation;
    }

    // The animation through GdkPixbufLoader, written in pieces of `piece` bytes, as an
    // image viewer feeds it.
    Ref<GdkPixbufAnimation> LoadIncrementally(const std::string& path, std::size_t piece,
                                              Error& error) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        Ref<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("flic", nullptr));
        EXPECT_NE(loader, nullptr) << "no FLIC loader: GDK_PIXBUF_MODULE_FILE is not set?";
        GError* raw = nullptr;
        bool ok = true;
        for (std::size_t at = 0; ok && at < bytes.size(); at += piece) {
            const std::size_t count = std::min(piece, bytes.size() - at);
            ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(&bytes[at]),
                                         count, &raw);
        }
        if (ok) {
            ok = gdk_pixbuf_loader_close(loader.get(), &raw);
        } else {
            gdk_pixbuf_loader_close(loader.get(), nullptr);
        }
        error.reset(raw);
        if (!ok) return nullptr;
        GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader.get());
        return Ref<GdkPixbufAnimation>(animation ? GDK_PIXBUF_ANIMATION(g_object_ref(animation))
                                                 : nullptr);
    }

    GTimeVal At(std::int64_t ms) {
        return GTimeVal{static_cast<glong>(ms / 1000), static_cast<glong>(ms % 1000 * 1000)};
    }

    // Plays `animation` from time 0 as a viewer does: at each picture's delay the next
    // one. `ends[k]` receives when picture k ended (ms), `pictures[k]` the picture.
    void Play(GdkPixbufAnimation * animation, std::size_t count, std::vector<std::int64_t> & ends,
              std::vector<Picture> & pictures) {
        const GTimeVal start = At(0);
        Ref<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(animation, &start));
        std::int64_t now = 0;
        for (std::size_t k = 0; k < count; ++k) {
            pictures.push_back(PictureOf(gdk_pixbuf_animation_iter_get_pixbuf(iter.get())));
            const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter.get());
            if (delay < 0) {
                ends.push_back(-1);
                return;
            }
            // Half way through nothing changes and the rest of the delay is left.
            const GTimeVal middle = At(now + delay / 2);
            ASSERT_FALSE(gdk_pixbuf_animation_iter_advance(iter.get(), &middle)) << "picture " << k;
            ASSERT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), delay - delay / 2);
            now += delay;
            ends.push_back(now);
            const GTimeVal next = At(now);
            ASSERT_TRUE(gdk_pixbuf_animation_iter_advance(iter.get(), &next)) << "picture " << k;
        }
    }

    // A small FLC: 4 frames of 5 x 3 pixels, each with its own palette and picture, and
    // the ring frame that turns the last back into the first.
    fw::Movie SmallMovie(bool withRing) {
        std::vector<fw::Frame> frames;
        std::vector<std::uint8_t> first;
        for (int k = 0; k <= 4; ++k) {
            const int shown = k % 4;
            zarvin::RawPalette palette{};
            for (int i = 0; i < 256; ++i) {
                palette[i] = {static_cast<std::uint8_t>(i * 3 + shown * 40),
                              static_cast<std::uint8_t>(255 - i),
                              static_cast<std::uint8_t>(shown * 60)};
            }
            std::vector<std::uint8_t> pixels(15);
            for (int i = 0; i < 15; ++i)
                pixels[i] = static_cast<std::uint8_t>((i * 7 + shown * 11) % 256);
            frames.push_back({{fw::EncodeColor256(palette), fw::EncodeByteRun(pixels, 5, 3)}});
        }
        if (!withRing) frames.pop_back();
        fw::Movie movie = fw::Flc(5, 3, frames);
        movie.frameCount = 4;
        movie.speed = 40;
        return movie;
    }

    std::string SharedMovie(const char* name) {
        const fs::path path = fs::path(ZARVIN_SHARED_FLICS) / name;
        return fs::exists(path) ? path.string() : std::string();
    }

}  // namespace

// Every picture of a looping playback is the exporter's picture of its record: records
// 0 to the ring frame, then 1 onwards again; each delay in whole milliseconds with
// the running total the exact time rounded.
TEST(PixbufLoader, AnimationShowsTheExportersPicturesWithExactRunningTime) {
    struct Case {
        std::string movie;
        double delayMs;
    };
    TempDir dir;
    std::vector<Case> cases = {{dir.Write("small.flc", SmallMovie(true)), 40.0}};
    if (const std::string a = SharedMovie("a.fli"); !a.empty()) cases.push_back({a, 5000.0 / 70});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        TempDir out;
        const std::vector<Picture> exported = ExportedPictures(c.movie, out);
        ASSERT_GE(exported.size(), 3u);
        const std::size_t ring = exported.size() - 1;  // the records are 0 .. ring
        Error error;
        Ref<GdkPixbufAnimation> animation = LoadAnimation(c.movie, error);
        ASSERT_NE(animation, nullptr) << error->message;
        EXPECT_FALSE(gdk_pixbuf_animation_is_static_image(animation.get()));
        EXPECT_EQ(PictureOf(gdk_pixbuf_animation_get_static_image(animation.get())), exported[0]);

        std::vector<std::int64_t> ends;
        std::vector<Picture> shown;
        const std::size_t count = 2 * ring + 3;  // two laps and a little
        Play(animation.get(), count, ends, shown);
        ASSERT_EQ(shown.size(), count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t record = k <= ring ? k : 1 + (k - 1) % ring;
            ASSERT_EQ(shown[k], exported[record]) << "picture " << k << ", record " << record;
            ASSERT_EQ(ends[k], std::llround(static_cast<double>(k + 1) * c.delayMs))
                << "end of picture " << k;
        }
    }
}

// Without its ring frame a movie plays once: its last frame stays for good.
TEST(PixbufLoader, MovieWithoutRingFramePlaysOnce) {
    TempDir dir;
    const std::string movie = dir.Write("once.flc", SmallMovie(false));
    const std::vector<Picture> exported = ExportedPictures(movie, dir);
    ASSERT_EQ(exported.size(), 4u);
    Error error;
    Ref<GdkPixbufAnimation> animation = LoadAnimation(movie, error);
    ASSERT_NE(animation, nullptr) << error->message;
    std::vector<std::int64_t> ends;
    std::vector<Picture> shown;
    Play(animation.get(), 10, ends, shown);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(ends, (std::vector<std::int64_t>{40, 80, 120, -1}));
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(shown[k], exported[k]) << k;
    // An hour later it is still the last frame.
    const GTimeVal start = At(0), later = At(3600 * 1000);
    Ref<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(animation.get(), &start));
    gdk_pixbuf_animation_iter_advance(iter.get(), &later);
    EXPECT_EQ(PictureOf(gdk_pixbuf_animation_iter_get_pixbuf(iter.get())), exported[3]);
    EXPECT_EQ(gdk_pixbuf_animation_iter_get_delay_time(iter.get()), -1);
}

// Jumping ahead (a viewer that fell behind), back in time and two iterators at once:
// each picture is still its record's.
TEST(PixbufLoader, IteratorsDecodeForwardAndStartAgainWhenTimeGoesBack) {
    TempDir dir;
    const std::string movie = dir.Write("small.flc", SmallMovie(true));
    const std::vector<Picture> exported = ExportedPictures(movie, dir);
    Error error;
    Ref<GdkPixbufAnimation> animation = LoadAnimation(movie, error);
    ASSERT_NE(animation, nullptr) << error->message;
    const GTimeVal start = At(0);
    Ref<GdkPixbufAnimationIter> a(gdk_pixbuf_animation_get_iter(animation.get(), &start));
    Ref<GdkPixbufAnimationIter> b(gdk_pixbuf_animation_get_iter(animation.get(), &start));
    // Position p lasts from 40 p to 40 (p + 1) ms; records 0 1 2 3 4, then 1 2 3 4 ...
    const std::vector<std::pair<std::int64_t, std::size_t>> steps = {
        {130, 3}, {40 * 1000004 + 5, 4}, {50, 1}, {0, 0}, {40 * 6, 2}, {41, 1}};
    for (const auto& [ms, record] : steps) {
        const GTimeVal now = At(ms);
        gdk_pixbuf_animation_iter_advance(a.get(), &now);
        EXPECT_EQ(PictureOf(gdk_pixbuf_animation_iter_get_pixbuf(a.get())), exported[record])
            << "at " << ms << " ms";
        EXPECT_EQ(PictureOf(gdk_pixbuf_animation_iter_get_pixbuf(b.get())), exported[0]);
    }
    // A picture the caller kept does not change under it.
    GdkPixbuf* kept = GDK_PIXBUF(g_object_ref(gdk_pixbuf_animation_iter_get_pixbuf(a.get())));
    const GTimeVal now = At(90);
    gdk_pixbuf_animation_iter_advance(a.get(), &now);
    EXPECT_EQ(PictureOf(kept), exported[1]);
    EXPECT_EQ(PictureOf(gdk_pixbuf_animation_iter_get_pixbuf(a.get())), exported[2]);
    g_object_unref(kept);
}

// The still picture (gdk_pixbuf_new_from_file, thumbnailers) and the loader fed in
// pieces give the same first frame and the same animation.
TEST(PixbufLoader, StillPictureAndIncrementalLoadingGiveTheFirstFrame) {
    TempDir dir;
    std::vector<std::string> movies = {dir.Write("small.flc", SmallMovie(true)),
                                       dir.Write("picture.cel", SmallMovie(false))};
    if (const std::string a = SharedMovie("a.fli"); !a.empty()) movies.push_back(a);
    for (const std::string& movie : movies) {
        SCOPED_TRACE(movie);
        TempDir out;
        const std::vector<Picture> exported = ExportedPictures(movie, out);
        ASSERT_FALSE(exported.empty());
        GError* raw = nullptr;
        Ref<GdkPixbuf> still(gdk_pixbuf_new_from_file(movie.c_str(), &raw));
        Error error(raw);
        ASSERT_NE(still, nullptr) << error->message;
        EXPECT_EQ(PictureOf(still.get()), exported[0]);
        GdkPixbufFormat* format = gdk_pixbuf_get_file_info(movie.c_str(), nullptr, nullptr);
        ASSERT_NE(format, nullptr);
        Ref<GdkPixbufAnimation> animation = LoadIncrementally(movie, 1000, error);
        ASSERT_NE(animation, nullptr) << error->message;
        EXPECT_EQ(PictureOf(gdk_pixbuf_animation_get_static_image(animation.get())), exported[0]);
        std::vector<std::int64_t> ends;
        std::vector<Picture> shown;
        Play(animation.get(), exported.size(), ends, shown);
        for (std::size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(shown[k], exported[k]) << k;
    }
}

// A file that is no movie, is cut short or is beyond the limits: a GError with the
// text the player shows, by every way of loading.
TEST(PixbufLoader, BadFilesGiveTheCoresMessage) {
    TempDir dir;
    fw::Movie wrongMagic = SmallMovie(true);
    wrongMagic.magic = 0x1234;
    fw::Movie tooMany = SmallMovie(true);
    tooMany.frameCount = 4001;
    fw::Bytes cut = fw::Write(SmallMovie(true));
    cut.resize(128 + 16 + 40);  // inside the first frame
    fw::Movie empty = SmallMovie(true);
    empty.width = 0;
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {dir.Write("magic.fli", wrongMagic), "not a FLIC file (wrong magic number)"},
        {dir.Write("short.flc", fw::Bytes(100, 0)),
         "not a FLIC file (shorter than its 128-byte header)"},
        {dir.Write("cut.flc", cut), "Read beyond end of file"},
        {dir.Write("frames.flc", tooMany), "more than 4000 frames"},
        {dir.Write("empty.flc", empty), "an empty picture of 0 x 3 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Error error;
        EXPECT_EQ(LoadAnimation(c.file, error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error->message, c.message.c_str());
        EXPECT_EQ(LoadIncrementally(c.file, 7, error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error->message, c.message.c_str());
        GError* raw = nullptr;
        EXPECT_EQ(gdk_pixbuf_new_from_file(c.file.c_str(), &raw), nullptr);
        error.reset(raw);
        ASSERT_NE(error, nullptr);
        // gdk-pixbuf puts the file's name in front.
        EXPECT_TRUE(std::string(error->message).ends_with(": " + c.message)) << error->message;
    }
    // A loader closed before any byte arrived (an empty file by name gdk-pixbuf
    // refuses itself).
    Error error;
    EXPECT_EQ(LoadIncrementally(dir.Write("nothing.flc", fw::Bytes{}), 7, error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->message, "not a FLIC file (shorter than its 128-byte header)");
}

// gdk-pixbuf takes the loader as thread-safe: several threads load and play movies at
// once (GTK's texture loading, thumbnailers), each seeing the exporter's pictures. Run
// under ThreadSanitizer as well.
TEST(PixbufLoader, ThreadsLoadAndPlayAtOnce) {
    TempDir dir;
    const std::string movie = dir.Write("small.flc", SmallMovie(true));
    const std::vector<Picture> exported = ExportedPictures(movie, dir);
    ASSERT_EQ(exported.size(), 5u);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                Error error;
                Ref<GdkPixbufAnimation> animation =
                    t % 2 == 0 ? LoadAnimation(movie, error) : LoadIncrementally(movie, 64, error);
                ASSERT_NE(animation, nullptr) << error->message;
                std::vector<std::int64_t> ends;
                std::vector<Picture> shown;
                Play(animation.get(), 9, ends, shown);
                ASSERT_EQ(shown.size(), 9u);
                for (std::size_t k = 0; k < shown.size(); ++k) {
                    EXPECT_EQ(shown[k], exported[k <= 4 ? k : 1 + (k - 1) % 4]) << k;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}

// Every hostile movie of the fuzz corpus and the regressions: refused with a message,
// or an animation whose pictures can be walked through two laps.
TEST(PixbufLoader, HostileMoviesAreRefusedOrShownNeverACrash) {
    std::vector<fs::path> files;
    for (const char* folder : {"fuzz/corpus/fuzz_load_decode", "fuzz/regressions"}) {
        const fs::path dir = fs::path(ZARVIN_SOURCE_DIR) / folder;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    ASSERT_GT(files.size(), 100u);
    int refused = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        Error error;
        Ref<GdkPixbufAnimation> animation = LoadIncrementally(file.string(), 4096, error);
        if (animation == nullptr) {
            ASSERT_NE(error, nullptr);
            EXPECT_GT(std::string(error->message).size(), 0u);
            ++refused;
            continue;
        }
        const GTimeVal start = At(0);
        Ref<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(animation.get(), &start));
        std::int64_t now = 0;
        for (int k = 0; k < 2 * 4002; ++k) {
            const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter.get());
            if (delay < 0) break;
            ASSERT_GT(delay, 0);
            now += delay;
            const GTimeVal next = At(now);
            gdk_pixbuf_animation_iter_advance(iter.get(), &next);
            ASSERT_NE(gdk_pixbuf_animation_iter_get_pixbuf(iter.get()), nullptr);
        }
    }
    EXPECT_GT(refused, 0);
}

G_GNUC_END_IGNORE_DEPRECATIONS
