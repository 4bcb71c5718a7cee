// The SPRT chunk body (see GameDataSprite in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// Words of the short record, and of the extended header by record version.
constexpr uint32_t kGameDataSpriteRecordWords = 15;
constexpr int32_t kGameDataSpriteExtendedMarker = -1;
constexpr uint32_t kGameDataSpriteNineSliceWords = 10;

CGameDataBlock GameDataEncode_Sprites(const GameDataSprites& sprites, uint32_t majorVersion,
                                      std::vector<std::string>& errors);
