// SPDX-License-Identifier: MIT
// The movie as gdk-pixbuf's animation: a GdkPixbufAnimation whose iterators show the
// records in the timeline's order (movie_timeline.h), each iterator decoding its own
// pictures as it advances (movie_pictures.h), and the first frame as the still
// picture.
#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

#include "movie_pictures.h"

namespace zarvin::pixbuf {

// Makes the animation of the movie `source` holds (complete; taken), with its first
// picture decoded. Null with `error` set when the movie is refused.
GdkPixbufAnimation* NewFlicAnimation(std::unique_ptr<MovieSource> source, LoadError& error);

// The first frame of an animation that NewFlicAnimation made (owned by it).
GdkPixbuf* FlicStillPicture(GdkPixbufAnimation* animation);

}  // namespace zarvin::pixbuf
