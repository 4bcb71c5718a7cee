/*
 * Encodes audio pulled from a callback as an Ogg Vorbis stream and writes it to an open FILE. The
 * entry point sets up the libvorbis and libogg states, writes the header packets, then alternates
 * between asking the callback for a chunk and moving the finished blocks out as pages. One Encoder
 * carries all the state between these steps. A failed write ends the encoding at once, and the
 * file is left open for the caller.
 */
#include "tools/assets/OggEncode.h"

#include <vorbis/vorbisenc.h>

namespace
{

// dsp points to info, and block to dsp, so the struct must not be copied or moved while encoding.
struct Encoder
{
    ogg_stream_state stream;
    ogg_page page;
    ogg_packet packet;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
};

bool WritePage(FILE* out, const ogg_page& page)
{
    return fwrite(page.header, 1, static_cast<size_t>(page.header_len), out) == static_cast<size_t>(page.header_len) &&
           fwrite(page.body, 1, static_cast<size_t>(page.body_len), out) == static_cast<size_t>(page.body_len);
}

bool WriteHeaders(FILE* out, Encoder& e)
{
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &headerComment);
    ogg_stream_packetin(&e.stream, &headerCode);
    // Flush, not pageout, forces the headers onto their own pages, since Vorbis audio must begin
    // on a fresh page.
    while (ogg_stream_flush(&e.stream, &e.page) != 0)
        if (!WritePage(out, e.page))
            return false;
    return true;
}

// Moves every finished block through the encoder into pages.
bool Drain(FILE* out, Encoder& e)
{
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1)
    {
        vorbis_analysis(&e.block, nullptr);
        vorbis_bitrate_addblock(&e.block);
        while (vorbis_bitrate_flushpacket(&e.dsp, &e.packet))
        {
            ogg_stream_packetin(&e.stream, &e.packet);
            while (ogg_stream_pageout(&e.stream, &e.page) != 0)
                if (!WritePage(out, e.page))
                    return false;
        }
    }
    return true;
}

bool Feed(FILE* out, Encoder& e, const OggEncodeSettings& s, OggEncodeFill fill, const void* source)
{
    long written = 0;
    bool ok = true;
    while (ok && written < s.frames)
    {
        // The last chunk takes the rest: 10000 frames in chunks of 4096 give 4096, 4096 and 1808.
        const long n = s.frames - written < s.chunkFrames ? s.frames - written : s.chunkFrames;
        float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
        fill(source, buffer, written, n, s.channels);
        vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
        written += n;
        ok = Drain(out, e);
    }
    if (!ok)
        return false;
    vorbis_analysis_wrote(&e.dsp, 0); // end of stream: the last page carries the exact length
    ok = Drain(out, e);
    while (ok && ogg_stream_flush(&e.stream, &e.page) != 0)
        ok = WritePage(out, e.page);
    return ok;
}

} // namespace

bool OggEncode_Write(FILE* out, const OggEncodeSettings& settings, OggEncodeFill fill, const void* source,
                     const char* program)
{
    Encoder e{};
    vorbis_info_init(&e.info);
    // A chunk size of zero would signal end of stream to the encoder and never advance Feed's
    // loop.
    if (settings.chunkFrames <= 0 ||
        vorbis_encode_init_vbr(&e.info, settings.channels, settings.rate, settings.quality) != 0)
    {
        fprintf(stderr, "%s: the encoder refuses %d channels at %ld Hz\n", program, settings.channels, settings.rate);
        vorbis_info_clear(&e.info);
        return false;
    }
    vorbis_comment_init(&e.comment);
    vorbis_comment_add_tag(&e.comment, settings.tag, settings.value);
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    ogg_stream_init(&e.stream, settings.serial);
    const bool ok = WriteHeaders(out, e) && Feed(out, e, settings, fill, source);
    // Reached after failed writes too; the states are released in reverse order of setup.
    ogg_stream_clear(&e.stream);
    vorbis_block_clear(&e.block);
    vorbis_dsp_clear(&e.dsp);
    vorbis_comment_clear(&e.comment);
    vorbis_info_clear(&e.info);
    return ok;
}
