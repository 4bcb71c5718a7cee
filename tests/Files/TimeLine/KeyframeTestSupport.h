// Shared fixture of the keyframe, key data, store and track tests: the
// sequence-object fixture with the property model (stores are plain structs
// under the shared plain-object prototype) and helpers that build keyframes.
#pragma once

#include "SequenceTestSupport.h"

#include "Files/Code/CompiledCode.h"
#include "Files/TimeLine/AnimCurve.h"
#include "Files/TimeLine/KeyframeStore.h"

#include <initializer_list>

namespace seqtest
{

class KeyframeTest : public SequenceObjectTest
{
  protected:
    void SetUp() override
    {
        SequenceObjectTest::SetUp();
        objtest::UsePropertyModel();
        g_AnimCurveManager.FreeAll();
    }

    void TearDown() override
    {
        // The curve table's entries are roots of this test's root container.
        g_AnimCurveManager.FreeAll();
        // Made among the permanent roots by the first store.
        Object_ReleasePlainStructPrototype();
        SequenceObjectTest::TearDown();
    }
};

// A channel map holding each key under its own channel.
inline KeyChannelMap* ChannelsOf(std::initializer_list<CTrackKeyBase*> keys)
{
    KeyChannelMap* map = KeyChannelMap_New();
    for (CTrackKeyBase* key : keys)
        map->Insert(key->channel, key);
    return map;
}

// The frames of a store, in index order.
inline std::vector<float> FramesOf(const IKeyframeStore* store)
{
    std::vector<float> frames;
    for (int32_t i = 0; i < store->count; ++i)
        frames.push_back(store->At(i)->frame);
    return frames;
}

// Adds keyframes of one length at the given frames, each without channels.
template <typename K>
void AddFrames(CKeyFrameStore<K*>* store, std::initializer_list<float> frames, float length, bool stretch = false)
{
    for (float frame : frames)
        store->AddKeyframe(frame, length, stretch, nullptr);
}

} // namespace seqtest
