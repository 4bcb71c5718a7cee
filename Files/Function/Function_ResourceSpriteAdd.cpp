// sprite_add and sprite_replace: a sprite loaded from a file or a URL into a
// new slot or over an existing sprite. The short forms fix precise
// collision and preloading; the long forms read every flag.
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Sprite/Sprite.h"

namespace
{

constexpr double kNoSprite = -1.0;

// sprite_add(fname, imgnumb, removeback, smooth, xorig, yorig)
constexpr int kAddShortArgs = 6;
// sprite_add(fname, imgnumb, precise, transparent, smooth, preload, xorig, yorig)
constexpr int kAddLongArgs = 8;
// sprite_replace(ind, fname, imgnumb, removeback, smooth, xorig, yorig)
constexpr int kReplaceShortArgs = 7;
// sprite_replace(ind, fname, imgnumb, precise, transparent, smooth, preload, xorig, yorig)
constexpr int kReplaceLongArgs = 9;

// What both forms pass to the loader, read from the arguments after the
// sprite index (`first` is where the file name is).
struct LoadRequest
{
    const char* name;
    int32_t imageCount;
    bool precise;
    bool removeBackground;
    bool smooth;
    bool preload;
    int32_t xOrigin;
    int32_t yOrigin;
};

bool Flag(RValue* args, int index)
{
    return ZkGI32(args, index) > 0;
}

// The short form: precise and preload are given by the caller.
LoadRequest ReadShort(RValue* args, int first, bool precise, bool preload)
{
    return {ZkGS(args, first),     ZkGI32(args, first + 1),  precise, Flag(args, first + 2), Flag(args, first + 3),
            preload,               ZkGI32(args, first + 4),  ZkGI32(args, first + 5)};
}

LoadRequest ReadLong(RValue* args, int first)
{
    return {ZkGS(args, first),      ZkGI32(args, first + 1), Flag(args, first + 2),  Flag(args, first + 3),
            Flag(args, first + 4),  Flag(args, first + 5),   ZkGI32(args, first + 6), ZkGI32(args, first + 7)};
}

} // namespace

void F_SpriteAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kNoSprite);
    if (argc != kAddLongArgs && !ResourceBuiltin_Need(argc, kAddShortArgs))
        return;
    const LoadRequest r = argc == kAddLongArgs ? ReadLong(args, 0) : ReadShort(args, 0, false, false);
    ResourceBuiltin_SetReal(result, Sprite_Add(r.name, r.imageCount, r.precise, r.removeBackground, r.smooth,
                                               r.preload, r.xOrigin, r.yOrigin));
}

void F_SpriteReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kNoSprite);
    if (argc != kReplaceShortArgs && argc != kReplaceLongArgs)
        return;
    const int32_t index = ZkGI32(args, 0);
    if (!Sprite_IsValid(index))
        return;
    const LoadRequest r = argc == kReplaceLongArgs ? ReadLong(args, 1) : ReadShort(args, 1, true, true);
    ResourceBuiltin_SetReal(result, Sprite_Replace(index, r.name, r.imageCount, r.precise, r.removeBackground,
                                                   r.smooth, r.preload, r.xOrigin, r.yOrigin));
}
