/*
 * Opens the decoding libraries at run time and fills one static table of function pointers that
 * the player calls through. Loading is all or nothing: each library is opened, then each symbol is
 * looked up, and any failure empties the table again. VideoLibrary_Load must have succeeded before
 * a pointer from VideoLibrary_Api is called. File names set by VideoLibrary_SetFileName are kept
 * in the same state and are read at the next load.
 */
#include "Files/Video/VideoLibrary.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace
{

// Adjacent string literals join into one name, and AV_STRINGIFY expands the version macro before
// quoting it: a major version of 7 would give "libavcodec.so.7".
#define ZK_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)

// Indexed by VideoLibraryIndex, so the order here must follow that enum. The same holds for
// kLibraryNames, which supplies the short names for error messages.
const char* const kSonames[kVideoLibCount] = {
    ZK_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),       ZK_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
    ZK_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),         ZK_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    ZK_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
};

#undef ZK_SONAME

const char* const kLibraryNames[kVideoLibCount] = {"avcodec", "avformat", "avutil", "swscale", "swresample"};

constexpr size_t kErrorTextSize = 256;

// Ties a symbol to its place in the table, so that one loop in FindSymbols can fill members of
// many different function types.
struct SymbolRow
{
    VideoLibraryIndex library;
    const char* name;
    size_t offset; // of the member in VideoLibraryApi
};

// The member's own name is used as the symbol to look up, so a member of VideoLibraryApi must be
// spelled exactly like the library's function. A row naming no such member does not compile.
#define ROW(lib, member)                                                                                               \
    {                                                                                                                  \
        lib, #member, offsetof(VideoLibraryApi, member)                                                                \
    }
const SymbolRow kSymbols[] = {
    ROW(kVideoLibAvcodec, av_packet_alloc),
    ROW(kVideoLibAvcodec, av_packet_free),
    ROW(kVideoLibAvcodec, av_packet_unref),
    ROW(kVideoLibAvcodec, avcodec_alloc_context3),
    ROW(kVideoLibAvcodec, avcodec_find_decoder),
    ROW(kVideoLibAvcodec, avcodec_flush_buffers),
    ROW(kVideoLibAvcodec, avcodec_free_context),
    ROW(kVideoLibAvcodec, avcodec_open2),
    ROW(kVideoLibAvcodec, avcodec_parameters_to_context),
    ROW(kVideoLibAvcodec, avcodec_receive_frame),
    ROW(kVideoLibAvcodec, avcodec_send_packet),
    ROW(kVideoLibAvformat, av_find_best_stream),
    ROW(kVideoLibAvformat, av_read_frame),
    ROW(kVideoLibAvformat, av_seek_frame),
    ROW(kVideoLibAvformat, avformat_close_input),
    ROW(kVideoLibAvformat, avformat_open_input),
    ROW(kVideoLibAvutil, av_frame_alloc),
    ROW(kVideoLibAvutil, av_frame_free),
    ROW(kVideoLibAvutil, av_frame_get_buffer),
    ROW(kVideoLibAvutil, av_get_media_type_string),
    ROW(kVideoLibAvutil, av_get_pix_fmt_name),
    ROW(kVideoLibAvutil, av_strerror),
    ROW(kVideoLibAvutil, av_dict_set),
    ROW(kVideoLibAvutil, av_dict_free),
    ROW(kVideoLibSwresample, swr_alloc_set_opts),
    ROW(kVideoLibSwresample, swr_convert),
    ROW(kVideoLibSwresample, swr_free),
    ROW(kVideoLibSwresample, swr_init),
    ROW(kVideoLibSwscale, sws_freeContext),
    ROW(kVideoLibSwscale, sws_getContext),
    ROW(kVideoLibSwscale, sws_scale),
};
#undef ROW

struct LibraryState
{
    void* handles[kVideoLibCount];
    std::string fileNames[kVideoLibCount];
    VideoLibraryApi api;
    bool loaded;
};
// Static storage starts zeroed: no handles, null entry points, not loaded, and empty file names,
// which stand for the default sonames.
LibraryState s_Library;

// The libraries are never closed: their start-up leaves allocations that only
// their own globals point at, and opening one again only counts it once more.
void ForgetAll()
{
    for (void*& handle : s_Library.handles)
        handle = nullptr;
}

bool OpenLibraries(std::string* error)
{
    for (int i = 0; i < kVideoLibCount; ++i)
    {
        // RTLD_NOW resolves the library's own undefined functions at once, so an unmet dependency
        // fails here and not later in the middle of playback.
        s_Library.handles[i] = dlopen(VideoLibrary_FileName(VideoLibraryIndex(i)), RTLD_NOW);
        if (s_Library.handles[i] == nullptr)
        {
            *error = std::string("Cannot load ") + kLibraryNames[i] + " - video playback not available";
            return false;
        }
    }
    return true;
}

// Needs every handle from OpenLibraries. It stops at the first missing symbol and leaves the table
// half filled, which VideoLibrary_Load then clears.
bool FindSymbols(std::string* error)
{
    for (const SymbolRow& row : kSymbols)
    {
        void* symbol = dlsym(s_Library.handles[row.library], row.name);
        if (symbol == nullptr)
        {
            *error = std::string("Cannot find symbol ") + row.name + " in " + kLibraryNames[row.library] +
                     " - video playback not available";
            return false;
        }
        // Copies the bytes of the pointer, because dlsym returns an object pointer and the member
        // is a function pointer. This relies on both having the same size, as POSIX systems
        // provide.
        memcpy(reinterpret_cast<char*>(&s_Library.api) + row.offset, &symbol, sizeof(symbol));
    }
    return true;
}

} // namespace

bool VideoLibrary_Load(std::string* error)
{
    if (s_Library.loaded)
        return true;
    // The || keeps FindSymbols from running on handles that were not opened. After a failure
    // nothing is kept, so the next call starts from the first library again.
    if (!OpenLibraries(error) || !FindSymbols(error))
    {
        ForgetAll();
        s_Library.api = {};
        return false;
    }
    s_Library.loaded = true;
    return true;
}

bool VideoLibrary_IsLoaded()
{
    return s_Library.loaded;
}

// The entry points are set to null as well, so a player still alive would have nothing to free its
// decoders with.
void VideoLibrary_Unload()
{
    ForgetAll();
    s_Library.api = {};
    s_Library.loaded = false;
}

// The reference names the same static table across unloading and loading; only the pointers inside
// it change.
const VideoLibraryApi& VideoLibrary_Api()
{
    return s_Library.api;
}

// The returned pointer may lead into the stored string, so it holds only until that library's file
// name is set again.
const char* VideoLibrary_FileName(VideoLibraryIndex library)
{
    const std::string& set = s_Library.fileNames[library];
    return set.empty() ? kSonames[library] : set.c_str();
}

// An index out of range, or a call while the libraries are loaded, is ignored without a message.
// Null is stored as an empty string, which VideoLibrary_FileName turns into the soname.
void VideoLibrary_SetFileName(VideoLibraryIndex library, const char* fileName)
{
    if (library < 0 || library >= kVideoLibCount || s_Library.loaded)
        return;
    s_Library.fileNames[library] = fileName != nullptr ? fileName : "";
}

std::string VideoLibrary_ErrorText(int code)
{
    char text[kErrorTextSize] = {};
    // The loaded test comes first because av_strerror is null before a load. It returns a negative
    // value for a code it does not know, and the text is then the bare number, such as "error -5".
    if (!s_Library.loaded || s_Library.api.av_strerror(code, text, sizeof(text)) < 0)
        snprintf(text, sizeof(text), "error %d", code);
    return text;
}
