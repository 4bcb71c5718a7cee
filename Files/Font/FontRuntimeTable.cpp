// The table helpers behind the run-time font built-ins: build a font, and
// append it or put it in a slot when it came out valid.
#include <vector>

#include "Files/Font/Font.h"
#include "Files/Font/FontInternal.h"
#include "Files/Font/FontRuntime.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Utf8.h"

namespace
{

// Takes over the font in every case: an invalid one is deleted here, and FontTable_Append deletes
// it when the table cannot grow. Callers must not touch the pointer after a -1.
int32_t AppendIfValid(CFontVL* font)
{
    if (!font->m_valid)
    {
        delete font;
        return -1;
    }
    return FontTable_Append(font);
}

// The codes first, first + 1, ... for each frame of the sprite, as UTF-8.
std::vector<char> CodesFrom(int32_t sprite, int32_t first)
{
    const CSprite* s = Sprite_Get(sprite);
    const int32_t frames = s != nullptr ? s->frameCount : 0;
    // Room for the longest encoding of every frame plus the terminator. A missing sprite or a
    // negative frame count still gives one byte, hence an empty string.
    std::vector<char> text(size_t(frames > 0 ? frames : 0) * kUtf8MaxCharBytes + 1, '\0');
    // The encoder moves the cursor on, so the codes end up back to back: first 65 with three
    // frames gives "ABC".
    char* cursor = text.data();
    for (int32_t i = 0; i < frames; ++i)
        Utf8_EncodeChar(&cursor, first + i);
    *cursor = '\0';
    return text;
}

} // namespace

int32_t Font_AddFromFile(const char* fileName, bool bold, bool italic, int32_t first, float size, int32_t last,
                         bool antialias)
{
    auto* font = new CFontVL();
    font->InitRuntime(fileName, size, bold, italic, first, last, antialias);
    return AppendIfValid(font);
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    // The temporary vector lives until the whole call has returned, so the pointer into it stays
    // valid throughout.
    return Font_AddSpriteExt(sprite, CodesFrom(sprite, first).data(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    auto* font = new CFontVL();
    font->InitFromSprite(sprite, characters, proportional, separation);
    return AppendIfValid(font);
}

bool Font_ReplaceSprite(int32_t handle, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    return Font_ReplaceSpriteExt(handle, sprite, CodesFrom(sprite, first).data(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t handle, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation)
{
    // Only the range is tested, so the slot of a deleted font can be filled again.
    if (handle < 0 || handle >= Font_Count())
        return false;
    // Built completely before the table is touched, so a failure leaves the old font in use.
    auto* font = new CFontVL();
    font->InitFromSprite(sprite, characters, proportional, separation);
    if (!font->m_valid)
    {
        delete font;
        return false;
    }
    FontTable_Replace(handle, font);
    return true;
}
