// Sprites timed by their own sequence, as the layers and instances ask about
// them: the keyframes of the frames track, the head position that shows a
// frame (wrapped into the keyframes; nothing for a frame that is no number),
// and the sequence's playback.
#include "SequenceSpriteTestSupport.h"

#include "Files/TimeLine/SequenceLayer.h"

#include <limits>

namespace
{

using seqtest::SequenceSpriteTest;

// The outputs start at a value that none of the expected times, lengths or positions equals, so a
// write where none is allowed shows up.
constexpr float kUntouched = -123.0f;

TEST_F(SequenceSpriteTest, FrameKeysCountTheFramesTrackAndGiveOneKeysTimeAndLength)
{
    // The first two numbers of each key are its start and length, so the keys cover 0 to 2, 2 to 5
    // and 5 to 6 without a gap.
    const int32_t sprite = NewSprite(FramesSequence({{0, 2, 0}, {2, 3, 1}, {5, 1, 2}}));
    float time = kUntouched;
    float length = kUntouched;
    // The index -1 asks for the count alone and leaves both outputs as they were.
    EXPECT_EQ(SequenceLayer_SpriteFrameKeys(sprite, -1, &time, &length), 3);
    EXPECT_EQ(time, kUntouched);
    EXPECT_EQ(SequenceLayer_SpriteFrameKeys(sprite, 1, &time, &length), 3);
    EXPECT_EQ(time, 2.0f);
    EXPECT_EQ(length, 3.0f);
    EXPECT_EQ(SequenceLayer_SpriteFrameKeys(sprite, 3, &time, &length), 3);
    EXPECT_EQ(time, 2.0f) << "a key out of range reads nothing";
    // Null outputs are accepted even for a key that exists.
    EXPECT_EQ(SequenceLayer_SpriteFrameKeys(sprite, 2, nullptr, nullptr), 3);
}

TEST_F(SequenceSpriteTest, OnlyASpriteWhoseFirstTrackIsAFramesTrackIsTimed)
{
    CSequence* framesSecond = FramesSequence({{0, 1, 0}});
    AddTrack(framesSecond, kTrackTypeGraphic); // now first
    // In order: no sequence, a sequence without tracks, a frames track that is not first, a
    // negative id and an id that no sprite has.
    const int32_t sprites[] = {NewSprite(nullptr), NewSprite(NewSequence()), NewSprite(framesSecond), -1, 999};
    for (const int32_t sprite : sprites)
    {
        float out = kUntouched;
        EXPECT_EQ(SequenceLayer_SpriteFrameKeys(sprite, 0, &out, &out), 0) << sprite;
        EXPECT_FALSE(SequenceLayer_SpriteFramePosition(sprite, 0.5f, &out)) << sprite;
        EXPECT_EQ(out, kUntouched) << sprite;
    }
}

TEST_F(SequenceSpriteTest, AFramePositionIsTheWrappedKeysStartPlusItsFraction)
{
    const int32_t sprite = NewSprite(FramesSequence({{0, 2, 0}, {2, 3, 1}, {5, 1, 2}}));
    // The whole part of the wrapped frame picks the key and the rest is scaled by its length.
    // Frame 1.5 is key 1, 2 + 0.5 * 3 = 3.5. Frame 7.25 wraps by two rounds of three keys to 1.25,
    // giving 2 + 0.25 * 3 = 2.75. Frame -0.5 wraps up to 2.5, giving 5 + 0.5 * 1 = 5.5.
    const struct
    {
        float frame;
        float position;
    } cases[] = {
        {0.0f, 0.0f}, {0.5f, 1.0f}, {1.5f, 3.5f}, {2.0f, 5.0f}, {3.0f, 0.0f}, {7.25f, 2.75f}, {-0.5f, 5.5f},
    };
    for (const auto& c : cases)
    {
        float position = kUntouched;
        EXPECT_TRUE(SequenceLayer_SpriteFramePosition(sprite, c.frame, &position)) << c.frame;
        EXPECT_FLOAT_EQ(position, c.position) << c.frame;
    }
}

TEST_F(SequenceSpriteTest, AFrameThatIsNoFiniteNumberHasNoPosition)
{
    // This sprite has a usable key, so only the frame value can cause the refusal.
    const int32_t sprite = NewSprite(FramesSequence({{0, 2, 0}}));
    const int32_t empty = NewSprite(FramesSequence({}));
    for (const float frame : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()})
    {
        float position = kUntouched;
        EXPECT_FALSE(SequenceLayer_SpriteFramePosition(sprite, frame, &position));
        EXPECT_EQ(position, kUntouched);
    }
    float position = kUntouched;
    // An ordinary frame fails as well when the track has no keys, since there is no key count to
    // wrap into.
    EXPECT_FALSE(SequenceLayer_SpriteFramePosition(empty, 0.0f, &position));
}

TEST_F(SequenceSpriteTest, PlaybackIsTheSequencesSpeedAndType)
{
    CSequence* sequence = NewSequence();
    sequence->playbackSpeed = 12.5f;
    sequence->playbackSpeedType = kSequenceSpeedPerFrame;
    float speed = 0.0f;
    int32_t type = 0;
    EXPECT_TRUE(SequenceLayer_Playback(sequence, &speed, &type));
    // The speed comes back as stored, whatever its type. Making sense of the pair is left to the
    // caller.
    EXPECT_EQ(speed, 12.5f);
    EXPECT_EQ(type, kSequenceSpeedPerFrame);
    EXPECT_FALSE(SequenceLayer_Playback(nullptr, &speed, &type));
}

} // namespace
