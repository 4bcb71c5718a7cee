// Parameter evaluation of one node: the values its parameter sub-tracks give
// at the head, default tracks standing in only for what nothing else set,
// and the combination with the parent node's values.
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceEvaluate.h"
#include "Files/TimeLine/SequenceEvaluateInternal.h"
#include "Files/TimeLine/SequenceParameterTrack.h"

#include <cstdint>

namespace
{

constexpr float kNoIntegral = -1.0f;
constexpr float kColourByteScale = 1.0f / 255.0f;
constexpr uint32_t kPackedBlack = 0x00000000u;
constexpr uint32_t kPackedWhite = 0xFFFFFFFFu;
constexpr int32_t kMaskBits = 32;

uint32_t BitOf(int32_t id)
{
    return 1u << id;
}

// Ids only real tracks give values to.
bool RealOnly(int32_t id)
{
    switch (id)
    {
    case kParamGain:
    case kParamPitch:
    case kParamFalloff:
    case kParamImageSpeed:
    case kParamImageIndex:
    case kParamFrameSize:
    case kParamCharacterSpacing:
    case kParamLineSpacing:
    case kParamParagraphSpacing:
        return true;
    default:
        return false;
    }
}

// Red from the low byte, then green, blue, alpha.
void Unpack(uint32_t packed, float* rgba)
{
    for (int32_t c = 0; c < kEvalNodeColourChannels; ++c)
        rgba[c] = float((packed >> (8 * c)) & 0xFFu) * kColourByteScale;
}

// The field keeps its value when the track gives none.
void EvaluateReal(CSequenceParameterTrack* track, int32_t channel, float* field, float head, float length)
{
    ParameterValue value{*field, 0};
    if (track->EvaluateLinked(channel, &value, head, length))
        *field = value.real;
}

// A colour the track does not give is the default's.
void EvaluateColour(CSequenceParameterTrack* track, float* rgba, uint32_t fallback, float head, float length)
{
    ParameterValue value{0.0f, fallback};
    track->EvaluateLinked(0, &value, head, length);
    Unpack(value.colour, rgba);
}

// The area under the image speed channel from `from` to `to`; -1 without
// samples.
float SpeedIntegral(CSequenceParameterTrack* speedTrack, float from, float to)
{
    auto* samplesOwner = dynamic_cast<CSequenceParameterTrack*>(speedTrack->GetLinkChainEnd());
    float area = 0.0f;
    if (samplesOwner == nullptr || !samplesOwner->Integrate(0, &area, from, to))
        return kNoIntegral;
    return area;
}

// How far the image has moved since the owner's key began, by the image
// speed channel; -1 without an active key or samples.
float ImageIndexFromSpeed(CSequenceBaseTrack* owner, CSequenceParameterTrack* speedTrack, float head, float length)
{
    const Keyframe<int>* active = SequenceEval_ActiveKeyframe(owner, head, length, nullptr);
    if (active == nullptr)
        return kNoIntegral;
    return SpeedIntegral(speedTrack, active->frame, head);
}

void EvaluateParameter(TrackEvalNode* node, CSequenceBaseTrack* owner, CSequenceParameterTrack* track, int32_t id,
                       float head, float length)
{
    switch (id)
    {
    case kParamGain:
        EvaluateReal(track, 0, &node->gain, head, length);
        break;
    case kParamPitch:
        EvaluateReal(track, 0, &node->pitch, head, length);
        break;
    case kParamFalloff:
        EvaluateReal(track, 0, &node->falloff, head, length);
        break;
    case kParamRotation:
        EvaluateReal(track, 0, &node->rotation, head, length);
        break;
    case kParamColourAdd:
        EvaluateColour(track, node->coloradd, kPackedBlack, head, length);
        break;
    case kParamColourMultiply:
        EvaluateColour(track, node->colormultiply, kPackedWhite, head, length);
        break;
    case kParamPosition:
        EvaluateReal(track, 0, &node->posx, head, length);
        EvaluateReal(track, 1, &node->posy, head, length);
        break;
    case kParamScale:
        EvaluateReal(track, 0, &node->scalex, head, length);
        EvaluateReal(track, 1, &node->scaley, head, length);
        break;
    case kParamOrigin:
        EvaluateReal(track, 0, &node->xorigin, head, length);
        EvaluateReal(track, 1, &node->yorigin, head, length);
        break;
    case kParamImageSpeed:
        EvaluateReal(track, 0, &node->imagespeed, head, length);
        node->flags |= kEvalNodeImageSpeedAnimated;
        if (owner->type == kTrackTypeGraphic || owner->type == kTrackTypeInstance)
            node->imageIndexFromSpeed = ImageIndexFromSpeed(owner, track, head, length);
        else
            node->imageIndexFromSpeed = kNoIntegral;
        break;
    case kParamImageIndex:
        EvaluateReal(track, 0, &node->imageindex, head, length);
        node->flags |= kEvalNodeImageIndexAnimated;
        break;
    case kParamFrameSize:
        EvaluateReal(track, 0, &node->asset1.frameSize, head, length);
        EvaluateReal(track, 1, &node->asset2.frameSize, head, length);
        break;
    case kParamCharacterSpacing:
        EvaluateReal(track, 0, &node->characterSpacing, head, length);
        break;
    case kParamLineSpacing:
        EvaluateReal(track, 0, &node->lineSpacing, head, length);
        break;
    case kParamParagraphSpacing:
        EvaluateReal(track, 0, &node->paragraphSpacing, head, length);
        break;
    default:
        return;
    }
    node->setBits |= BitOf(id);
}

bool IsParameterSubTrack(const CSequenceBaseTrack* track)
{
    return track->type >= kTrackTypeReal && track->type <= kTrackTypeString;
}

// An enabled real image speed sub-track, as the evaluation below takes it;
// null for any other sub-track.
CSequenceParameterTrack* AsImageSpeedTrack(CSequenceBaseTrack* sub)
{
    if (!IsParameterSubTrack(sub) || !sub->IsEnabled() || sub->subType != kParamImageSpeed ||
        sub->type != kTrackTypeReal)
        return nullptr;
    return dynamic_cast<CSequenceParameterTrack*>(sub);
}

// The image speed sub-track whose value the node's evaluation kept: the last
// one without the default flag, which overwrites every earlier one, else the
// first default one (a default stands in only while no track set the speed,
// and a default skipped for the mask keeps every later one out too).
CSequenceParameterTrack* KeptImageSpeedTrack(CSequenceBaseTrack* owner)
{
    CSequenceParameterTrack* own = nullptr;
    CSequenceParameterTrack* fallback = nullptr;
    for (CSequenceBaseTrack* sub = owner->firstChild; sub != nullptr; sub = sub->next)
    {
        CSequenceParameterTrack* speed = AsImageSpeedTrack(sub);
        if (speed == nullptr)
            continue;
        if (!sub->defaultFlag)
            own = speed;
        else if (fallback == nullptr)
            fallback = speed;
    }
    return own != nullptr ? own : fallback;
}

} // namespace

float SequenceEval_ImageSpeedIntegral(CSequenceBaseTrack* owner, float from, float to)
{
    CSequenceParameterTrack* speedTrack = owner != nullptr ? KeptImageSpeedTrack(owner) : nullptr;
    return speedTrack != nullptr ? SpeedIntegral(speedTrack, from, to) : kNoIntegral;
}

void SequenceEval_Parameters(TrackEvalNode* node, CSequenceBaseTrack* track, uint32_t mask, float head, float length)
{
    node->xorigin = 0.0f;
    node->yorigin = 0.0f;
    node->flags = 0;
    node->setBits = 0;
    node->defaultMask = node->defaultMask & mask & ~BitOf(kParamOrigin);
    for (CSequenceBaseTrack* sub = track->firstChild; sub != nullptr; sub = sub->next)
    {
        if (!IsParameterSubTrack(sub) || !sub->IsEnabled())
            continue;
        const int32_t id = sub->subType;
        auto* parameter = dynamic_cast<CSequenceParameterTrack*>(sub);
        if (id < 0 || id >= kMaskBits || parameter == nullptr || (RealOnly(id) && sub->type != kTrackTypeReal))
        {
            node->defaultMask &= mask;
            continue;
        }
        const uint32_t bit = BitOf(id);
        if (!sub->defaultFlag)
        {
            node->defaultMask &= ~bit;
            EvaluateParameter(node, track, parameter, id, head, length);
        }
        else if ((node->defaultMask & bit) == 0 && (node->setBits & bit) == 0)
        {
            node->defaultMask |= bit;
            EvaluateParameter(node, track, parameter, id, head, length);
        }
        node->defaultMask &= mask;
    }
    node->lastEvalHead = head;
}

namespace
{

// Takes or combines one value group: a group only the parent set is taken,
// a group this node set is combined with the parent's current values.
template <typename Combine>
void CombineGroup(const TrackEvalNode* parentNode, uint32_t own, int32_t id, Combine combine)
{
    const uint32_t bit = BitOf(id);
    if ((own & bit) != 0)
        combine(true);
    else if ((parentNode->setBits & bit) != 0)
        combine(false);
}

void MultiplyOrTake(float* value, float parentValue, bool combine)
{
    *value = combine ? *value * parentValue : parentValue;
}

void AddOrTake(float* value, float parentValue, bool combine)
{
    *value = combine ? *value + parentValue : parentValue;
}

} // namespace

void SequenceEval_CombineWithParent(TrackEvalNode* node, const TrackEvalNode* parentNode)
{
    const uint32_t own = node->setBits;
    node->setBits = own | parentNode->setBits;
    CombineGroup(parentNode, own, kParamColourMultiply,
                 [&](bool combine)
                 {
                     for (int32_t c = 0; c < kEvalNodeColourChannels; ++c)
                         MultiplyOrTake(&node->colormultiply[c], parentNode->colormultiply[c], combine);
                 });
    CombineGroup(parentNode, own, kParamColourAdd,
                 [&](bool combine)
                 {
                     for (int32_t c = 0; c < kEvalNodeColourChannels; ++c)
                         AddOrTake(&node->coloradd[c], parentNode->coloradd[c], combine);
                 });
    CombineGroup(parentNode, own, kParamGain,
                 [&](bool combine) { MultiplyOrTake(&node->gain, parentNode->gain, combine); });
    CombineGroup(parentNode, own, kParamPitch,
                 [&](bool combine) { MultiplyOrTake(&node->pitch, parentNode->pitch, combine); });
    CombineGroup(parentNode, own, kParamFalloff,
                 [&](bool combine) { MultiplyOrTake(&node->falloff, parentNode->falloff, combine); });
    CombineGroup(parentNode, own, kParamImageSpeed,
                 [&](bool combine) { MultiplyOrTake(&node->imagespeed, parentNode->imagespeed, combine); });
    CombineGroup(parentNode, own, kParamImageIndex,
                 [&](bool combine) { AddOrTake(&node->imageindex, parentNode->imageindex, combine); });
}
