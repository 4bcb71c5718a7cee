// JPEG decoding from memory through libjpeg.
//
// libjpeg reports a fatal error through its error manager's exit routine,
// which must not return. Ours formats the message and long-jumps back to the
// setjmp in Decode. Nothing between that setjmp and libjpeg has a destructor
// or throws (the buffers come from the quiet allocator and a failed
// allocation is a plain failure), so the jump skips no clean-up; ReadJPEG
// then destroys the decompressor, which frees everything libjpeg holds.
//
// The memory source hands libjpeg the whole input at once. When libjpeg asks
// for more, the data was cut short: the source notes that and supplies an
// end-of-image marker, so the decoder finishes (padding what is missing)
// instead of reading past the block or waiting for bytes that never come. A
// read that ran out of data gives no image.
#include "Files/Graphics_API/JPEG_Main/ImageDecode.h"

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

static_assert(JPEG_LIB_VERSION == 62, "the decoder is written for libjpeg API version 62");
#ifndef JCS_ALPHA_EXTENSIONS
#error "the decoder needs libjpeg-turbo's RGBA output"
#endif

namespace
{

constexpr int kBytesPerPixel = 4;
constexpr JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

struct ErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct MemorySource
{
    jpeg_source_mgr pub;
    bool truncated;
};

// Everything one read owns, zeroed before use so that clean-up is right
// whatever point an error left it at.
struct JpegRead
{
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    MemorySource source;
    bool direct; // libjpeg writes straight into the pixels
    JSAMPLE* row;
    uint8_t* pixels;
};

enum class Outcome
{
    Decoded,
    Failed,     // libjpeg's fatal error, message in the error manager
    Suspended,  // the header or a scanline read suspended
    Truncated,  // the data ended before the image did
    TooLarge,   // over kImageDecodeMaxPixels
    OutOfMemory // no room for the pixels
};

// ---- Error manager ------------------------------------------------------------

[[noreturn]] void ExitToReader(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    longjmp(error->jump, 1);
}

// Warnings (corrupt but readable data) are not printed; the image still
// decodes.
void IgnoreMessage(j_common_ptr) {}

// ---- Memory source ----------------------------------------------------------------

void InitSource(j_decompress_ptr) {}

void TermSource(j_decompress_ptr) {}

// Only called once the whole input is used up.
boolean SupplyEndOfImage(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<MemorySource*>(cinfo->src);
    source->truncated = true;
    source->pub.next_input_byte = kEndOfImage;
    source->pub.bytes_in_buffer = sizeof(kEndOfImage);
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = cinfo->src;
    if (static_cast<unsigned long>(count) > source->bytes_in_buffer)
    {
        // Past the end: what follows is the end-of-image marker.
        SupplyEndOfImage(cinfo);
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void InstallSource(JpegRead* r, const uint8_t* data, size_t length)
{
    jpeg_source_mgr& pub = r->source.pub;
    pub.init_source = InitSource;
    pub.fill_input_buffer = SupplyEndOfImage;
    pub.skip_input_data = SkipInput;
    pub.resync_to_restart = jpeg_resync_to_restart;
    pub.term_source = TermSource;
    pub.next_input_byte = data;
    pub.bytes_in_buffer = length;
    r->cinfo.src = &pub;
}

// ---- Decoding ---------------------------------------------------------------------

// Tables-only streams (for the abbreviated image after them) are read past.
bool ReadHeader(j_decompress_ptr cinfo)
{
    int result;
    do
        result = jpeg_read_header(cinfo, FALSE);
    while (result == JPEG_HEADER_TABLES_ONLY);
    return result != JPEG_SUSPENDED;
}

bool WithinLimit(const jpeg_decompress_struct& cinfo)
{
    return static_cast<uint64_t>(cinfo.output_width) * cinfo.output_height <= kImageDecodeMaxPixels;
}

// libjpeg-turbo writes the pixels itself: greyscale and colour images as
// RGBA with an opaque alpha (its colour conversion, the same as converting
// the three or one components by hand), CMYK and YCCK images as their four
// CMYK bytes. Images of any other component count decode into a row buffer
// and leave their pixels zero. True when the library writes the pixels.
bool ChooseOutput(jpeg_decompress_struct* cinfo)
{
    switch (cinfo->jpeg_color_space)
    {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo->out_color_space = JCS_EXT_RGBA;
        return true;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        return true;
    default:
        return false;
    }
}

// The pixels are not cleared here: every row is written whole as it is read,
// so a large image whose data has run out costs no more than its rows read.
bool AllocateBuffers(JpegRead* r)
{
    const size_t width = r->cinfo.output_width;
    const size_t pixelBytes = width * r->cinfo.output_height * kBytesPerPixel;
    r->pixels = static_cast<uint8_t*>(MemoryManager_AllocQuiet(pixelBytes, __FILE__, __LINE__, false));
    if (r->direct)
        return r->pixels != nullptr;
    const size_t rowBytes = width * static_cast<size_t>(r->cinfo.output_components);
    r->row = static_cast<JSAMPLE*>(MemoryManager_AllocQuiet(rowBytes, __FILE__, __LINE__, false));
    return r->pixels != nullptr && r->row != nullptr;
}

Outcome ReadRows(JpegRead* r)
{
    jpeg_decompress_struct& cinfo = r->cinfo;
    const size_t stride = static_cast<size_t>(cinfo.output_width) * kBytesPerPixel;
    while (cinfo.output_scanline < cinfo.output_height)
    {
        // Once the data has run out the image is lost: the padding the
        // decoder would go on making (a whole large image from a few bytes)
        // is not waited for.
        if (r->source.truncated)
            return Outcome::Truncated;
        uint8_t* out = r->pixels + stride * cinfo.output_scanline;
        JSAMPLE* target = r->direct ? out : r->row;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1)
            return Outcome::Suspended;
        if (!r->direct)
            memset(out, 0, stride);
    }
    return Outcome::Decoded;
}

// Everything that may long-jump.
Outcome Decode(JpegRead* r, const uint8_t* data, size_t length)
{
    r->cinfo.err = jpeg_std_error(&r->error.pub);
    r->error.pub.error_exit = ExitToReader;
    r->error.pub.output_message = IgnoreMessage;
    if (setjmp(r->error.jump) != 0)
        return Outcome::Failed;
    jpeg_create_decompress(&r->cinfo);
    r->cinfo.mem->max_memory_to_use = kJpegDecoderMaxMemory;
    InstallSource(r, data, length);
    if (!ReadHeader(&r->cinfo))
        return Outcome::Suspended;
    r->direct = ChooseOutput(&r->cinfo);
    jpeg_calc_output_dimensions(&r->cinfo);
    r->direct = r->direct && r->cinfo.output_components == kBytesPerPixel;
    if (!WithinLimit(r->cinfo))
        return Outcome::TooLarge;
    if (!jpeg_start_decompress(&r->cinfo))
        return Outcome::Suspended;
    if (r->source.truncated)
        return Outcome::Truncated;
    if (!AllocateBuffers(r))
        return Outcome::OutOfMemory;
    const Outcome rows = ReadRows(r);
    if (rows != Outcome::Decoded)
        return rows;
    jpeg_finish_decompress(&r->cinfo);
    return r->source.truncated ? Outcome::Truncated : Outcome::Decoded;
}

// Data cut short mostly ends in an error about the end-of-image marker the
// source supplied; the cut is what to tell.
void Report(Outcome outcome, const JpegRead& r)
{
    if (outcome == Outcome::Truncated || (outcome == Outcome::Failed && r.source.truncated))
        g_pConsole->Output("%s", kReadJpegTruncatedText);
    else if (outcome == Outcome::Failed)
        g_pConsole->Output(kReadJpegErrorFormat, r.error.message);
    else if (outcome == Outcome::TooLarge)
        g_pConsole->Output(kReadJpegTooLargeFormat, r.cinfo.output_width, r.cinfo.output_height,
                           static_cast<unsigned long long>(kImageDecodeMaxPixels));
}

} // namespace

uint8_t* ReadJPEG(const void* data, int length, int* outWidth, int* outHeight)
{
    if (data == nullptr || length <= 0)
        return nullptr;
    JpegRead r;
    memset(&r, 0, sizeof(r));
    const Outcome outcome = Decode(&r, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
    Report(outcome, r);
    const JDIMENSION width = r.cinfo.output_width;
    const JDIMENSION height = r.cinfo.output_height;
    jpeg_destroy_decompress(&r.cinfo);
    MemoryManager_Free(r.row);
    if (outcome != Outcome::Decoded)
    {
        MemoryManager_Free(r.pixels);
        return nullptr;
    }
    *outWidth = static_cast<int>(width);
    *outHeight = static_cast<int>(height);
    return r.pixels;
}
