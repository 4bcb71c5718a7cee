// The game's synthesised sounds: the slot table, the music loops (length,
// level, a seam that does not click, a tune that moves) and the effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Files/Support/Checksum.h"
#include "tests/tools/assets/LoopSeam.h"
#include "tools/assets/GameAudio.h"

namespace
{
constexpr double kFullScale = 32767.0;
constexpr int32_t kSeamWindow = static_cast<int32_t>(kLoopSeamWindow);

struct MusicCase
{
    GameMusic music;
    const char* name;
};

constexpr MusicCase kMusic[] = {
    {GameMusic::Title, "title"},
    {GameMusic::Map, "map"},
    {GameMusic::Dungeon, "dungeon"},
    {GameMusic::Special, "special"},
};

struct EffectCase
{
    GameEffect effect;
    const char* name;
};

constexpr EffectCase kEffects[] = {
    {GameEffect::Click, "click"},
    {GameEffect::Move, "move"},
    {GameEffect::Door, "door"},
};

// Rendering takes a moment under the sanitizers, so each sound is made once.
const AssetSound& Music(GameMusic music)
{
    static const std::vector<AssetSound> sounds = []
    {
        std::vector<AssetSound> all;
        for (const MusicCase& c : kMusic)
            all.push_back(GameAudio_Music(c.music));
        return all;
    }();
    return sounds[static_cast<size_t>(music)];
}

int32_t Peak(const std::vector<int16_t>& s, size_t from, size_t to)
{
    int32_t peak = 0;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(static_cast<int32_t>(s[i])));
    return peak;
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

TEST(GameAudio, TheTableHoldsTheGameDataSoundsWithTheirContainers)
{
    struct Expected
    {
        int32_t slot;
        const char* name;
        GameSoundContainer container;
    };
    const Expected expected[] = {
        {0, "snd_dungeon", GameSoundContainer::Ogg}, {2, "snd_click", GameSoundContainer::Wav},
        {3, "snd_move", GameSoundContainer::Wav},    {5, "snd_door", GameSoundContainer::Wav},
        {7, "snd_special", GameSoundContainer::Ogg}, {8, "snd_title", GameSoundContainer::Ogg},
        {9, "snd_map", GameSoundContainer::Ogg},
    };
    ASSERT_EQ(std::size(kGameSounds), std::size(expected));
    std::set<int32_t> slots;
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(kGameSounds[i].slot, expected[i].slot);
        EXPECT_STREQ(kGameSounds[i].name, expected[i].name);
        EXPECT_EQ(kGameSounds[i].container, expected[i].container);
        // Music streams from Ogg; the short effects are plain samples.
        EXPECT_EQ(kGameSounds[i].kind == GameSoundKind::Music, expected[i].container == GameSoundContainer::Ogg);
        EXPECT_LT(kGameSounds[i].slot, kGameSoundSlotCount);
        slots.insert(kGameSounds[i].slot);
    }
    EXPECT_EQ(slots.size(), std::size(expected));
}

TEST(GameAudio, EveryTableEntryGivesTheSoundOfItsKind)
{
    for (const GameSoundEntry& entry : kGameSounds)
    {
        SCOPED_TRACE(entry.name);
        AssetSound sound = GameAudio_Sound(entry);
        AssetSound direct = entry.kind == GameSoundKind::Music ? Music(static_cast<GameMusic>(entry.which))
                                                               : GameAudio_Effect(static_cast<GameEffect>(entry.which));
        EXPECT_EQ(sound.samples, direct.samples);
    }
}

TEST(GameAudio, MusicLoopsLastEightToTwentySecondsAndStayBelowClipping)
{
    for (const MusicCase& c : kMusic)
    {
        SCOPED_TRACE(c.name);
        const AssetSound& s = Music(c.music);
        EXPECT_EQ(s.sampleRate, kGameAudioSampleRate);
        EXPECT_EQ(s.channels, kGameAudioChannels);
        double seconds = static_cast<double>(AssetSound_Frames(s)) / s.sampleRate;
        EXPECT_GE(seconds, 8.0);
        EXPECT_LE(seconds, 20.0);
        ASSERT_FALSE(s.samples.empty());
        int32_t peak = Peak(s.samples, 0, s.samples.size());
        EXPECT_LE(peak, static_cast<int32_t>(0.9 * kFullScale)) << "no headroom left for the Ogg decoder";
        EXPECT_GE(peak, static_cast<int32_t>(0.5 * kFullScale)) << "too quiet";
    }
}

// The loop's end runs into its start as smoothly as the tune runs anywhere
// near it: the bend across the seam is an ordinary one among its
// neighbours' (a cut note, a gap or a lost echo stands out far above them),
// and the tune plays on through the seam instead of fading to silence.
TEST(GameAudio, MusicSeamJoinsTheEndToTheStartWithoutAClick)
{
    for (const MusicCase& c : kMusic)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t>& s = Music(c.music).samples;
        ASSERT_GT(s.size(), size_t(4 * kSeamWindow));
        std::vector<int32_t> bends = LoopSeam_NeighbourBends(s);
        EXPECT_LE(LoopSeam_Bend(s, -1), LoopSeam_OrdinaryBend(bends));
        EXPECT_LE(LoopSeam_Bend(s, 0), LoopSeam_OrdinaryBend(bends));
        EXPECT_LE(std::abs(LoopSeam_At(s, 0) - LoopSeam_At(s, -1)), bends.back());
        size_t n = s.size();
        EXPECT_GT(Rms(s, n - kSeamWindow, n), 0.01 * kFullScale);
        EXPECT_GT(Rms(s, 0, kSeamWindow), 0.01 * kFullScale);
    }
}

// A tune has beats and phrases: the level rises and falls through the loop,
// and the loop is never silent for long.
TEST(GameAudio, MusicMovesThroughTheLoopAndIsNeverSilentForLong)
{
    constexpr size_t kWindow = kGameAudioSampleRate / 20; // 50 ms
    for (const MusicCase& c : kMusic)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t>& s = Music(c.music).samples;
        std::vector<double> levels;
        for (size_t at = 0; at + kWindow <= s.size(); at += kWindow)
            levels.push_back(Rms(s, at, at + kWindow));
        double low = *std::min_element(levels.begin(), levels.end());
        double high = *std::max_element(levels.begin(), levels.end());
        EXPECT_GT(low, 0.01 * kFullScale) << "a silent stretch";
        EXPECT_GT(high, 1.5 * low) << "a flat drone";
    }
}

TEST(GameAudio, PiecesDifferFromEachOther)
{
    for (size_t i = 0; i < std::size(kMusic); ++i)
        for (size_t j = i + 1; j < std::size(kMusic); ++j)
            EXPECT_NE(Music(kMusic[i].music).samples, Music(kMusic[j].music).samples)
                << kMusic[i].name << " " << kMusic[j].name;
}

TEST(GameAudio, EverySoundIsTheSameEveryTime)
{
    for (const MusicCase& c : kMusic)
        EXPECT_EQ(GameAudio_Music(c.music).samples, Music(c.music).samples) << c.name;
    for (const EffectCase& c : kEffects)
        EXPECT_EQ(GameAudio_Effect(c.effect).samples, GameAudio_Effect(c.effect).samples) << c.name;
}

// The game data built anywhere carries the same sounds: these are the
// samples of a reference build (a CRC of the little-endian samples and their
// count). Change them only together with a deliberate change to the music.
TEST(GameAudio, TheSamplesMatchTheReferenceBuild)
{
    struct Reference
    {
        const char* name;
        uint32_t crc;
        size_t count;
    };
    const Reference references[] = {
        {"snd_dungeon", 0x1023B953u, 819200}, {"snd_click", 0x7F759804u, 1984},     {"snd_move", 0x026A6848u, 5733},
        {"snd_door", 0x339EC32Cu, 19845},     {"snd_special", 0x23AD7A01u, 665600}, {"snd_title", 0x9FDEE4ECu, 604800},
        {"snd_map", 0x2A039C34u, 704000},
    };
    ASSERT_EQ(std::size(references), std::size(kGameSounds));
    for (size_t i = 0; i < std::size(references); ++i)
    {
        const GameSoundEntry& entry = kGameSounds[i];
        SCOPED_TRACE(entry.name);
        EXPECT_STREQ(entry.name, references[i].name);
        AssetSound sound =
            entry.kind == GameSoundKind::Music ? Music(static_cast<GameMusic>(entry.which)) : GameAudio_Sound(entry);
        ASSERT_EQ(sound.samples.size(), references[i].count);
        EXPECT_EQ(Crc32_Buffer(sound.samples.data(), static_cast<int64_t>(2 * sound.samples.size())),
                  references[i].crc);
    }
}

TEST(GameAudio, EffectsAreShortAudibleAndStartAndEndAtSilence)
{
    for (const EffectCase& c : kEffects)
    {
        SCOPED_TRACE(c.name);
        AssetSound s = GameAudio_Effect(c.effect);
        EXPECT_EQ(s.sampleRate, kGameAudioSampleRate);
        EXPECT_EQ(s.channels, kGameAudioChannels);
        double seconds = static_cast<double>(AssetSound_Frames(s)) / s.sampleRate;
        EXPECT_GE(seconds, 0.02);
        EXPECT_LE(seconds, 0.5);
        ASSERT_FALSE(s.samples.empty());
        int32_t peak = Peak(s.samples, 0, s.samples.size());
        EXPECT_GE(peak, static_cast<int32_t>(0.3 * kFullScale));
        EXPECT_LE(peak, static_cast<int32_t>(0.9 * kFullScale));
        EXPECT_EQ(s.samples.front(), 0);
        EXPECT_EQ(s.samples.back(), 0);
    }
}

TEST(GameAudio, AnUnknownPieceOrEffectGivesNoSamples)
{
    EXPECT_TRUE(GameAudio_Music(static_cast<GameMusic>(99)).samples.empty());
    EXPECT_TRUE(GameAudio_Music(static_cast<GameMusic>(-1)).samples.empty());
    EXPECT_TRUE(GameAudio_Effect(static_cast<GameEffect>(99)).samples.empty());
}
} // namespace
