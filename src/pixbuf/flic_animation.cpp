// SPDX-License-Identifier: MIT
#include "flic_animation.h"

#include <algorithm>
#include <memory>
#include <new>

// gdk-pixbuf's animation interface counts time in GTimeVal.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace {

using zarvin::pixbuf::LoadError;
using zarvin::pixbuf::MoviePictures;
using zarvin::pixbuf::MovieSource;
using zarvin::pixbuf::MovieSurvey;
using zarvin::pixbuf::MovieTimeline;

// What an animation holds: the movie's file, what the survey found, and its still
// picture. Iterators keep the animation alive while they read the file.
struct FlicMovie {
    // The survey must already have succeeded: the timeline is worked out from its delay, the
    // header's frame count and the ring it found, and is not changed afterwards.
    FlicMovie(std::unique_ptr<MovieSource> taken, const MovieSurvey& found)
        : source(std::move(taken)),
          survey(found),
          timeline(found.delay, found.header.frames, found.ring) {}
    ~FlicMovie() {
        // The still picture is missing when NewFlicAnimation gives up before making it, so a
        // half-built movie can be deleted too.
        if (still != nullptr) g_object_unref(still);
    }

    // Closes the descriptor when destroyed, and readers open the file by that descriptor's name,
    // so the source has to outlive every iterator's pictures.
    std::unique_ptr<MovieSource> source;
    MovieSurvey survey;
    MovieTimeline timeline;
    GdkPixbuf* still = nullptr;
};

// A picture for `pictures`' movie, RGB without alpha.
GdkPixbuf* NewPicture(const FlicMovie& movie) {
    // Three samples of 8 bits give the three bytes a pixel that WriteRgb writes. The result is
    // null when memory runs out, so callers check it.
    return gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, movie.survey.header.width,
                          movie.survey.header.height);
}

void Draw(const MoviePictures& pictures, GdkPixbuf* pixbuf) {
    // The row stride comes from the pixbuf, since its rows may be padded beyond three bytes a
    // pixel.
    pictures.WriteRgb(gdk_pixbuf_get_pixels(pixbuf),
                      static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf)));
}

// Null stands for the present time, as in gdk-pixbuf's own interface. Otherwise seconds and
// microseconds are joined in 64 bits: 2 s and 500 us give 2000500.
gint64 Microseconds(const GTimeVal* time) {
    if (time == nullptr) return g_get_real_time();
    return static_cast<gint64>(time->tv_sec) * G_USEC_PER_SEC + time->tv_usec;
}

}  // namespace

// GObject allocates this struct as plain memory and runs no C++ constructor, so it holds a raw
// pointer that init clears and finalize deletes. The parent instance has to come first for the
// casts to work.
struct ZarvinFlicAnimation {
    GdkPixbufAnimation parent_instance;
    FlicMovie* movie;
};
struct ZarvinFlicAnimationClass {
    GdkPixbufAnimationClass parent_class;
};

struct ZarvinFlicIter {
    GdkPixbufAnimationIter parent_instance;
    ZarvinFlicAnimation* animation;  // a reference
    // Owned, and deleted in finalize. Each iterator has its own, so two iterators of one animation
    // can stand at different positions.
    MoviePictures* pictures;
    GdkPixbuf* shown;  // the picture of `position`
    gint64 startUs;    // when the animation began
    gint64 nowUs;      // the time of the last advance
    // Goes on rising from lap to lap in a looping movie instead of returning to 0.
    guint64 position;  // what is on the screen
};
struct ZarvinFlicIterClass {
    GdkPixbufAnimationIterClass parent_class;
};

// The macros declare the init and class_init functions, and define the get_type functions and
// parent_class pointers used below, so those names must keep matching.
G_DEFINE_TYPE(ZarvinFlicAnimation, zarvin_flic_animation, GDK_TYPE_PIXBUF_ANIMATION)
G_DEFINE_TYPE(ZarvinFlicIter, zarvin_flic_iter, GDK_TYPE_PIXBUF_ANIMATION_ITER)

namespace {

ZarvinFlicAnimation* AsAnimation(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, zarvin_flic_animation_get_type(),
                                      ZarvinFlicAnimation);
}
ZarvinFlicIter* AsIter(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, zarvin_flic_iter_get_type(), ZarvinFlicIter);
}

// Shows the picture at `position` in `iter->shown`: the same picture object when
// nobody else holds it, a new one when the caller kept the last (so that a kept
// picture never changes under it). On a failure what is shown stays.
gboolean Show(ZarvinFlicIter* iter, guint64 position) {
    const FlicMovie& movie = *iter->animation->movie;
    // Seeking comes first, so a failed decode leaves both the position and the picture untouched.
    if (iter->pictures->Seek(position).Failed()) return FALSE;
    iter->position = position;
    GdkPixbuf* target = iter->shown;
    // A count of 1 is the iterator's own reference, and the picture is drawn over in place. If the
    // caller took one, the count is 2: a new picture is made and only the iterator's reference to
    // the old one is dropped. This also protects the animation's still picture when get_iter lent
    // it, as the movie holds a reference of its own.
    if (target == nullptr || G_OBJECT(target)->ref_count > 1) {
        target = NewPicture(movie);
        if (target == nullptr) return FALSE;
        if (iter->shown != nullptr) g_object_unref(iter->shown);
        iter->shown = target;
    }
    Draw(*iter->pictures, target);
    return TRUE;
}

}  // namespace

static void zarvin_flic_animation_init(ZarvinFlicAnimation* self) {
    self->movie = nullptr;
}

static void zarvin_flic_animation_finalize(GObject* object) {
    // Deleting null is harmless, so an animation that never received its movie can be finalized.
    // The parent's finalize comes last, because it ends the object.
    delete AsAnimation(object)->movie;
    G_OBJECT_CLASS(zarvin_flic_animation_parent_class)->finalize(object);
}

static gboolean zarvin_flic_animation_is_static_image(GdkPixbufAnimation* animation) {
    // One played record never gives way to another, so viewers can treat the movie as a plain
    // picture.
    return AsAnimation(animation)->movie->timeline.Played() <= 1;
}

static GdkPixbuf* zarvin_flic_animation_get_static_image(GdkPixbufAnimation* animation) {
    // The caller gets no reference of its own; the picture belongs to the movie.
    return AsAnimation(animation)->movie->still;
}

static void zarvin_flic_animation_get_size(GdkPixbufAnimation* animation, int* width, int* height) {
    const zarvin::FlicHeader& header = AsAnimation(animation)->movie->survey.header;
    if (width != nullptr) *width = header.width;
    if (height != nullptr) *height = header.height;
}

static GdkPixbufAnimationIter* zarvin_flic_animation_get_iter(GdkPixbufAnimation* animation,
                                                              const GTimeVal* startTime) {
    ZarvinFlicAnimation* self = AsAnimation(animation);
    // The callers are C code, so running out of memory must give null here rather than throw. This
    // comes before the iterator object is made, so that there is nothing to undo.
    auto* pictures = new (std::nothrow) MoviePictures(*self->movie->source, self->movie->timeline);
    if (pictures == nullptr) return nullptr;
    ZarvinFlicIter* iter = AsIter(g_object_new(zarvin_flic_iter_get_type(), nullptr));
    // This reference keeps the movie and its open file alive even if the caller drops the
    // animation first.
    iter->animation = AsAnimation(g_object_ref(self));
    iter->pictures = pictures;
    iter->startUs = Microseconds(startTime);
    // With no time elapsed yet, the first delay asked for covers the whole of the first picture.
    iter->nowUs = iter->startUs;
    // Should even the first picture fail (memory), the still picture stands in.
    if (!Show(iter, 0)) iter->shown = GDK_PIXBUF(g_object_ref(self->movie->still));
    return GDK_PIXBUF_ANIMATION_ITER(iter);
}

static void zarvin_flic_animation_class_init(ZarvinFlicAnimationClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = zarvin_flic_animation_finalize;
    GdkPixbufAnimationClass* animation = GDK_PIXBUF_ANIMATION_CLASS(klass);
    animation->is_static_image = zarvin_flic_animation_is_static_image;
    animation->get_static_image = zarvin_flic_animation_get_static_image;
    animation->get_size = zarvin_flic_animation_get_size;
    animation->get_iter = zarvin_flic_animation_get_iter;
}

static void zarvin_flic_iter_init(ZarvinFlicIter* self) {
    // Runs inside g_object_new, before get_iter fills the fields, so that finalize can tell what
    // was set.
    self->animation = nullptr;
    self->pictures = nullptr;
    self->shown = nullptr;
    self->startUs = self->nowUs = 0;
    self->position = 0;
}

static void zarvin_flic_iter_finalize(GObject* object) {
    ZarvinFlicIter* self = AsIter(object);
    // The pictures go before the reference to the animation, which may be the last one and take
    // the movie they read with it.
    delete self->pictures;
    if (self->shown != nullptr) g_object_unref(self->shown);
    if (self->animation != nullptr) g_object_unref(self->animation);
    G_OBJECT_CLASS(zarvin_flic_iter_parent_class)->finalize(object);
}

// Milliseconds until the picture on the screen changes; -1 when it stays.
static int zarvin_flic_iter_get_delay_time(GdkPixbufAnimationIter* iterator) {
    ZarvinFlicIter* self = AsIter(iterator);
    const MovieTimeline& timeline = self->animation->movie->timeline;
    if (timeline.Final(self->position)) return -1;
    const gint64 elapsed = self->nowUs - self->startUs;
    const auto endUs = static_cast<gint64>(timeline.EndMs(self->position) * 1000);
    // A time before the start counts as the start, so a clock set back does not lengthen the wait
    // beyond the picture's end.
    const gint64 left = endUs - (elapsed < 0 ? 0 : elapsed);
    // An overdue picture also gives 1, never 0 or a negative number, as -1 would mean that it
    // stays for good.
    if (left <= 1000) return 1;
    // Rounded up, so that the caller does not wake before the change is due: 2500 us left give 3
    // ms, where rounding down would give 2.
    return static_cast<int>(std::min<gint64>((left + 999) / 1000, G_MAXINT));
}

static GdkPixbuf* zarvin_flic_iter_get_pixbuf(GdkPixbufAnimationIter* iterator) {
    return AsIter(iterator)->shown;
}

static gboolean zarvin_flic_iter_on_currently_loading_frame(GdkPixbufAnimationIter*) {
    return FALSE;  // an animation is made only of a complete movie
}

static gboolean zarvin_flic_iter_advance(GdkPixbufAnimationIter* iterator,
                                         const GTimeVal* currentTime) {
    ZarvinFlicIter* self = AsIter(iterator);
    self->nowUs = Microseconds(currentTime);
    const guint64 position =
        self->animation->movie->timeline.PositionAt(self->nowUs - self->startUs);
    // FALSE tells the caller that there is nothing to redraw. A failed Show gives the same answer,
    // and the old picture stays up.
    if (position == self->position) return FALSE;
    return Show(self, position);
}

static void zarvin_flic_iter_class_init(ZarvinFlicIterClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = zarvin_flic_iter_finalize;
    GdkPixbufAnimationIterClass* iter = GDK_PIXBUF_ANIMATION_ITER_CLASS(klass);
    iter->get_delay_time = zarvin_flic_iter_get_delay_time;
    iter->get_pixbuf = zarvin_flic_iter_get_pixbuf;
    iter->on_currently_loading_frame = zarvin_flic_iter_on_currently_loading_frame;
    iter->advance = zarvin_flic_iter_advance;
}

G_GNUC_END_IGNORE_DEPRECATIONS

namespace zarvin::pixbuf {

// The source is used up even on failure. Until the object takes the movie over, the smart pointer
// frees everything on each early return.
GdkPixbufAnimation* NewFlicAnimation(std::unique_ptr<MovieSource> source, LoadError& error) {
    MovieSurvey survey;
    // Walks the records through before anything is drawn, so a movie the survey finds damaged is
    // refused here and not halfway through playing.
    error = SurveyMovie(*source, survey);
    if (error.Failed()) return nullptr;
    std::unique_ptr<FlicMovie> movie(new (std::nothrow) FlicMovie(std::move(source), survey));
    if (movie == nullptr) {
        error = {LoadError::Kind::NoMemory, "Out of memory"};
        return nullptr;
    }
    {
        // A reader for the first picture alone; iterators later make their own and start again
        // from the file.
        MoviePictures first(*movie->source, movie->timeline);
        error = first.Seek(0);
        if (error.Failed()) return nullptr;
        movie->still = NewPicture(*movie);
        if (movie->still == nullptr) {
            error = {LoadError::Kind::NoMemory, "Out of memory"};
            return nullptr;
        }
        Draw(first, movie->still);
    }
    ZarvinFlicAnimation* animation =
        AsAnimation(g_object_new(zarvin_flic_animation_get_type(), nullptr));
    // From here finalize owns the movie. The release waits until the object exists to receive it.
    animation->movie = movie.release();
    return GDK_PIXBUF_ANIMATION(animation);
}

GdkPixbuf* FlicStillPicture(GdkPixbufAnimation* animation) {
    // The cast and the movie behind it hold only for animations made above. A caller that outlives
    // the animation takes its own reference, as LoadStill does.
    return AsAnimation(animation)->movie->still;
}

}  // namespace zarvin::pixbuf
