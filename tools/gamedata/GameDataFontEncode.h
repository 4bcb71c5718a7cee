// The FONT chunk body (see GameDataFont in GameDataWriter.h).
#pragma once

#include "tools/gamedata/GameDataEncode.h"

// Record sizes before the glyph offsets, by layout.
constexpr uint32_t kGameDataFontRecordHead = 52;
constexpr uint32_t kGameDataFontLegacyRecordHead = 44;
// The last header format with the older record.
constexpr uint8_t kGameDataFontLegacyFormat = 16;
constexpr uint32_t kGameDataFontGlyphHead = 16;

CGameDataBlock GameDataEncode_Fonts(const GameDataFonts& fonts, uint8_t formatVersion,
                                    std::vector<std::string>& errors);
