// The tile value built-ins: pure functions that read and build the 32-bit
// cell values of tilemaps (index in bits 0 to 18, mirror, flip and rotate
// bits). A built value is returned as a signed 32-bit number.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerDraw.h"
#include "Files/Room/LayerTypes.h"

namespace
{

// Takes tile cell values apart and builds new ones for scripts. Each call goes through TileValue,
// which stores -1, checks the count and reads the first argument as the cell value; SetBit and
// GetBit then do the shared work for the flip, mirror and rotate bits. No tilemap is touched, so a
// script has to store a built value itself.
constexpr double kNone = -1.0;
// A flag argument above this sets its bit.
constexpr float kFlagThreshold = 0.5f;
// With the index in bits 0 to 18 this is 0xFFF80000, every bit that is not index.
constexpr uint32_t kAboveIndex = ~kTilemapIndexMask;

// A value with bit 31 set comes out negative: 0x80000001 becomes -2147483647. TileValue reads a
// signed number and casts it back, so the bits survive the round trip.
RValue Signed(uint32_t value)
{
    return RValue_MakeReal(static_cast<int32_t>(value));
}

// The tile value argument, after the default and the count check; false when
// the count was wrong.
bool TileValue(RValue& result, int argc, RValue* args, int need, const char* message, uint32_t* value)
{
    result = RValue_MakeReal(kNone);
    if (!LayerArgs_Check(argc, need, message))
        return false;
    *value = static_cast<uint32_t>(ZkGI32(args, 0));
    return true;
}

void SetBit(RValue& result, int argc, RValue* args, const char* message, uint32_t bit)
{
    uint32_t value = 0;
    // The comparison is strict, so 0.5 clears the bit and 1 sets it; the other bits are kept.
    if (TileValue(result, argc, args, 2, message, &value))
        result = Signed(ZkGF(args, 1) > kFlagThreshold ? value | bit : value & ~bit);
}

void GetBit(RValue& result, int argc, RValue* args, const char* message, uint32_t bit)
{
    uint32_t value = 0;
    // Answers 1 or 0, not the bit's own weight.
    if (TileValue(result, argc, args, 1, message, &value))
        result = RValue_MakeReal((value & bit) != 0 ? 1.0 : 0.0);
}

} // namespace

void F_TileSetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    uint32_t value = 0;
    // Only the index goes to 0; the mirror, flip and rotate bits stay.
    if (TileValue(result, argc, args, 1, "tile_set_empty() - wrong number of arguments", &value))
        result = Signed(value & kAboveIndex);
}

void F_TileSetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    uint32_t value = 0;
    // The old index is cleared before the new one is merged in; otherwise index 5 over index 2
    // would give 7.
    if (TileValue(result, argc, args, 2, "tile_set_index() - wrong number of arguments", &value))
        result = Signed((value & kAboveIndex) | static_cast<uint32_t>(ZkGI32(args, 1)));
}

void F_TileSetFlip(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBit(result, argc, args, "tile_set_flip() - wrong number of arguments", kTileFlipBit);
}

void F_TileSetMirror(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBit(result, argc, args, "tile_set_mirror() - wrong number of arguments", kTileMirrorBit);
}

void F_TileSetRotate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBit(result, argc, args, "tile_set_rotate() - wrong number of arguments", kTileRotateBit);
}

void F_TileGetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    uint32_t value = 0;
    // Only the index counts, so a mirrored value with index 0 is still empty.
    if (TileValue(result, argc, args, 1, "tilemap_tile_get_empty() - wrong number of arguments", &value))
        result = RValue_MakeReal((value & kTilemapIndexMask) == 0 ? 1.0 : 0.0);
}

void F_TileGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    uint32_t value = 0;
    // Needs no signed conversion, as 19 bits are never negative.
    if (TileValue(result, argc, args, 1, "tilemap_tile_get_index() - wrong number of arguments", &value))
        result = RValue_MakeReal(value & kTilemapIndexMask);
}

void F_TileGetFlip(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetBit(result, argc, args, "tilemap_tile_get_flip() - wrong number of arguments", kTileFlipBit);
}

void F_TileGetMirror(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetBit(result, argc, args, "tilemap_tile_get_mirror() - wrong number of arguments", kTileMirrorBit);
}

void F_TileGetRotate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetBit(result, argc, args, "tilemap_tile_get_rotate() - wrong number of arguments", kTileRotateBit);
}
