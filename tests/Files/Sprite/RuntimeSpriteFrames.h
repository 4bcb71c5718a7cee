// Run-time sprites made straight from texel words for tests, and their
// frames read back as words. A word is 0xAABBGGRR: the bytes R, G, B, A in
// memory, as the texture upload, the read-back and the PNG files hold them.
#pragma once

#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <vector>

namespace runtimesprites
{

using Texels = std::vector<uint32_t>;

constexpr uint32_t kClear = 0x00000000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kYellow = 0xFF00FFFFu;

inline SpriteBitmap* NewFrame(int32_t width, int32_t height, const Texels& texels)
{
    auto* frame = static_cast<SpriteBitmap*>(ZK_ALLOC_ZEROED(sizeof(SpriteBitmap)));
    frame->width = width;
    frame->height = height;
    frame->pixels = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(texels.size() * 4));
    std::memcpy(frame->pixels, texels.data(), texels.size() * 4);
    return frame;
}

// A new slot holding a width x height run-time sprite of the given frames,
// rebuilt as after a load; its index.
inline int32_t AddRuntimeSprite(int32_t width, int32_t height, const std::vector<Texels>& frames)
{
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    sprite->width = width;
    sprite->height = height;
    sprite->frameCount = int32_t(frames.size());
    sprite->bitmapCount = int32_t(frames.size());
    sprite->bitmaps = static_cast<SpriteBitmap**>(ZK_ALLOC_ZEROED(frames.size() * sizeof(SpriteBitmap*)));
    for (size_t i = 0; i < frames.size(); ++i)
        sprite->bitmaps[i] = NewFrame(width, height, frames[i]);
    sprite->RebuildFromBitmaps();
    return index;
}

inline Texels TexelsOf(const SpriteBitmap* frame)
{
    if (frame == nullptr || frame->pixels == nullptr)
        return {};
    Texels texels(size_t(frame->width) * size_t(frame->height));
    std::memcpy(texels.data(), frame->pixels, texels.size() * 4);
    return texels;
}

inline Texels FrameTexels(int32_t sprite, int32_t frame)
{
    const CSprite* s = Sprite_Get(sprite);
    if (s == nullptr || s->bitmaps == nullptr || frame >= s->bitmapCount)
        return {};
    return TexelsOf(s->bitmaps[frame]);
}

} // namespace runtimesprites
