// An instance track's step: the instance of the active key shows and follows
// the node's world matrix, colour and image animation; the instances of the
// other keys are hidden. No script code runs here.
#include "Files/Code/Instance.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/Frame.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Matrix.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceEvaluate.h"
#include "Files/TimeLine/SequenceEvaluateInternal.h"
#include "Files/TimeLine/SequenceTrackWalk.h"
#include "Files/TimeLine/SequenceTracksInternal.h"

#include <algorithm>
#include <cmath>

namespace
{

// EvaluateInstanceTrack takes the world matrix apart and reads the layer element once, then walks
// the track's keys and finds the instance of each through instanceMap at the current track path.
// The active key's instance goes to ShowActive, which writes placement, then colour, then image;
// the others lose their visible flag. Node bits and element bits decide which values are written,
// so what nothing animates keeps the value the instance already had.
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kFlipTolerance = 0.0001f;
constexpr float kFlipAngle = 180.0f;
constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr float kChannelMax = 255.0f;
constexpr float kNoImage = -1.0f;

// The parameter must lie in 0 to 31, because a shift by the width of the word or more is
// undefined.
constexpr uint32_t Bit(int32_t parameter)
{
    return 1u << parameter;
}

// The world matrix taken apart into position, angle and scales.
struct Placement
{
    float x, y;
    float angle;
    float xscale, yscale;
};

// A mirrored matrix can be read as a flip of either axis, and nodeRotation picks one. With m[0] =
// -1, m[5] = 1 and a node rotation of 0, the angle comes out near -180, which differs, so the
// result is about -360 with xscale -1. With m[0] = 1 and m[5] = -1 the angle is 0, which agrees,
// so yscale becomes -1.
Placement Decompose(const Matrix& w, float nodeRotation)
{
    const float* m = w.m;
    Placement p{m[12], m[13], -std::atan2(m[1], m[0]) * kDegreesPerRadian, std::hypot(m[0], m[1]),
                std::hypot(m[4], m[5])};
    // The scales from hypot carry no sign, so only a negative determinant reveals the mirroring.
    if (m[5] * m[0] - m[4] * m[1] < 0.0f)
    {
        if (std::fabs(p.angle - nodeRotation) > kFlipTolerance)
        {
            // Half a turn negates both axes, so turning back by 180 and negating xscale gives the
            // same placement as negating yscale alone.
            p.angle -= kFlipAngle;
            p.xscale = -p.xscale;
        }
        else
            p.yscale = -p.yscale;
    }
    return p;
}

// A channel in 0..1 as a byte; what is not a number counts as 0.
uint32_t ToByte(float value)
{
    const float scaled = value * kChannelMax;
    // The test is negated because a comparison with NaN is false; NaN leaves here and does not
    // reach the integer conversion.
    if (!(scaled > 0.0f))
        return 0;
    // The upper limit is tested before converting, since a float too large for the integer type
    // has no defined result. The fraction is dropped: 0.5 gives 127.5 and then 127.
    return scaled >= kChannelMax ? 255u : uint32_t(scaled);
}

void ApplyColour(CInstance* instance, const TrackEvalNode* node, const SequenceElementView& element)
{
    const float* c = node->colormultiply;
    if ((element.colour & kWhite) == kWhite)
    {
        // With no tint from node or element, the instance keeps its own blend and alpha.
        if ((node->setBits & Bit(kParamColourMultiply)) == 0 && element.alpha == 1.0f)
            return;
        instance->imageBlend = ToByte(c[0]) | ToByte(c[1]) << 8 | ToByte(c[2]) << 16;
    }
    else
    {
        uint32_t blend = 0;
        for (int32_t i = 0; i < 3; ++i)
        {
            // Red sits in the low byte. An element colour of 0x0000FF with multipliers 0.5, 1, 1
            // gives red 127 and zero for the rest, so the blend is 0x00007F.
            const float channel = float((element.colour >> (8 * i)) & 0xFFu) / kChannelMax;
            blend |= ToByte(channel * c[i]) << (8 * i);
        }
        instance->imageBlend = blend;
    }
    instance->imageAlpha = element.alpha * c[3];
    instance->UpdatePlainDrawing();
}

// The image index of the sprite-frames key that the sprite's own sequence
// shows at the node's integrated position; nothing without such a sequence.
void ImageFromSpeed(CInstance* instance, const SequenceTrackEvalCall& call)
{
    CSprite* sprite = Sprite_Get(instance->spriteIndex);
    CSequence* own = sprite != nullptr ? sprite->sequence : nullptr;
    const float fromSpeed = call.node->imageIndexFromSpeed;
    // The negated test turns away NaN as well as negative positions; the instance's image then
    // stays as it is.
    if (own == nullptr || !(fromSpeed >= 0.0f))
        return;
    float position = fromSpeed * SequenceEval_SpriteFrameFactor(own, call.sequence, float(Frame_GetFPS()));
    // A head that has not moved counts as running forward.
    float direction = call.head < call.lastHead ? -1.0f : 1.0f;
    bool finished = false;
    bool wrapped = false;
    own->WrapHeadPosition(&position, &direction, &finished, &wrapped);
    auto* frames = dynamic_cast<CSequenceSpriteFramesTrack*>(own->firstTrack);
    if (frames == nullptr)
        return;
    auto* store = frames->GetTypedStore();
    if (store == nullptr)
        return;
    const int32_t index = std::isfinite(position) ? store->FindKeyframeAt(position, own->length) : kKeyframeNoIndex;
    // From here on a missing key still writes an image index of -1, whereas the earlier exits
    // write nothing.
    float image = kNoImage;
    if (index >= 0 && index < store->count)
    {
        Keyframe<CSpriteFramesTrackKey*>* keyframe = store->KeyframeAt(index);
        auto* key = keyframe != nullptr ? dynamic_cast<CSpriteFramesTrackKey*>(keyframe->FirstChannelData()) : nullptr;
        if (key != nullptr)
            image = float(key->imageIndex);
    }
    instance->SetImageIndex(image);
}

// An explicit index wins over one derived from the speed. ImageFromSpeed runs only when the speed
// is set without an index, and with neither bit set the image is untouched.
void ApplyImage(CInstance* instance, const SequenceTrackEvalCall& call)
{
    const TrackEvalNode* node = call.node;
    const bool speed = (node->setBits & Bit(kParamImageSpeed)) != 0;
    const bool index = (node->setBits & Bit(kParamImageIndex)) != 0;
    if (speed)
    {
        instance->imageSpeed = node->imagespeed;
        if (index)
            instance->SetImageIndex(node->imageindex);
        else
            ImageFromSpeed(instance, call);
    }
    else if (index)
        instance->SetImageIndex(node->imageindex);
}

void ShowActive(CInstance* instance, const SequenceTrackEvalCall& call, const Placement& placement,
                const SequenceElementView& element)
{
    const TrackEvalNode* node = call.node;
    instance->instanceFlags |= kInstanceFlagVisible;
    // The element's changed bits use the same numbering as the node's set bits, so a change on
    // either side is enough to write a value.
    const uint32_t bits = node->setBits | element.changed;
    // A layer offset forces the write even with no position bit set; it is not added here, as the
    // position comes from the matrix alone.
    if ((bits & Bit(kParamPosition)) != 0 || element.layerX != 0.0f || element.layerY != 0.0f)
        instance->SetPosition(placement.x, placement.y);
    if ((bits & Bit(kParamRotation)) != 0)
        instance->SetImageAngle(placement.angle);
    if ((bits & Bit(kParamScale)) != 0)
    {
        instance->SetImageXScale(placement.xscale);
        instance->SetImageYScale(placement.yscale);
    }
    ApplyColour(instance, node, element);
    ApplyImage(instance, call);
}

} // namespace

SequenceElementView SequenceTracks_ElementOf(const CSequenceInstance* instance)
{
    // These defaults are neutral: no changed bits, white, full alpha and no offset, so they add
    // nothing to what the node asks for.
    SequenceElementView view{0, 0xFFFFFFFFu, 1.0f, 0.0f, 0.0f};
    CRoomLayers* room = Room_CurrentLayers();
    if (room == nullptr || instance->elementID < 0)
        return view;
    CLayerRecord* layer = nullptr;
    LayerElement* found = RoomLayers_FindElement(room, instance->elementID, &layer);
    // The kind must be checked before the static_cast below, which does no check of its own.
    if (found == nullptr || found->kind != kLayerElementSequence)
        return view;
    const auto* element = static_cast<const SequenceElement*>(found);
    view.changed = element->changed;
    view.colour = element->colour;
    view.alpha = element->alpha;
    if (layer != nullptr)
    {
        view.layerX = layer->xOffset;
        view.layerY = layer->yOffset;
    }
    return view;
}

void CSequenceInstance::EvaluateInstanceTrack(const SequenceTrackEvalCall& call)
{
    TrackEvalNode* node = call.node;
    // Reset ahead of the early returns, so the node does not keep the instance of a previous step
    // when nothing is shown.
    node->asset1.index = kSequenceNodeNoInstance;
    auto* store = dynamic_cast<CKeyFrameStore<CInstanceTrackKey*>*>(call.track->GetLinkedKeyframeStore());
    if (store == nullptr || store->count == 0 || call.world == nullptr || call.sequence == nullptr)
        return;
    const Placement placement = Decompose(*call.world, node->rotation);
    const int32_t active =
        std::isfinite(call.head) ? store->FindKeyframeAt(call.head, call.sequence->length) : kKeyframeNoIndex;
    const SequenceElementView element = SequenceTracks_ElementOf(this);
    SequenceTrackWalk_ForEachKey<CInstanceTrackKey>(
        call.track,
        [&](int32_t index, Keyframe<CInstanceTrackKey*>*, CInstanceTrackKey*)
        {
            // The key arguments go unused: the instance is found by track path, so this relies on
            // the path stack standing at the visited key during the callback.
            auto* entry = instanceMap.Find(TrackPathStack_Current());
            CInstance* instance = entry != nullptr ? SequenceTracks_FindInstance(entry->value.instanceId) : nullptr;
            if (instance == nullptr)
                return;
            // Hidden instances get their owner too, so this comes before the test for the active
            // key.
            SequenceTracks_SetOwner(instance, this);
            if (index != active)
            {
                instance->instanceFlags &= ~kInstanceFlagVisible;
                return;
            }
            node->asset1.index = instance->id;
            ShowActive(instance, call, placement, element);
        });
}
