// The SOND, AGRP and AUDO chunk bodies (see GameDataSound, GameDataAudioGroup
// and GameDataAudioEntries in GameDataWriter.h) and the audio-group file.
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// A SOND entry: nine words.
constexpr uint32_t kGameDataSoundEntrySize = 36;

CGameDataBlock GameDataEncode_Sounds(const GameDataSounds& sounds);
CGameDataBlock GameDataEncode_AudioGroups(const GameDataAudioGroups& groups);
// AUDO inside the game data: entry offsets are labels the writer resolves.
CGameDataBlock GameDataEncode_Audio(const GameDataAudioEntries& entries);
