// sequence_get_objects and sequence_instance_override_object called through
// the registry, over a live room with objects: the objects a sequence's
// instance tracks use, and an override made before the first spawn.
#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/Files/TimeLine/SequenceTracksTestSupport.h"

#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Sequence.h"
#include "Files/TimeLine/TrackPathStack.h"

namespace
{

// Drives two sequence built-ins by name through the registry and checks what they return, what
// they raise and which objects end up alive. The fixture gives each test a registry that holds
// these two rows alone and empties it afterwards. A test builds its sequences track by track with
// the base fixture's helpers, makes the call, then looks at the live instances or at the track
// path stack, which must be back at depth 0.
constexpr int32_t kObj1 = 1;
constexpr int32_t kObj3 = 3;
constexpr int32_t kObj5 = 5;
constexpr int32_t kObj7 = 7;

class SequenceObjectsBuiltinsTest : public seqtest::TracksTest
{
  protected:
    void SetUp() override
    {
        TracksTest::SetUp();
        Builtin_FreeAll();
        // Both rows accept any argument count here, so the "wrong number of arguments" messages
        // the tests expect are raised by the call itself and not settled by a fixed count in the
        // row.
        Builtin_Register("sequence_get_objects", F_SequenceGetObjects, kBuiltinAnyArgCount, 0);
        Builtin_Register("sequence_instance_override_object", F_SequenceInstanceOverrideObject, kBuiltinAnyArgCount, 0);
    }

    void TearDown() override
    {
        Builtin_FreeAll();
        TracksTest::TearDown();
    }

    // The reals of an array result (the result is released).
    static std::vector<double> Reals(RValue value)
    {
        std::vector<double> out;
        // Any other kind leaves the pointer null, so the loop is skipped and the vector comes back
        // empty instead of a wrong kind being read as an array.
        RefDynamicArrayOfRValue* array = RValue_Kind(&value) == kRValueArray ? RValue_GetArray(&value) : nullptr;
        for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
            out.push_back(gamebuiltins::RealOf(*Array_ElementAt(array, i)));
        // The numbers are already copied out, and the array must not be touched after this
        // release.
        RValue_DropRef(&value);
        return out;
    }

    // Gives the message of the runtime error, or "" when the call returns normally, in which case
    // its result is released. Other exception types pass through and fail the test.
    static std::string Raises(const char* name, Args&& args)
    {
        try
        {
            RValue result = gamebuiltins::GameCall(name, static_cast<Args&&>(args));
            RValue_DropRef(&result);
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return "";
    }
};

TEST_F(SequenceObjectsBuiltinsTest, GetObjectsListsEachObjectOnceIncludingNestedSequences)
{
    CSequence* nested = NewSequence(10.0f);
    AddObjectKey(AddTrack(nested, kTrackTypeInstance), 0.0f, 5.0f, kObj5);
    CSequence* sequence = NewSequence();
    AddSequenceKey(AddTrack(sequence, kTrackTypeSequence), 0.0f, 10.0f, nested);
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 5.0f, kObj3);
    AddObjectKey(track, 5.0f, 5.0f, kObj1);
    AddObjectKey(track, 10.0f, 5.0f, kObj3);

    // Object 3 has keys at 0 and 10 but is listed once, at its first place. Object 5 comes last
    // although the track with the nested sequence was added first.
    EXPECT_EQ(Reals(gamebuiltins::GameCall("sequence_get_objects", Args{R(sequence->id)})),
              (std::vector<double>{kObj3, kObj1, kObj5}));
    EXPECT_EQ(Reals(gamebuiltins::GameCall("sequence_get_objects", Args{objtest::ObjectValue(nested)})),
              std::vector<double>{kObj5});
    // An unknown sequence gives the real -1, not an empty array.
    RValue none = gamebuiltins::GameCall("sequence_get_objects", Args{R(40)});
    EXPECT_EQ(gamebuiltins::RealOf(none), -1.0);
    EXPECT_EQ(TrackPathStack_Depth(), 0);
    EXPECT_EQ(Raises("sequence_get_objects", Args{}), "sequence_get_objects() - wrong number of arguments");
}

TEST_F(SequenceObjectsBuiltinsTest, OverridingObject5With7BeforeTheFirstSpawnMakesObject7Instances)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObj5);
    AddObjectKey(track, 10.0f, 10.0f, kObj1);
    Play(sequence);

    // The result is -1 even when the override takes effect, so only the instances made by the
    // later spawn can prove it.
    RValue result = gamebuiltins::GameCall("sequence_instance_override_object",
                                           Args{objtest::ObjectValue(m_instance), R(kObj5), R(kObj7)});
    EXPECT_EQ(gamebuiltins::RealOf(result), -1.0);
    EXPECT_EQ(TrackPathStack_Depth(), 0) << "the sequence is popped again";
    Spawn(sequence);
    // An assertion that stops the test, because the next line reads element 0.
    ASSERT_EQ(LiveOf(kObj7).size(), 1u);
    EXPECT_TRUE(DrivenBy(LiveOf(kObj7)[0], m_instance));
    EXPECT_TRUE(LiveOf(kObj5).empty());
    EXPECT_EQ(LiveOf(kObj1).size(), 1u);
}

TEST_F(SequenceObjectsBuiltinsTest, OverrideNeedsASequenceInstanceAndDoesNothingWithoutItsSequence)
{
    CSequence* sequence = NewSequence();
    AddObjectKey(AddTrack(sequence, kTrackTypeInstance), 0.0f, 10.0f, kObj5);
    Play(sequence);
    const char* invalid = "sequence_instance_override_object() - specified sequence instance is not valid";
    // Neither the instance's numeric id nor a sequence object will do, whereas
    // sequence_get_objects takes a plain id.
    EXPECT_EQ(Raises("sequence_instance_override_object", Args{R(m_instance->id), R(kObj5), R(kObj7)}), invalid);
    EXPECT_EQ(Raises("sequence_instance_override_object", Args{objtest::ObjectValue(sequence), R(kObj5), R(kObj7)}),
              invalid);
    EXPECT_EQ(Raises("sequence_instance_override_object", Args{objtest::ObjectValue(m_instance), R(kObj5)}),
              "sequence_instance_override_object() - wrong number of arguments");

    m_instance->sequence = 30; // names no sequence
    // With no sequence behind the instance the call ends quietly, even for object -3.
    EXPECT_EQ(Raises("sequence_instance_override_object", Args{objtest::ObjectValue(m_instance), R(-3), R(kObj7)}), "");
    EXPECT_TRUE(LiveOf(kObj5).empty());
    EXPECT_TRUE(LiveOf(kObj7).empty());
    EXPECT_EQ(m_instance->instanceMap.map.count, 0) << "nothing was spawned";
}

} // namespace
