// Sprites timed by a sequence of their own, built directly: a sprite whose
// sequence's first track is a sprite-frames track holding the given keys,
// and message keys on the sequence. The fixture unhooks and deletes the
// sprites it made.
#pragma once

#include "SequenceEvaluateTestSupport.h"

#include "Files/Sprite/Sprite.h"

#include <initializer_list>
#include <vector>

namespace seqtest
{

// A sprite-frames keyframe: its frame, its length and the image it shows.
struct FrameKey
{
    float frame;
    float length;
    int32_t image;
};

class SequenceSpriteTest : public EvaluateTest
{
  protected:
    void TearDown() override
    {
        for (int32_t index : m_sprites)
        {
            Sprite_Get(index)->sequence = nullptr;
            Sprite_Delete(index);
        }
        m_sprites.clear();
        EvaluateTest::TearDown();
    }

    // A sprite playing `sequence` (null for none).
    int32_t NewSprite(CSequence* sequence)
    {
        const int32_t index = Sprite_AddEmpty();
        EXPECT_GE(index, 0);
        m_sprites.push_back(index);
        Sprite_Get(index)->sequence = sequence;
        return index;
    }

    // A sequence whose first track is a sprite-frames track with `keys`.
    static CSequence* FramesSequence(std::initializer_list<FrameKey> keys)
    {
        CSequence* sequence = NewSequence();
        CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeSpriteFrames);
        for (const FrameKey& key : keys)
        {
            auto* data = static_cast<CSpriteFramesTrackKey*>(TrackKey_New(kTrackTypeSpriteFrames));
            data->imageIndex = key.image;
            AddKey(track, key.frame, key.length, data);
        }
        return sequence;
    }

    // A message keyframe of the sequence at `frame` with `messages`.
    static void AddMessages(CSequence* sequence, float frame, std::initializer_list<const char*> messages)
    {
        auto* data = static_cast<CMessageEventKey*>(TrackKey_New(kKeyTypeMessageEvent));
        const std::vector<const char*> list(messages);
        EXPECT_TRUE(data->SetMessages(list.data(), int32_t(list.size())));
        data->channel = 0;
        EXPECT_TRUE(sequence->messageEventKeyframes->AddKeyframe(frame, 1.0f, false, ChannelsOf({data})));
    }

    std::vector<int32_t> m_sprites;
};

} // namespace seqtest
