// The built-ins that make and change sprites at run time from surfaces and
// other sprites, and save their frames as PNG files into the save area.
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Surface.h"
#include "Files/Platform/Bitmap.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{

// Turns script calls into changes on sprites and into PNG files. A call reads its arguments by the
// index constants below, looks its sprites up by index, and refuses unsupported sprite types
// before it touches pixels. Surface calls take a rectangle as a temporary platform bitmap, hand it
// to the sprite and then delete it. The save calls go the other way: they gather frame pixels into
// one tightly packed block, write it and free it. Calls with a result set it to -1 first, so an
// early return reports failure.
constexpr double kNoSprite = -1.0;
constexpr size_t kBytesPerTexel = 4;
// Read as a little-endian word, the top byte is alpha, so in memory a texel is the bytes 0, 0, 0,
// 255 and matches the RGBA order of the frame pixels copied over it.
constexpr uint32_t kStripBackground = 0xFF000000u; // opaque black

// sprite_create_from_surface(id, x, y, w, h, removeback, smooth, xorig, yorig)
// and (id, x, y, w, h, precise, removeback, smooth, preload, xorig, yorig).
constexpr int kCreateShortArgs = 9;
constexpr int kCreateLongArgs = 11;
// The five rectangle positions are relative to where the group starts, not absolute. RectArgs adds
// the start, so the same constants serve calls that have a sprite index in front.
constexpr int kArgSurface = 0;
constexpr int kArgRectX = 1;
constexpr int kArgRectY = 2;
constexpr int kArgRectW = 3;
constexpr int kArgRectH = 4;
constexpr int kArgShortRemoveBack = 5;
constexpr int kArgShortSmooth = 6;
constexpr int kArgShortXOrigin = 7;
constexpr int kArgShortYOrigin = 8;
constexpr int kArgLongPrecise = 5;
constexpr int kArgLongRemoveBack = 6;
constexpr int kArgLongSmooth = 7;
constexpr int kArgLongPreload = 8;
constexpr int kArgLongXOrigin = 9;
constexpr int kArgLongYOrigin = 10;
// sprite_add_from_surface(ind, id, x, y, w, h, removeback, smooth).
constexpr int kAddFromSurfaceArgs = 8;
// These two are absolute positions. The rectangle group starts at 1 here, so its height is
// argument 1 + 4 = 5 and the flags follow at 6 and 7.
constexpr int kArgAddRemoveBack = 6;
constexpr int kArgAddSmooth = 7;
// Two sprites, (ind, spr); sprite_save(ind, subimg, fname);
// sprite_save_strip(ind, fname).
constexpr int kArgFirst = 0;
constexpr int kArgSecond = 1;
constexpr int kArgSubimage = 1;
constexpr int kArgSaveName = 2;
constexpr int kArgStripName = 1;

constexpr const char* kAlphaChangeVector =
    "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite";
constexpr const char* kAlphaSourceVector = "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite "
                                           "to derive transparency from is a vector sprite";
constexpr const char* kAddFromSurfaceVector = "sprite_add_from_surface: not supported with vector sprites";
constexpr const char* kAddFromSurfaceData =
    "sprite_add_from_surface() requires the destination sprite to have been duplicated";
constexpr const char* kDuplicateVector = "sprite_duplicate: not supported for vector sprites";
constexpr const char* kDuplicateSkeleton = "sprite_duplicate: not supported for skeleton based sprites";
constexpr const char* kAssignFailed = "Error assigning a sprite.";
constexpr const char* kSaveVector = "sprite_save: not supported for vector sprites";
constexpr const char* kSaveStripVector = "sprite_save_strip: not supported for vector sprites";
constexpr const char* kSaveNoBitmap = "sprite_save() failed - no bitmap data available\n";
constexpr const char* kSaveStripNoBitmap = "sprite_save_strip() failed - Missing bitmap data\n";

// The refusals of a two-sprite copy, in the order they are checked.
struct CopyTexts
{
    // Field order matters, because kAssignTexts and kMergeTexts fill the struct by position.
    // Swapping two fields would compile and raise the wrong text.
    const char* missing;
    const char* destinationVector;
    const char* sourceVector;
    const char* destinationSkeleton;
    const char* sourceSkeleton;
};

constexpr CopyTexts kAssignTexts = {
    "Cannot assign to or from non-existing sprite",
    "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
    "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
    "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
    "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite",
};

constexpr CopyTexts kMergeTexts = {
    "Cannot merge to or from non-existing sprite",
    "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
    "sprite_merge: not supported for vector sprites - source sprite is a vector sprite",
    "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
    "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite",
};

// Raises `text` and answers false when the condition holds.
bool Refused(bool condition, const char* text)
{
    // The text goes through "%s" so that a percent sign in it is never taken as a format. Callers
    // chain these checks with short-circuit operators, so the first refusal stops the rest and one
    // call raises one error.
    if (condition)
        RaiseRuntimeError("%s", text);
    return condition;
}

// Both sprites of a copy, or false after the refusal it raised.
bool CopyPair(RValue* args, const CopyTexts& texts, CSprite** destination, CSprite** source)
{
    *destination = Sprite_Get(ZkGI32(args, kArgFirst));
    *source = Sprite_Get(ZkGI32(args, kArgSecond));
    // The null test has to come before the type tests, which dereference both pointers. The two
    // outputs are already written at this point, so after a false answer they may be null and must
    // not be used.
    if (Refused(*destination == nullptr || *source == nullptr, texts.missing))
        return false;
    // Both vector tests come before both skeleton tests. With a skeleton destination and a vector
    // source, the error raised is therefore the one about the vector source.
    return !Refused((*destination)->spriteType == kSpriteTypeVector, texts.destinationVector) &&
           !Refused((*source)->spriteType == kSpriteTypeVector, texts.sourceVector) &&
           !Refused((*destination)->spriteType == kSpriteTypeSkeleton, texts.destinationSkeleton) &&
           !Refused((*source)->spriteType == kSpriteTypeSkeleton, texts.sourceSkeleton);
}

struct SurfaceRect
{
    int32_t surface, x, y, width, height;
};

// (id, x, y, w, h) from the arguments at `at`.
SurfaceRect RectArgs(RValue* args, int at)
{
    // With `at` = 0 the surface id is argument 0 and the height argument 4; with `at` = 1 they are
    // arguments 1 and 5.
    return {ZkGI32(args, at + kArgSurface), ZkGI32(args, at + kArgRectX), ZkGI32(args, at + kArgRectY),
            ZkGI32(args, at + kArgRectW), ZkGI32(args, at + kArgRectH)};
}

// The rectangle of the surface as a new platform bitmap, or null.
TBitmap* Grab(const SurfaceRect& rect)
{
    // The caller owns the bitmap and deletes it once the sprite has been filled from it.
    return Surface_GrabBitmap(rect.surface, rect.x, rect.y, rect.width, rect.height);
}

bool Positive(RValue* args, int index)
{
    // Zero and negative numbers both mean off, so a script passing -1 for a flag does not switch
    // it on.
    return ZkGI32(args, index) > 0;
}

struct SurfaceSpriteFlags
{
    // The order is relied on by the brace lists in ShortFormFlags and LongFormFlags, where the
    // five booleans would swap places without a compile error.
    bool precise, removeBackground, smooth, preload, keepAsIs;
    int32_t xOrigin, yOrigin;
};

// (..., removeback, smooth, xorig, yorig): precise, no preload, and the
// pixels kept as they are unless the background is removed.
SurfaceSpriteFlags ShortFormFlags(RValue* args)
{
    // Read once because it decides two fields: removeback 1 gives removeBackground true and
    // keepAsIs false, while removeback 0 gives the reverse.
    const bool removeBackground = Positive(args, kArgShortRemoveBack);
    return {true,
            removeBackground,
            Positive(args, kArgShortSmooth),
            false,
            !removeBackground,
            ZkGI32(args, kArgShortXOrigin),
            ZkGI32(args, kArgShortYOrigin)};
}

// (..., precise, removeback, smooth, preload, xorig, yorig): pixels as they are.
SurfaceSpriteFlags LongFormFlags(RValue* args)
{
    // Unlike the short form, keepAsIs stays true here even when the background is to be removed.
    return {Positive(args, kArgLongPrecise),
            Positive(args, kArgLongRemoveBack),
            Positive(args, kArgLongSmooth),
            Positive(args, kArgLongPreload),
            true,
            ZkGI32(args, kArgLongXOrigin),
            ZkGI32(args, kArgLongYOrigin)};
}

// The platform bitmap's rows, top first, as one block of RGBA texels
// (engine allocator), or null.
uint8_t* RowsOf(TBitmap* bitmap)
{
    const int width = bitmap->GetWidth();
    const int height = bitmap->GetHeight();
    // The product is taken in 64 bits so that it cannot wrap before the comparison. A square of
    // 23170 needs 2147395600 bytes and passes; one of 23171 needs 2147580964 and is refused.
    if (width < 1 || height < 1 || int64_t(width) * height * int64_t(kBytesPerTexel) > INT32_MAX)
        return nullptr;
    const size_t rowBytes = size_t(width) * kBytesPerTexel;
    auto* block = static_cast<uint8_t*>(ZK_ALLOC(rowBytes * size_t(height)));
    for (int row = 0; block != nullptr && row < height; row++)
    {
        // The source pointer is asked for again on each row, so the copy does not assume that the
        // platform rows lie next to each other or run downwards in memory.
        uint8_t* source = nullptr;
        int stride = 0;
        if (bitmap->LockBits(row, &source, &stride) == nullptr || source == nullptr)
        {
            // A row that can't be locked drops the whole block, so the caller gets a complete
            // image or null, never a partly filled one. Leaving by break still reaches the unlock
            // below.
            ZK_FREE(block);
            block = nullptr;
            break;
        }
        std::memcpy(block + size_t(row) * rowBytes, source, rowBytes);
    }
    bitmap->UnlockBits();
    return block;
}

// The strip of every frame side by side over opaque black, or null (with the
// failure line) when a frame has no bitmap.
uint8_t* StripOf(const CSprite& sprite, int32_t* stripWidth)
{
    // Widened before multiplying, since frame count times width may exceed 32 bits. The caller has
    // already ruled out a frame count of zero or less.
    const int64_t width64 = int64_t(sprite.frameCount) * sprite.width;
    if (sprite.width < 1 || sprite.height < 1 || width64 * sprite.height * int64_t(kBytesPerTexel) > INT32_MAX)
        return nullptr;
    // The loop below indexes the bitmap array by frame number, so the array must hold at least as
    // many entries as there are frames.
    if (sprite.bitmaps == nullptr || sprite.bitmapCount < sprite.frameCount)
    {
        g_pConsole->Output("%s", kSaveStripNoBitmap);
        return nullptr;
    }
    const auto width = int32_t(width64);
    const size_t texels = size_t(width) * size_t(sprite.height);
    auto* strip = static_cast<uint32_t*>(ZK_ALLOC(texels * kBytesPerTexel));
    if (strip == nullptr)
        return nullptr;
    // Frames smaller than the sprite leave part of their cell uncopied. Without this fill those
    // texels would be written to the file uninitialised.
    std::fill(strip, strip + texels, kStripBackground);
    for (int32_t i = 0; i < sprite.frameCount; i++)
    {
        const SpriteBitmap* frame = sprite.bitmaps[i];
        if (frame == nullptr || frame->pixels == nullptr)
        {
            g_pConsole->Output("%s", kSaveStripNoBitmap);
            ZK_FREE(strip);
            return nullptr;
        }
        // A frame never reaches past its own place in the strip.
        const int32_t columns = frame->width < sprite.width ? frame->width : sprite.width;
        // Rows and columns are clipped to the cell, while the source step below still uses the
        // frame's own width. For four 32 by 16 frames the strip is 128 wide, and row 3 of frame 2
        // starts at texel 3 * 128 + 2 * 32 = 448.
        const int32_t rows = frame->height < sprite.height ? frame->height : sprite.height;
        for (int32_t y = 0; y < rows; y++)
            std::memcpy(strip + size_t(y) * size_t(width) + size_t(i) * size_t(sprite.width),
                        frame->pixels + size_t(y) * size_t(frame->width) * kBytesPerTexel,
                        size_t(columns) * kBytesPerTexel);
    }
    *stripWidth = width;
    // The caller frees the block with ZK_FREE. The width output is set only on this path, so it
    // means nothing after a null answer.
    return reinterpret_cast<uint8_t*>(strip);
}

} // namespace

void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kArgSecond + 1))
        return;
    CSprite* destination = Sprite_Get(ZkGI32(args, kArgFirst));
    const CSprite* source = Sprite_Get(ZkGI32(args, kArgSecond));
    if (destination == nullptr || source == nullptr)
        return;
    // The test is for anything other than a bitmap sprite, so no other sprite type gets as far as
    // the alpha copy. A missing sprite was already passed over above without an error.
    if (Refused(destination->spriteType != kSpriteTypeBitmap, kAlphaChangeVector) ||
        Refused(source->spriteType != kSpriteTypeBitmap, kAlphaSourceVector))
        return;
    destination->SetAlphaFromSprite(source);
}

void F_SpriteCreateFromSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kNoSprite);
    if (!ResourceBuiltin_Need(argc, kCreateShortArgs))
        return;
    // Exactly eleven arguments choose the long form; any other count that passed the check is read
    // as the short one. The two forms give different meanings to argument 5 onwards: precise in
    // the long form, removeback in the short.
    const SurfaceSpriteFlags flags = argc == kCreateLongArgs ? LongFormFlags(args) : ShortFormFlags(args);
    const SurfaceRect rect = RectArgs(args, 0);
    const int32_t index = Sprite_AddEmpty();
    // The index is reported before the pixels are taken. If the grab gives null, the script still
    // receives this index and the sprite stays as Sprite_AddEmpty left it.
    ResourceBuiltin_SetReal(result, index);
    CSprite* sprite = Sprite_Get(index);
    TBitmap* grabbed = Grab(rect);
    if (sprite != nullptr && grabbed != nullptr)
        sprite->InitFromBitmap(grabbed, flags.precise, flags.removeBackground, flags.smooth, flags.preload,
                               flags.xOrigin, flags.yOrigin, flags.keepAsIs);
    // Deleted on both paths, which C++ allows for null. InitFromBitmap must therefore not hold on
    // to the pointer.
    delete grabbed;
}

void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kAddFromSurfaceArgs))
        return;
    CSprite* sprite = Sprite_Get(ZkGI32(args, kArgFirst));
    if (sprite == nullptr)
        return;
    // A frame can be appended only where the sprite holds bitmaps of its own. The type is tested
    // first, so a sprite of another type gets the text about its type and not the one about
    // duplication.
    if (Refused(sprite->spriteType != kSpriteTypeBitmap, kAddFromSurfaceVector) ||
        Refused(sprite->bitmaps == nullptr || sprite->bitmapCount <= 0, kAddFromSurfaceData))
        return;
    const SurfaceRect rect = RectArgs(args, kArgFirst + 1);
    const bool removeBackground = Positive(args, kArgAddRemoveBack);
    const bool smooth = Positive(args, kArgAddSmooth);
    TBitmap* grabbed = Grab(rect);
    // The last argument follows the same rule as the short create form: pixels are kept as they
    // are unless the background is to be removed.
    if (grabbed != nullptr)
        sprite->AddFrameFromBitmap(grabbed, removeBackground, smooth, !removeBackground);
    delete grabbed;
}

void F_SpriteDuplicate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kNoSprite);
    if (!ResourceBuiltin_Need(argc, kArgFirst + 1))
        return;
    const int32_t index = ZkGI32(args, kArgFirst);
    const CSprite* sprite = Sprite_Get(index);
    // An index without a sprite returns -1 quietly, while an unsupported type raises an error. The
    // null test must stay first because the others read the sprite.
    if (sprite == nullptr || Refused(sprite->spriteType == kSpriteTypeVector, kDuplicateVector) ||
        Refused(sprite->spriteType == kSpriteTypeSkeleton, kDuplicateSkeleton))
        return;
    ResourceBuiltin_SetReal(result, Sprite_Duplicate(index));
}

void F_SpriteAssign(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* destination = nullptr;
    CSprite* source = nullptr;
    if (!ResourceBuiltin_Need(argc, kArgSecond + 1) || !CopyPair(args, kAssignTexts, &destination, &source))
        return;
    // Sprite_Assign takes indices, so the arguments are read again; the pointers from CopyPair
    // served only for the checks. An answer of 0 is treated as failure.
    if (Sprite_Assign(ZkGI32(args, kArgFirst), ZkGI32(args, kArgSecond)) == 0)
        RaiseRuntimeError("%s", kAssignFailed);
}

void F_SpriteMerge(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* destination = nullptr;
    CSprite* source = nullptr;
    if (!ResourceBuiltin_Need(argc, kArgSecond + 1) || !CopyPair(args, kMergeTexts, &destination, &source))
        return;
    // Only the destination is the object acted on; the index pair was checked by CopyPair, so
    // neither pointer is null here.
    destination->Merge(source);
}

void F_SpriteSave(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kArgSaveName + 1))
        return;
    const CSprite* sprite = Sprite_Get(ZkGI32(args, kArgFirst));
    if (sprite == nullptr || Refused(sprite->spriteType != kSpriteTypeBitmap, kSaveVector))
        return;
    const int32_t frame = ZkGI32(args, kArgSubimage);
    const char* name = ZkGS(args, kArgSaveName);
    // The frame image belongs to this call and is deleted at the end. It has to outlive the write,
    // which takes its width and height from it.
    TBitmap* image = sprite->GetFrameImage(frame);
    if (image == nullptr)
    {
        g_pConsole->Output("%s", kSaveNoBitmap);
        return;
    }
    uint8_t* rows = RowsOf(image);
    // A null block means the size was refused, the allocation failed or a row could not be locked.
    // No file is written then, and no console line is printed.
    if (rows != nullptr)
        write_png_file(name, rows, image->GetWidth(), image->GetHeight());
    ZK_FREE(rows);
    delete image;
}

void F_SpriteSaveStrip(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kArgStripName + 1))
        return;
    const CSprite* sprite = Sprite_Get(ZkGI32(args, kArgFirst));
    if (sprite == nullptr || Refused(sprite->spriteType != kSpriteTypeBitmap, kSaveStripVector) ||
        sprite->frameCount <= 0)
        return;
    const char* name = ZkGS(args, kArgStripName);
    int32_t width = 0;
    uint8_t* strip = StripOf(*sprite, &width);
    if (strip == nullptr)
        return;
    // The strip is one row of frames, so its height is the sprite's own height, the same value
    // StripOf used to size the block.
    write_png_file(name, strip, width, sprite->height);
    ZK_FREE(strip);
}
