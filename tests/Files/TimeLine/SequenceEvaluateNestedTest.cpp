// Evaluation below nested sequence tracks and graphic tracks: a nested
// sequence plays at its own head (a stretched key holding it up to the next
// key), a sequence that nests itself (directly or through another) is not
// entered again, a sprite's own sequence follows the head even when the
// playing sequence's speed is 0 and queues the messages it passes, measured
// in its own frames, and heads and speeds that are not finite numbers leave
// every node sound.
#include "SequenceEvaluateTestSupport.h"
#include "SequenceSpriteTestSupport.h"

#include "Files/Run/Frame.h"
#include "Files/Run/Wiring.h"
#include "Files/Sprite/Sprite.h"
#include "Files/TimeLine/SequenceEventsInternal.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using seqtest::EvaluateTest;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// What the services saw.
struct Seen
{
    std::vector<float> wrappedHeads;
    int32_t instanceCalls = 0;
    int32_t audioCalls = 0;
    int32_t deepestPath = 0;
};
Seen s_seen;

void RecordWrap(CSequence*, float* head, float*, bool*, bool*)
{
    s_seen.wrappedHeads.push_back(*head);
}

void RecordInstanceTrack(const SequenceTrackEvalCall&)
{
    ++s_seen.instanceCalls;
    s_seen.deepestPath = std::max(s_seen.deepestPath, TrackPathStack_Depth());
}

void RecordAudioTrack(const SequenceTrackEvalCall&)
{
    ++s_seen.audioCalls;
}

class NestedEvaluateTest : public EvaluateTest
{
  protected:
    void SetUp() override
    {
        EvaluateTest::SetUp();
        s_seen = Seen{};
        SequenceEvalServices services{};
        services.wrapHeadPosition = RecordWrap;
        services.evaluateInstanceTrack = RecordInstanceTrack;
        services.evaluateAudioTrack = RecordAudioTrack;
        SequenceEval_SetServices(&services);
    }

    void TearDown() override
    {
        for (int32_t index : m_sprites)
        {
            Sprite_Get(index)->sequence = nullptr;
            Sprite_Delete(index);
        }
        EvaluateTest::TearDown();
    }

    // A sprite of two frames with origin (4, 6) playing a sequence of its
    // own at `speed` frames per second.
    int32_t NewSequenceSprite(float speed)
    {
        const int32_t index = Sprite_AddEmpty();
        EXPECT_GE(index, 0);
        m_sprites.push_back(index);
        CSprite* sprite = Sprite_Get(index);
        sprite->frameCount = 2;
        sprite->xOrigin = 4;
        sprite->yOrigin = 6;
        sprite->sequence = NewSequence(2.0f);
        sprite->sequence->playbackSpeed = speed;
        sprite->sequence->playbackSpeedType = kSequenceSpeedPerSecond;
        return index;
    }

    static void AddSpriteKey(CSequenceBaseTrack* graphic, float frame, float length, int32_t sprite)
    {
        auto* data = static_cast<CGraphicTrackKey*>(TrackKey_New(kTrackTypeGraphic));
        data->spriteIndex = sprite;
        AddKey(graphic, frame, length, data);
    }

    std::vector<int32_t> m_sprites;
};

TEST_F(NestedEvaluateTest, ANestedSequencePlaysAtItsOwnHeadBelowTheSequenceNode)
{
    CSequence* nested = NewSequence(20.0f);
    CSequenceBaseTrack* inner = AddTrack(nested, kTrackTypeGroup);
    AddReal(inner, kParamPosition, {{0.0f, 1.0f, {0.0f, 0.0f}}, {10.0f, 1.0f, {100.0f, 0.0f}}});
    AddTrack(nested, kTrackTypeInstance);
    nested->xorigin = 8.0f;
    nested->playbackSpeed = 60.0f;

    CSequence* outer = NewSequence();
    outer->playbackSpeed = 30.0f;
    CSequenceBaseTrack* track = AddTrack(outer, kTrackTypeSequence);
    AddSequenceKey(track, 5.0f, 10.0f, nested);

    // Outer frames 5 to 6.25 are nested frames 0 to 2.5.
    Evaluate(outer, 6.25f, 6.0f);

    TrackEvalNode* node = Top();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->asset1.sequence, nested);
    EXPECT_EQ(node->asset2.index, nested->id);
    EXPECT_FLOAT_EQ(node->xorigin, 8.0f);
    ASSERT_EQ(s_seen.wrappedHeads.size(), 1u);
    EXPECT_FLOAT_EQ(s_seen.wrappedHeads[0], 2.5f);
    // The nested sequence's tracks, newest first.
    TrackEvalNode* child = node->firstChild;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent, node);
    ASSERT_NE(child->next, nullptr);
    EXPECT_EQ(child->next->track, inner);
    EXPECT_FLOAT_EQ(child->next->posx, 25.0f);
    EXPECT_FLOAT_EQ(child->next->lastEvalHead, 2.5f);
    EXPECT_EQ(s_seen.instanceCalls, 1);
    EXPECT_EQ(TrackPathStack_Depth(), 0);

    // Outside the key nothing is nested.
    Evaluate(outer, 20.0f, 19.0f);
    EXPECT_EQ(node->asset1.sequence, nullptr);
    EXPECT_EQ(node->asset2.index, -1);
}

TEST_F(NestedEvaluateTest, ANestedSequenceShowsFromTheStepTheHeadReachesItsKey)
{
    struct Case
    {
        const char* name;
        int32_t loopMode;
        float frame;
        float head;
        float lastHead;
    };
    // The head lands on the key's first frame, or rests there.
    const Case cases[] = {
        {"arriving", kLoopModePlayOnce, 5.0f, 5.0f, 4.0f},
        {"resting at the start", kLoopModePlayOnce, 0.0f, 0.0f, 0.0f},
        {"resting while looping", kLoopModeLoop, 5.0f, 5.0f, 5.0f},
        {"wrapping onto the key", kLoopModeLoop, 0.0f, 0.0f, 59.0f},
        {"resting while ping-ponging", kLoopModePingPong, 5.0f, 5.0f, 5.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_seen = Seen{};
        CSequence* nested = NewSequence(20.0f);
        nested->xorigin = 8.0f;
        nested->playbackSpeed = 30.0f;
        AddTrack(nested, kTrackTypeInstance);
        CSequence* outer = NewSequence();
        outer->loopmode = c.loopMode;
        outer->playbackSpeed = 30.0f;
        AddSequenceKey(AddTrack(outer, kTrackTypeSequence), c.frame, 10.0f, nested);
        m_instance = nullptr;

        Evaluate(outer, c.head, c.lastHead);

        TrackEvalNode* node = Top();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->asset1.sequence, nested);
        EXPECT_EQ(node->asset2.index, nested->id);
        // The key is taken once: its origin added once, its tracks evaluated
        // once, at the nested sequence's first frame.
        EXPECT_FLOAT_EQ(node->xorigin, 8.0f);
        EXPECT_EQ(s_seen.instanceCalls, 1);
        EXPECT_EQ(s_seen.wrappedHeads, std::vector<float>{0.0f});
        EXPECT_EQ(TrackPathStack_Depth(), 0);
        EXPECT_NE(node->firstChild, nullptr);
        if (node->firstChild == nullptr)
            continue;
        EXPECT_EQ(node->firstChild->parent, node);
        EXPECT_FLOAT_EQ(node->firstChild->lastEvalHead, 0.0f);
    }
}

TEST_F(NestedEvaluateTest, AStretchedNestedKeyHoldsTheHeadUntilTheNextKey)
{
    struct Case
    {
        const char* name;
        float storedLength;
        bool withNextKey;
        float head;
        bool inNext; // the next key's sequence is the one shown
        float localHead;
    };
    // The stretched key begins at 5; the next key, when there, at 40. A
    // stretched key's stored length (often 0) does not end it.
    const Case cases[] = {
        {"stored length 0, the last key", 0.0f, false, 12.0f, false, 7.0f},
        {"stored length 0, near the parent's end", 0.0f, false, 59.5f, false, 54.5f},
        {"stored length 0, before the next key", 0.0f, true, 39.5f, false, 34.5f},
        {"stored length 2, past it", 2.0f, true, 20.0f, false, 15.0f},
        {"the next key takes over", 0.0f, true, 40.5f, true, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_seen = Seen{};
        CSequence* nested = NewSequence(100.0f);
        nested->playbackSpeed = 30.0f;
        AddTrack(nested, kTrackTypeInstance);
        CSequence* next = NewSequence(100.0f);
        next->playbackSpeed = 30.0f;
        AddTrack(next, kTrackTypeInstance);
        CSequence* outer = NewSequence();
        outer->playbackSpeed = 30.0f;
        CSequenceBaseTrack* track = AddTrack(outer, kTrackTypeSequence);
        AddSequenceKey(track, 5.0f, c.storedLength, nested, true);
        if (c.withNextKey)
            AddSequenceKey(track, 40.0f, 0.0f, next, true);
        m_instance = nullptr;

        // A step of one frame, well after the head entered the key.
        Evaluate(outer, c.head, c.head - 1.0f);

        TrackEvalNode* node = Top();
        ASSERT_NE(node, nullptr);
        const CSequence* shown = c.inNext ? next : nested;
        EXPECT_EQ(node->asset1.sequence, shown);
        EXPECT_EQ(node->asset2.index, shown->id);
        EXPECT_EQ(s_seen.instanceCalls, 1);
        EXPECT_EQ(s_seen.wrappedHeads, std::vector<float>{c.localHead});
        EXPECT_EQ(TrackPathStack_Depth(), 0);
    }
}

TEST_F(NestedEvaluateTest, ASequenceIsNeverEnteredWhileItIsBeingEvaluated)
{
    // a nests itself; b nests c, which nests b again.
    CSequence* a = NewSequence();
    CSequence* b = NewSequence();
    CSequence* c = NewSequence();
    for (auto [owner, named] : {std::pair{a, a}, std::pair{b, c}, std::pair{c, b}})
    {
        AddTrack(owner, kTrackTypeInstance);
        CSequenceBaseTrack* track = AddTrack(owner, kTrackTypeSequence);
        AddSequenceKey(track, 0.0f, 30.0f, named);
    }

    Evaluate(a, 2.0f, 1.0f);
    EXPECT_EQ(Top()->asset1.sequence, nullptr);
    EXPECT_EQ(Top()->firstChild, nullptr);
    EXPECT_EQ(s_seen.instanceCalls, 1);
    EXPECT_EQ(TrackPathStack_Depth(), 0);

    s_seen = Seen{};
    m_instance = nullptr;
    Evaluate(b, 2.0f, 1.0f);
    // b -> c, and c's key naming b is not followed.
    TrackEvalNode* intoC = Top();
    EXPECT_EQ(intoC->asset1.sequence, c);
    ASSERT_NE(intoC->firstChild, nullptr);
    EXPECT_EQ(intoC->firstChild->asset1.sequence, nullptr);
    EXPECT_EQ(intoC->firstChild->firstChild, nullptr);
    EXPECT_EQ(s_seen.instanceCalls, 2);
    // b, its track, the key, its data, c, c's instance track.
    EXPECT_EQ(s_seen.deepestPath, 6);
    EXPECT_EQ(TrackPathStack_Depth(), 0);
}

TEST_F(NestedEvaluateTest, AGraphicTrackPicksItsSpriteAndMovesTheSpritesOwnSequence)
{
    struct Case
    {
        float parentSpeed;
        float spriteSpeed;
        float head;
        float spritePosition;
    };
    // The key begins at 10; a parent speed of 0 moves the sprite with the
    // sequence.
    const Case cases[] = {
        {30.0f, 15.0f, 14.0f, 2.0f},
        {0.0f, 15.0f, 12.0f, 2.0f},
        {-0.0f, 15.0f, 13.0f, 3.0f},
        {30.0f, 60.0f, 15.0f, 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "parent speed " << c.parentSpeed << " head " << c.head);
        s_seen = Seen{};
        CSequence* sequence = NewSequence();
        sequence->playbackSpeed = c.parentSpeed;
        CSequenceBaseTrack* graphic = AddTrack(sequence, kTrackTypeGraphic);
        AddSpriteKey(graphic, 10.0f, 20.0f, NewSequenceSprite(c.spriteSpeed));
        m_instance = nullptr;
        Evaluate(sequence, c.head, c.head - 1.0f);
        EXPECT_EQ(Top()->asset1.index, m_sprites.back());
        EXPECT_FLOAT_EQ(Top()->xorigin, 4.0f);
        EXPECT_FLOAT_EQ(Top()->yorigin, 6.0f);
        ASSERT_EQ(s_seen.wrappedHeads.size(), 1u);
        EXPECT_TRUE(std::isfinite(s_seen.wrappedHeads[0]));
        EXPECT_FLOAT_EQ(s_seen.wrappedHeads[0], c.spritePosition);
    }
}

TEST_F(NestedEvaluateTest, AMissingSpriteOrAnUnmovedHeadStillLeaveTheSpriteRight)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* graphic = AddTrack(sequence, kTrackTypeGraphic);
    AddSpriteKey(graphic, 0.0f, 5.0f, NewSequenceSprite(30.0f));
    AddSpriteKey(graphic, 5.0f, 5.0f, 9999);

    Evaluate(sequence, 2.0f, 1.0f);
    EXPECT_EQ(Top()->asset1.index, m_sprites.back());
    // The head did not move: the node keeps its values, the sprite is picked
    // again.
    Top()->asset1.index = 77;
    Evaluate(sequence, 2.0f, 2.0f);
    EXPECT_EQ(Top()->asset1.index, m_sprites.back());

    Evaluate(sequence, 7.0f, 6.0f);
    EXPECT_EQ(Top()->asset1.index, -1);
    EXPECT_FLOAT_EQ(Top()->xorigin, 0.0f);
}

// A head that is no finite number finds no key: the nested sequence and the
// sprite are left out and nothing is wrapped. Back at a finite head the
// sprite shows again, its own sequence at a finite place; the nested
// sequence waits for a step between two finite heads. Under the sanitizer
// build no value on the way is converted to an integer out of its range.
TEST_F(NestedEvaluateTest, HeadsAndSpeedsThatAreNotFiniteLeaveEveryNodeSound)
{
    struct SpeedCase
    {
        float speed;
        // Where the sprite's own sequence stands at head 1: a speed that is
        // no finite number leaves the frame factor 1 and the integrated
        // image speed unused, 0 holds it at the key's start, and an image
        // speed of 30 integrates to 30.
        float spriteHead;
    };
    const SpeedCase speeds[] = {{kNaN, 1.0f}, {kInf, 1.0f}, {0.0f, 0.0f}, {30.0f, 30.0f}};
    const float values[] = {kNaN, kInf, -kInf};
    for (float head : values)
    {
        for (const SpeedCase& c : speeds)
        {
            SCOPED_TRACE(testing::Message() << "head " << head << " speed " << c.speed);
            s_seen = Seen{};
            CSequence* nested = NewSequence(10.0f);
            nested->playbackSpeed = c.speed;
            AddTrack(nested, kTrackTypeGroup);
            CSequence* sequence = NewSequence();
            sequence->playbackSpeed = c.speed;
            CSequenceBaseTrack* graphic = AddTrack(sequence, kTrackTypeGraphic);
            AddSpriteKey(graphic, 0.0f, 5.0f, NewSequenceSprite(c.speed));
            AddReal(graphic, kParamImageSpeed, {{0.0f, 5.0f, {c.speed}}});
            CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeSequence);
            AddSequenceKey(track, 0.0f, 30.0f, nested);
            m_instance = nullptr;

            Evaluate(sequence, head, 0.0f);
            // The tracks' nodes, newest first.
            TrackEvalNode* nestedNode = Top();
            ASSERT_NE(nestedNode, nullptr);
            TrackEvalNode* spriteNode = nestedNode->next;
            ASSERT_NE(spriteNode, nullptr);
            EXPECT_EQ(nestedNode->asset1.sequence, nullptr);
            EXPECT_EQ(nestedNode->asset2.index, -1);
            EXPECT_EQ(nestedNode->firstChild, nullptr);
            EXPECT_EQ(spriteNode->asset1.index, -1);
            EXPECT_FLOAT_EQ(spriteNode->xorigin, 0.0f);
            EXPECT_TRUE(s_seen.wrappedHeads.empty());
            EXPECT_EQ(TrackPathStack_Depth(), 0);

            s_seen = Seen{};
            Evaluate(sequence, 1.0f, head);
            EXPECT_EQ(nestedNode->asset1.sequence, nullptr);
            EXPECT_EQ(nestedNode->firstChild, nullptr);
            EXPECT_EQ(spriteNode->asset1.index, m_sprites.back());
            EXPECT_FLOAT_EQ(spriteNode->xorigin, 4.0f);
            EXPECT_FLOAT_EQ(spriteNode->imageindex, 0.0f);
            ASSERT_EQ(s_seen.wrappedHeads.size(), 1u);
            EXPECT_EQ(s_seen.wrappedHeads[0], c.spriteHead);
            EXPECT_EQ(TrackPathStack_Depth(), 0);
        }
    }
}

// ---- Messages of a graphic track's sprite -------------------------------------------------

// Evaluation wired as the running game has it, with the sprite-event list
// read back step by step.
class GraphicSpriteMessagesTest : public seqtest::SequenceSpriteTest
{
  protected:
    void SetUp() override
    {
        SequenceSpriteTest::SetUp();
        Wire_SequenceEvalServices();
        SequencePending_Clear(kPendingSpriteMessages);
        m_savedFps = g_FrameState.fps;
    }

    void TearDown() override
    {
        g_FrameState.fps = m_savedFps;
        SequencePending_Clear(kPendingSpriteMessages);
        SequenceSpriteTest::TearDown();
    }

    // A message key at `frame`, a point in time as the loader makes them.
    static void AddMessageAt(CSequence* sequence, float frame)
    {
        auto* data = static_cast<CMessageEventKey*>(TrackKey_New(kKeyTypeMessageEvent));
        const char* text = "m";
        EXPECT_TRUE(data->SetMessages(&text, 1));
        data->channel = 0;
        EXPECT_TRUE(sequence->messageEventKeyframes->AddKeyframe(frame, 0.0f, false, seqtest::ChannelsOf({data})));
    }

    // The frames of the sprite messages queued, with the instance as owner.
    std::vector<float> Queued() const
    {
        std::vector<float> frames;
        for (int32_t i = 0; i < SequencePending_Count(kPendingSpriteMessages); ++i)
        {
            const SequencePendingEntry entry = SequencePending_At(kPendingSpriteMessages, i);
            EXPECT_EQ(entry.id, m_instance->id);
            frames.push_back(entry.keyframe->frame);
        }
        return frames;
    }

    int32_t m_savedFps = 0;
};

TEST_F(GraphicSpriteMessagesTest, ASpritesMessagesFireOnTheStepItsOwnSequencePassesThem)
{
    using Frames = std::vector<float>;
    struct Case
    {
        const char* name;
        int32_t spriteLoopMode;
        int32_t fps;
        float imageSpeed;            // 0: not animated
        float defaultImageSpeed;     // 0: none; a default track before the animated one
        std::vector<Frames> perStep; // heads 10, 11, ... 16, each one frame on
    };
    // The key begins at 10; the sprite's sequence runs at half the playing
    // sequence's speed, so it is at (head - 10) / 2, or at (head - 10) with
    // an image speed of 2. Messages at 0.25, 1 and 2.5 of the sprite's
    // sequence; a message fires on the step that moves past it, or from it.
    const Case cases[] = {
        {"time into the key", kLoopModePlayOnce, 0, 0, 0, {{}, {0.25f}, {}, {1}, {}, {}, {2.5f}}},
        {"image speed", kLoopModePlayOnce, 0, 2, 0, {{}, {0.25f}, {1}, {2.5f}, {}, {}, {}}},
        {"image speed after a default one", kLoopModePlayOnce, 0, 2, 5, {{}, {0.25f}, {1}, {2.5f}, {}, {}, {}}},
        // Each step of half a frame is a whole step, not a turn.
        {"ping-pong at 30 frames a second", kLoopModePingPong, 30, 0, 0, {{}, {0.25f}, {}, {1}, {}, {}, {2.5f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_FrameState.fps = c.fps;
        CSequence* own = FramesSequence({{0, 1, 0}, {1, 1, 1}, {2, 1, 0}, {3, 1, 1}});
        own->length = 4.0f;
        own->loopmode = c.spriteLoopMode;
        own->playbackSpeed = 15.0f;
        own->playbackSpeedType = kSequenceSpeedPerSecond;
        for (float frame : {0.25f, 1.0f, 2.5f})
            AddMessageAt(own, frame);
        const int32_t sprite = NewSprite(own);
        Sprite_Get(sprite)->frameCount = 2;

        CSequence* sequence = NewSequence();
        sequence->playbackSpeed = 30.0f;
        sequence->playbackSpeedType = kSequenceSpeedPerSecond;
        CSequenceBaseTrack* graphic = AddTrack(sequence, kTrackTypeGraphic);
        auto* key = static_cast<CGraphicTrackKey*>(TrackKey_New(kTrackTypeGraphic));
        key->spriteIndex = sprite;
        AddKey(graphic, 10.0f, 20.0f, key);
        // Sub-tracks go in front: the default one ends up first.
        if (c.imageSpeed != 0.0f)
            AddReal(graphic, kParamImageSpeed, {{10.0f, 20.0f, {c.imageSpeed}}});
        if (c.defaultImageSpeed != 0.0f)
            AddReal(graphic, kParamImageSpeed, {{10.0f, 20.0f, {c.defaultImageSpeed}}}, kInterpolationLinear, true);
        m_instance = nullptr;

        float head = 10.0f;
        for (const Frames& expected : c.perStep)
        {
            SCOPED_TRACE(testing::Message() << "head " << head);
            SequencePending_Clear(kPendingSpriteMessages);
            Evaluate(sequence, head, head - 1.0f);
            ASSERT_EQ(Top()->asset1.index, sprite);
            EXPECT_EQ(Queued(), expected);
            head += 1.0f;
        }
    }
}

} // namespace
