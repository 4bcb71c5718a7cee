// Fuzz target of the vector-body loader: one arbitrary body loaded as a
// ".zks" file would be (masks unpacked, bitmaps decoded, gradient ramps
// made), every shape of it hit-tested at a few points, then everything
// freed so that each input starts from nothing. Built with libFuzzer by
// scripts/fuzz, and as a plain program (with GameDataFuzzReplay.cpp) that
// replays the seed corpus in the tests.
#include <cstddef>
#include <cstdint>

#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/VectorSprite.h"

namespace
{

constexpr float kProbes[][2] = {{0.0f, 0.0f}, {5.0f, 5.0f}, {-3.0f, 7.0f}};

void HitTestShapes(const CSprite& sprite)
{
    const auto* items = static_cast<const VectorItem*>(sprite.vectorItems);
    for (int32_t i = 0; items != nullptr && i < sprite.vectorItemCount; i++)
        for (const auto& probe : kProbes)
            VectorSprite_HitTest(&sprite, items[i].id, 1.0f, 2.0f, 30.0f, 1.5f, -1.0f, probe[0], probe[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSprite sprite;
    if (VectorSprite_Load(&sprite, data, size, 0, 0, true))
        HitTestShapes(sprite);
    VectorSprite_Free(&sprite);
    sprite.FreeUnpackedMasks();
    return 0;
}
