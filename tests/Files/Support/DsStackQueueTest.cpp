/*
 * Checks the stack, queue and priority queue containers for order, growth, reference counts,
 * collector proxies and their hex text form. The tests push script values in, take them out
 * through a result slot and compare the contents, the index positions and the string's reference
 * count. A count is read as a sum: one for the test's own string, one for each container slot
 * holding it and one for the result slot. Inner scopes end a container's life early, so that the
 * counts can be read again after its destructor has run.
 */
#include "Files/Support/DsStack.h"

#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Support/DsValue.h"
#include "Platform/MemoryManager.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A script string owned by the test.
struct Text
{
    RValue value;
    // The value is made undefined before the string is stored in it. A new Text counts one
    // reference, which is the first 1 in the expected counts further down.
    explicit Text(const char* text) : value(RValue_MakeUndefined()) { RValue_InitString(&value, text); }
    ~Text() { RValue_DropRef(&value); }
    // Copying is ruled out so that one Text stands for exactly one reference, dropped once in the
    // destructor.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    // Reads the live counter through pString, which is valid because the constructor makes the
    // value a string and the tests pass it on without changing it.
    int32_t Refs() const { return value.pString->m_RefCount.load(); }
};

// A result slot as a built-in would hold it.
struct Result
{
    RValue value = RValue_MakeUndefined();
    ~Result() { Reset(); }
    void Reset()
    {
        // Assigning undefined over the slot releases a string it may hold, so a Result leaves no
        // reference behind when it goes out of scope.
        const RValue undefined = RValue_MakeUndefined();
        RValue_Assign(&value, &undefined);
    }
    std::string Str() const { return RValue_StringText(&value); }
};

RValue Real(double x)
{
    return RValue_MakeReal(x);
}

std::string Label(int i)
{
    return "s" + std::to_string(i);
}

bool IsUndefined(const RValue& v)
{
    return RValue_Kind(&v) == kRValueUndefined;
}

// ---- Stack ------------------------------------------------------------------

TEST(DsStack, LastInFirstOutThenEmpty)
{
    CDS_Stack stack;
    for (double x : {1.0, 2.0, 3.0})
    {
        const RValue v = Real(x);
        stack.Push(&v);
    }
    EXPECT_EQ(stack.Size(), 3);
    // Top only looks: the loop below still pops all three values, starting with this 3.0.
    EXPECT_EQ(stack.Top()->val, 3.0);
    Result r;
    for (double expected : {3.0, 2.0, 1.0})
    {
        ASSERT_TRUE(stack.Pop(&r.value));
        EXPECT_EQ(r.value.val, expected);
    }
    EXPECT_TRUE(stack.Empty());
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_FALSE(stack.Pop(&r.value));
    EXPECT_EQ(r.value.val, 1.0) << "an empty pop leaves the result alone";
}

TEST(DsStack, GrowsBySixteenSlots)
{
    CDS_Stack stack;
    const RValue v = Real(0);
    stack.Push(&v);
    EXPECT_EQ(stack.Capacity(), 16);
    // The loop adds sixteen more values to the first one. The seventeenth push no longer fits in
    // 16 slots, so the capacity goes up by one step to 32.
    for (int i = 1; i < 17; ++i)
        stack.Push(&v);
    EXPECT_EQ(stack.Capacity(), 32);
}

// A popped string belongs to the result; the vacated slot must not keep a
// second claim on it when the slot is reused or the stack cleared.
TEST(DsStack, PoppedStringOutlivesStackAndSlotReuse)
{
    Text shared("shared");
    Result r;
    {
        CDS_Stack stack;
        stack.Push(&shared.value);
        stack.Push(&shared.value);
        // One reference from the Text and one from each of the two slots.
        EXPECT_EQ(shared.Refs(), 3);
        ASSERT_TRUE(stack.Pop(&r.value));
        EXPECT_EQ(shared.Refs(), 3) << "the reference moved from the stack to the result";
        EXPECT_TRUE(IsUndefined(stack.Entries()[1]));
        // Pushing a real reuses slot 1, where the popped string was. Had the slot kept its old
        // pointer, overwriting it could release the string again and the count would fall to 2.
        const RValue v = Real(7);
        stack.Push(&v);
        EXPECT_EQ(shared.Refs(), 3);
    }
    // The stack's destructor has released slot 0, which leaves the Text and the result.
    EXPECT_EQ(shared.Refs(), 2);
    EXPECT_EQ(r.Str(), "shared");
}

TEST(DsStack, AssignCopiesAndNullClears)
{
    Text a("a");
    CDS_Stack source;
    CDS_Stack copy;
    source.Push(&a.value);
    const RValue two = Real(2);
    source.Push(&two);
    copy.Assign(&source);
    EXPECT_EQ(copy.Size(), 2);
    EXPECT_EQ(copy.Capacity(), source.Capacity());
    EXPECT_EQ(copy.Top()->val, 2.0);
    // The Text, the source and the copy hold one reference each, so Assign takes references of its
    // own and does not share the source's.
    EXPECT_EQ(a.Refs(), 3);
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    // Clearing through a null source gives up the storage as well as the entries, and only the
    // copy's reference to the string goes.
    EXPECT_EQ(copy.Capacity(), 0);
    EXPECT_EQ(a.Refs(), 2);
}

// ---- Queue ------------------------------------------------------------------

struct QueueCase
{
    // One scenario: how many values go in and come out, and the head and tail indices expected
    // afterwards. The name is printed when a check fails.
    const char* name;
    int enqueued;
    int dequeued;
    int head;
    int tail;
};

TEST(DsQueue, CompactionPoints)
{
    // The cases fix both conditions for moving the live entries to the front: the head must be
    // above 16 and above half the tail. With 21 of 40 out, 21 exceeds both 16 and 20, so the head
    // returns to 0 and the tail becomes 40 - 21 = 19. With 16 of 20 out, 16 exceeds 10 but not 16,
    // so nothing moves. A fully drained queue of ten also keeps its indices, both at 10.
    const QueueCase cases[] = {
        {"17 of 40: head not above half the tail", 40, 17, 17, 40},
        {"20 of 40: head 20 is not above 20", 40, 20, 20, 40},
        {"21 of 40: compacts", 40, 21, 0, 19},
        {"17 of 20: compacts at once", 20, 17, 0, 3},
        {"16 of 20: head not above 16", 20, 16, 16, 20},
        {"all of 10", 10, 10, 10, 10},
    };
    for (const QueueCase& c : cases)
    {
        CDS_Queue queue;
        for (int i = 1; i <= c.enqueued; ++i)
        {
            // Values count up from 1, so the i-th dequeue must return i and a lost or repeated
            // entry shows at once.
            const RValue v = Real(i);
            queue.Enqueue(&v);
        }
        Result r;
        for (int i = 1; i <= c.dequeued; ++i)
        {
            ASSERT_TRUE(queue.Dequeue(&r.value)) << c.name;
            ASSERT_EQ(r.value.val, double(i)) << c.name;
        }
        EXPECT_EQ(queue.HeadIndex(), c.head) << c.name;
        EXPECT_EQ(queue.TailIndex(), c.tail) << c.name;
        EXPECT_EQ(queue.Size(), c.enqueued - c.dequeued) << c.name;
        // One more dequeue shows that the head still points at the right entry, such as 22 after
        // 21 were taken. The drained case has nothing left to take.
        if (!queue.Empty())
        {
            ASSERT_TRUE(queue.Dequeue(&r.value));
            EXPECT_EQ(r.value.val, double(c.dequeued + 1)) << c.name << ": order survives compaction";
        }
    }
}

TEST(DsQueue, HeadTailAndEmpty)
{
    CDS_Queue queue;
    EXPECT_EQ(queue.Head(), nullptr);
    EXPECT_EQ(queue.Tail(), nullptr);
    Result r;
    EXPECT_FALSE(queue.Dequeue(&r.value));
    for (double x : {1.0, 2.0, 3.0})
    {
        const RValue v = Real(x);
        queue.Enqueue(&v);
    }
    EXPECT_EQ(queue.Head()->val, 1.0);
    EXPECT_EQ(queue.Tail()->val, 3.0);
    EXPECT_FALSE(queue.Empty());
}

// Twenty strings in, seventeen out (which compacts), more in, then every
// value out: each string is released exactly once, and every slot outside
// the live range is empty.
TEST(DsQueue, CompactedStringsAreReleasedOnce)
{
    std::vector<std::string> expected;
    Result r;
    {
        CDS_Queue queue;
        for (int i = 0; i < 20; ++i)
        {
            // The Text dies at the end of each pass, so from then on the string lives only through
            // the queue's reference.
            Text t(Label(i).c_str());
            queue.Enqueue(&t.value);
            expected.push_back(Label(i));
        }
        for (int i = 0; i < 17; ++i)
        {
            ASSERT_TRUE(queue.Dequeue(&r.value));
            EXPECT_EQ(r.Str(), expected[i]);
        }
        // The seventeenth dequeue puts the head at 17, above 16 and above half of 20, so the three
        // remaining strings now sit in slots 0 to 2.
        ASSERT_EQ(queue.HeadIndex(), 0);
        ASSERT_EQ(queue.TailIndex(), 3);
        // A pointer left behind in a vacated slot would be a second claim on a string that has
        // moved, so the slots past the tail must all be undefined.
        for (int i = 3; i < queue.Capacity(); ++i)
            EXPECT_TRUE(IsUndefined(queue.Entries()[i])) << "slot " << i;
        for (int i = 20; i < 40; ++i)
        {
            Text t(Label(i).c_str());
            queue.Enqueue(&t.value);
            expected.push_back(Label(i));
        }
        // Thirteen dequeues from a head of 0 do not pass 16, so this run reads on without another
        // compaction and ends with "s29".
        for (int i = 17; i < 30; ++i)
        {
            ASSERT_TRUE(queue.Dequeue(&r.value));
            EXPECT_EQ(r.Str(), expected[i]);
        }
        const RValue* tail = queue.Tail();
        ASSERT_NE(tail, nullptr);
        EXPECT_EQ(std::string(RValue_StringText(tail)), expected.back());
    }
    // The queue is gone here, so the text is readable only because the result owns its reference.
    EXPECT_EQ(r.Str(), expected[29]);
}

TEST(DsQueue, SharedStringCountsThroughCompaction)
{
    Text shared("x");
    Result r;
    CDS_Queue queue;
    for (int i = 0; i < 20; ++i)
        queue.Enqueue(&shared.value);
    for (int i = 0; i < 17; ++i)
        queue.Dequeue(&r.value);
    // The Text, the three entries still queued and the result. Each dequeue replaced the string in
    // the result and released the earlier one, so seventeen dequeues leave a single reference
    // there.
    EXPECT_EQ(shared.Refs(), 1 + 3 + 1);
    for (int i = 0; i < 20; ++i)
        queue.Enqueue(&shared.value);
    EXPECT_EQ(shared.Refs(), 1 + 23 + 1);
    queue.Clear();
    EXPECT_EQ(shared.Refs(), 2);
    EXPECT_EQ(queue.Capacity(), 0);
    // Clear has freed the storage, and the queue must still be usable: this enqueue allocates
    // again and adds one reference.
    queue.Enqueue(&shared.value);
    EXPECT_EQ(queue.Size(), 1);
    EXPECT_EQ(shared.Refs(), 3);
}

TEST(DsQueue, AssignKeepsPositions)
{
    CDS_Queue source;
    for (int i = 0; i < 5; ++i)
    {
        const RValue v = Real(i);
        source.Enqueue(&v);
    }
    Result r;
    source.Dequeue(&r.value);
    CDS_Queue copy;
    copy.Assign(&source);
    // One of five values was taken from the source, so its head is 1 and its tail 5. The copy
    // takes over these positions instead of starting again at 0.
    EXPECT_EQ(copy.HeadIndex(), 1);
    EXPECT_EQ(copy.TailIndex(), 5);
    EXPECT_EQ(copy.Capacity(), source.Capacity());
    EXPECT_EQ(copy.Head()->val, 1.0);
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

// ---- Priority queue -----------------------------------------------------------

struct DsPriority : ::testing::Test
{
    // Members are destroyed in reverse order, so the strings drop their references before the
    // queue does. The queue's own references keep the strings alive until then.
    CDS_Priority queue;
    Text a{"a"};
    Text b{"b"};
    Text c{"c"};

    void Add(const Text& value, double priority)
    {
        const RValue p = Real(priority);
        queue.Add(&value.value, &p);
    }
};

TEST_F(DsPriority, TiesKeepLowerIndexAndRemovalMovesLast)
{
    Add(a, 1);
    Add(b, 1);
    Add(c, 1);
    EXPECT_EQ(std::string(RValue_StringText(queue.FindMin())), "a");
    EXPECT_EQ(std::string(RValue_StringText(queue.FindMax())), "a");
    Result r;
    queue.DeleteMin(&r.value);
    EXPECT_EQ(r.Str(), "a");
    // With equal priorities the lowest index wins. Deleting "a" from index 0 moves the last entry,
    // "c", into the gap, so "c" now comes before "b" and insertion order is not kept.
    EXPECT_EQ(std::string(RValue_StringText(queue.FindMin())), "c");
    EXPECT_EQ(queue.Size(), 2);
    EXPECT_TRUE(IsUndefined(queue.Values()[2]));
    EXPECT_TRUE(IsUndefined(queue.Priorities()[2]));
    EXPECT_EQ(c.Refs(), 2) << "moving the last entry keeps one reference";
}

TEST_F(DsPriority, MinMaxAndFind)
{
    Add(a, 5);
    Add(b, -2);
    Add(c, 9);
    EXPECT_EQ(std::string(RValue_StringText(queue.FindMin())), "b");
    EXPECT_EQ(std::string(RValue_StringText(queue.FindMax())), "c");
    EXPECT_EQ(queue.FindPriority(&a.value)->val, 5.0);
    Text missing("zz");
    EXPECT_EQ(queue.FindPriority(&missing.value), nullptr);
    Result r;
    // The result takes over the reference the queue held on "c", so the count stays at 2.
    // DeleteValue below has no result to fill and simply releases the one on "b".
    queue.DeleteMax(&r.value);
    EXPECT_EQ(r.Str(), "c");
    EXPECT_EQ(c.Refs(), 2) << "the result holds the only other reference";
    queue.DeleteValue(&b.value);
    EXPECT_EQ(queue.Size(), 1);
    EXPECT_EQ(b.Refs(), 1);
}

TEST_F(DsPriority, ChangePriorityOfMissingValueDoesNothing)
{
    Add(a, 1);
    Add(b, 2);
    Text missing("zz");
    // A priority of -5 is below both present ones, so if the missing value were added, it would
    // become the minimum. Given to "b", it beats the 1 of "a".
    const RValue p = Real(-5);
    queue.ChangePriority(&missing.value, &p);
    EXPECT_EQ(std::string(RValue_StringText(queue.FindMin())), "a");
    queue.ChangePriority(&b.value, &p);
    EXPECT_EQ(std::string(RValue_StringText(queue.FindMin())), "b");
}

TEST_F(DsPriority, EmptyDeletesGiveRealZero)
{
    Result r;
    // The slot starts with a string to prove that an empty delete overwrites it with real 0,
    // unlike the stack's Pop, which leaves the result as it was.
    RValue_SetString(&r.value, "old");
    queue.DeleteMax(&r.value);
    EXPECT_EQ(RValue_Kind(&r.value), kRValueReal);
    EXPECT_EQ(r.value.val, 0.0);
    EXPECT_EQ(queue.FindMin(), nullptr);
    EXPECT_EQ(queue.FindMax(), nullptr);
}

TEST_F(DsPriority, AssignAndClear)
{
    Add(a, 1);
    Add(b, 2);
    CDS_Priority copy;
    copy.Assign(&queue);
    EXPECT_EQ(copy.Size(), 2);
    EXPECT_EQ(a.Refs(), 3);
    copy.Clear();
    EXPECT_EQ(copy.Size(), 0);
    EXPECT_EQ(copy.Capacity(), 0);
    EXPECT_EQ(a.Refs(), 2);
}

// ---- Collector proxy ------------------------------------------------------------

class DsSequenceProxy : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // Runs after the test body, whose local containers are destroyed by then, so no container
        // still points at an object being deleted.
        for (ZkObjectBase* object : m_objects)
        {
            ZkObjectBase_Unregister(object);
            delete object;
        }
    }
    RValue NewStruct()
    {
        ZkObjectBase* object = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
        // The struct is kept in m_objects for TearDown; the returned value merely points at it and
        // owns nothing.
        m_objects.push_back(object);
        RValue v = RValue_MakeKind(kRValueObject);
        v.ptr = object;
        return v;
    }
    std::vector<ZkObjectBase*> m_objects;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

void CountVisit(const RValue* /*value*/, void* context)
{
    ++*static_cast<int*>(context);
}

int VisitCount(const DS_GCProxy* proxy)
{
    int visited = 0;
    // The proxy is handed its own owner, and the callback adds one to the counter behind the
    // context pointer for each value it is shown.
    proxy->visit(proxy->owner, CountVisit, &visited);
    return visited;
}

TEST_F(DsSequenceProxy, StructPriorityMakesTheProxy)
{
    CDS_Priority queue;
    const RValue one = Real(1);
    queue.Add(&one, &one);
    // Plain numbers need no collector support, so the proxy appears only when an object is stored,
    // here as a priority and not as a value.
    EXPECT_EQ(queue.GetProxy(), nullptr);
    const RValue object = NewStruct();
    queue.Add(&one, &object);
    ASSERT_NE(queue.GetProxy(), nullptr);
    EXPECT_EQ(queue.GetProxy()->structureKind, kDsStructurePriority);
    // Values and priorities are separate arrays and both are visited over their full capacity, so
    // the count is twice the capacity although two entries are live.
    EXPECT_EQ(VisitCount(queue.GetProxy()), 2 * queue.Capacity());
    queue.Clear();
    EXPECT_EQ(queue.GetProxy(), nullptr);
}

TEST_F(DsSequenceProxy, StackAndQueueProxiesVisitTheirRanges)
{
    CDS_Stack stack;
    CDS_Queue queue;
    const RValue object = NewStruct();
    stack.Push(&object);
    queue.Enqueue(&object);
    ASSERT_NE(stack.GetProxy(), nullptr);
    ASSERT_NE(queue.GetProxy(), nullptr);
    EXPECT_EQ(stack.GetProxy()->structureKind, kDsStructureStack);
    EXPECT_EQ(queue.GetProxy()->structureKind, kDsStructureQueue);
    EXPECT_EQ(VisitCount(stack.GetProxy()), 1) << "the stack's live entries";
    EXPECT_EQ(VisitCount(queue.GetProxy()), queue.Capacity()) << "the queue's whole storage";
    CDS_Stack copy;
    copy.Assign(&stack);
    EXPECT_NE(copy.GetProxy(), nullptr);
    // Clearing also removes the proxy, which is checked for the stack and the queue while the
    // struct still exists.
    stack.Clear();
    queue.Clear();
    copy.Clear();
    EXPECT_EQ(stack.GetProxy(), nullptr);
    EXPECT_EQ(queue.GetProxy(), nullptr);
}

// ---- Text form ----------------------------------------------------------------

std::string TakeText(char* text)
{
    // The caller owns the written buffer, so its text is copied before the buffer is freed.
    std::string s = text;
    ZK_FREE(text);
    return s;
}

TEST(DsSequenceText, StackExactTextAndRoundTrip)
{
    CDS_Stack stack;
    const RValue one = Real(1);
    stack.Push(&one);
    // Four little-endian fields: header 103 (67 hex), a count of 1, kind 0 for a real, and the
    // eight bytes of the double 1.0, which end in F03F.
    EXPECT_EQ(TakeText(stack.WriteToString()), "67000000"
                                               "01000000"
                                               "00000000"
                                               "000000000000F03F");
    Text s("ab");
    stack.Push(&s.value);
    const std::string text = TakeText(stack.WriteToString());
    CDS_Stack back;
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    EXPECT_EQ(back.Size(), 2);
    // Reading allocates just the two slots the text names, not a step of sixteen as pushing does.
    EXPECT_EQ(back.Capacity(), 2);
    EXPECT_EQ(std::string(RValue_StringText(back.Top())), "ab");
    EXPECT_EQ(TakeText(back.WriteToString()), text);
}

TEST(DsSequenceText, QueueRoundTripKeepsHeadAndTail)
{
    CDS_Queue queue;
    for (int i = 0; i < 4; ++i)
    {
        const RValue v = Real(i);
        queue.Enqueue(&v);
    }
    Result r;
    queue.Dequeue(&r.value);
    const std::string text = TakeText(queue.WriteToString());
    CDS_Queue back;
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    // The text carries the indices themselves, so the used-up first slot remains and the head is
    // read back as 1, not 0.
    EXPECT_EQ(back.HeadIndex(), 1);
    EXPECT_EQ(back.TailIndex(), 4);
    EXPECT_EQ(back.Capacity(), 16);
    EXPECT_EQ(back.Head()->val, 1.0);
    EXPECT_EQ(back.Tail()->val, 3.0);
}

TEST(DsSequenceText, PriorityRoundTrip)
{
    CDS_Priority queue;
    Text a("a");
    const RValue p = Real(4);
    queue.Add(&a.value, &p);
    const RValue v = Real(8);
    const RValue q = Real(-1);
    queue.Add(&v, &q);
    const std::string text = TakeText(queue.WriteToString());
    // The header 503 is 1F7 hex, stored low byte first, and the count of 2 follows it.
    EXPECT_EQ(text.substr(0, 16), "F701000002000000");
    CDS_Priority back;
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    EXPECT_EQ(back.Size(), 2);
    EXPECT_EQ(back.FindMin()->val, 8.0);
    EXPECT_EQ(back.FindPriority(&a.value)->val, 4.0);
}

// Wrong headers leave the structure alone; forged positions stay inside the
// slots that were read.
TEST(DsSequenceText, BadTextsAreRefusedOrContained)
{
    CDS_Stack stack;
    const RValue one = Real(1);
    stack.Push(&one);
    const std::string stackText = TakeText(stack.WriteToString());

    CDS_Queue queue;
    queue.Enqueue(&one);
    EXPECT_FALSE(queue.ReadFromString(stackText.c_str(), false));
    EXPECT_EQ(queue.Size(), 1);
    EXPECT_FALSE(queue.ReadFromString("zz", false));
    EXPECT_EQ(queue.Size(), 1);
    CDS_Priority priority;
    EXPECT_FALSE(priority.ReadFromString(stackText.c_str(), false));

    // Queue header, tail 100, head -5, two slots.
    const char* forged = "CB000000"
                         "64000000"
                         "FBFFFFFF"
                         "02000000"
                         "00000000000000000000F03F"
                         "000000000000000000000040";
    ASSERT_TRUE(queue.ReadFromString(forged, false));
    // The tail is limited to the two slots that were read and the head is raised to 0. As the tail
    // is one past the last entry, Tail gives slot 1, which holds 2.0.
    EXPECT_EQ(queue.TailIndex(), 2);
    EXPECT_EQ(queue.HeadIndex(), 0);
    EXPECT_EQ(queue.Head()->val, 1.0);
    EXPECT_EQ(queue.Tail()->val, 2.0);

    // A stack text cut after its count reads zeros.
    ASSERT_TRUE(stack.ReadFromString("6700000003000000", false));
    // The text promises three entries but holds none, so only the upper bound is checked.
    EXPECT_LE(stack.Size(), 3);
}

} // namespace
