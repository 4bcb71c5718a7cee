// Fonts whose characters are the frames of a sprite. Glyph i names frame i in
// its width field; proportional fonts advance by each frame's cropped width,
// others by the sprite's width, both plus the separation. A string without a
// space gets a space glyph as wide as the widest character.
#include <algorithm>
#include <vector>

#include "Files/Font/Font.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Files/Sprite/VectorSprite.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

namespace
{

// The space's advance when no other glyph gives one.
constexpr int16_t kNoWidestShift = -999;

std::vector<uint32_t> DecodeCodes(const char* text)
{
    std::vector<uint32_t> codes;
    for (const char* cursor = text; cursor != nullptr && *cursor != '\0';)
        codes.push_back(static_cast<uint32_t>(Utf8_DecodeChar(&cursor)));
    return codes;
}

// The part of frame `frame` that holds pixels, {left, top, right, bottom}:
// the entry's stored region inside the frame; a vector sprite's shape bounds.
SpriteBox FrameBox(CSprite* sprite, int32_t frame)
{
    SpriteBox box = {};
    if (sprite->spriteType == kSpriteTypeVector)
    {
        if (!VectorSprite_Bounds(sprite, &box))
            box = {};
        return box;
    }
    const TexturePageEntry* entry = sprite->frames[frame];
    if (entry != nullptr)
        box = {float(entry->xOffset), float(entry->yOffset), float(entry->xOffset + entry->width),
               float(entry->yOffset + entry->height)};
    return box;
}

bool CanServe(int32_t index)
{
    CSprite* sprite = Sprite_Get(index);
    return sprite != nullptr && sprite->frames != nullptr && sprite->frameCount > 0 && sprite->frames[0] != nullptr;
}

} // namespace

void CFontVL::InitFromSprite(int32_t spriteIndex, const char* characters, bool proportional, int32_t separation)
{
    if (!Sprite_IsValid(spriteIndex))
    {
        m_valid = false;
        return;
    }
    CSprite* sprite = Sprite_Get(spriteIndex);
    ZK_FREE(m_pFamilyName);
    m_pFamilyName = MemoryManager_CopyText(sprite->name != nullptr ? sprite->name : "");
    if (!CanServe(spriteIndex))
    {
        m_valid = false;
        return;
    }
    m_spriteIndex = spriteIndex;
    const std::vector<uint32_t> codes = DecodeCodes(characters);
    const int32_t kept = std::min(int32_t(codes.size()), sprite->frameCount);
    const bool hasSpace = std::find(codes.begin(), codes.end(), kFontSpaceCode) != codes.end();
    const int32_t count = kept + (hasSpace ? 0 : 1);
    // One block: the pointer array, then the records.
    auto* block = static_cast<uint8_t*>(ZK_ALLOC_ZEROED((sizeof(FontGlyphInfo*) + sizeof(FontGlyphInfo)) * size_t(count)));
    auto** pointers = reinterpret_cast<FontGlyphInfo**>(block);
    auto* records = reinterpret_cast<FontGlyphInfo*>(block + sizeof(FontGlyphInfo*) * size_t(count));
    int16_t widest = kNoWidestShift;
    for (int32_t i = 0; i < count; ++i)
    {
        FontGlyphInfo& glyph = records[i];
        pointers[i] = &glyph;
        glyph.code = static_cast<uint16_t>(i < kept ? codes[size_t(i)] : kFontSpaceCode);
        glyph.width = static_cast<int16_t>(i);
        glyph.height = static_cast<int16_t>(sprite->height);
        float width = float(sprite->width);
        if (proportional && i < sprite->frameCount)
        {
            const SpriteBox box = FrameBox(sprite, i);
            glyph.offset = static_cast<int16_t>(-static_cast<int32_t>(box.left));
            width = box.right - box.left;
        }
        glyph.shift = static_cast<int16_t>(static_cast<int32_t>(float(separation) + width));
        if (i < kept && glyph.code != kFontSpaceCode)
            widest = std::max(widest, glyph.shift);
    }
    if (!hasSpace)
        records[count - 1].shift = widest;
    std::stable_sort(pointers, pointers + count,
                     [](const FontGlyphInfo* a, const FontGlyphInfo* b) { return a->code < b->code; });
    m_ppGlyphs = const_cast<const FontGlyphInfo**>(pointers);
    m_glyphCount = count;
    m_height = sprite->height;
    m_first = pointers[0]->code;
    m_last = m_first + count;
}
