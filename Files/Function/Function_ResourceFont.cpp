// The font built-ins over the font table: queries, deletion and the
// anti-aliasing switch of fonts made from font files.
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Font/Font.h"

// Answers script questions about fonts, deletes fonts, and keeps the anti-aliasing switch. The
// query handlers share one path: write a default result, look the font up by the index in the
// first argument, and overwrite the default only when a font is found. The switch is plain global
// state, starting at 1, which F_FontAdd passes on when it makes a font from a file, so a script
// has to set it before that call.
uint8_t g_FontAntiAliasFlag = 1;

namespace
{

constexpr int kArgFont = 0;
constexpr int kArgEnable = 0;
constexpr double kNoFontRange = -1.0;
constexpr double kNoFontNumber = 0.0;
constexpr const char* kNoFontName = "";
constexpr const char* kDeleteMissing = "Trying to delete non-existing font.";

// The font the first argument names, or null.
const CFontVL* FontArg(int argc, RValue* args)
{
    // Must come before the read of args: with too few arguments this raises the error and the slot
    // is not touched.
    if (!ResourceBuiltin_Need(argc, kArgFont + 1))
        return nullptr;
    return Font_Get(ZkGI32(args, kArgFont));
}

// A missing argument and an unknown font both leave `none` in the result; only the missing
// argument raises an error here.
template <typename Read> void FontQuery(RValue& result, int argc, RValue* args, double none, Read read)
{
    ResourceBuiltin_SetReal(result, none);
    const CFontVL* font = FontArg(argc, args);
    if (font != nullptr)
        ResourceBuiltin_SetReal(result, read(*font));
}

} // namespace

// The expression is pasted into a lambda whose parameter is `f`, so each use below has to spell
// the font that way.
#define ZK_FONT_QUERY(handler, none, expression)                                                                 \
    void handler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                                 \
    {                                                                                                             \
        FontQuery(result, argc, args, none, [](const CFontVL& f) -> double { return expression; });              \
    }

ZK_FONT_QUERY(F_FontGetSize, kNoFontNumber, f.GetSize())
ZK_FONT_QUERY(F_FontGetBold, kNoFontNumber, f.GetBold() ? 1.0 : 0.0)
ZK_FONT_QUERY(F_FontGetItalic, kNoFontNumber, f.GetItalic() ? 1.0 : 0.0)
ZK_FONT_QUERY(F_FontGetFirst, kNoFontRange, f.GetFirst())
ZK_FONT_QUERY(F_FontGetLast, kNoFontRange, f.GetLast())

#undef ZK_FONT_QUERY

void F_FontExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (ResourceBuiltin_Need(argc, kArgFont + 1))
        ResourceBuiltin_SetReal(result, Font_IsValid(ZkGI32(args, kArgFont)) ? 1.0 : 0.0);
}

void F_FontGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kArgFont + 1))
        return;
    const int32_t index = ZkGI32(args, kArgFont);
    ResourceBuiltin_SetString(result, Font_IsValid(index) ? Font_GetName(index) : kFontUndefinedName);
}

// FontArg gives null both for a missing argument and for an unknown font, hence the second count
// check: the first case leaves the result as it came in, the second answers the empty name.
void F_FontGetFontName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CFontVL* font = FontArg(argc, args);
    if (argc < kArgFont + 1)
        return;
    const char* name = font != nullptr ? font->GetFontName() : nullptr;
    ResourceBuiltin_SetString(result, name != nullptr ? name : kNoFontName);
}

void F_FontAddEnableAA(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (ResourceBuiltin_Need(argc, kArgEnable + 1))
        g_FontAntiAliasFlag = ZkGB(args, kArgEnable) ? 1 : 0;
}

void F_FontAddGetEnableAA(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ResourceBuiltin_SetReal(result, g_FontAntiAliasFlag != 0 ? 1.0 : 0.0);
}

void F_FontDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (!ResourceBuiltin_Need(argc, kArgFont + 1))
        return;
    const int32_t index = ZkGI32(args, kArgFont);
    if (!Font_IsValid(index))
    {
        RaiseRuntimeError("%s", kDeleteMissing);
        return;
    }
    // Stays 0 unless the table reports that the deletion took place.
    if (Font_Delete(index))
        ResourceBuiltin_SetReal(result, 1.0);
}
