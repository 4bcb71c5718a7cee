// The built-ins that make fonts while the game runs: from a font file
// (font_add) and from a sprite's frames (font_add_sprite and
// font_replace_sprite, each with a character-map form).
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Font/Font.h"
#include "Files/Font/FontRuntime.h"
#include "Files/Sprite/Sprite.h"

namespace
{

// Makes or replaces fonts at run time from a font file or a sprite. The four sprite handlers go
// through two templates, which write the failure result, check the argument count and the indices,
// and only then call the handler's lambda. The plain and Ext forms differ in how they read one
// argument: a first character code as an integer, or a character map as text. Adding answers a
// font index or -1, replacing answers 1 or 0.
constexpr double kNoNewFont = -1.0;
constexpr int kAddArgs = 4;     // sprite, first or map, proportional, separation
constexpr int kReplaceArgs = 5; // font, then as adding
constexpr int kFileArgs = 6;    // name, size, bold, italic, first, last
constexpr const char* kAddMissingSprite = "Trying to create font from non-existing sprite.";
constexpr const char* kReplaceMissingFont = "Trying to replace non-existing font.";
constexpr const char* kReplaceMissingSprite = "Trying to replace font from non-existing sprite.";

// The arguments after the font (replacing) or from the start (adding).
struct SpriteFontArgs
{
    int32_t sprite;
    bool proportional;
    int32_t separation;
};

// `at` is the sprite's position. Adding passes 0 and reads slots 0, 2 and 3; replacing passes 1,
// since the font comes first, and reads 1, 3 and 4. The caller must have checked the count, as
// nothing is checked here.
SpriteFontArgs ReadSpriteFontArgs(RValue* args, int at)
{
    // The first code or character map (at + 1) is read by the caller.
    return {ZkGI32(args, at), ZkGB(args, at + 2), ZkGI32(args, at + 3)};
}

template <typename Add> void AddSpriteFont(RValue& result, int argc, RValue* args, Add add)
{
    ResourceBuiltin_SetReal(result, kNoNewFont);
    if (!ResourceBuiltin_Need(argc, kAddArgs))
        return;
    const SpriteFontArgs a = ReadSpriteFontArgs(args, 0);
    if (!Sprite_IsValid(a.sprite))
    {
        RaiseRuntimeError("%s", kAddMissingSprite);
        return;
    }
    // Slot 1 holds the first code or map, so the lambda finds it at index 0 of the pointer it
    // gets.
    ResourceBuiltin_SetReal(result, add(a, args + 1));
}

template <typename Replace> void ReplaceSpriteFont(RValue& result, int argc, RValue* args, Replace replace)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (!ResourceBuiltin_Need(argc, kReplaceArgs))
        return;
    const int32_t font = ZkGI32(args, 0);
    // The font is checked before the sprite, so when both are missing only the font error is
    // raised.
    if (!Font_IsValid(font))
    {
        RaiseRuntimeError("%s", kReplaceMissingFont);
        return;
    }
    const SpriteFontArgs a = ReadSpriteFontArgs(args, 1);
    if (!Sprite_IsValid(a.sprite))
    {
        RaiseRuntimeError("%s", kReplaceMissingSprite);
        return;
    }
    // Here the map sits in slot 2, behind font and sprite; the shifted pointer lets these lambdas
    // read index 0 too.
    ResourceBuiltin_SetReal(result, replace(font, a, args + 2) ? 1.0 : 0.0);
}

} // namespace

void F_FontAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kNoNewFont);
    if (!ResourceBuiltin_Need(argc, kFileArgs))
        return;
    // The call does not follow the script's order: size (slot 1) is passed after first (slot 4).
    // Both are numbers, so swapping them would still compile.
    const int32_t font = Font_AddFromFile(ZkGS(args, 0), ZkGB(args, 2), ZkGB(args, 3), ZkGI32(args, 4),
                                          ZkGF(args, 1), ZkGI32(args, 5), g_FontAntiAliasFlag != 0);
    ResourceBuiltin_SetReal(result, font);
}

void F_FontAddSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    AddSpriteFont(result, argc, args, [](const SpriteFontArgs& a, RValue* map) {
        return Font_AddSprite(a.sprite, ZkGI32(map, 0), a.proportional, a.separation);
    });
}

void F_FontAddSpriteExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    AddSpriteFont(result, argc, args, [](const SpriteFontArgs& a, RValue* map) {
        return Font_AddSpriteExt(a.sprite, ZkGS(map, 0), a.proportional, a.separation);
    });
}

void F_FontReplaceSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ReplaceSpriteFont(result, argc, args, [](int32_t font, const SpriteFontArgs& a, RValue* map) {
        return Font_ReplaceSprite(font, a.sprite, ZkGI32(map, 0), a.proportional, a.separation);
    });
}

void F_FontReplaceSpriteExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ReplaceSpriteFont(result, argc, args, [](int32_t font, const SpriteFontArgs& a, RValue* map) {
        return Font_ReplaceSpriteExt(font, a.sprite, ZkGS(map, 0), a.proportional, a.separation);
    });
}
