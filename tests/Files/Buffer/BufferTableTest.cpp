/*
 * Checks the global table that maps integer indices to buffers, partly through the Buffer_
 * functions and partly through the built-ins registered under names such as buffer_create. A named
 * call looks up its record, hands an array of RValues to Builtin_Call and returns a result whose
 * reference the test must drop. The fixture empties table and registry around each test, and
 * expected indices such as 0 and 1 rest on that. Failures arrive as a ZkVLSException, or as plain
 * return values while errors are suppressed.
 */
#include "BufferTestSupport.h"

#include "Files/Buffer/BufferFast.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Stands for "nothing raised", so one string comparison covers both the quiet and the raising
// cases.
constexpr const char* kNone = "<none>";

// Every case starts with an empty table (its capacity is what earlier cases
// left: the table never shrinks) and a registry holding only the buffer
// built-ins.
class BufferTable : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Buffer_DeleteAll();
        Builtin_FreeAll();
        Buffer_RegisterBuiltins();
        Error_SetSuppressed(false);
    }

    void TearDown() override
    {
        // The error switches are global too. A case that stops early with suppression on would
        // otherwise silence the errors the next test waits for.
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        Buffer_DeleteAll();
        Builtin_FreeAll();
    }

    // Calls a built-in with real arguments; the caller drops the result.
    static RValue Call(const char* name, std::initializer_list<double> numbers)
    {
        std::vector<RValue> args;
        for (double x : numbers)
            args.push_back(RValue_MakeReal(x));
        return CallWith(name, args);
    }

    static RValue CallWith(const char* name, std::vector<RValue>& args)
    {
        int32_t id = kFunctionIdNone;
        BuiltinRecord* entry = nullptr;
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        EXPECT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr)) << name;
        // The count must match the registered one exactly, so a built-in whose argument list
        // changes shows up in each test that calls it.
        EXPECT_EQ(entry->argumentCount, int32_t(args.size())) << name;
        RValue result = RValue_MakeUndefined();
        Builtin_Call(entry, result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }

    // The numeric result of a call (typed reads give int32 values).
    static double CallReal(const char* name, std::initializer_list<double> numbers)
    {
        // Value takes over the result's reference and drops it after the number has been read out.
        Value result(Call(name, numbers));
        return RValue_ToReal(&result.v);
    }

    // The message of the runtime error the call raises, or kNone.
    static std::string ErrorOf(const char* name, std::initializer_list<double> numbers)
    {
        try
        {
            Value result(Call(name, numbers));
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return kNone;
    }

    // The result of a call while errors are suppressed.
    static double SuppressedReal(const char* name, std::initializer_list<double> numbers)
    {
        // Suppression covers just this one call. Should the call throw all the same, TearDown
        // switches it off again.
        Error_SetSuppressed(true);
        const double x = CallReal(name, numbers);
        Error_SetSuppressed(false);
        return x;
    }

    static int32_t Capacity()
    {
        int32_t capacity = 0;
        // The live count is ignored here; the capacity comes back through the pointer.
        Buffer_CountLive(&capacity);
        return capacity;
    }
};

TEST_F(BufferTable, FirstGrowthMakes32SlotsThenEachGrowthDoubles)
{
    const int32_t before = Capacity();
    EXPECT_EQ(Buffer_Create(1, kBufferFixed, 1), 0);
    // With no table yet, the first create must make the first capacity. With one left by earlier
    // tests, the same checks start from its size instead.
    const int32_t capacity = before == 0 ? kBufferTableFirstCapacity : before;
    EXPECT_EQ(Capacity(), capacity);
    // Fills the table to the last slot. With 32 slots this creates 1 to 31, the next create
    // answers 32, the capacity becomes 64 and 33 buffers are live.
    for (int32_t i = 1; i < capacity; ++i)
        ASSERT_EQ(Buffer_Create(1, kBufferFixed, 1), i);
    EXPECT_EQ(Capacity(), capacity);
    // The first buffer past a full table lands in the first new slot.
    EXPECT_EQ(Buffer_Create(1, kBufferFixed, 1), capacity);
    EXPECT_EQ(Capacity(), capacity * 2);
    int32_t reported = 0;
    EXPECT_EQ(Buffer_CountLive(&reported), capacity + 1);
    EXPECT_EQ(reported, capacity * 2);
}

TEST_F(BufferTable, LowestFreeSlotIsReusedFirst)
{
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(Buffer_Create(8, kBufferGrow, 1), i);
    // Leaves a hole between 0 and 2. The next create must fill it, and only the one after that
    // moves on to 3.
    Buffer_Delete(1);
    EXPECT_EQ(Buffer_Get(1), nullptr);
    EXPECT_EQ(Buffer_Create(8, kBufferGrow, 1), 1);
    EXPECT_EQ(Buffer_Create(8, kBufferGrow, 1), 3);
}

TEST_F(BufferTable, GetAnswersNullOutsideTheTableAndForAReservedSlot)
{
    const int32_t index = Buffer_ReserveSlot();
    ASSERT_EQ(index, 0);
    // Taken but not yet a buffer: nobody may use it.
    EXPECT_EQ(Buffer_Get(index), nullptr);
    // A reserved slot counts as live although Buffer_Get answers null for it, which is why the
    // create below gets 1 and not 0.
    EXPECT_EQ(Buffer_CountLive(nullptr), 1);
    EXPECT_EQ(Buffer_Create(4, kBufferFixed, 1), 1);
    EXPECT_EQ(Buffer_Get(-1), nullptr);
    // The capacity itself is the first index past the end, so this catches a bound check that is
    // off by one.
    EXPECT_EQ(Buffer_Get(Capacity()), nullptr);
    // Delete also gives back a slot that never got a buffer: the live count falls from 2 to 1 and
    // the next create receives 0.
    Buffer_Delete(index);
    EXPECT_EQ(Buffer_CountLive(nullptr), 1);
    EXPECT_EQ(Buffer_Create(4, kBufferFixed, 1), 0);
}

TEST_F(BufferTable, CreateMakesTheClassOfTheType)
{
    for (int type : {kBufferFixed, kBufferGrow, kBufferWrap, kBufferFast, kBufferVBuffer})
    {
        const int32_t index = Buffer_Create(16, type, 4);
        IBuffer* buffer = Buffer_Get(index);
        ASSERT_NE(buffer, nullptr) << type;
        EXPECT_EQ(buffer->m_Type, type);
        EXPECT_EQ(buffer->m_Size, 16);
        EXPECT_EQ(buffer->m_Alignment, 4);
        // Only the fast type has a class of its own to look for here; the other four must not turn
        // out to be Buffer_Fast.
        EXPECT_EQ(dynamic_cast<Buffer_Fast*>(buffer) != nullptr, type == kBufferFast) << type;
    }
}

TEST_F(BufferTable, UnknownTypeRaisesAndTakesNoSlot)
{
    const std::string expected = "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                                 "buffer_fast, buffer_vbuffer";
    try
    {
        Buffer_Create(4, 5, 1);
        ADD_FAILURE() << "no error raised";
    }
    catch (const ZkVLSException& exception)
    {
        EXPECT_EQ(exception.Message(), expected);
    }
    Error_SetSuppressed(true);
    // With errors suppressed the same failure comes back as kBufferNoIndex, so callers have to
    // check the index before using it.
    EXPECT_EQ(Buffer_Create(4, -1, 1), kBufferNoIndex);
    Error_SetSuppressed(false);
    // Neither failed create may keep a slot. A leaked one would be counted here and would push the
    // next index to 1.
    EXPECT_EQ(Buffer_CountLive(nullptr), 0);
    EXPECT_EQ(Buffer_Create(4, kBufferFixed, 1), 0);
}

TEST_F(BufferTable, ConcurrentReservationsNeverShareASlot)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    std::vector<int32_t> got[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&got, t]
            {
                // Each thread appends to its own vector, so the reservation is the only thing the
                // threads compete for.
                for (int i = 0; i < kPerThread; ++i)
                    got[t].push_back(Buffer_ReserveSlot());
            });
    for (std::thread& thread : threads)
        thread.join();
    std::set<int32_t> all;
    for (const auto& list : got)
        all.insert(list.begin(), list.end());
    // 4 times 50 gives 200 distinct indices. With the lowest 0 and the highest 199, the range has
    // no gap and no duplicate, even if the table had to grow while the threads were running.
    EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
    EXPECT_EQ(*all.begin(), 0);
    EXPECT_EQ(*all.rbegin(), kThreads * kPerThread - 1);
}

TEST_F(BufferTable, CreateFromMemoryCopiesForFastAndWrapsOtherwise)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    auto* owned = static_cast<uint8_t*>(ZK_ALLOC(sizeof bytes));
    memcpy(owned, bytes, sizeof bytes);

    // Passing true hands the block over, so the test doesn't free it, although a fast buffer keeps
    // its bytes in a block of its own.
    IBuffer* fast = Buffer_Get(Buffer_CreateFromMemory(owned, 5, true, kBufferFast, 1));
    ASSERT_NE(fast, nullptr);
    EXPECT_NE(fast->m_pData, owned);
    EXPECT_EQ(BufferBytes(*fast, 0, 5), std::vector<uint8_t>(bytes, bytes + 5));
    // The copied bytes count as written, which leaves the position behind them; reading them needs
    // a seek to the start first. The wrapped buffer below starts at 0 instead.
    EXPECT_EQ(fast->m_Position, 5);
    EXPECT_EQ(fast->m_UsedSize, 5);

    auto* wrapped = static_cast<uint8_t*>(ZK_ALLOC(sizeof bytes));
    memcpy(wrapped, bytes, sizeof bytes);
    IBuffer* fixed = Buffer_Get(Buffer_CreateFromMemory(wrapped, 5, true, kBufferFixed, 1));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->m_pData, wrapped);
    EXPECT_EQ(fixed->m_Position, 0);
    EXPECT_EQ(fixed->m_UsedSize, 5);
    EXPECT_EQ(fixed->m_Type, kBufferFixed);

    // Memory the caller keeps is left alone when the buffer goes.
    uint8_t kept[5] = {9, 9, 9, 9, 9};
    // kept lives on the stack and was never allocated, so passing false matters: the buffer must
    // not free it.
    const int32_t index = Buffer_CreateFromMemory(kept, 5, false, kBufferGrow, 1);
    ASSERT_NE(Buffer_Get(index), nullptr);
    Buffer_Delete(index);
    EXPECT_EQ(kept[0], 9);
}

// A buffer over a handed-in block whose bytes start inside it: it reads
// from there, is fixed and wholly used, and frees the block itself (the
// sanitizer build reports any other pointer freed, or the block left).
TEST_F(BufferTable, CreateOverBlockStartsAtTheOffsetAndFreesTheBlock)
{
    const char text[] = "headerpayload";
    // The block holds 14 bytes: 6 of "header", 7 of "payload" and the terminator. Offset 6 with
    // length 7 leaves the terminator out.
    auto* block = static_cast<uint8_t*>(ZK_ALLOC(sizeof text));
    memcpy(block, text, sizeof text);
    const int32_t index = Buffer_CreateOverBlock(block, 6, 7);
    IBuffer* buffer = Buffer_Get(index);
    ASSERT_NE(buffer, nullptr);
    // m_pData is not the address that was allocated, so the buffer has to remember the start of
    // the block separately to free it.
    EXPECT_EQ(buffer->m_pData, block + 6);
    EXPECT_EQ(buffer->m_Size, 7);
    EXPECT_EQ(buffer->m_UsedSize, 7);
    EXPECT_EQ(buffer->m_Position, 0);
    EXPECT_EQ(buffer->m_Type, kBufferFixed);
    EXPECT_EQ(BufferBytes(*buffer, 0, 7), std::vector<uint8_t>(text + 6, text + 13));
    Buffer_Delete(index);
}

TEST_F(BufferTable, WriteRoutinesRefuseAnIndexNamingNoBuffer)
{
    const int32_t index = Buffer_Create(4, kBufferFixed, 1);
    const uint8_t bytes[] = {7, 8};
    // Both routines write at the buffer's current position and move it on, so the 9 written next
    // follows the 7 and 8.
    EXPECT_EQ(Buffer_WriteBytesAt(index, bytes, 2), kBufferOk);
    Value v(RValue_MakeReal(9));
    EXPECT_EQ(Buffer_WriteValue(index, kBufferU8, &v.v), kBufferOk);
    EXPECT_EQ(BufferBytes(*Buffer_Get(index), 0, 3), (std::vector<uint8_t>{7, 8, 9}));

    try
    {
        Buffer_WriteBytesAt(7, bytes, 2);
        ADD_FAILURE() << "no error raised";
    }
    catch (const ZkVLSException& exception)
    {
        EXPECT_STREQ(exception.Message(), "Illegal Buffer Index 7");
    }
    Error_SetSuppressed(true);
    // A negative index and one far past the table take the same path: -1 while suppressed, a
    // raised error otherwise.
    EXPECT_EQ(Buffer_WriteBytesAt(-3, bytes, 2), -1);
    EXPECT_EQ(Buffer_WriteValue(40000, kBufferU8, &v.v), -1);
    Error_SetSuppressed(false);
}

TEST_F(BufferTable, BufferCreateChecksSizeAndAlignment)
{
    struct Case
    {
        double size, alignment;
        const char* error;
    };
    // The limits are inclusive: an alignment of 1024 passes and 1025 fails, and a size of 0 is
    // allowed while -1 is not.
    const Case cases[] = {
        {-1, 1, "buffer_create: Illegal size -1"},
        {8, 0, "buffer_create: Illegal alignment size 0"},
        {8, 1025, "buffer_create: Illegal alignment size 1025"},
        {0, 1, kNone},
        {8, 1024, kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf("buffer_create", {c.size, kBufferFixed, c.alignment}), c.error) << c.size;
    EXPECT_EQ(SuppressedReal("buffer_create", {8, kBufferFixed, 0}), -1.0);
    EXPECT_EQ(SuppressedReal("buffer_create", {8, 9, 1}), -1.0);

    // An alignment of 3 is stored as 4, a power of two, whereas 1024 already is one and stays.
    const double three = CallReal("buffer_create", {8, kBufferGrow, 3});
    EXPECT_EQ(CallReal("buffer_get_alignment", {three}), 4.0);
    const double big = CallReal("buffer_create", {8, kBufferGrow, 1024});
    EXPECT_EQ(CallReal("buffer_get_alignment", {big}), 1024.0);
    EXPECT_EQ(CallReal("buffer_get_type", {big}), double(kBufferGrow));
}

TEST_F(BufferTable, DeleteIsQuietForNoBufferAndRefusesABufferInUse)
{
    EXPECT_EQ(ErrorOf("buffer_delete", {-1}), kNone);
    EXPECT_EQ(ErrorOf("buffer_delete", {5000}), kNone);
    const double index = CallReal("buffer_create", {4, kBufferFixed, 1});
    // m_InUse counts the holders of the buffer. It is set by hand here to play two of them, and
    // the message repeats the number.
    Buffer_Get(int32_t(index))->m_InUse = 2;
    EXPECT_EQ(ErrorOf("buffer_delete", {index}), "Cannot delete buffer, it's in use by 2 others");
    // The refused delete must leave the buffer in its slot, since its holders still rely on it.
    EXPECT_NE(Buffer_Get(int32_t(index)), nullptr);
    Buffer_Get(int32_t(index))->m_InUse = 0;
    EXPECT_EQ(ErrorOf("buffer_delete", {index}), kNone);
    Value exists(Call("buffer_exists", {index}));
    // The answer is a true bool and not a real, though its number is still read from val.
    EXPECT_EQ(RValue_Kind(&exists.v), kRValueBool);
    EXPECT_EQ(exists.v.val, 0.0);
}

TEST_F(BufferTable, QueriesAnswerQuietlyForValuesNamingNoBuffer)
{
    const double index = CallReal("buffer_create", {4, kBufferWrap, 2});
    std::vector<RValue> undefinedArg{RValue_MakeUndefined()};
    // Points at a live buffer on purpose: an address must not be taken for an index, even when it
    // is the right address.
    std::vector<RValue> pointerArg{RValue_MakePtr(Buffer_Get(int32_t(index)))};
    std::vector<RValue> int64Arg{RValue_MakeInt64(int64_t(index))};
    for (std::vector<RValue>* args : {&undefinedArg, &pointerArg})
    {
        Value exists(CallWith("buffer_exists", *args));
        EXPECT_EQ(RValue_Kind(&exists.v), kRValueBool);
        EXPECT_EQ(exists.v.val, 0.0);
        Value type(CallWith("buffer_get_type", *args));
        EXPECT_EQ(type.v.val, -1.0);
        Value alignment(CallWith("buffer_get_alignment", *args));
        EXPECT_EQ(alignment.v.val, -1.0);
    }
    // An int64 does name a buffer, so the kind of number doesn't matter, only that it is one.
    Value exists(CallWith("buffer_exists", int64Arg));
    EXPECT_EQ(exists.v.val, 1.0);
    Value type(CallWith("buffer_get_type", int64Arg));
    EXPECT_EQ(type.v.val, double(kBufferWrap));
    // One past the only live index: the slot is free, and the query answers -1 without raising.
    EXPECT_EQ(CallReal("buffer_get_type", {index + 1}), -1.0);

    // A text holding a number names the buffer of that number.
    std::vector<RValue> textArg{RValue_MakeUndefined()};
    RValue_SetString(&textArg[0], "0");
    Value named(CallWith("buffer_get_alignment", textArg));
    // The vector doesn't release what its elements refer to, so the string's reference is dropped
    // by hand once the call is over.
    RValue_DropRef(&textArg[0]);
    EXPECT_EQ(named.v.val, 2.0);
}

TEST_F(BufferTable, EveryOtherBuiltInRaisesForAnIndexNamingNoBuffer)
{
    struct Case
    {
        const char* name;
        std::initializer_list<double> args;
    };
    // No buffer is created in this test, so index 3 names nothing; the remaining arguments are
    // plausible, leaving the index as the thing to complain about.
    const Case cases[] = {
        {"buffer_write", {3, kBufferU8, 1}},
        {"buffer_read", {3, kBufferU8}},
        {"buffer_poke", {3, 0, kBufferU8, 1}},
        {"buffer_peek", {3, 0, kBufferU8}},
        {"buffer_seek", {3, 0, 0}},
        {"buffer_fill", {3, 0, kBufferU8, 1, 4}},
        {"buffer_get_size", {3}},
        {"buffer_tell", {3}},
        {"buffer_resize", {3, 8}},
        {"buffer_get_address", {3}},
        {"buffer_set_used_size", {3, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.name, c.args), "Illegal Buffer Index 3") << c.name;
    EXPECT_EQ(SuppressedReal("buffer_get_size", {3}), -1.0);
    EXPECT_EQ(SuppressedReal("buffer_tell", {3}), -1.0);
    EXPECT_EQ(SuppressedReal("buffer_write", {3, kBufferU8, 1}), -1.0);
    EXPECT_EQ(SuppressedReal("buffer_seek", {3, 0, 0}), -1.0);
}

TEST_F(BufferTable, WriteReadSeekPeekAndPoke)
{
    const double b = CallReal("buffer_create", {4, kBufferFixed, 1});
    // 513 takes two of the four bytes. The U32 then needs four with two left and answers -2, while
    // the unknown type 99 answers -1.
    EXPECT_EQ(CallReal("buffer_write", {b, kBufferU16, 513}), 0.0);
    EXPECT_EQ(CallReal("buffer_write", {b, kBufferU32, 1}), -2.0);
    EXPECT_EQ(CallReal("buffer_write", {b, 99, 1}), -1.0);
    // Still 2, so neither failed write moved the position.
    EXPECT_EQ(CallReal("buffer_tell", {b}), 2.0);
    EXPECT_EQ(CallReal("buffer_seek", {b, kBufferSeekStart, 0}), 0.0);
    EXPECT_EQ(CallReal("buffer_read", {b, kBufferU16}), 513.0);
    // A bad data type reads nothing and raises nothing.
    EXPECT_EQ(ErrorOf("buffer_read", {b, 99}), kNone);
    // Seeking to the size itself is allowed and answers the new position; only the read from there
    // fails.
    EXPECT_EQ(CallReal("buffer_seek", {b, kBufferSeekStart, 4}), 4.0);
    EXPECT_EQ(ErrorOf("buffer_read", {b, kBufferU8}), "Attempting to read from outside the buffer, returning 0");
    EXPECT_EQ(SuppressedReal("buffer_read", {b, kBufferU8}), 0.0);

    // Peeking outside the buffer gives undefined and raises nothing, unlike buffer_read at the
    // same place.
    Value none(Call("buffer_peek", {b, 4, kBufferU8}));
    EXPECT_EQ(RValue_Kind(&none.v), kRValueUndefined);
    Call("buffer_poke", {b, 3, kBufferU8, 77});
    EXPECT_EQ(CallReal("buffer_peek", {b, 3, kBufferU8}), 77.0);
    EXPECT_EQ(CallReal("buffer_get_size", {b}), 4.0);
}

TEST_F(BufferTable, CopyChecksBothIndicesAndRefusesOneBufferForBoth)
{
    const double a = CallReal("buffer_create", {4, kBufferFixed, 1});
    const double b = CallReal("buffer_create", {4, kBufferGrow, 1});
    SetBytes(*Buffer_Get(int32_t(a)), 0, {1, 2, 3, 4});
    EXPECT_EQ(ErrorOf("buffer_copy", {9, 0, 4, b, 0}), "Illegal Source Buffer Index 9");
    EXPECT_EQ(ErrorOf("buffer_copy", {a, 0, 4, 9, 0}), "Illegal Destination Buffer Index 9");
    // Refused whatever the offsets are, and the bytes compared next show that nothing was moved
    // before the refusal.
    EXPECT_EQ(ErrorOf("buffer_copy", {a, 0, 4, a, 1}), "Source and Destination buffers can't be the same");
    EXPECT_EQ(BufferBytes(*Buffer_Get(int32_t(a)), 0, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Into a grow buffer past its end: it grows to fit.
    EXPECT_EQ(CallReal("buffer_copy", {a, 1, 3, b, 3}), 0.0);
    // Offset 3 plus 3 bytes makes 6, up from the 4 it was created with.
    EXPECT_EQ(CallReal("buffer_get_size", {b}), 6.0);
    EXPECT_EQ(BufferBytes(*Buffer_Get(int32_t(b)), 3, 3), (std::vector<uint8_t>{2, 3, 4}));
}

TEST_F(BufferTable, FillTakesItsArgumentsInTheirOrder)
{
    const double b = CallReal("buffer_create", {8, kBufferFixed, 4});
    // The order is buffer, offset, type, value, byte count. If value and count were swapped, the
    // bytes would be 8 instead of 9. Alignment 4 puts the values at offsets 0 and 4 and leaves the
    // gaps untouched.
    Call("buffer_fill", {b, 0, kBufferU8, 9, 8});
    EXPECT_EQ(BufferBytes(*Buffer_Get(int32_t(b)), 0, 8), (std::vector<uint8_t>{9, 0, 0, 0, 9, 0, 0, 0}));
}

TEST_F(BufferTable, SizeofFollowsTheDataTypeTable)
{
    // Strings and texts have no fixed size and answer 0, as do the numbers 0, 14 and -1, so a
    // caller can't tell the two groups apart by the size.
    const std::pair<double, double> cases[] = {
        {0, 0},          {kBufferU8, 1},   {kBufferS16, 2}, {kBufferF64, 8}, {kBufferBool, 1}, {kBufferString, 0},
        {kBufferU64, 8}, {kBufferText, 0}, {14, 0},         {-1, 0}};
    for (const auto& [type, size] : cases)
        EXPECT_EQ(CallReal("buffer_sizeof", {type}), size) << type;
}

TEST_F(BufferTable, SetUsedSizeNeverLowersItAndStopsAtTheSize)
{
    const double b = CallReal("buffer_create", {10, kBufferFixed, 1});
    IBuffer* buffer = Buffer_Get(int32_t(b));
    Call("buffer_set_used_size", {b, 6});
    EXPECT_EQ(buffer->m_UsedSize, 6);
    // A smaller value is ignored without an error, and 50 is cut to the size of 10. Only a
    // negative value raises.
    Call("buffer_set_used_size", {b, 2});
    EXPECT_EQ(buffer->m_UsedSize, 6);
    Call("buffer_set_used_size", {b, 50});
    EXPECT_EQ(buffer->m_UsedSize, 10);
    EXPECT_EQ(ErrorOf("buffer_set_used_size", {b, -1}), "Illegal size passed to buffer_set_used_size -1");
    EXPECT_EQ(buffer->m_UsedSize, 10);
}

TEST_F(BufferTable, ResizeAndAddress)
{
    const double b = CallReal("buffer_create", {4, kBufferFixed, 8});
    // An explicit resize works on a fixed buffer too; the type only rules out growth during
    // writes.
    Call("buffer_resize", {b, 12});
    EXPECT_EQ(CallReal("buffer_get_size", {b}), 12.0);
    Value address(Call("buffer_get_address", {b}));
    ASSERT_EQ(RValue_Kind(&address.v), kRValuePtr);
    // The whole address, not a cut word of it.
    EXPECT_EQ(address.v.ptr, static_cast<void*>(Buffer_Get(int32_t(b))->m_pData));
}

// A sound or a pending load holds a pointer into the block; moving the
// block under it would leave that pointer dangling.
TEST_F(BufferTable, ResizeIsRefusedWhileTheBufferIsInUse)
{
    const double b = CallReal("buffer_create", {16, kBufferFixed, 1});
    IBuffer* buffer = Buffer_Get(int32_t(b));
    const uint8_t* block = buffer->m_pData;
    buffer->m_InUse = 2;
    EXPECT_EQ(ErrorOf("buffer_resize", {b, 64}), "Cannot resize buffer, it's in use by 2 others");
    // The refusal has to come before any reallocation: both the block's address and the size must
    // be what they were.
    EXPECT_EQ(buffer->m_pData, block);
    EXPECT_EQ(CallReal("buffer_get_size", {b}), 16.0);
    buffer->m_InUse = 0;
    // The same call goes through once the count is back at 0, so the count alone was in its way.
    Call("buffer_resize", {b, 64});
    EXPECT_EQ(CallReal("buffer_get_size", {b}), 64.0);
}

TEST_F(BufferTable, FastBufferReadPastTheEndGivesZeroWithoutAnError)
{
    const double b = CallReal("buffer_create", {1, kBufferFast, 1});
    EXPECT_EQ(CallReal("buffer_write", {b, kBufferU8, 300}), 0.0);
    EXPECT_EQ(CallReal("buffer_write", {b, kBufferU8, 1}), -2.0);
    // The buffer is full as well, yet the answer is -4 and not -2: the type is judged before the
    // room.
    EXPECT_EQ(CallReal("buffer_write", {b, kBufferU16, 1}), -4.0);
    EXPECT_EQ(CallReal("buffer_seek", {b, kBufferSeekStart, 0}), 0.0);
    Value byte(Call("buffer_read", {b, kBufferU8}));
    ASSERT_EQ(RValue_Kind(&byte.v), kRValueReal);
    EXPECT_EQ(byte.v.val, 44.0);
    // The same read on a fixed buffer raises an error. Here the script gets a plain 0, which it
    // can't tell from a stored zero byte.
    EXPECT_EQ(ErrorOf("buffer_read", {b, kBufferU8}), kNone);
    EXPECT_EQ(CallReal("buffer_read", {b, kBufferU8}), 0.0);
}

} // namespace
