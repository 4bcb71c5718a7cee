// The game's sounds (10 slots, 0..9, after kGameSounds): the effects as WAV
// images made here (kind 101), the music as the Ogg Vorbis files that
// game_audio_ogg wrote (kind 102: kept in memory, decoded while playing).
// Volume 1, audio group 0; AUDO holds one entry per sound, in table order.
#pragma once

#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kGameBuildSoundKindWav = 101;
constexpr int32_t kGameBuildSoundKindOgg = 102;

// Sets SOND and AUDO; the music comes from "<oggDir>/<name>.ogg". False with
// the reason in `error` when a file is missing, unreadable or not a whole Ogg
// stream, or an effect cannot be encoded.
bool GameBuild_AddSounds(CGameDataWriter& writer, const std::string& oggDir, std::string& error);

// Checks that `bytes` is a sequence of whole Ogg pages, each with a correct
// checksum, ending with the end-of-stream page; the reason in `error`
// otherwise.
bool GameBuild_CheckOgg(const std::vector<uint8_t>& bytes, std::string& error);

// The whole contents of a file; false when it cannot be opened or read.
bool GameBuild_ReadFile(const std::string& path, std::vector<uint8_t>& bytes);
