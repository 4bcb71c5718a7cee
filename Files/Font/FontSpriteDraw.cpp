// Sprite fonts: every glyph names a frame of the font's sprite (its width
// field) and is drawn by the sprite renderer; the space glyph only moves the
// pen. Sprite fonts have no kerning and no texture of their own.
#include <cmath>

#include "Files/Font/Font.h"
#include "Files/Font/FontInternal.h"
#include "Files/Sprite/Sprite.h"

void FontSprite_DrawLine(CFontVL& font, const uint32_t* codes, const FontSpriteLine& line)
{
    CSprite* sprite = Sprite_Get(font.m_spriteIndex);
    if (codes == nullptr || sprite == nullptr)
        return;
    const bool turned = std::fabs(line.angle) >= kFontRotateThreshold;
    const float radians = line.angle * kFontDegreesToRadians;
    const float c = turned ? std::cos(radians) : 1.0f;
    const float n = turned ? std::sin(radians) : 0.0f;
    const float angle = turned ? line.angle : 0.0f;
    // An offset (dx, dy) from the pen lands at (dx c + dy n, -dx n + dy c).
    float penX = line.x - line.lift * n;
    float penY = line.y - line.lift * c;
    float a = 0.0f; // distance along the line, for gradients
    for (const uint32_t* code = codes; *code != 0; ++code)
    {
        const FontGlyphInfo* glyph = font.FindGlyph(*code);
        if (glyph == nullptr)
            continue;
        const float d = glyph->shift * line.xScale;
        if (*code != kFontSpaceCode)
        {
            const float ox = glyph->offset * line.xScale;
            const float x = penX + ox * c;
            const float y = penY - ox * n;
            if (line.gradient == nullptr)
                SpriteDraw(sprite, line.colour, static_cast<float>(glyph->width), x, y, line.xScale, line.yScale, angle,
                           line.alpha);
            else
            {
                uint32_t colours[4];
                FontGradient_Colours(*line.gradient, a, d, colours);
                sprite->DrawGeneral(glyph->width, colours[0], colours[1], colours[2], colours[3], 0.0f, 0.0f,
                                    static_cast<float>(sprite->width), static_cast<float>(sprite->height), x, y,
                                    line.xScale, line.yScale, angle, line.alpha);
            }
        }
        const float move = d + line.spacing;
        penX += move * c;
        penY -= move * n;
        a += d;
    }
}
