// Shared fixture of the evaluation tests: sequences built directly from
// tracks and keys, an instance that plays them, and one call that evaluates
// the instance's node tree at a head position as the step does (the
// sequence on the track-path stack, an identity root matrix).
#pragma once

#include "KeyframeTestSupport.h"

#include "Files/Support/Matrix.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceEvaluate.h"
#include "Files/TimeLine/SequenceKeyData.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceParameterTrack.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "Files/TimeLine/TrackPathStack.h"

#include <initializer_list>

namespace seqtest
{

// One parameter keyframe: its frame, length and the value of each channel.
struct RealKey
{
    float frame;
    float length;
    std::initializer_list<float> values;
    bool stretch = false;
};

class EvaluateTest : public KeyframeTest
{
  protected:
    void SetUp() override
    {
        KeyframeTest::SetUp();
        SequenceEval_SetServices(nullptr);
        TrackPathStack_Reset();
    }

    void TearDown() override
    {
        SequenceEval_SetServices(nullptr);
        TrackPathStack_Reset();
        Sequences_FreeAll();
        KeyframeTest::TearDown();
    }

    static CSequence* NewSequence(float length = 60.0f)
    {
        CSequence* sequence = g_SequenceManager.NewSequence();
        sequence->length = length;
        return sequence;
    }

    // A track of `type` at the front of the sequence's top-level list.
    template <typename T = CSequenceBaseTrack> static T* AddTrack(CSequence* sequence, int32_t type)
    {
        CSequenceBaseTrack* track = SequenceTrack_New(type);
        sequence->AddTrack(track);
        return static_cast<T*>(track);
    }

    template <typename T = CSequenceBaseTrack> static T* AddSubTrack(CSequenceBaseTrack* owner, int32_t type)
    {
        CSequenceBaseTrack* track = SequenceTrack_New(type);
        owner->AddSubTrack(track);
        return static_cast<T*>(track);
    }

    // A real parameter sub-track for parameter `id` holding the keys.
    static CSequenceRealTrack* AddReal(CSequenceBaseTrack* owner, int32_t id, std::initializer_list<RealKey> keys,
                                       int32_t interpolation = kInterpolationLinear, bool isDefault = false)
    {
        auto* track = AddSubTrack<CSequenceRealTrack>(owner, kTrackTypeReal);
        track->subType = id;
        track->interpolation = interpolation;
        track->defaultFlag = isDefault;
        for (const RealKey& key : keys)
        {
            KeyChannelMap* channels = KeyChannelMap_New();
            int32_t channel = 0;
            for (float value : key.values)
            {
                auto* data = new CRealTrackKey();
                data->channel = channel;
                data->value = value;
                channels->Insert(channel++, data);
            }
            EXPECT_TRUE(KeyframeStore_AddKeyframe(track->keyframeStore, kTrackTypeReal, key.frame, key.length,
                                                  key.stretch, channels));
        }
        return track;
    }

    static CSequenceColorTrack* AddColour(CSequenceBaseTrack* owner, int32_t id, float frame, float length,
                                          uint32_t colour)
    {
        auto* track = AddSubTrack<CSequenceColorTrack>(owner, kTrackTypeColour);
        track->subType = id;
        auto* data = new CColorTrackKey();
        data->channel = 0;
        data->colour = colour;
        EXPECT_TRUE(KeyframeStore_AddKeyframe(track->keyframeStore, kTrackTypeColour, frame, length, false,
                                              ChannelsOf({data})));
        return track;
    }

    // A key of a keyed track whose first channel holds `data`.
    static void AddKey(CSequenceBaseTrack* track, float frame, float length, CTrackKeyBase* data, bool stretch = false)
    {
        data->channel = 0;
        EXPECT_TRUE(KeyframeStore_AddKeyframe(track->GetKeyframeStore(), track->type, frame, length, stretch,
                                              ChannelsOf({data})));
    }

    static void AddSequenceKey(CSequenceBaseTrack* track, float frame, float length, const CSequence* nested,
                               bool stretch = false)
    {
        auto* data = static_cast<CSequenceTrackKey*>(TrackKey_New(kTrackTypeSequence));
        data->sequence = nested->id;
        AddKey(track, frame, length, data, stretch);
    }

    CSequenceInstance* Play(CSequence* sequence)
    {
        m_instance = g_SequenceManager.NewInstance();
        m_instance->sequence = sequence->id;
        return m_instance;
    }

    // The instance's tree at `head` (coming from `lastHead`), as the step
    // evaluates it.
    void Evaluate(CSequence* sequence, float head, float lastHead = 0.0f, bool force = false)
    {
        if (m_instance == nullptr)
            Play(sequence);
        Matrix root;
        Matrix_BuildIdentity(&root);
        TrackPathScope scope(sequence);
        m_instance->EvaluateTrack(sequence, head, lastHead, 1.0f, &m_instance->activeTracks, nullptr, &root, nullptr,
                                  sequence->firstTrack, force);
    }

    TrackEvalNode* Top() const { return m_instance->activeTracks; }

    CSequenceInstance* m_instance = nullptr;
};

} // namespace seqtest
