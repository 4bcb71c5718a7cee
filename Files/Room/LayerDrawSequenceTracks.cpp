// The drawers of graphic, instance and nested sequence tracks.
#include "Files/Room/LayerDraw.h"
#include "Files/Room/LayerDrawSequence.h"

#include "Files/Code/Instance.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Support/Matrix.h"
#include "Files/TimeLine/KeyframeStore.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "Files/TimeLine/TrackPathStack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// A nine-slice sprite keeps its slices' size unless the node's matrix
// scales it by more than this.
constexpr float kNineSliceScaleLow = 0.999f;
constexpr float kNineSliceScaleHigh = 1.001f;
// Instances of an instance track draw when (flags AND this) is visible.
constexpr uint32_t kTrackInstanceDrawMask = 0x13u;
constexpr int32_t kNoFrame = -1;

float LayerX(const CLayerRecord* layer)
{
    return layer != nullptr ? layer->xOffset : 0.0f;
}

float LayerY(const CLayerRecord* layer)
{
    return layer != nullptr ? layer->yOffset : 0.0f;
}

float DirectionOf(float head, float previousHead)
{
    return head < previousHead ? -1.0f : 1.0f;
}

bool UsableSpeed(float speed)
{
    return speed != 0.0f && std::isfinite(speed);
}

// The keyframe store of a track and its key active at the head (-1 when
// none).
struct ActiveKey
{
    IKeyframeStore* store;
    int32_t index;
    const Keyframe<int>* keyframe;
};

ActiveKey ActiveKeyOf(CSequenceBaseTrack* track, float head, const CSequence* sequence)
{
    IKeyframeStore* store = track->GetLinkedKeyframeStore();
    const int32_t index = SequenceDraw_ActiveKey(store, head, sequence->length);
    return {store, index, index >= 0 ? store->At(index) : nullptr};
}

// Where the time into key i stops growing: a stretched key one frame before
// the next key (or the sequence's end), any other key at its start + length.
float KeyEnd(const IKeyframeStore* store, int32_t i, const CSequence* sequence)
{
    const Keyframe<int>* keyframe = store->At(i);
    if (!keyframe->stretch)
        return keyframe->frame + keyframe->length;
    if (i + 1 < store->count && store->At(i + 1) != nullptr)
        return store->At(i + 1)->frame - 1.0f;
    return sequence->length - 1.0f;
}

// Sprite frames per frame of the playing sequence. A playing sequence that
// does not move (speed 0, or no finite speed) shows its sprites at 1.
float SpriteSpeed(const CSprite* sprite, const CSequence* sequence)
{
    const float parentSpeed = sequence->playbackSpeed;
    if (!UsableSpeed(parentSpeed))
        return 1.0f;
    if (sprite->sequence != nullptr)
    {
        const CSequence* own = sprite->sequence;
        if (own->playbackSpeedType == kSequenceSpeedPerFrame)
            return own->playbackSpeed * (static_cast<float>(FrameTimer_GetFPS(&g_GameTimer)) / parentSpeed);
        return own->playbackSpeed / parentSpeed;
    }
    if (sprite->playbackSpeedType != kLayerSpeedPerFrame)
        return sprite->playbackSpeed / parentSpeed;
    return sprite->playbackSpeed;
}

// A whole number of a float that may be anything, as an index from 0 to
// count - 1 (made non-negative modulo the count).
int32_t WrappedIndex(float value, int32_t count)
{
    if (!std::isfinite(value) || count <= 0)
        return 0;
    const float wrapped = PositiveFmod(std::trunc(value), static_cast<float>(count));
    return std::clamp(static_cast<int32_t>(std::clamp(wrapped, 0.0f, static_cast<float>(count - 1))), 0, count - 1);
}

// trunc(override) limited to the frames, 0 when negative.
int32_t OverrideIndex(float value, int32_t count)
{
    const float whole = std::trunc(value);
    if (!(whole > 0.0f))
        return 0;
    return whole >= static_cast<float>(count - 1) ? count - 1 : static_cast<int32_t>(whole);
}

float SpriteFrame(const IKeyframeStore* store, int32_t index, const TrackEvalNode* node, float head, float previousHead,
                  CSprite* sprite, const CSequence* sequence)
{
    const int32_t frames = sprite->frameCount;
    if (frames < 2)
        return 0.0f;
    const float start = store->At(index)->frame;
    const float v = SpriteSpeed(sprite, sequence);
    float t = (std::min(KeyEnd(store, index, sequence), std::max(head, start)) - start) * v;
    if ((node->flags & kEvalNodeImageSpeedAnimated) != 0 && node->imageIndexFromSpeed >= 0.0f)
        t = v * node->imageIndexFromSpeed;
    if ((node->flags & kEvalNodeImageIndexAnimated) != 0)
        return static_cast<float>(OverrideIndex(node->imageindex, frames));
    if (sprite->sequence == nullptr)
        return static_cast<float>(WrappedIndex(t, frames));
    float direction = DirectionOf(head, previousHead);
    Sequence_WrapHead(sprite->sequence, &t, &direction);
    bool isSpriteFrames = false;
    const int32_t key = Sequence_SpriteFramesKeyAt(sprite->sequence, t, &isSpriteFrames);
    return static_cast<float>(isSpriteFrames ? key : kNoFrame);
}

bool OutsideUnit(float length)
{
    return length < kNineSliceScaleLow || length > kNineSliceScaleHigh;
}

// A nine-slice sprite under a scaling node: the scale leaves the world
// matrix and goes to the sprite, so that the slices keep their size.
bool DrawNineSliceScaled(CSprite* sprite, const TrackEvalNode* node, uint32_t colour, float frame, float alpha,
                         const CLayerRecord* layer)
{
    const float xLength = std::hypot(node->matrix[0], node->matrix[1]);
    const float yLength = std::hypot(node->matrix[4], node->matrix[5]);
    if (!(OutsideUnit(xLength) || OutsideUnit(yLength)) || !(xLength > 0.0f) || !(yLength > 0.0f))
        return false;
    Matrix saved;
    Gfx_GetMatrix(kMatrixWorld, &saved);
    Matrix world = saved;
    world.m[0] /= xLength;
    world.m[1] /= xLength;
    world.m[4] /= yLength;
    world.m[5] /= yLength;
    Gfx_SetMatrix(kMatrixWorld, &world);
    SpriteDraw(sprite, colour, frame, xLength * static_cast<float>(sprite->xOrigin) + LayerX(layer),
               yLength * static_cast<float>(sprite->yOrigin) + LayerY(layer), xLength, yLength, 0.0f, alpha);
    SequenceTrack_RestoreMatrix(&saved);
    return true;
}

// The key data of every channel, taken before any script may change them.
std::vector<const void*> ChannelKeys(const Keyframe<int>* keyframe)
{
    std::vector<const void*> keys;
    if (keyframe->channels != nullptr)
    {
        for (const auto& entry : *keyframe->channels)
            keys.push_back(entry.value);
    }
    return keys;
}

void DrawTrackInstance(const SequenceDrawCall& call, int32_t instanceId)
{
    CInstance* instance = g_InstanceIdMap.Find(instanceId);
    if (instance == nullptr || (instance->instanceFlags & kTrackInstanceDrawMask) != kInstanceFlagVisible)
        return;
    InstanceElement proxy{};
    proxy.kind = kLayerElementInstance;
    proxy.id = -1;
    proxy.instanceId = instanceId;
    proxy.instance = instance;
    InstanceElement_Draw(*call.bounds, call.layer, &proxy);
}

// The nested sequence's span within its parent: key i's length, or for a
// stretched key up to the next key's start (the parent's end for the last).
float NestedDuration(const IKeyframeStore* store, int32_t i, const CSequence* sequence)
{
    const Keyframe<int>* keyframe = store->At(i);
    if (!keyframe->stretch)
        return keyframe->length;
    if (i + 1 < store->count && store->At(i + 1) != nullptr)
        return store->At(i + 1)->frame - keyframe->frame;
    return sequence->length - keyframe->frame;
}

float NestedRatio(const CSequence* nested, const CSequence* sequence, const TrackEvalNode* node)
{
    float ratio = 1.0f;
    if (UsableSpeed(sequence->playbackSpeed))
    {
        ratio = nested->playbackSpeed;
        if (sequence->playbackSpeedType == kSequenceSpeedPerSecond)
            ratio /= sequence->playbackSpeed;
    }
    if ((node->flags & kEvalNodeImageSpeedAnimated) != 0)
        ratio *= node->imagespeed;
    return ratio;
}

// What a graphic track shows at the head: the sprite of its active key,
// the frame, and the node's colour and alpha.
struct GraphicShown
{
    CSprite* sprite;
    float frame;
    uint32_t colour;
    float alpha;
};

// False when the track shows no sprite.
bool ShownGraphic(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                  CSequenceBaseTrack* track, CSequence* sequence, GraphicShown* out)
{
    const ActiveKey active = ActiveKeyOf(track, head, sequence);
    const Keyframe<int>* keyframe = active.keyframe;
    const auto* key =
        keyframe != nullptr ? dynamic_cast<const CGraphicTrackKey*>(keyframe->FirstChannelData()) : nullptr;
    CSprite* sprite = key != nullptr ? Sprite_Get(key->spriteIndex) : nullptr;
    if (sprite == nullptr)
        return false;
    out->sprite = sprite;
    out->frame = SpriteFrame(active.store, active.index, node, head, previousHead, sprite, sequence);
    out->colour = SequenceDraw_Colour(call.element, node);
    out->alpha = SequenceDraw_Alpha(call.element, node);
    return true;
}

float SpriteX(const CSprite* sprite, const CLayerRecord* layer)
{
    return static_cast<float>(sprite->xOrigin) + LayerX(layer);
}

float SpriteY(const CSprite* sprite, const CLayerRecord* layer)
{
    return static_cast<float>(sprite->yOrigin) + LayerY(layer);
}

// The sprite in the node's space, which the world matrix holds.
void DrawShownGraphic(const SequenceDrawCall& call, const TrackEvalNode* node, const GraphicShown& shown)
{
    if (shown.sprite->NineSliceEnabled() &&
        DrawNineSliceScaled(shown.sprite, node, shown.colour, shown.frame, shown.alpha, call.layer))
        return;
    SpriteDraw(shown.sprite, shown.colour, shown.frame, SpriteX(shown.sprite, call.layer),
               SpriteY(shown.sprite, call.layer), 1.0f, 1.0f, 0.0f, shown.alpha);
}

// A node matrix the batch can take on the CPU: one that acts in the plane
// only (z, w and the depth row untouched), finite, while the draw path
// gives the matrices their built-in meaning (graphics up, no script shader).
struct MappedNode
{
    bool usable;
    QuadTransform transform;
    GfxRect cullRect;
};

bool ActsInThePlane(const float* m)
{
    constexpr int kZeroes[] = {2, 3, 6, 7, 8, 9, 11, 14};
    constexpr int kOnes[] = {10, 15};
    for (int i : kZeroes)
    {
        if (m[i] != 0.0f)
            return false;
    }
    for (int i : kOnes)
    {
        if (m[i] != 1.0f)
            return false;
    }
    return std::all_of(m, m + kMatrixElements, [](float v) { return std::isfinite(v); });
}

MappedNode MapNode(const TrackEvalNode* node)
{
    MappedNode mapped{};
    const float* m = node->matrix;
    if (!Gfx_IsReady() || VertexBatch_ScriptShaderInUse() || !ActsInThePlane(m))
        return mapped;
    mapped.usable = true;
    mapped.transform = {m[0], m[1], m[4], m[5], m[12], m[13]};
    // The world matrix the node would set: the node's matrix times the world.
    Matrix local;
    std::memcpy(local.m, m, sizeof local.m);
    Matrix world;
    Gfx_GetMatrix(kMatrixWorld, &world);
    Matrix product;
    Matrix_Multiply(&product, &local, &world);
    mapped.cullRect = Gfx_CullRectOf(product);
    return mapped;
}

} // namespace

void GraphicTrack_Draw(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                       CSequenceBaseTrack* track, CSequence* sequence)
{
    GraphicShown shown;
    if (ShownGraphic(call, node, head, previousHead, track, sequence, &shown))
        DrawShownGraphic(call, node, shown);
}

void GraphicTrack_DrawWithNode(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                               CSequenceBaseTrack* track, CSequence* sequence)
{
    GraphicShown shown;
    if (!ShownGraphic(call, node, head, previousHead, track, sequence, &shown))
        return;
    const MappedNode mapped = MapNode(node);
    if (mapped.usable &&
        SpriteDraw_Mapped(shown.sprite, shown.colour, shown.frame, SpriteX(shown.sprite, call.layer),
                          SpriteY(shown.sprite, call.layer), shown.alpha, mapped.transform, mapped.cullRect))
        return;
    Matrix saved;
    SequenceTrack_ApplyNodeMatrix(&saved, node);
    DrawShownGraphic(call, node, shown);
    SequenceTrack_RestoreMatrix(&saved);
}

void InstanceTrack_Draw(const SequenceDrawCall& call, TrackEvalNode* /*node*/, float head, float /*previousHead*/,
                        CSequenceBaseTrack* track, CSequence* sequence)
{
    const Keyframe<int>* keyframe = ActiveKeyOf(track, head, sequence).keyframe;
    if (keyframe == nullptr)
        return;
    TrackPathScope keyScope(keyframe);
    if (!keyScope.Pushed())
        return;
    Matrix saved;
    Gfx_GetMatrix(kMatrixWorld, &saved);
    Matrix identity;
    Matrix_BuildIdentity(&identity);
    SequenceTrack_RestoreMatrix(&identity);
    for (const void* key : ChannelKeys(keyframe))
    {
        if (!SequenceDraw_StillPlaying(call))
            break;
        TrackPathScope dataScope(key);
        if (!dataScope.Pushed())
            continue;
        const TrackPath path = TrackPathStack_Current();
        const auto* entry = call.instance->instanceMap.Find(path);
        if (entry != nullptr)
            DrawTrackInstance(call, entry->value.instanceId);
    }
    SequenceTrack_RestoreMatrix(&saved);
}

void SequenceTrack_Draw(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                        CSequenceBaseTrack* track, CSequence* sequence)
{
    const ActiveKey active = ActiveKeyOf(track, head, sequence);
    const Keyframe<int>* keyframe = active.keyframe;
    const auto* key =
        keyframe != nullptr ? dynamic_cast<const CSequenceTrackKey*>(keyframe->FirstChannelData()) : nullptr;
    CSequence* nested = key != nullptr ? g_SequenceManager.GetSequence(key->sequence) : nullptr;
    // A sequence already being drawn on this path is never entered again.
    if (nested == nullptr || TrackPathStack_Contains(nested))
        return;
    TrackPathScope keyframeScope(keyframe);
    TrackPathScope keyScope(key);
    TrackPathScope nestedScope(nested);
    if (!keyframeScope.Pushed() || !keyScope.Pushed() || !nestedScope.Pushed())
        return;
    const float start = keyframe->frame;
    const float duration = NestedDuration(active.store, active.index, sequence);
    const float whole = std::trunc(head);
    if (!(start <= whole && whole < start + duration))
        return;
    const float end = start + duration - 1.0f;
    const float ratio = NestedRatio(nested, sequence, node);
    float nestedHead = (std::min(end, std::max(start, head)) - start) * ratio;
    const float nestedPrevious = (std::min(end, std::max(start, previousHead)) - start) * ratio;
    float direction = DirectionOf(head, previousHead);
    Sequence_WrapHead(nested, &nestedHead, &direction);
    SequenceTracks_Draw(call, node->firstChild, nestedHead, nestedPrevious, nested->firstTrack, nested);
}
