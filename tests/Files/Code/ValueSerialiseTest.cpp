// The tagged value form in binary buffers, and saving and loading the global
// variables through it.
#include "Files/Code/ValueSerialise.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "support/FailingAllocations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Far beyond any block these records could need.
constexpr size_t kLargeRequestBytes = size_t(1) << 20;

// Owns a growing buffer and the list of values to release. Values from RoundTrip and NewArray are
// recorded in `made`, so tests use them freely and must not drop them.
class ValueSerialiseTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        for (RValue& value : made)
            RValue_DropRef(&value);
    }

    // Writes the value, rewinds and reads it back into a fresh value.
    RValue RoundTrip(const RValue& value)
    {
        // The start is the current position and not 0, so several round trips in one test can
        // follow each other in the same buffer.
        const int32_t start = buffer.m_Position;
        RValue_WriteToBuffer(&value, &buffer);
        buffer.Seek(kBufferSeekStart, start);
        RValue back = RValue_MakeUndefined();
        RValue_ReadFromBuffer(&back, &buffer);
        // The recorded entry is the one that gets released; the returned value is for looking at.
        made.push_back(back);
        return back;
    }

    // Builds an array value from the given elements. A nested array passed as an element came from
    // its own call, so it has its own entry in `made`.
    RValue NewArray(const std::vector<RValue>& elements)
    {
        RValue value = RValue_MakeKind(kRValueArray);
        RefDynamicArrayOfRValue* array = Array_New();
        value.ptr = array;
        for (const RValue& element : elements)
            Array_PushValue(array, &element);
        made.push_back(value);
        return value;
    }

    Buffer_Standard buffer{16, kBufferGrow, 1};
    std::vector<RValue> made;
};

TEST_F(ValueSerialiseTest, ScalarKindsRoundTripWithTheirKindWordAndPayload)
{
    struct Case
    {
        const char* label;
        RValue value;
    };
    // One case per kind without a string, array or object behind it. The int64 case is minus two
    // to the 40th, whose low 32 bits are all zero, so losing the high word would show.
    const Case cases[] = {
        {"number", RValue_MakeReal(-2.5)},        {"bool", RValue_MakeBool(true)},
        {"int32", RValue_MakeInt32(-7)},          {"int64", RValue_MakeInt64(INT64_C(-1) << 40)},
        {"undefined", RValue_MakeUndefined()},    {"null", RValue_MakeKind(kRValueNull)},
        {"unset", RValue_MakeKind(kRValueUnset)},
    };
    for (const Case& c : cases)
    {
        RValue back = RoundTrip(c.value);
        EXPECT_EQ(back.kind, c.value.kind) << c.label;
        // Comparing v64 compares the payload as raw bits, so the same check serves reals, integers
        // and the kinds that carry no payload.
        EXPECT_EQ(back.v64, c.value.v64) << c.label;
    }
}

TEST_F(ValueSerialiseTest, TheFormIsTheKindWordThenThePayloadAndNoFlags)
{
    // Each byte of this number differs, so the expected bytes 4, 3, 2, 1 pin down the
    // little-endian order as well as the value.
    RValue value = RValue_MakeInt32(0x01020304);
    // Sets flag bits that must neither reach the buffer nor come back on reading.
    value.flags = 0xFF;
    RValue_WriteToBuffer(&value, &buffer);
    // Four bytes of kind and four of payload make 8; written flags would make the record longer.
    ASSERT_EQ(buffer.m_UsedSize, 8);
    const uint8_t expected[] = {7, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(buffer.m_pData, expected, sizeof(expected)), 0);
    buffer.Seek(kBufferSeekStart, 0);
    RValue back = RValue_MakeUndefined();
    RValue_ReadFromBuffer(&back, &buffer);
    EXPECT_EQ(back.flags, 0u);
}

TEST_F(ValueSerialiseTest, StringsRoundTripAndAMissingTextComesBackAsByte4)
{
    RValue text;
    RValue_InitString(&text, "hello");
    made.push_back(text);
    RValue textBack = RoundTrip(text);
    EXPECT_STREQ(RValue_StringText(&textBack), "hello");

    // A value of string kind that was never given a string record. It stays a string after the
    // round trip, with the one-character text \x04 instead of a null.
    RValue missing = RValue_MakeKind(kRValueString);
    RValue back = RoundTrip(missing);
    ASSERT_EQ(RValue_Kind(&back), uint32_t(kRValueString));
    EXPECT_STREQ(RValue_StringText(&back), "\x04");
}

TEST_F(ValueSerialiseTest, ArraysOfArraysComeBackAsNewUnsharedUnownedArrays)
{
    RValue inner = NewArray({RValue_MakeInt32(1), RValue_MakeBool(false)});
    // The three elements are an array, a number and an empty array, so nesting, mixed kinds and
    // length zero all go through one record.
    RValue outer = NewArray({inner, RValue_MakeReal(3.0), NewArray({})});
    RValue back = RoundTrip(outer);

    RefDynamicArrayOfRValue* array = RValue_GetArray(&back);
    ASSERT_NE(array, nullptr);
    // A different address shows that the elements were rebuilt into a new array and not shared
    // with the one that was written.
    ASSERT_NE(array, RValue_GetArray(&outer));
    ASSERT_EQ(array->length, 3);
    // A sharing count of 1 and owner 0 mean the new array belongs to nobody but the value just
    // read; the nested array must meet the same rule.
    EXPECT_EQ(array->sharingCount, 1);
    EXPECT_EQ(array->owner, 0);
    RefDynamicArrayOfRValue* innerBack = RValue_GetArray(&array->elements[0]);
    ASSERT_NE(innerBack, nullptr);
    EXPECT_EQ(innerBack->length, 2);
    EXPECT_EQ(innerBack->sharingCount, 1);
    EXPECT_EQ(innerBack->owner, 0);
    EXPECT_EQ(RValue_Kind(&innerBack->elements[0]), uint32_t(kRValueInt32));
    EXPECT_EQ(RValue_Kind(&innerBack->elements[1]), uint32_t(kRValueBool));
    EXPECT_EQ(RValue_Kind(&array->elements[1]), uint32_t(kRValueReal));
    EXPECT_EQ(Array_Length(RValue_GetArray(&array->elements[2])), 0);
}

TEST_F(ValueSerialiseTest, APointerKeepsOnlyItsLowWord)
{
    RValue pointer = RValue_MakePtr(reinterpret_cast<void*>(uintptr_t(0x123456789ABCull)));
    RValue back = RoundTrip(pointer);
    EXPECT_EQ(RValue_Kind(&back), uint32_t(kRValuePtr));
    // The upper part, 0x1234, is lost and reads back as zero: 0x123456789ABC becomes 0x56789ABC.
    // The kind survives, but the address does not.
    EXPECT_EQ(uint64_t(back.v64), 0x56789ABCull);
}

TEST_F(ValueSerialiseTest, AStructWritesOnlyItsKindAndReadsBackWithoutAnObject)
{
    ZkObjectBase* object = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = object;
    RValue_WriteToBuffer(&value, &buffer);
    // Just the kind word is written, with no members and no pointer, which is why reading can give
    // back no more than an object value with a null pointer.
    EXPECT_EQ(buffer.m_UsedSize, 4);
    buffer.Seek(kBufferSeekStart, 0);
    RValue back = RValue_MakeUndefined();
    RValue_ReadFromBuffer(&back, &buffer);
    EXPECT_EQ(RValue_Kind(&back), uint32_t(kRValueObject));
    EXPECT_EQ(back.ptr, nullptr);
}

// A wrapping buffer never runs out of bytes to read, but holds no array
// longer than itself either.
TEST_F(ValueSerialiseTest, ADamagedArrayLengthNeverBecomesAnAllocation)
{
    Buffer_Standard wrapping(64, kBufferWrap, 1);
    for (IBuffer* target : {static_cast<IBuffer*>(&buffer), static_cast<IBuffer*>(&wrapping)})
        for (int32_t length : {-5, 0x7FFFFFF0})
        {
            SCOPED_TRACE(target == &buffer ? "growing" : "wrapping");
            // Both lengths are tried on the same buffer, so each round overwrites the record of
            // the round before.
            target->Seek(kBufferSeekStart, 0);
            RValue kind = RValue_MakeInt64(kRValueArray);
            target->Write(kBufferU32, &kind);
            RValue lengthValue = RValue_MakeInt32(length);
            target->Write(kBufferS32, &lengthValue);
            target->Seek(kBufferSeekStart, 0);
            RValue back = RValue_MakeUndefined();
            {
                // Counts requests beyond one mebibyte while the read runs. The inner scope ends
                // the watch before `made` grows or the checks allocate.
                LargeRequests large(kLargeRequestBytes);
                RValue_ReadFromBuffer(&back, target);
                EXPECT_EQ(large.Refused(), 0) << length;
            }
            // Recorded before the assertion, which leaves the test on failure, so that TearDown
            // still releases the array.
            made.push_back(back);
            ASSERT_NE(RValue_GetArray(&back), nullptr) << length;
            // A bad length gives an empty array, not a failed read or a value of another kind.
            EXPECT_EQ(Array_Length(RValue_GetArray(&back)), 0) << length;
        }
}

TEST_F(ValueSerialiseTest, ReadingReleasesTheOldContentFirst)
{
    RValue value;
    RValue_InitString(&value, "old");
    SharedString* record = value.pString;
    // The extra reference keeps the record alive after the value lets go of it, so its count can
    // still be read.
    record->m_RefCount.fetch_add(1);
    const int32_t before = record->m_RefCount.load();
    RValue number = RValue_MakeReal(1.0);
    RValue_WriteToBuffer(&number, &buffer);
    buffer.Seek(kBufferSeekStart, 0);
    RValue_ReadFromBuffer(&value, &buffer);
    // Exactly one reference is gone, the one the value held. The test's own reference is released
    // at the end.
    EXPECT_EQ(record->m_RefCount.load(), before - 1);
    EXPECT_EQ(value.val, 1.0);
    SharedString_Release(record);
}

// ---- Saved globals -------------------------------------------------------------------------

class SavedGlobalsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The global object is shared process state, so the earlier pointer is kept and put back
        // in TearDown.
        savedGlobal = g_pGlobalObject;
        // kGlobals has to agree with the names added below and with the slots allocated, since the
        // saved record is checked against the global count.
        Variable_InitTables(kGlobals, 0);
        for (const char* name : {"score", "lives", "title"})
            Variable_AddGlobalName(name);
        global = ZkObjectBase_Alloc(kGlobals, kRValueUnset, kObjectKindStruct, true);
        g_pGlobalObject = global;
        global->slots[0] = RValue_MakeReal(12.0);
        global->slots[1] = RValue_MakeInt32(3);
        RValue_InitString(&global->slots[2], "map");
        ASSERT_TRUE(GlobalFlags_Resize(2));
        // One flag set and one clear, so a load that drops, swaps or fills the flags would show.
        g_GlobalFlags.bytes[0] = 1;
        g_GlobalFlags.bytes[1] = 0;
    }

    void TearDown() override
    {
        // The slots are released while the tables and the global object are still in place; the
        // string in slot 2 holds a reference.
        for (int32_t i = 0; i < kGlobals; ++i)
            RValue_DropRef(&global->slots[i]);
        g_pGlobalObject = savedGlobal;
        GlobalFlags_Free();
        Variable_FreeTables();
    }

    static constexpr int32_t kGlobals = 3;
    ZkObjectBase* savedGlobal = nullptr;
    ZkObjectBase* global = nullptr;
    Buffer_Standard buffer{16, kBufferGrow, 1};
};

TEST_F(SavedGlobalsTest, GlobalsAndTheirFlagListRoundTrip)
{
    Variable_SaveGlobals(&buffer);
    // Spoils the state after saving, so that matching values below can only have come from the
    // record.
    global->slots[0] = RValue_MakeReal(0.0);
    // The string has to be released before its slot is overwritten, or its reference would be
    // lost.
    RValue_DropRef(&global->slots[2]);
    global->slots[2] = RValue_MakeUndefined();
    // With the list gone, the load has to create it again at the saved length.
    GlobalFlags_Free();

    buffer.Seek(kBufferSeekStart, 0);
    ASSERT_TRUE(Variable_LoadGlobals(&buffer));
    EXPECT_EQ(global->slots[0].val, 12.0);
    EXPECT_EQ(RValue_Kind(&global->slots[1]), uint32_t(kRValueInt32));
    EXPECT_STREQ(RValue_StringText(&global->slots[2]), "map");
    ASSERT_EQ(g_GlobalFlags.length, 2);
    EXPECT_EQ(g_GlobalFlags.bytes[0], 1);
    EXPECT_EQ(g_GlobalFlags.bytes[1], 0);
}

TEST_F(SavedGlobalsTest, AFlagListOfLengthZeroIsFreedAndFlagsReadAsZeroOrOne)
{
    // Writes the record by hand in its saved order: the number of globals, each value, then the
    // length of the flag list and its flags.
    RValue count = RValue_MakeInt32(kGlobals);
    buffer.Write(kBufferS32, &count);
    for (int32_t i = 0; i < kGlobals; ++i)
    {
        RValue value = RValue_MakeReal(i);
        RValue_WriteToBuffer(&value, &buffer);
    }
    RValue flagCount = RValue_MakeInt32(0);
    buffer.Write(kBufferS32, &flagCount);
    buffer.Seek(kBufferSeekStart, 0);
    ASSERT_TRUE(Variable_LoadGlobals(&buffer));
    // SetUp left a list of two flags, so length 0 and a null pointer show that the load freed it.
    EXPECT_EQ(g_GlobalFlags.length, 0);
    EXPECT_EQ(g_GlobalFlags.bytes, nullptr);

    buffer.Seek(kBufferSeekStart, 0);
    Variable_SaveGlobals(&buffer);
    // Replace the saved zero-length list by one flag holding 7.
    buffer.Seek(kBufferSeekRelative, -4);
    // Seeking back four bytes lands on the zero length that the save wrote last. The length 1 and
    // the flag 7 go there, each as a 32-bit word.
    RValue one = RValue_MakeInt32(1);
    RValue seven = RValue_MakeInt32(7);
    buffer.Write(kBufferS32, &one);
    buffer.Write(kBufferS32, &seven);
    buffer.Seek(kBufferSeekStart, 0);
    ASSERT_TRUE(Variable_LoadGlobals(&buffer));
    ASSERT_EQ(g_GlobalFlags.length, 1);
    // The saved 7 reads back as 1, since any nonzero word counts as a set flag.
    EXPECT_EQ(g_GlobalFlags.bytes[0], 1);
}

TEST_F(SavedGlobalsTest, ADifferentGlobalCountRaisesAndChangesNothing)
{
    Variable_SaveGlobals(&buffer);
    buffer.Seek(kBufferSeekStart, 0);
    // The count is the first word of the record, so overwriting it with 4 leaves the values after
    // it untouched.
    RValue wrong = RValue_MakeInt32(kGlobals + 1);
    buffer.Write(kBufferS32, &wrong);
    // Differs from the saved 12, so a load that wrote a slot before checking the count would be
    // noticed.
    global->slots[0] = RValue_MakeReal(99.0);
    buffer.Seek(kBufferSeekStart, 0);
    try
    {
        Variable_LoadGlobals(&buffer);
        FAIL() << "no error";
    }
    catch (const ZkVLSException& e)
    {
        EXPECT_STREQ(e.Message(), "Save game format has changed");
    }
    EXPECT_EQ(global->slots[0].val, 99.0);
    EXPECT_STREQ(RValue_StringText(&global->slots[2]), "map");
    EXPECT_EQ(g_GlobalFlags.length, 2);
    EXPECT_EQ(g_GlobalFlags.bytes[0], 1);
}

// The last global is an array the record cannot hold: each length fits the
// bytes left after it, yet the elements are not all there (every element an
// array claiming the most the rest could hold), or the arrays nest deeper
// than a saved value may. The check refuses it before any of those lengths
// sizes an array, and the globals stay as they were.
TEST_F(SavedGlobalsTest, ArraysTheRecordCannotHoldAreRefusedBeforeTheyAreRead)
{
    constexpr int32_t kRecordBytes = 4096;
    const auto putWord = [](IBuffer* b, int32_t word)
    {
        const RValue item = RValue_MakeInt32(word);
        b->Write(kBufferS32, &item);
    };
    // Writes just an array's header, its kind and length in 8 bytes. The elements are whatever the
    // caller writes next.
    const auto openArray = [&](IBuffer* b, int32_t length)
    {
        const RValue kind = RValue_MakeInt64(kRValueArray);
        b->Write(kBufferU32, &kind);
        putWord(b, length);
    };
    const struct
    {
        const char* name;
        std::function<void(IBuffer*)> writeLast;
    } cases[] = {
        {"lengths that fit one by one",
         [&](IBuffer* b)
         {
             // Each header claims one element per four bytes left after it, the size of a bare
             // kind word. At position 96 that is (4096 - 96 - 8) / 4 = 998 elements, and the
             // header at 104 claims 996 more.
             while (b->m_Position + 8 <= kRecordBytes)
                 openArray(b, (kRecordBytes - b->m_Position - 8) / 4);
         }},
        {"nested too deep",
         [&](IBuffer* b)
         {
             // The <= opens one array more than the limit allows. The innermost holds a real and
             // the flag list follows, so depth is all that is wrong with this record.
             for (int depth = 0; depth <= kSerialisedMaxNestedArrays; ++depth)
                 openArray(b, 1);
             const RValue real = RValue_MakeReal(1.0);
             RValue_WriteToBuffer(&real, b);
             putWord(b, 0); // the flag list
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Buffer_Standard record(kRecordBytes, kBufferGrow, 1);
        putWord(&record, kGlobals);
        // Writes the globals before the last one normally; the case supplies the last.
        for (int32_t i = 0; i < kGlobals - 1; ++i)
            RValue_WriteToBuffer(&global->slots[i], &record);
        c.writeLast(&record);
        record.Seek(kBufferSeekStart, 0);
        {
            // The limit is the record's own size, so sizing an array by one of the large claimed
            // lengths would be counted as a refused request.
            LargeRequests large(size_t(record.m_UsedSize));
            // The check reports a bad record by returning false, without raising an error and
            // without loading anything.
            EXPECT_FALSE(Variable_CheckSavedGlobals(&record));
            EXPECT_EQ(large.Refused(), 0);
        }
        EXPECT_EQ(global->slots[0].val, 12.0);
        EXPECT_STREQ(RValue_StringText(&global->slots[2]), "map");
        EXPECT_EQ(g_GlobalFlags.length, 2);
    }
}

TEST_F(SavedGlobalsTest, ANegativeFlagListLengthFailsTheLoad)
{
    Variable_SaveGlobals(&buffer);
    // The record ends with the flag list length and two flags, 4 + 2 * 4 = 12 bytes, so this
    // position is that of the length.
    buffer.Seek(kBufferSeekStart, buffer.m_UsedSize - 12);
    RValue negative = RValue_MakeInt32(-1);
    buffer.Write(kBufferS32, &negative);
    buffer.Seek(kBufferSeekStart, 0);
    // Unlike a wrong global count, which raises, this makes the load return false. The test checks
    // the flag list afterwards, not the global slots.
    EXPECT_FALSE(Variable_LoadGlobals(&buffer));
    EXPECT_EQ(g_GlobalFlags.length, 2) << "the flag list is left as it was";
}

} // namespace
