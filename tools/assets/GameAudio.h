// The game's sounds, synthesised from note tables in a chiptune style:
// pulse-wave lead and arpeggio voices, a triangle bass and noise drums.
//
// Music is rendered as one exact loop: every note that rings past the end
// of the loop is folded back onto its start, and the echo and the smoothing
// filter run around the loop too, so playing the sound looped is the same
// as playing the tune on and on (no click, no gap at the seam). Effects are
// short one-shots that start and end at silence.
//
// All arithmetic is plain IEEE addition, multiplication and division on
// constant tables (no library transcendental functions, no C library
// randomness), so a sound is the same bytes on every run and machine.
#pragma once

#include "tools/assets/AssetSound.h"

#include <cstdint>

constexpr int32_t kGameAudioSampleRate = 44100;
constexpr int32_t kGameAudioChannels = 1;

enum class GameMusic : int32_t
{
    Title,   // bright
    Map,     // cheerful
    Dungeon, // dark
    Special, // mysterious
};

enum class GameEffect : int32_t
{
    Click,
    Move,
    Door,
};

enum class GameSoundKind : int32_t
{
    Music,
    Effect,
};

// How a sound is stored in the game data.
enum class GameSoundContainer : int32_t
{
    Wav, // uncompressed, played from memory
    Ogg, // Ogg Vorbis in memory, decoded while playing
};

struct GameSoundEntry
{
    int32_t slot;     // index of the sound in the game data
    const char* name; // asset name; the Ogg tool writes <name>.ogg
    GameSoundKind kind;
    int32_t which; // a GameMusic or a GameEffect, after `kind`
    GameSoundContainer container;
};

// The sounds of the game data, by slot. Slots 1, 4 and 6 stay empty.
inline constexpr GameSoundEntry kGameSounds[] = {
    {0, "snd_dungeon", GameSoundKind::Music, static_cast<int32_t>(GameMusic::Dungeon), GameSoundContainer::Ogg},
    {2, "snd_click", GameSoundKind::Effect, static_cast<int32_t>(GameEffect::Click), GameSoundContainer::Wav},
    {3, "snd_move", GameSoundKind::Effect, static_cast<int32_t>(GameEffect::Move), GameSoundContainer::Wav},
    {5, "snd_door", GameSoundKind::Effect, static_cast<int32_t>(GameEffect::Door), GameSoundContainer::Wav},
    {7, "snd_special", GameSoundKind::Music, static_cast<int32_t>(GameMusic::Special), GameSoundContainer::Ogg},
    {8, "snd_title", GameSoundKind::Music, static_cast<int32_t>(GameMusic::Title), GameSoundContainer::Ogg},
    {9, "snd_map", GameSoundKind::Music, static_cast<int32_t>(GameMusic::Map), GameSoundContainer::Ogg},
};
inline constexpr int32_t kGameSoundSlotCount = 10; // slots 0..9

// One whole loop of a piece of music: 44100 Hz mono, 8 to 20 seconds.
AssetSound GameAudio_Music(GameMusic music);

// A short effect: 44100 Hz mono, well under a second.
AssetSound GameAudio_Effect(GameEffect effect);

// The sound of one table entry.
AssetSound GameAudio_Sound(const GameSoundEntry& entry);
