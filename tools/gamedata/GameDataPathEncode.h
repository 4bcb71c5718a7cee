// The PATH chunk body (see GameDataPath in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// A path record before its points, and one point.
constexpr uint32_t kGameDataPathRecordSize = 20;
constexpr uint32_t kGameDataPathPointSize = 12;

CGameDataBlock GameDataEncode_Paths(const GameDataPaths& paths);
