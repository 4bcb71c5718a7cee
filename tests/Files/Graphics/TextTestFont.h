// A small built-in-style font for text tests: every printable code is a
// 4 x 8 glyph (advance 4) from a white block of the atlas, 'W' is 5 wide,
// and the space takes its advance from a transparent corner, so drawn text
// shows solid blocks and spaces stay empty. Installed as the default font
// through the text module's font services, for either format of game data.
#pragma once

#include "Files/Font/Font.h"
#include "Files/Graphics/TextDraw.h"

#include <cstdint>
#include <vector>

namespace texttestfont
{

constexpr int32_t kFirst = 32;
constexpr int32_t kLast = 136;
constexpr int32_t kAdvance = 4;
constexpr int32_t kWideAdvance = 5; // 'W'
constexpr int32_t kHeight = 8;
constexpr int32_t kWhiteBlock = 32; // texels 0..31 in x and y are white
constexpr int32_t kGlyphCell = 8;   // glyphs sample at (8, 8), inside the block
constexpr int32_t kSpaceCell = 64;  // the space samples a transparent texel
constexpr int32_t kAtlasWidth = 256;
constexpr int32_t kAtlasHeight = 128;

inline std::vector<uint8_t>& Rects()
{
    static std::vector<uint8_t> rects;
    if (rects.empty())
        for (int32_t c = kFirst; c <= kLast; ++c)
        {
            const uint8_t cell = static_cast<uint8_t>(c == ' ' ? kSpaceCell : kGlyphCell);
            rects.insert(rects.end(), {cell, cell, static_cast<uint8_t>(c == 'W' ? kWideAdvance : kAdvance),
                                       static_cast<uint8_t>(kHeight)});
        }
    return rects;
}

// The texture id the font's glyphs sample; tests that draw set it first.
inline int32_t& TextureId()
{
    static int32_t id = 0;
    return id;
}

inline CFontVL* Make()
{
    return new CFontVL(Rects().data(), kFirst, kLast, TextureId());
}

// The atlas pixels (0xAABBGGRR): the white block, transparent elsewhere.
inline std::vector<uint32_t> AtlasPixels()
{
    std::vector<uint32_t> pixels(size_t(kAtlasWidth * kAtlasHeight), 0u);
    for (int32_t y = 0; y < kWhiteBlock; ++y)
        for (int32_t x = 0; x < kWhiteBlock; ++x)
            pixels[size_t(y * kAtlasWidth + x)] = 0xFFFFFFFFu;
    return pixels;
}

// The same font for either format of game data: the newer format's maker
// and the older format's glyph image and rectangles.
inline void Install()
{
    TextFontServices services = {};
    services.makeDefaultFont = Make;
    services.debugGlyphTexture = [] { return TextureId(); };
    services.debugGlyphRects = [] { return static_cast<const uint8_t*>(Rects().data()); };
    Text_SetFontServices(&services);
}

inline void Remove()
{
    Text_SetFontServices(nullptr);
}

} // namespace texttestfont
