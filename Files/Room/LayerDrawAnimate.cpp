// Per-step animation of layers: scrolling by the layer speeds, background and
// sprite element frames, sprites that play as sequences, tilemap frames; and
// the hook that runs it from the step.
#include "Files/Room/LayerDraw.h"

#include "Files/Background/Background.h"
#include "Files/Code/Instance.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"

#include <cmath>

namespace
{
// Wraps an image index advanced by at most one turn into [0, n).
float WrapOnce(float index, int32_t frameCount)
{
    // With 4 frames, 4.5 becomes 0.5 and -0.5 becomes 3.5. A count of 0 leaves the index
    // unchanged, which is what happens for an invalid sprite.
    const auto n = static_cast<float>(frameCount);
    if (index >= n)
        index -= n;
    if (index < 0.0f)
        index += n;
    return index;
}

float AdvanceIndex(float index, float speed, int32_t speedType, float fps, int32_t sprite)
{
    // A per-second speed is divided by the frame rate: 15 at 60 frames per second adds 0.25 per
    // step. At a rate of 0 the index does not advance, but it is still wrapped.
    if (speedType == kLayerSpeedPerFrame)
        index += speed;
    else if (fps != 0.0f)
        index += speed / fps;
    return WrapOnce(index, LayerElement_SpriteFrameCount(sprite));
}

void AnimateSequenceSprite(SpriteElement* element, CSprite* sprite, float fps)
{
    // Divisor that turns the sprite's playback speed into movement per step. With speed 30 per
    // second at 60 frames per second, direction 1 and image speed 2, the head moves 30 / 60 * 1 *
    // 2 = 1.
    const float d = sprite->playbackSpeedType == kLayerSpeedPerFrame ? 1.0f : fps;
    if (d == 0.0f)
        return;
    const LayerDrawServices& services = LayerDraw_Services();
    // Kept because the message collection below needs both ends of the distance moved.
    const float from = element->headPosition;
    element->headPosition += sprite->playbackSpeed / d * element->headDirection * element->imageSpeed;
    // Wrapping comes before the key lookup and the message collection, so both see the final head
    // position. It may also reverse the direction, which is why both values go in by address.
    if (services.wrapHeadPosition != nullptr)
        services.wrapHeadPosition(sprite->sequence, &element->headPosition, &element->headDirection);
    if (services.spriteFramesKeyAt != nullptr)
    {
        bool isSpriteFrames = false;
        const int32_t key = services.spriteFramesKeyAt(sprite->sequence, element->headPosition, &isSpriteFrames);
        // When the first track is not a sprite-frames track, the image index keeps its value.
        if (isSpriteFrames)
            element->imageIndex = static_cast<float>(key);
    }
    if (services.collectMessageEvents != nullptr)
        services.collectMessageEvents(sprite->sequence, element->id, fps, element->imageSpeed, element->headDirection,
                                      from, element->headPosition);
}

void AnimateTilemap(TilemapElement* element, float fps)
{
    const CBackgroundImage* tileset = Background_Get(element->tileset);
    if (tileset == nullptr)
        return;
    // Besides resetting a tileset that does not animate, this guards the divisions by frame time
    // and frame rate and the fmod by the frame count below.
    if (tileset->frameTime == 0 || tileset->framesPerTile == 0 || fps == 0.0f)
    {
        element->frame = 0.0f;
        return;
    }
    // Tileset frames per game step: a frame time of 100000 gives 10 frames per second, or about
    // 0.167 per step at 60. The fmod copes with steps longer than a full cycle, which WrapOnce
    // does not.
    const double step = kTilesetMicrosecondsPerSecond / static_cast<double>(tileset->frameTime) / fps;
    element->frame = static_cast<float>(
        std::fmod(static_cast<double>(element->frame) + step, static_cast<double>(tileset->framesPerTile)));
}

// False when the element is a deactivated instance: the rest of the layer
// waits for the next step.
bool AnimateElement(LayerElement* element, float fps)
{
    switch (element->kind)
    {
    case kLayerElementBackground:
    {
        BackgroundLayerData* data = static_cast<BackgroundElement*>(element)->data;
        if (data != nullptr)
            data->imageIndex = AdvanceIndex(data->imageIndex, data->imageSpeed, data->speedType, fps, data->sprite);
        break;
    }
    case kLayerElementSprite:
    {
        auto* sprite = static_cast<SpriteElement*>(element);
        CSprite* record = Sprite_Get(sprite->sprite);
        // A sprite with a sequence moves by the sprite's playback speed, with the element's image
        // speed as a factor; the element's own speed type is not used.
        if (record != nullptr && record->sequence != nullptr)
            AnimateSequenceSprite(sprite, record, fps);
        else
            sprite->imageIndex =
                AdvanceIndex(sprite->imageIndex, sprite->imageSpeed, sprite->speedType, fps, sprite->sprite);
        break;
    }
    case kLayerElementTilemap:
        AnimateTilemap(static_cast<TilemapElement*>(element), fps);
        break;
    case kLayerElementInstance:
    {
        const CInstance* instance = static_cast<InstanceElement*>(element)->instance;
        // An element without an instance does not stop the walk.
        return instance == nullptr || (instance->instanceFlags & kInstanceFlagDeactivated) == 0;
    }
    default:
        break;
    }
    return true;
}

} // namespace

void LayerDraw_AdvanceRoomLayers(CRoom* room)
{
    CRoomRecord* record = room != nullptr ? Room_FromHandle(room) : nullptr;
    if (record != nullptr && RoomLayers_LayerSystemOn())
        RoomLayers_AnimateElements(&record->layers);
}

int32_t LayerElement_SpriteFrameCount(int32_t spriteIndex)
{
    CSprite* sprite = Sprite_Get(spriteIndex);
    // The 0 returned here makes WrapOnce leave the image index alone.
    if (sprite == nullptr)
        return 0;
    if (sprite->spriteType == kSpriteTypeSkeleton)
    {
        const LayerDrawServices& services = LayerDraw_Services();
        if (sprite->skeleton == nullptr || services.skeletonFirstAnimationFrames == nullptr)
            return 1;
        return services.skeletonFirstAnimationFrames(sprite);
    }
    return sprite->frameCount;
}

void RoomLayers_AnimateElements(CRoomLayers* room)
{
    if (room == nullptr)
        return;
    // Read once, so that every layer in this pass advances by the same frame rate.
    const auto fps = static_cast<float>(FrameTimer_GetFPS(&g_GameTimer));
    for (CLayerRecord* layer = room->first; layer != nullptr; layer = layer->next)
    {
        // Layer speeds are distances per step and are not scaled by the frame rate.
        layer->xOffset += layer->hSpeed;
        layer->yOffset += layer->vSpeed;
        for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
        {
            // Leaves only this layer's elements; the next layer is still scrolled and animated.
            if (!AnimateElement(element, fps))
                break;
        }
    }
}
