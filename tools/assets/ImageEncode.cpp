// libjpeg writes through its memory destination; its fatal errors long-jump
// back to the function that drove it (nothing there has a destructor).
// giflib writes through a callback appending to the output vector.
#include "tools/assets/ImageEncode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>

namespace
{

// ---- JPEG ----------------------------------------------------------------------------

struct JpegErrorExit
{
    // Must stay the first member: JumpOut gets only libjpeg's pointer to this field and casts it
    // back to the enclosing struct to reach `jump`.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process. libjpeg expects error_exit
// never to return, so control goes straight to the setjmp in Compress.
[[noreturn]] void JumpOut(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegErrorExit*>(cinfo->err)->jump, 1);
}

// Lives in EncodeJpeg's frame rather than in Compress, so its contents are still defined after a
// long jump has abandoned Compress.
struct JpegWrite
{
    jpeg_compress_struct cinfo;
    JpegErrorExit error;
    // Null and zero on entry, which makes jpeg_mem_dest allocate the memory itself with malloc.
    // The size is filled in when the stream is finished.
    unsigned char* buffers[2];
    unsigned long sizes[2];
};

// Two components map to JCS_UNKNOWN, so libjpeg stores them without any colour conversion. Any
// other count returns false and leaves `out` alone.
bool ColourSpaceOf(int32_t components, J_COLOR_SPACE* out)
{
    switch (components)
    {
    case 1:
        *out = JCS_GRAYSCALE;
        return true;
    case 2:
        *out = JCS_UNKNOWN;
        return true;
    case 3:
        *out = JCS_RGB;
        return true;
    case 4:
        *out = JCS_CMYK;
        return true;
    default:
        return false;
    }
}

// Order matters: jpeg_set_defaults reads the component count and colour space, then resets the
// coding parameters. Quality, restarts and progression set before it would be lost.
void Configure(jpeg_compress_struct* cinfo, int32_t width, int32_t height, int32_t components, J_COLOR_SPACE space,
               const JpegEncodeOptions& options)
{
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = components;
    cinfo->in_color_space = space;
    jpeg_set_defaults(cinfo);
    // TRUE limits the quantisation entries to 255, as baseline JPEG requires, even at very low
    // quality.
    jpeg_set_quality(cinfo, options.quality, TRUE);
    cinfo->restart_in_rows = options.restartRows;
    if (options.progressive)
        jpeg_simple_progression(cinfo);
}

// A COM marker of `bytes` bytes (at most one marker's worth).
void WriteComment(jpeg_compress_struct* cinfo, int32_t bytes)
{
    if (bytes <= 0)
        return;
    const std::vector<JOCTET> text(static_cast<size_t>(bytes), 'x');
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline, which
    // is where Compress calls this.
    jpeg_write_marker(cinfo, JPEG_COM, text.data(), static_cast<unsigned int>(text.size()));
}

// libjpeg advances next_scanline itself, so it serves as both the loop counter and the row index.
// The const_cast only satisfies the signature; the samples are read, not written.
void WriteRows(jpeg_compress_struct* cinfo, const uint8_t* samples, int32_t width, int32_t components)
{
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(components);
    while (cinfo->next_scanline < cinfo->image_height)
    {
        auto* row = const_cast<JSAMPLE*>(samples + stride * cinfo->next_scanline);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
}

// Everything that may long-jump. With `tables`, buffer 0 gets a tables-only
// stream and buffer 1 the abbreviated image; otherwise buffer 0 the image.
bool Compress(JpegWrite* w, const uint8_t* samples, int32_t width, int32_t height, int32_t components,
              J_COLOR_SPACE space, const JpegEncodeOptions& options, bool tables)
{
    // The error manager goes in before jpeg_create_compress, because creation can already fail
    // through it. jpeg_std_error fills every handler, so the override has to follow it.
    w->cinfo.err = jpeg_std_error(&w->error.pub);
    w->error.pub.error_exit = JumpOut;
    // Returns 0 when armed and 1 when JumpOut lands here. It must come before the first libjpeg
    // call that can fail.
    if (setjmp(w->error.jump) != 0)
        return false;
    jpeg_create_compress(&w->cinfo);
    Configure(&w->cinfo, width, height, components, space, options);
    int image = 0;
    if (tables)
    {
        // jpeg_write_tables marks the tables as sent. The image stream below then gets its own
        // destination, buffer 1.
        jpeg_mem_dest(&w->cinfo, &w->buffers[0], &w->sizes[0]);
        jpeg_write_tables(&w->cinfo);
        image = 1;
    }
    jpeg_mem_dest(&w->cinfo, &w->buffers[image], &w->sizes[image]);
    // FALSE leaves out tables already marked as sent, which makes the image abbreviated; TRUE
    // writes them all for a stream that stands alone.
    jpeg_start_compress(&w->cinfo, tables ? FALSE : TRUE);
    WriteComment(&w->cinfo, options.commentBytes);
    WriteRows(&w->cinfo, samples, width, components);
    jpeg_finish_compress(&w->cinfo);
    return true;
}

// A non-null `second` selects the two-stream form. Both outputs are cleared first, so every
// failing path leaves them empty.
bool EncodeJpeg(const uint8_t* samples, int32_t width, int32_t height, int32_t components,
                const JpegEncodeOptions& options, std::vector<uint8_t>* first, std::vector<uint8_t>* second)
{
    first->clear();
    if (second != nullptr)
        second->clear();
    J_COLOR_SPACE space = JCS_UNKNOWN;
    if (samples == nullptr || width <= 0 || height <= 0 || !ColourSpaceOf(components, &space))
        return false;
    JpegWrite w{};
    const bool ok = Compress(&w, samples, width, height, components, space, options, second != nullptr);
    // Runs after success and failure alike. The encoded bytes are not owned by cinfo, so they can
    // still be copied afterwards.
    jpeg_destroy_compress(&w.cinfo);
    if (ok)
    {
        first->assign(w.buffers[0], w.buffers[0] + w.sizes[0]);
        if (second != nullptr)
            second->assign(w.buffers[1], w.buffers[1] + w.sizes[1]);
    }
    // With a single stream buffer 1 is still null, and free accepts that.
    free(w.buffers[0]);
    free(w.buffers[1]);
    return ok;
}

// ---- GIF -------------------------------------------------------------------------------

constexpr int kGraphicsControlBytes = 4;
// The GIF row order. For 10 rows the passes send 0 8, then 4, then 2 6, then 1 3 5 7 9, so each
// row goes out once.
constexpr int kInterlacePasses = 4;
constexpr int kInterlaceStart[kInterlacePasses] = {0, 4, 2, 1};
constexpr int kInterlaceStep[kInterlacePasses] = {8, 8, 4, 2};

// giflib's write callback; UserData is the output vector given to EGifOpen. A return value other
// than `count` would be taken as a write error.
int Append(GifFileType* gif, const GifByteType* bytes, int count)
{
    static_cast<std::vector<uint8_t>*>(gif->UserData)
        ->insert(static_cast<std::vector<uint8_t>*>(gif->UserData)->end(), bytes, bytes + count);
    return count;
}

// A giflib map of the colours padded to a power of two, or null for none.
ColorMapObject* MakeMap(const std::vector<ImageRgb>& colours)
{
    if (colours.empty())
        return nullptr;
    // giflib refuses a map whose size is not a power of two. Five colours give 2, 4, 8, so three
    // black entries are added. The caller frees the result with GifFreeMapObject.
    int count = 2;
    while (count < static_cast<int>(colours.size()))
        count *= 2;
    std::vector<GifColorType> entries(static_cast<size_t>(count), GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); i++)
        entries[i] = GifColorType{colours[i].red, colours[i].green, colours[i].blue};
    return GifMakeMapObject(count, entries.data());
}

// Each row is copied first because EGifPutLine masks the indices in place, and the frame is const.
bool PutRows(GifFileType* gif, const GifFrameSpec& frame)
{
    std::vector<GifPixelType> row(static_cast<size_t>(frame.width));
    auto put = [&](int y)
    {
        const auto at = frame.indices.begin() + static_cast<long>(y) * frame.width;
        std::copy(at, at + frame.width, row.begin());
        return EGifPutLine(gif, row.data(), frame.width) == GIF_OK;
    };
    if (!frame.interlaced)
    {
        for (int y = 0; y < frame.height; y++)
            if (!put(y))
                return false;
        return true;
    }
    // giflib only records the interlace flag here; putting the rows in interlaced order is the
    // caller's job.
    for (int pass = 0; pass < kInterlacePasses; pass++)
        for (int y = kInterlaceStart[pass]; y < frame.height; y += kInterlaceStep[pass])
            if (!put(y))
                return false;
    return true;
}

bool PutFrame(GifFileType* gif, const GifFrameSpec& frame)
{
    // The exact size match is what keeps the row iterators in PutRows within `indices`.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.indices.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height))
        return false;
    if (frame.transparentIndex >= 0)
    {
        // Flag byte with only the transparency bit set, two zero delay bytes, then the index. The
        // block applies to the image that follows, so it precedes the descriptor.
        const GifByteType control[kGraphicsControlBytes] = {1, 0, 0, static_cast<GifByteType>(frame.transparentIndex)};
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, kGraphicsControlBytes, control) != GIF_OK)
            return false;
    }
    ColorMapObject* local = MakeMap(frame.localColours);
    const bool described =
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local) == GIF_OK;
    // giflib keeps its own copy of the map, so this one can go at once, whether or not the call
    // succeeded. Null is accepted.
    GifFreeMapObject(local);
    return described && PutRows(gif, frame);
}

bool PutAll(GifFileType* gif, const GifSpec& spec)
{
    ColorMapObject* global = MakeMap(spec.colours);
    const bool screen = EGifPutScreenDesc(gif, spec.screenWidth, spec.screenHeight, 8, 0, global) == GIF_OK;
    GifFreeMapObject(global);
    if (!screen)
        return false;
    for (const GifFrameSpec& frame : spec.frames)
        if (!PutFrame(gif, frame))
            return false;
    return true;
}

} // namespace

bool ImageEncode_Jpeg(const uint8_t* samples, int32_t width, int32_t height, int32_t components,
                      const JpegEncodeOptions& options, std::vector<uint8_t>* out)
{
    return EncodeJpeg(samples, width, height, components, options, out, nullptr);
}

bool ImageEncode_JpegWithSharedTables(const uint8_t* samples, int32_t width, int32_t height, int32_t components,
                                      std::vector<uint8_t>* tables, std::vector<uint8_t>* image)
{
    // Always uses the default options: quality 90, not progressive, no restarts and no comment.
    return EncodeJpeg(samples, width, height, components, JpegEncodeOptions{}, tables, image);
}

bool ImageEncode_Gif(const GifSpec& spec, std::vector<uint8_t>* out)
{
    out->clear();
    int error = 0;
    GifFileType* gif = EGifOpen(out, Append, &error);
    if (gif == nullptr)
        return false;
    // Selects GIF89a, which the graphics control block needs. The signature is written along with
    // the screen descriptor, so this must come before PutAll.
    EGifSetGifVersion(gif, true);
    const bool written = PutAll(gif, spec);
    // Closing writes the trailer and releases the handle, so it happens even after a failed write,
    // and its own failure also empties the output.
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    if (!written || !closed)
        out->clear();
    return written && closed;
}
