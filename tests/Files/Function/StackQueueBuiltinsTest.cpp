// The stack, queue and priority built-ins through their handlers: handle
// checks, argument forms, results of empty structures and copies out.
#include "Files/Function/Function_StackQueue.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsStack.h"

#include "BuiltinArgs.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace
{

// Runs the stack, queue and priority handlers directly, without the registry, and checks their
// results, the errors they raise and the structures they leave. A test gets its handles from the
// fixture's Create, which notes them, passes its arguments through one of the Call overloads or
// through Raises, and reads the outcome from a Result or from the structure itself. TearDown
// destroys what is still alive, so a test may destroy structures itself or leave them.
struct Result
{
    RValue value = RValue_MakeUndefined();
    ~Result()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
    uint32_t Kind() const { return RValue_Kind(&value); }
    // Call this only on a string result, since a std::string must not be built from a null
    // pointer.
    std::string Str() const { return RValue_StringText(&value); }
};

// Ties a table to the handlers that create and destroy its structures, so that the fixture and the
// destroy test can treat all three alike.
struct Kind
{
    int32_t table;
    BuiltinHandler create;
    BuiltinHandler destroy;
};

const Kind kStack{kDsKindStack, F_DsStackCreate, F_DsStackDestroy};
const Kind kQueue{kDsKindQueue, F_DsQueueCreate, F_DsQueueDestroy};
const Kind kPriority{kDsKindPriority, F_DsPriorityCreate, F_DsPriorityDestroy};

class StackQueueBuiltinsTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        for (auto& [kind, handle] : m_handles)
        {
            // A test may have destroyed the structure already, and a second destroy raises an
            // error. The check also covers a handle noted twice after reuse: the first entry
            // destroys the structure and the second finds nothing.
            if (DsTable_Find(kind->table, handle) == nullptr)
                continue;
            Args args{R(handle)};
            Call(kind->destroy, args);
        }
    }

    // Passes the result on as it stands, so a test can put a value in first and see whether the
    // handler overwrites it. Both instance pointers are null.
    void Call(BuiltinHandler handler, RValue& result, Args& args)
    {
        handler(result, nullptr, nullptr, args.Count(), args.Data());
    }
    void Call(BuiltinHandler handler, Args& args)
    {
        // For calls made only for their effect: whatever comes back is released on return, and
        // also when the handler throws.
        Result result;
        Call(handler, result.value, args);
    }
    // The message of the runtime error the call raises, or "" for none.
    std::string Raises(BuiltinHandler handler, Args& args)
    {
        try
        {
            Call(handler, args);
        }
        catch (const ZkVLSException& e)
        {
            return e.Message();
        }
        return "";
    }

    int32_t Create(const Kind& kind)
    {
        Result result;
        // A named object is needed because Call takes its arguments by a reference that is not
        // const.
        Args none{};
        Call(kind.create, result.value, none);
        EXPECT_EQ(result.Kind(), kRValueReal);
        const int32_t handle = static_cast<int32_t>(result.value.val);
        // Stores the address of the kind, not a copy, so the object passed in must outlive the
        // test, as the constants above do.
        m_handles.emplace_back(&kind, handle);
        return handle;
    }

  private:
    std::vector<std::pair<const Kind*, int32_t>> m_handles;
};

TEST_F(StackQueueBuiltinsTest, PushThreeThenPopInReverseThenUndefined)
{
    const int32_t stack = Create(kStack);
    // One call pushes several values from left to right, which leaves 3 on top and makes the pops
    // give 3, 2, 1.
    Args push{R(stack), R(1), R(2), R(3)};
    Call(F_DsStackPush, push);
    for (double expected : {3.0, 2.0, 1.0})
    {
        Result r;
        Args pop{R(stack)};
        Call(F_DsStackPop, r.value, pop);
        ASSERT_EQ(r.Kind(), kRValueReal);
        EXPECT_EQ(r.value.val, expected);
    }
    Result r;
    // Starts at 42, so the undefined result expected below must have been written by the pop on
    // the empty stack.
    r.value = R(42);
    Args pop{R(stack)};
    Call(F_DsStackPop, r.value, pop);
    EXPECT_EQ(r.Kind(), kRValueUndefined);
}

TEST_F(StackQueueBuiltinsTest, EnqueueThreeThenHeadTailDequeue)
{
    const int32_t queue = Create(kQueue);
    Args enqueue{R(queue), R(1), R(2), R(3)};
    Call(F_DsQueueEnqueue, enqueue);
    struct Look
    {
        BuiltinHandler handler;
        double expected;
    } looks[] = {
        {F_DsQueueHead, 1}, {F_DsQueueTail, 3}, {F_DsQueueDequeue, 1}, {F_DsQueueSize, 2}, {F_DsQueueEmpty, 0}};
    for (const Look& look : looks)
    {
        Result r;
        Args args{R(queue)};
        Call(look.handler, r.value, args);
        EXPECT_EQ(r.value.val, look.expected);
    }
}

// The handle alone: an error for push whatever the handle, nothing for a
// live queue's enqueue.
TEST_F(StackQueueBuiltinsTest, HandleAloneDiffersBetweenPushAndEnqueue)
{
    const int32_t stack = Create(kStack);
    const int32_t queue = Create(kQueue);
    Args push{R(stack)};
    EXPECT_EQ(Raises(F_DsStackPush, push), kDsBadHandle);
    Args enqueue{R(queue)};
    // With no values to add, the call is accepted and the queue stays empty, while the same form
    // raises for a stack.
    EXPECT_EQ(Raises(F_DsQueueEnqueue, enqueue), "");
    EXPECT_EQ(DsQueue_Find(queue)->Size(), 0);
    Args badEnqueue{R(queue + 1000)};
    EXPECT_EQ(Raises(F_DsQueueEnqueue, badEnqueue), kDsBadHandle);
}

TEST_F(StackQueueBuiltinsTest, BadHandlesRaiseInEveryForm)
{
    const int32_t stack = Create(kStack);
    const int32_t queue = Create(kQueue);
    const int32_t priority = Create(kPriority);
    // Has to be a number that no structure created here gets as its handle.
    const double bad = 5000;
    struct Case
    {
        const char* name;
        BuiltinHandler handler;
        std::vector<double> args;
    } cases[] = {
        {"stack size", F_DsStackSize, {bad}},
        {"stack top", F_DsStackTop, {bad}},
        {"stack copy, bad destination", F_DsStackCopy, {bad, double(stack)}},
        {"stack copy, bad source", F_DsStackCopy, {double(stack), bad}},
        {"queue clear", F_DsQueueClear, {bad}},
        {"queue dequeue", F_DsQueueDequeue, {-1}},
        {"priority add", F_DsPriorityAdd, {bad, 1, 2}},
        {"priority find max", F_DsPriorityFindMax, {bad}},
        {"priority copy, bad source", F_DsPriorityCopy, {double(priority), bad}},
        {"priority from a queue handle", F_DsPrioritySize, {double(queue + 1000)}},
    };
    for (const Case& c : cases)
    {
        std::vector<RValue> values;
        for (double x : c.args)
            values.push_back(R(x));
        Args args(values);
        EXPECT_EQ(Raises(c.handler, args), kDsBadHandle) << c.name;
    }
    // The stack took part in two failed copies, once as source and once as destination, and must
    // still exist and be empty.
    EXPECT_EQ(DsStack_Find(stack)->Size(), 0);
}

TEST_F(StackQueueBuiltinsTest, DestroyTwiceRaisesTheSecondTime)
{
    for (const Kind* kind : {&kStack, &kQueue, &kPriority})
    {
        const int32_t handle = Create(*kind);
        Args first{R(handle)};
        EXPECT_EQ(Raises(kind->destroy, first), "");
        // Nothing may be created between the two calls, because a new structure could be given the
        // freed handle and the second destroy would then succeed.
        Args second{R(handle)};
        EXPECT_EQ(Raises(kind->destroy, second), kDsBadHandle);
    }
}

TEST_F(StackQueueBuiltinsTest, EmptyPriorityLooksUndefinedDeletesZero)
{
    const int32_t priority = Create(kPriority);
    Result min;
    Args a1{R(priority)};
    Call(F_DsPriorityFindMin, min.value, a1);
    EXPECT_EQ(min.Kind(), kRValueUndefined);
    Result deleted;
    Args a2{R(priority)};
    Call(F_DsPriorityDeleteMin, deleted.value, a2);
    EXPECT_EQ(deleted.Kind(), kRValueReal);
    // This 0 looks the same as a stored 0 that was deleted, so only the size tells an empty queue
    // apart. Finding gives undefined instead.
    EXPECT_EQ(deleted.value.val, 0.0);
    Result size;
    Args a3{R(priority)};
    Call(F_DsPrioritySize, size.value, a3);
    EXPECT_EQ(size.value.val, 0.0);
}

TEST_F(StackQueueBuiltinsTest, PriorityAddFindChangeDelete)
{
    const int32_t priority = Create(kPriority);
    Args addA{R(priority), S("a"), R(3)};
    Call(F_DsPriorityAdd, addA);
    Args addB{R(priority), S("b"), R(7)};
    Call(F_DsPriorityAdd, addB);
    // Moves "b" from 7 to 1, below the 3 of "a". Delete-max must therefore return "a"; with the
    // old priority it would have returned "b".
    Args change{R(priority), S("b"), R(1)};
    Call(F_DsPriorityChangePriority, change);
    Result found;
    Args find{R(priority), S("b")};
    Call(F_DsPriorityFindPriority, found.value, find);
    EXPECT_EQ(found.value.val, 1.0);
    Result max;
    Args deleteMax{R(priority)};
    Call(F_DsPriorityDeleteMax, max.value, deleteMax);
    EXPECT_EQ(max.Str(), "a");
    Args remove{R(priority), S("b")};
    Call(F_DsPriorityDeleteValue, remove);
    EXPECT_EQ(DsPriority_Find(priority)->Size(), 0);
}

// The result keeps the popped string after the stack has let go of it.
TEST_F(StackQueueBuiltinsTest, PoppedStringOutlivesTheStack)
{
    const int32_t stack = Create(kStack);
    Args push{R(stack), S("kept")};
    Call(F_DsStackPush, push);
    Result r;
    Args pop{R(stack)};
    Call(F_DsStackPop, r.value, pop);
    // The stack goes before the string is read, so the text below can only survive through
    // references held elsewhere.
    Args destroy{R(stack)};
    Call(F_DsStackDestroy, destroy);
    ASSERT_EQ(r.Kind(), kRValueString);
    EXPECT_EQ(r.Str(), "kept");
    // The count depends on push still being in scope. A reference left behind by the stack would
    // make it 3.
    EXPECT_EQ(r.value.pString->m_RefCount.load(), 2) << "the result and the push's own argument";
}

TEST_F(StackQueueBuiltinsTest, CopyMakesAnIndependentQueue)
{
    const int32_t source = Create(kQueue);
    const int32_t copy = Create(kQueue);
    Args enqueue{R(source), S("x"), R(2)};
    Call(F_DsQueueEnqueue, enqueue);
    // The destination comes first and the source second.
    Args copyArgs{R(copy), R(source)};
    Call(F_DsQueueCopy, copyArgs);
    // Clearing the source after the copy shows that nothing is shared: the copy must still hold
    // both values, with "x" at its head.
    Args clear{R(source)};
    Call(F_DsQueueClear, clear);
    Result head;
    Args headArgs{R(copy)};
    Call(F_DsQueueHead, head.value, headArgs);
    EXPECT_EQ(head.Str(), "x");
    EXPECT_EQ(DsQueue_Find(copy)->Size(), 2);
}

// Stack and queue take the legacy flag as an integer above 0, the priority
// queue as a truth value: 0.7 is legacy only for the priority queue. In the
// legacy mode a value reads back as a string.
TEST_F(StackQueueBuiltinsTest, WriteReadAndLegacyFlagReading)
{
    const int32_t stack = Create(kStack);
    Args push{R(stack), R(5)};
    Call(F_DsStackPush, push);
    Result text;
    Args write{R(stack)};
    Call(F_DsStackWrite, text.value, write);
    ASSERT_EQ(text.Kind(), kRValueString);
    const int32_t readBack = Create(kStack);
    Args read{R(readBack), S(text.Str().c_str()), R(0.7)};
    Call(F_DsStackRead, read);
    const RValue* top = DsStack_Find(readBack)->Top();
    // Stops the test before a null pointer from an empty stack could be read.
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(RValue_Kind(top), kRValueReal) << "0.7 as int32 is 0: no legacy";

    const int32_t priority = Create(kPriority);
    // The value is 5 and its priority 1. As the only entry it is what FindMin returns from both
    // queues read back below.
    Args add{R(priority), R(5), R(1)};
    Call(F_DsPriorityAdd, add);
    Result ptext;
    Args pwrite{R(priority)};
    Call(F_DsPriorityWrite, ptext.value, pwrite);
    const int32_t plain = Create(kPriority);
    const int32_t legacy = Create(kPriority);
    // Leaves the flag out, which must read the value back as a real, as the normal mode does.
    Args readPlain{R(plain), S(ptext.Str().c_str())};
    Call(F_DsPriorityRead, readPlain);
    Args readLegacy{R(legacy), S(ptext.Str().c_str()), R(0.7)};
    Call(F_DsPriorityRead, readLegacy);
    EXPECT_EQ(RValue_Kind(DsPriority_Find(plain)->FindMin()), kRValueReal);
    EXPECT_NE(RValue_Kind(DsPriority_Find(legacy)->FindMin()), kRValueReal) << "0.7 is true: legacy";
}

TEST_F(StackQueueBuiltinsTest, CreateReusesLowestFreeHandle)
{
    const int32_t first = Create(kStack);
    const int32_t second = Create(kStack);
    Args destroy{R(first)};
    Call(F_DsStackDestroy, destroy);
    // The second stack is still alive, so the new one must take the freed lower handle instead of
    // one after it. The fixture now has that handle noted twice.
    EXPECT_EQ(Create(kStack), first);
    EXPECT_NE(second, first);
}

} // namespace
