// With-blocks: the targets each instance code names, the order a block runs
// them in, self and other inside and after the block, the early leave and
// the lists of blocks over three or more instances.
#include "tests/Files/Code/Interpreter/VMEnvFixture.h"

#include <gtest/gtest.h>

namespace
{

using vmtest::BranchWord;
using vmtest::ErrorOf;

// pushenv at 8 skips to 44, just past the popenv at 40, which jumps back
// to the block at 12.
constexpr int32_t kPushEnvAt = 8;
// The operand of pushenv is popped at 8, and the code from 12 up to the popenv at 40 stands in for
// the body; no instruction between them is run, as the tests only drive the two handlers by hand.
constexpr int32_t kBlockStart = 12;
constexpr int32_t kPopEnvAt = 40;
constexpr int32_t kAfterBlock = 44;
// With this bit set, pushenv takes the value on top of the stack as the struct itself, so no -9
// code is pushed above it.
constexpr uint32_t kStructOperandBit = 1u << 23;
// The early leave: 0xF0 in bits 16-23, no offset.
constexpr uint32_t kEarlyLeaveWord = uint32_t(kVMOpPopEnv) << 24 | 0xF0u << 16;
// More passes than any block here makes: a popenv that never ends fails.
constexpr int32_t kPassLimit = 64;

// The branch counts instruction words from the pushenv itself: (44 - 8) / 4 = 9. The extra bits
// are ORed in afterwards, so they must lie outside the offset.
uint32_t PushEnvWord(uint32_t extra = 0)
{
    return BranchWord(kVMOpPushEnv, (kAfterBlock - kPushEnvAt) / 4) | extra;
}

// The offset is negative here, (12 - 40) / 4 = -7, because a popenv with targets left jumps back
// to the start of the block.
uint32_t PopEnvWord(uint32_t extra = 0)
{
    return BranchWord(kVMOpPopEnv, (kBlockStart - kPopEnvAt) / 4) | extra;
}

// Stores the bare pointer and takes no reference or root, so the caller has to keep the object
// alive while the value is in use.
RValue ObjectValue(void* object)
{
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = object;
    return value;
}

// Each test starts with a known self and other, made outside the room's own instance list (the
// third argument is false), so that the -3 code in InstanceCodes finds only the instances the test
// adds. RunBlock plays the part of the interpreter loop by running pushenv once and then popenv
// until it falls through.
class VMWithTest : public vmtest::VMEnvTest
{
  protected:
    void SetUp() override
    {
        VMEnvTest::SetUp();
        m_self = NewInstance(200001, 90, false);
        m_other = NewInstance(200002, 91, false);
        rig.state.self = m_self;
        rig.state.other = m_other;
    }

    // Runs pushenv with the operand already pushed, then the block until
    // its popenv falls through; returns self of each pass.
    std::vector<CInstance*> RunBlock(uint32_t extra = 0)
    {
        std::vector<CInstance*> passes;
        RunAt(kPushEnvAt, VM_OpPushEnv, PushEnvWord(extra));
        // With no target, pushenv jumps straight to 44, and running popenv then would unwind a
        // record that was never pushed.
        if (rig.state.position == kAfterBlock)
            return passes;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
        // function returns one.
        EXPECT_EQ(rig.state.position, kBlockStart);
        while (int32_t(passes.size()) < kPassLimit)
        {
            // self is recorded before popenv runs, because popenv already switches it to the next
            // target.
            passes.push_back(rig.state.self);
            EXPECT_EQ(rig.state.other, m_self) << "other is the old self inside the block";
            RunAt(kPopEnvAt, VM_OpPopEnv, PopEnvWord());
            if (rig.state.position != kBlockStart)
                break;
            // A jump must move the handler index along with the byte position: 12 / 4 = 3, so the
            // index is the base plus 3.
            EXPECT_EQ(rig.state.handlerIndex, vmtest::kEnvHandlerBase + kBlockStart / 4);
        }
        return passes;
    }

    // The code is pushed as a plain int32 for pushenv to pop, with no value beneath it.
    std::vector<CInstance*> RunForCode(int32_t code)
    {
        rig.Push<int32_t>(code);
        return RunBlock();
    }

    // Everything is as before the block.
    void ExpectRestored()
    {
        // A depth of 0 shows that both the operand and the block's record are off the stack.
        EXPECT_EQ(rig.Depth(), 0);
        EXPECT_EQ(rig.state.self, m_self);
        EXPECT_EQ(rig.state.other, m_other);
        EXPECT_EQ(VM_WithListCount(), 0);
    }

    // Ids run upwards from firstId, and the result keeps the order of creation, so made[i] has the
    // id firstId + i.
    std::vector<CInstance*> NewInstances(int32_t count, int32_t objectIndex, int32_t firstId)
    {
        std::vector<CInstance*> made;
        for (int32_t i = 0; i < count; ++i)
            made.push_back(NewInstance(firstId + i, objectIndex));
        return made;
    }

    CInstance* m_self = nullptr;
    CInstance* m_other = nullptr;
};

using Order = std::vector<CInstance*>;

// A single instance and a pair run forwards, while three or more run backwards: a count of 3 gives
// made[2], made[1], made[0].
TEST_F(VMWithTest, ObjectInstancesRunInListOrderUpToTwoThenFromTheLastBack)
{
    const struct
    {
        int32_t count;
        std::vector<int32_t> order; // indexes into the instances made
    } cases[] = {
        {0, {}}, {1, {0}}, {2, {0, 1}}, {3, {2, 1, 0}}, {5, {4, 3, 2, 1, 0}},
    };
    int32_t objectIndex = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        // Each case gets its own object index, so instances of earlier cases cannot join in. The
        // ids stay apart too: index 10 starts at 101000 and index 11 at 101100.
        const std::vector<CInstance*> made = NewInstances(c.count, objectIndex, 100000 + 100 * objectIndex);
        Order expected;
        for (int32_t at : c.order)
            expected.push_back(made[size_t(at)]);
        EXPECT_EQ(RunForCode(objectIndex), expected);
        ExpectRestored();
        ++objectIndex;
    }
}

TEST_F(VMWithTest, CollectionSkipsInactiveAndRepeatedInstancesAndTakesTheStepsLists)
{
    CInstance* listed = NewInstance(100001, 3);
    CInstance* destroyed = NewInstance(100002, 3);
    destroyed->instanceFlags |= kInstanceFlagDestroyed;
    CInstance* deactivated = NewInstance(100003, 3);
    deactivated->instanceFlags |= kInstanceFlagDeactivated;
    CInstance* pending = NewInstance(100004, 3, false);
    CInstance* otherObject = NewInstance(100005, 4, false);
    // listed is now reachable both through its object and through this list but must run once,
    // otherObject is dropped for its object index 4, and pending is found only here. Two targets
    // remain, so they run forwards.
    m_world.activation = {otherObject, listed, pending};
    EXPECT_EQ(RunForCode(3), (Order{listed, pending}));
    ExpectRestored();
}

TEST_F(VMWithTest, InstanceCodes)
{
    CInstance* live = NewInstance(100010, 5);
    CInstance* destroyed = NewInstance(100011, 5);
    destroyed->instanceFlags |= kInstanceFlagDestroyed;
    CInstance* deactivated = NewInstance(100012, 6);
    deactivated->instanceFlags |= kInstanceFlagDeactivated;
    const struct
    {
        const char* name;
        int32_t code;
        // The table can name m_self and m_other because SetUp has run before the test body.
        Order passes;
    } cases[] = {
        {"self", -1, {m_self}},
        {"built-in scope is self", -6, {m_self}},
        {"other", -2, {m_other}},
        {"no one", -4, {}},
        {"all instances of the room", -3, {live}},
        {"live id", 100010, {live}},
        {"destroyed id", 100011, {}},
        {"deactivated id", 100012, {}},
        {"unknown id", 123456, {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RunForCode(c.code), c.passes) << c.name;
        ExpectRestored();
    }
}

// Each refused target raises its error inside pushenv, before self, other or the list count
// change.
TEST_F(VMWithTest, RefusedTargetsSkipTheBlock)
{
    const struct
    {
        const char* name;
        // A function instead of a value, so that each case pushes its operands just before its own
        // run. Where -9 is used it goes on top, with the value it refers to beneath it.
        std::function<void(vmtest::HandlerRig&)> push;
        uint32_t extra;
        const char* error;
    } cases[] = {
        {"local", [](auto& r) { r.template Push<int32_t>(-7); }, 0, "Cannot use local in with statement"},
        {"global", [](auto& r) { r.template Push<int32_t>(-5); }, 0, "Cannot use global in with statement"},
        {"scope chain", [](auto& r) { r.template Push<int32_t>(-11); }, 0, "invalid with reference"},
        {"undefined value",
         [](auto& r)
         {
             r.PushValue(RValue_MakeUndefined());
             r.template Push<int32_t>(-9);
         },
         0, "invalid with reference"},
        {"array value",
         [](auto& r)
         {
             r.PushValue(RValue_MakeKind(kRValueArray));
             r.template Push<int32_t>(-9);
         },
         0, "invalid with reference"},
        {"struct operand that is not a struct", [](auto& r) { r.PushValue(RValue_MakeReal(100010)); },
         kStructOperandBit, "FOo"},
    };
    for (const auto& c : cases)
    {
        c.push(rig);
        EXPECT_EQ(ErrorOf([&] { RunAt(kPushEnvAt, VM_OpPushEnv, PushEnvWord(c.extra)); }), c.error) << c.name;
        // The error left the handler before the rig took its stack pointer.
        rig.sp += rig.Depth();
        ExpectRestored();
    }
}

TEST_F(VMWithTest, TargetValues)
{
    CInstance* live = NewInstance(100020, 7);
    ZkObjectBase* object = objtest::NewPlain();
    // The struct is referred to only through raw pointers and stack values here, so the root keeps
    // it from being collected.
    GC_AddRoot(object);
    // self is typed as an instance even when the target is a struct, so the test compares
    // addresses and reads no instance field through this pointer.
    auto* asSelf = reinterpret_cast<CInstance*>(object);

    rig.PushValue(ObjectValue(object));
    rig.Push<int32_t>(-9);
    EXPECT_EQ(RunBlock(), Order{asSelf}) << "a struct";
    ExpectRestored();

    rig.PushValue(ObjectValue(object));
    EXPECT_EQ(RunBlock(kStructOperandBit), Order{asSelf}) << "the struct operand";
    ExpectRestored();

    // The same number works in three numeric kinds: 100020 is the instance's id, while 7 is its
    // object index.
    const RValue numbers[] = {RValue_MakeReal(100020), RValue_MakeInt32(100020), RValue_MakeInt64(100020),
                              RValue_MakeReal(7)};
    for (const RValue& number : numbers)
    {
        rig.PushValue(number);
        rig.Push<int32_t>(-9);
        EXPECT_EQ(RunBlock(), Order{live}) << RValue_Kind(&number);
        ExpectRestored();
    }
    GC_RemoveRoot(object);
}

TEST_F(VMWithTest, EarlyLeaveRestoresFromEveryRecordShape)
{
    for (int32_t count : {1, 2, 5})
    {
        SCOPED_TRACE(count);
        NewInstances(count, 20 + count, 101000 + 100 * count);
        rig.Push<int32_t>(20 + count);
        RunAt(kPushEnvAt, VM_OpPushEnv, PushEnvWord());
        // One or two targets fit in the record on the stack; with 5 a separate list is held, and
        // the early leave has to free that as well.
        EXPECT_EQ(VM_WithListCount(), count > 2 ? 1 : 0);
        // The early leave runs at 44 and must simply step on to 48.
        RunAt(kPopEnvAt + 4, VM_OpPopEnv, kEarlyLeaveWord);
        EXPECT_EQ(rig.state.position, kPopEnvAt + 8) << "no jump";
        ExpectRestored();
    }
    // After one pass of a pair, the record has lost its top word.
    NewInstances(2, 30, 102000);
    rig.Push<int32_t>(30);
    RunAt(kPushEnvAt, VM_OpPushEnv, PushEnvWord());
    // This popenv moves on to the second instance of the pair, which uses up a word of the record,
    // so the early leave has to recognise the shorter shape.
    RunAt(kPopEnvAt, VM_OpPopEnv, PopEnvWord());
    ASSERT_EQ(rig.state.position, kBlockStart);
    RunAt(kPopEnvAt + 4, VM_OpPopEnv, kEarlyLeaveWord);
    ExpectRestored();
}

// Instances after the first are looked up when their turn comes: one that
// is gone by then is passed over.
TEST_F(VMWithTest, AnInstanceGoneInsideTheBlockIsPassedOver)
{
    const std::vector<CInstance*> made = NewInstances(4, 40, 103000);
    rig.Push<int32_t>(40);
    RunAt(kPushEnvAt, VM_OpPushEnv, PushEnvWord());
    EXPECT_EQ(rig.state.self, made[3]);
    // Four instances run from the last back, so made[0] would come last. With its id gone, the
    // popenv after made[1] finds nobody left and ends the block.
    g_InstanceIdMap.Detach(made[0]->id);
    Order passes;
    for (int32_t i = 0; i < kPassLimit; ++i)
    {
        RunAt(kPopEnvAt, VM_OpPopEnv, PopEnvWord());
        if (rig.state.position != kBlockStart)
            break;
        passes.push_back(rig.state.self);
    }
    EXPECT_EQ(passes, (Order{made[2], made[1]}));
    ExpectRestored();
}

// A run that ends inside blocks frees their lists.
TEST_F(VMWithTest, EndingARunFreesItsLists)
{
    NewInstances(3, 50, 104000);
    for (int32_t block = 0; block < 2; ++block)
    {
        // The second pushenv runs while the first block is still open, so two lists exist at once.
        rig.Push<int32_t>(50);
        RunAt(kPushEnvAt, VM_OpPushEnv, PushEnvWord());
    }
    EXPECT_EQ(VM_WithListCount(), 2);
    // Lists belong to the execution state that opened them, so freeing for a state that opened
    // none must leave the count at 2.
    VMExecState elsewhere{};
    VM_FreeWithLists(&elsewhere);
    EXPECT_EQ(VM_WithListCount(), 2) << "another run's lists stay";
    VM_FreeWithLists(&rig.state);
    EXPECT_EQ(VM_WithListCount(), 0);
}

} // namespace
