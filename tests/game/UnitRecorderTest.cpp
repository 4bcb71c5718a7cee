// The shared recording support itself: what a call records of each kind of
// argument, stand-ins of one name sharing one slot, and what a recording
// method records of its self, its other and the watched instance.
#include "tests/game/UnitRecorder.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using ::testing::ElementsAre;

// Serves as a number only: the pointer made from it is never dereferenced, so no memory has to
// exist there.
constexpr uintptr_t kPointerBase = 0x20000;
constexpr int32_t kSelfId = 180001;
constexpr int32_t kOtherId = 180002;

// A global because RecordWatch is a plain function pointer and cannot carry state of its own.
CInstance* s_Watched = nullptr;

CInstance* WatchTheOne(CInstance*, CInstance*, RecordedFrom)
{
    return s_Watched;
}

class UnitRecorderSupportTest : public UnitRecorderTest
{
  protected:
    void SetUp() override
    {
        Builtin_FreeAll();
        ASSERT_TRUE(BindGameLink());
        // If the bind assertion fails, SetUp returns before this and both pointers stay null.
        // TearDown still runs then, and deleting null does nothing.
        m_self = CInstance_New(kSelfId, 0, false, 0.0f, 0.0f);
        m_other = CInstance_New(kOtherId, 0, false, 0.0f, 0.0f);
    }

    void TearDown() override
    {
        delete m_self;
        delete m_other;
        s_Watched = nullptr;
        // Comes last, so the instances are deleted while the link and the variable tables are
        // still in place.
        UnbindGameLink();
    }

    // Calls the registered built-in of that name as the engine does.
    void CallBuiltin(const char* name, RValue* result, int argc, RValue* args)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with its result
        // unchanged.
        int32_t id = -1;
        ASSERT_TRUE(Function_FindByName(name, &id)) << name;
        BuiltinHandler handler = nullptr;
        ASSERT_TRUE(Builtin_Get(id, nullptr, &handler, nullptr)) << name;
        handler(*result, m_self, m_other, argc, args);
    }

    CInstance* m_self = nullptr;
    CInstance* m_other = nullptr;
};

TEST_F(UnitRecorderSupportTest, ARecordingKeepsEveryKindOfArgument)
{
    UnitRecorder_SetPointerBase(kPointerBase);
    ASSERT_TRUE(UnitRecorder_RegisterRecordings({"alpha"}, RValue_MakeReal(0)));
    HeldValue text;
    RValue_SetString(&text.value, "abc");
    HeldValue list;
    *Array_ElementForWrite(&list.value, 0) = RValue_MakeReal(1.5);
    *Array_ElementForWrite(&list.value, 1) = RValue_MakeReal(-2);
    // One argument for each branch of UnitRecorder_NumberOf: a plain number, a string, an array
    // and a pointer.
    RValue args[] = {RValue_MakeReal(2.5), text.value, list.value,
                     RValue_MakePtr(reinterpret_cast<void*>(kPointerBase + 7))};
    RValue result = RValue_MakeUndefined();
    CallBuiltin("alpha", &result, 4, args);

    ASSERT_EQ(Calls().size(), 1u);
    const RecordedCall& call = Calls()[0];
    EXPECT_EQ(call.name, "alpha");
    EXPECT_EQ(call.argc, 4);
    // 2.5 is kept as it is, 3 is the length of "abc", 2 is the element count of the list, and 7 is
    // what remains of the pointer after subtracting the base.
    EXPECT_THAT(call.args, ElementsAre(2.5, 3, 2, 7));
    EXPECT_THAT(call.texts, ElementsAre("abc"));
    EXPECT_THAT(call.arrays, ElementsAre(ElementsAre(1.5, -2)));
    EXPECT_EQ(call.self, kSelfId);
    EXPECT_EQ(call.other, kOtherId);
    EXPECT_EQ(call.unit, "") << "no unit runs";
    EXPECT_EQ(RValue_Kind(&result), kRValueReal) << "the stand-in answers the registered result";
}

TEST_F(UnitRecorderSupportTest, StandInsOfOneNameShareTheirSlotAndOthersDoNot)
{
    ASSERT_TRUE(UnitRecorder_RegisterRecordings({"alpha", "beta"}));
    // The first registration put "alpha" in slot 0 and "beta" in slot 1; this one finds slot 0
    // again and claims nothing.
    ASSERT_TRUE(UnitRecorder_RegisterRecordings({"alpha"}));
    RValue result = RValue_MakeReal(9);
    CallBuiltin("beta", &result, 0, nullptr);
    CallBuiltin("alpha", &result, 0, nullptr);
    EXPECT_THAT(CallNames(), ElementsAre("beta", "alpha"));
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);

    // "m" is claimed once and found again afterwards, while "n" takes the next slot and so a
    // different template instantiation.
    EXPECT_EQ(UnitRecorder_RecordingMethod("m"), UnitRecorder_RecordingMethod("m"));
    EXPECT_NE(UnitRecorder_RecordingMethod("m"), UnitRecorder_RecordingMethod("n"));
}

TEST_F(UnitRecorderSupportTest, AnAnsweringStandInRecordsAndAnswersTheFixturesNumber)
{
    // Static, so the lambda can read it without a capture; a capturing lambda would not convert to
    // the function pointer in AnsweringRow.
    static double s_Answer = 0;
    const AnsweringRow rows[] = {{"gamma", [] { return s_Answer; }}};
    ASSERT_TRUE(UnitRecorder_RegisterAnswering(rows));
    for (double answer : {42.0, -1.5})
    {
        s_Answer = answer;
        RValue result = RValue_MakeUndefined();
        CallBuiltin("gamma", &result, 0, nullptr);
        ASSERT_EQ(RValue_Kind(&result), kRValueReal);
        EXPECT_EQ(result.val, answer) << "read at the call, not at registration";
    }
    EXPECT_THAT(CallNames(), ElementsAre("gamma", "gamma"));
}

TEST_F(UnitRecorderSupportTest, AMethodRecordsItsInstancesAndTheWatchedOnesImage)
{
    UnitRecorder_SetWatch(&WatchTheOne);
    // Watching other instead of self shows that the image values follow the watch's choice and not
    // the caller.
    s_Watched = m_other;
    m_other->imageXScale = 2;
    m_other->imageYScale = 3;
    m_other->imageAngle = 90;
    RValue number = RValue_MakeReal(4);
    // Methods receive an array of pointers to values, where built-ins receive the values
    // themselves.
    RValue* args[] = {&number};
    RValue result = RValue_MakeReal(1);
    // Calls the pool function directly, without binding it to a variable, so self and other are
    // exactly the instances passed here.
    UnitRecorder_RecordingMethod("press")(m_self, m_other, &result, 1, args);

    ASSERT_EQ(Calls().size(), 1u);
    const RecordedCall& call = Calls()[0];
    EXPECT_EQ(call.name, "press");
    EXPECT_THAT(call.args, ElementsAre(4));
    EXPECT_EQ(call.self, kSelfId);
    EXPECT_EQ(call.other, kOtherId);
    EXPECT_EQ(call.watchedScaleX, 2);
    EXPECT_EQ(call.watchedScaleY, 3);
    EXPECT_EQ(call.watchedAngle, 90);
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);

    // Destroys the element that `call` refers to, so the checks on it have to come before this.
    Clear();
    EXPECT_TRUE(Calls().empty());
}

} // namespace
