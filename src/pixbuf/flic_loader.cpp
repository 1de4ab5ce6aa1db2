// SPDX-License-Identifier: MIT
// The gdk-pixbuf loader module for FLIC movies (FLI, FLC and Animator Pro's CEL
// pictures): the format's description, loading from a file (a still picture or the
// animation) and incremental loading (GdkPixbufLoader, as image viewers use it).
//
// Every way in gives the movie's file to a MovieSource (the file itself, or the pieces
// written to a temporary file) and makes the animation once it is complete
// (flic_animation.h). A failure becomes the caller's GError with the text the player
// shows for it; nothing escapes into gdk-pixbuf's C code.
#include <cstdio>
#include <memory>
#include <new>

#include "flic_animation.h"

namespace {

using zarvin::pixbuf::LoadError;
using zarvin::pixbuf::MovieSource;

gboolean Fail(const LoadError& error, GError** gerror) {
    const GdkPixbufError code = error.kind == LoadError::Kind::NoMemory
                                    ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                                    : GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    g_set_error_literal(gerror, GDK_PIXBUF_ERROR, code, error.text.c_str());
    return FALSE;
}

LoadError NoMemory() {
    return {LoadError::Kind::NoMemory, "Out of memory"};
}

// The animation of the movie in `file`; null with `gerror` set.
GdkPixbufAnimation* LoadAnimation(FILE* file, GError** gerror) {
    LoadError error;
    try {
        auto source = std::make_unique<MovieSource>();
        error = source->TakeFile(file);
        if (!error.Failed()) {
            GdkPixbufAnimation* animation =
                zarvin::pixbuf::NewFlicAnimation(std::move(source), error);
            if (animation != nullptr) return animation;
        }
    } catch (const std::bad_alloc&) {
        error = NoMemory();
    }
    Fail(error, gerror);
    return nullptr;
}

GdkPixbuf* LoadStill(FILE* file, GError** gerror) {
    GdkPixbufAnimation* animation = LoadAnimation(file, gerror);
    if (animation == nullptr) return nullptr;
    auto* still = GDK_PIXBUF(g_object_ref(zarvin::pixbuf::FlicStillPicture(animation)));
    g_object_unref(animation);
    return still;
}

// The state of an incremental load.
struct Incremental {
    GdkPixbufModuleSizeFunc size = nullptr;
    GdkPixbufModulePreparedFunc prepared = nullptr;
    GdkPixbufModuleUpdatedFunc updated = nullptr;
    gpointer user = nullptr;
    std::unique_ptr<MovieSource> source = std::make_unique<MovieSource>();
    bool sized = false;
    // The caller asked for the size alone (a size of 0): the rest is not kept.
    bool sizeOnly = false;
};

gpointer BeginLoad(GdkPixbufModuleSizeFunc size, GdkPixbufModulePreparedFunc prepared,
                   GdkPixbufModuleUpdatedFunc updated, gpointer user, GError** gerror) {
    Incremental* load = nullptr;
    try {
        load = new Incremental;
    } catch (const std::bad_alloc&) {
        Fail(NoMemory(), gerror);
        return nullptr;
    }
    load->size = size;
    load->prepared = prepared;
    load->updated = updated;
    load->user = user;
    return load;
}

gboolean LoadIncrement(gpointer context, const guchar* data, guint count, GError** gerror) {
    auto* load = static_cast<Incremental*>(context);
    if (load->sizeOnly) return TRUE;
    LoadError error;
    try {
        error = load->source->Append(data, count);
    } catch (const std::bad_alloc&) {
        error = NoMemory();
    }
    if (error.Failed()) return Fail(error, gerror);
    if (!load->sized && load->source->HaveHeader()) {
        load->sized = true;
        const zarvin::FlicHeader& header = load->source->Header();
        if (LoadError empty = zarvin::pixbuf::CheckPictureSize(header); empty.Failed()) {
            return Fail(empty, gerror);
        }
        int width = header.width, height = header.height;
        if (load->size != nullptr) load->size(&width, &height, load->user);
        if (width == 0 || height == 0) {
            load->sizeOnly = true;
            load->source.reset();
        }
    }
    return TRUE;
}

gboolean StopLoad(gpointer context, GError** gerror) {
    std::unique_ptr<Incremental> load(static_cast<Incremental*>(context));
    if (load->sizeOnly) return TRUE;
    LoadError error;
    GdkPixbufAnimation* animation = nullptr;
    try {
        animation = zarvin::pixbuf::NewFlicAnimation(std::move(load->source), error);
    } catch (const std::bad_alloc&) {
        error = NoMemory();
    }
    if (animation == nullptr) return Fail(error, gerror);
    GdkPixbuf* still = zarvin::pixbuf::FlicStillPicture(animation);
    if (load->prepared != nullptr) load->prepared(still, animation, load->user);
    if (load->updated != nullptr) {
        load->updated(still, 0, 0, gdk_pixbuf_get_width(still), gdk_pixbuf_get_height(still),
                      load->user);
    }
    g_object_unref(animation);
    return TRUE;
}

}  // namespace

extern "C" {

// The types the module registers stay registered: the module is never unloaded.
G_MODULE_EXPORT const gchar* g_module_check_init(GModule* module) {
    g_module_make_resident(module);
    return nullptr;
}

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->load = LoadStill;
    module->load_animation = LoadAnimation;
    module->begin_load = BeginLoad;
    module->load_increment = LoadIncrement;
    module->stop_load = StopLoad;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    // The magic number in the header's bytes 4 and 5 (little-endian 0xAF11 for FLI,
    // 0xAF12 for FLC and CEL); the four bytes before it are the file's size.
    static GdkPixbufModulePattern signature[] = {
        {const_cast<char*>("    \x11\xaf"), const_cast<char*>("xxxx  "), 80},
        {const_cast<char*>("    \x12\xaf"), const_cast<char*>("xxxx  "), 80},
        {nullptr, nullptr, 0},
    };
    static const gchar* mimeTypes[] = {"video/x-flic", nullptr};
    static const gchar* extensions[] = {"fli", "flc", "cel", nullptr};
    info->name = const_cast<gchar*>("flic");
    info->signature = signature;
    info->description = const_cast<gchar*>("FLIC animation");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("MIT");
}

}  // extern "C"
