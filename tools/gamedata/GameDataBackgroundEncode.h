// The BGND chunk body (see GameDataBackground in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// A background record without and with its tileset block (tile ids follow).
constexpr uint32_t kGameDataBackgroundRecordSize = 24;
constexpr uint32_t kGameDataBackgroundTilesetRecordSize = 64;
// The tileset versions written when the description gives none.
constexpr uint32_t kGameDataBackgroundTilesetVersion = 2;
constexpr uint32_t kGameDataBackgroundNoTileset = 0;

CGameDataBlock GameDataEncode_Backgrounds(const GameDataBackgrounds& backgrounds, std::vector<std::string>& errors);
