// game_audio_ogg: synthesises the game's music and writes every piece that
// the game data holds as Ogg Vorbis into a directory, one <name>.ogg each.
//
//   game_audio_ogg <out directory>
//
// The samples come from GameAudio.cpp and ChipSynth.cpp, compiled into this
// program. It links the Vorbis encoder, whose symbols share names with the
// integer decoder that the runner uses, so it must never link runner_core
// (nor the asset tools library, which the runner's tests link beside it).
//
// The stream's serial number is fixed and the encoder is fed the same
// samples every time, so the files are the same bytes from run to run.
#include "tools/assets/GameAudio.h"

#include <cstdio>
#include <string>

#include <vorbis/vorbisenc.h>

namespace
{
constexpr float kQuality = 0.5f;
constexpr long kChunkFrames = 4096;
constexpr float kSampleScale = 1.0f / 32768.0f;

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

bool Feed(FILE* out, Encoder& e, const AssetSound& sound)
{
    long frames = static_cast<long>(AssetSound_Frames(sound));
    long written = 0;
    bool ok = true;
    while (ok && written < frames)
    {
        long n = frames - written < kChunkFrames ? frames - written : kChunkFrames;
        float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < sound.channels; ++c)
                buffer[c][i] = kSampleScale * sound.samples[static_cast<size_t>((written + i) * sound.channels + c)];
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

bool Encode(FILE* out, const AssetSound& sound, int serial, const char* name)
{
    Encoder e{};
    vorbis_info_init(&e.info);
    if (vorbis_encode_init_vbr(&e.info, sound.channels, sound.sampleRate, kQuality) != 0)
    {
        fprintf(stderr, "game_audio_ogg: the encoder refuses %s (%d channels at %d Hz)\n", name, sound.channels,
                sound.sampleRate);
        vorbis_info_clear(&e.info);
        return false;
    }
    vorbis_comment_init(&e.comment);
    vorbis_comment_add_tag(&e.comment, "TITLE", name);
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    ogg_stream_init(&e.stream, serial);
    bool ok = WriteHeaders(out, e) && Feed(out, e, sound);
    ogg_stream_clear(&e.stream);
    vorbis_block_clear(&e.block);
    vorbis_dsp_clear(&e.dsp);
    vorbis_comment_clear(&e.comment);
    vorbis_info_clear(&e.info);
    return ok;
}

bool WriteEntry(const std::string& directory, const GameSoundEntry& entry)
{
    AssetSound sound = GameAudio_Sound(entry);
    if (sound.samples.empty())
    {
        fprintf(stderr, "game_audio_ogg: %s has no samples\n", entry.name);
        return false;
    }
    std::string path = directory + "/" + entry.name + ".ogg";
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr)
    {
        fprintf(stderr, "game_audio_ogg: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = Encode(out, sound, entry.slot + 1, entry.name);
    ok = (fclose(out) == 0) && ok;
    if (!ok)
    {
        fprintf(stderr, "game_audio_ogg: writing %s failed\n", path.c_str());
        remove(path.c_str()); // no half-written file for the builder to pick up
    }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0')
    {
        fprintf(stderr, "usage: game_audio_ogg <out directory>\n");
        return 2;
    }
    bool ok = true;
    for (const GameSoundEntry& entry : kGameSounds)
        if (entry.container == GameSoundContainer::Ogg)
            ok = WriteEntry(argv[1], entry) && ok;
    return ok ? 0 : 1;
}
