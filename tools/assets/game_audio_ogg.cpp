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
#include "tools/assets/OggEncode.h"

#include <cstdio>
#include <string>

namespace
{
constexpr float kQuality = 0.5f;
constexpr long kChunkFrames = 4096;
constexpr float kSampleScale = 1.0f / 32768.0f;

void FillSound(const void* source, float** buffer, long first, long count, int channels)
{
    const AssetSound& sound = *static_cast<const AssetSound*>(source);
    for (long i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            buffer[c][i] = kSampleScale * sound.samples[static_cast<size_t>((first + i) * channels + c)];
}

bool Encode(FILE* out, const AssetSound& sound, int serial, const char* name)
{
    const OggEncodeSettings settings{sound.channels,
                                     static_cast<long>(sound.sampleRate),
                                     static_cast<long>(AssetSound_Frames(sound)),
                                     kQuality,
                                     kChunkFrames,
                                     serial,
                                     "TITLE",
                                     name};
    return OggEncode_Write(out, settings, FillSound, &sound, "game_audio_ogg");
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
