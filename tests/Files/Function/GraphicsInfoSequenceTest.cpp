// sprite_get_info of a sprite timed by its own sequence, with the wiring's
// sequence hooks: frame_speed and frame_type are the sequence's playback,
// messages lists every message of every message keyframe in order, and
// frame_info one entry per keyframe of the frames track.
#include "tests/Files/TimeLine/SequenceSpriteTestSupport.h"

#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_GraphicsTexture.h"
#include "Files/Run/Wiring.h"
#include "tests/Files/Function/GameBuiltinCall.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;

// A negative id means that the name is unknown, which counts as an absent member like an object
// without it. Looking up by id first avoids adding anything for a missing name.
const RValue* Member(const RValue& value, const char* name)
{
    if (RValue_Kind(&value) != kRValueObject)
        return nullptr;
    const int32_t id = objtest::FindId(name);
    return id < 0 ? nullptr : static_cast<ZkObjectBase*>(value.ptr)->FindMember(id);
}

// NAN for an absent member makes every equality check on it fail, including those against 0 and
// -1.
double MemberReal(const RValue& value, const char* name)
{
    const RValue* member = Member(value, name);
    return member != nullptr ? RealOf(*member) : NAN;
}

// Both a missing member and the number 0 that stands for an empty list come back as an empty
// vector, so tests that need to tell them apart look at the member itself.
std::vector<const RValue*> Elements(const RValue& value, const char* name)
{
    std::vector<const RValue*> out;
    const RValue* member = Member(value, name);
    RefDynamicArrayOfRValue* array = member != nullptr ? RValue_GetArray(member) : nullptr;
    for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
        out.push_back(Array_ElementAt(array, i));
    return out;
}

class GraphicsInfoSequenceTest : public seqtest::SequenceSpriteTest
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last; the hooks in force are saved before
        // the wiring replaces them.
        SequenceSpriteTest::SetUp();
        Builtin_FreeAll();
        GraphicsTexture_RegisterBuiltins();
        m_saved = GraphicsInfo_Services();
        Wire_GraphicsInfoServices();
    }
    void TearDown() override
    {
        // The saved hooks go back and the registry is emptied while the base fixture's state still
        // exists.
        GraphicsInfo_SetServices(&m_saved);
        Builtin_FreeAll();
        SequenceSpriteTest::TearDown();
    }
    // The info struct, held by the test's global object.
    RValue Info(int32_t sprite)
    {
        const RValue info = GameCall("sprite_get_info", Args{R(sprite)});
        // Holding the struct keeps it from being collected while the test reads its nested arrays
        // and structs. A result that is no object is passed on, and the readers then report its
        // members as absent.
        if (RValue_Kind(&info) == kRValueObject)
            Hold("info", static_cast<ZkObjectBase*>(info.ptr));
        return info;
    }

    GraphicsInfoServices m_saved = {};
};

TEST_F(GraphicsInfoSequenceTest, ASequenceSpriteListsItsMessagesInOrderAndItsFrames)
{
    // The first number of a row is the frame and the third the image index: frame 0 shows image 3
    // and frame 2 shows image 1, as the end of the test checks.
    CSequence* sequence = FramesSequence({{0, 2, 3}, {2, 2, 1}});
    sequence->playbackSpeed = 24.0f;
    sequence->playbackSpeedType = kSequenceSpeedPerFrame;
    // The later keyframe is added first on purpose. The expected order is 1, 1, 5, so it must
    // follow the frames and not the order of adding, while "first" and "second" keep their order
    // within one key.
    AddMessages(sequence, 5.0f, {"late"});
    AddMessages(sequence, 1.0f, {"first", "second"});
    const RValue info = Info(NewSprite(sequence));

    EXPECT_EQ(MemberReal(info, "frame_speed"), 24.0);
    EXPECT_EQ(MemberReal(info, "frame_type"), double(kSequenceSpeedPerFrame));
    const std::vector<const RValue*> messages = Elements(info, "messages");
    ASSERT_EQ(messages.size(), 3u);
    const struct
    {
        double frame;
        const char* text;
    } expected[] = {{1, "first"}, {1, "second"}, {5, "late"}};
    for (size_t i = 0; i < messages.size(); ++i)
    {
        EXPECT_EQ(MemberReal(*messages[i], "frame"), expected[i].frame) << i;
        const RValue* text = Member(*messages[i], "message");
        // Fatal, because the next line reads the text through this pointer.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(RValue_StringText(text)), expected[i].text) << i;
    }
    const std::vector<const RValue*> frames = Elements(info, "frame_info");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(MemberReal(*frames[0], "frame"), 0.0);
    EXPECT_EQ(MemberReal(*frames[0], "image_index"), 3.0);
    EXPECT_EQ(MemberReal(*frames[1], "frame"), 2.0);
    EXPECT_EQ(MemberReal(*frames[1], "image_index"), 1.0);
}

// No message keyframes: messages is the number 0; no frames track as the
// first track: no frame_info member.
TEST_F(GraphicsInfoSequenceTest, ASequenceWithoutMessagesOrFramesTrackGivesZeroAndNoFrameInfo)
{
    CSequence* sequence = NewSequence();
    // The sequence does have a track, but its first one is a graphic track, so it is the kind of
    // track and not an empty list that leaves frame_info out.
    AddTrack(sequence, kTrackTypeGraphic);
    const RValue info = Info(NewSprite(sequence));
    // The playback speed was never set here, so the sequence's default must show through, not the
    // -1 of a sprite without a sequence.
    EXPECT_EQ(MemberReal(info, "frame_speed"), double(kSequenceDefaultSpeed));
    EXPECT_EQ(MemberReal(info, "messages"), 0.0);
    EXPECT_EQ(Member(info, "frame_info"), nullptr);
}

// Without a sequence the two playback members still exist, with -1 as their value, while the two
// list members are missing altogether.
TEST_F(GraphicsInfoSequenceTest, ASpriteWithoutASequenceHasNoSequenceMembers)
{
    const RValue info = Info(NewSprite(nullptr));
    EXPECT_EQ(MemberReal(info, "frame_speed"), -1.0);
    EXPECT_EQ(MemberReal(info, "frame_type"), -1.0);
    EXPECT_EQ(Member(info, "messages"), nullptr);
    EXPECT_EQ(Member(info, "frame_info"), nullptr);
}

} // namespace
