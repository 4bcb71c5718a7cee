/*
 * Exercises a call stack kept as a chain of records linked through `previous`, with the head
 * pointer held by the fixture and its address registered with the stack trace code. Tests push
 * records by hand or through scope objects, then read the chain back in several forms: a count,
 * text lines, the trace carried by a raised error, and the array from debug_get_callstack. Every
 * form lists the innermost record first. The head address must be registered before records can be
 * read, and it is cleared after each test.
 */
#include "Files/Code/StackTrace.h"

#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// The compiled code's head pointer, registered for each test.
class StackTraceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_head = nullptr;
        StackTrace_SetHeadAddress(&m_head);
    }
    // The registered address points into the fixture object, which gtest destroys after each test,
    // so it must not stay registered.
    void TearDown() override { StackTrace_SetHeadAddress(nullptr); }

    std::vector<std::string> Lines()
    {
        // Starting at -1 makes the loop below copy nothing unless the call writes a count.
        int count = -1;
        char** lines = StackTrace_CollectLines(&count);
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i)
            texts.push_back(lines[i]);
        // The texts are already copied into strings, so the array can be given back; it needs the
        // same count it was collected with.
        StackTrace_FreeLines(lines, count);
        return texts;
    }

    StackTraceFrame* m_head = nullptr;
};

TEST_F(StackTraceTest, PushAndPopKeepTheChainInnermostFirst)
{
    StackTraceFrame outer;
    StackTraceFrame inner;
    // The records are locals linked by address, so each one has to be popped before it goes out of
    // scope.
    StackTrace_Push(&m_head, &outer, "vls_Object_obj_map_Step_0", 3);
    StackTrace_Push(&m_head, &inner, "vls_Script_scr_windowSetup", 10);
    EXPECT_EQ(StackTrace_Head(), &inner);
    EXPECT_EQ(inner.previous, &outer);
    EXPECT_EQ(outer.previous, nullptr);
    EXPECT_EQ(StackTrace_Count(), 2);
    // Pops run in the reverse order of the pushes: the head goes from inner to outer, then to
    // null.
    StackTrace_Pop(&m_head, &inner);
    EXPECT_EQ(m_head, &outer);
    StackTrace_Pop(&m_head, &outer);
    EXPECT_EQ(m_head, nullptr);
    EXPECT_EQ(StackTrace_Count(), 0);
}

TEST_F(StackTraceTest, LinesNameEachRecordWithItsLine)
{
    StackTraceScope event(&m_head, "vls_Object_obj_map_Step_0", 3);
    StackTraceScope builtin(&m_head, "draw_text", kStackTraceNoLine);
    StackTraceScope script(&m_head, "vls_Script_scr_a", 7);
    script.SetLine(0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"vls_Script_scr_a (line 0)", "draw_text",
                                                 "vls_Object_obj_map_Step_0 (line 3)"}));
}

TEST_F(StackTraceTest, EmptyOrUnregisteredStackGivesNoLines)
{
    // The -1 shows that the count is written as 0 even though the returned array is null.
    int count = -1;
    EXPECT_EQ(StackTrace_CollectLines(&count), nullptr);
    EXPECT_EQ(count, 0);
    // The first half has a registered address with a null head; from here on no address is
    // registered at all.
    StackTrace_SetHeadAddress(nullptr);
    EXPECT_EQ(StackTrace_Head(), nullptr);
    EXPECT_EQ(StackTrace_Count(), 0);
    EXPECT_EQ(StackTrace_CollectLines(&count), nullptr);
}

// An exception leaving nested functions unlinks every record it passes,
// and the catcher's own record is the head again.
TEST_F(StackTraceTest, UnwindingRestoresTheHead)
{
    StackTraceScope outer(&m_head, "vls_Object_obj_map_Step_0", 1);
    try
    {
        // Unwinding destroys inner before middle, so the records leave the chain in the right
        // order before the handler runs.
        StackTraceScope middle(&m_head, "vls_Script_a", 2);
        StackTraceScope inner(&m_head, "vls_Script_b", 3);
        throw std::runtime_error("leaves two functions");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(m_head, &outer.Frame());
    EXPECT_EQ(StackTrace_Count(), 1);
}

TEST_F(StackTraceTest, ErrorReportCarriesTheStackAtTheRaise)
{
    RuntimeError_Services() = {};
    StackTraceScope outer(&m_head, "vls_Object_obj_map_Step_0", 4);
    try
    {
        // This record is already unlinked when the handler runs, so finding it in the trace shows
        // that the stack was collected at the raise.
        StackTraceScope inner(&m_head, "vls_Script_scr_inner", 9);
        RaiseRuntimeError("boom");
        FAIL() << "no exception";
    }
    catch (const ZkVLSException& e)
    {
        RefDynamicArrayOfRValue* trace = RValue_GetArray(&e.stacktrace);
        ASSERT_NE(trace, nullptr);
        ASSERT_EQ(Array_Length(trace), 2);
        EXPECT_STREQ(RValue_StringText(Array_ElementAt(trace, 0)), "vls_Script_scr_inner (line 9)");
        EXPECT_STREQ(RValue_StringText(Array_ElementAt(trace, 1)), "vls_Object_obj_map_Step_0 (line 4)");
    }
    EXPECT_EQ(m_head, &outer.Frame());
}

// ---- debug_get_callstack ------------------------------------------------------------

class CallstackBuiltinTest : public StackTraceTest
{
  protected:
    // Calls the built-in and returns the texts of its elements ("0" for the
    // closing number).
    std::vector<std::string> Call(int argc, RValue* args)
    {
        RValue result = RValue_MakeUndefined();
        debug_get_callstack(result, nullptr, nullptr, argc, args);
        std::vector<std::string> texts;
        RefDynamicArrayOfRValue* array = RValue_GetArray(&result);
        // ASSERT_NE cannot be used in a function that returns a value, so the null case is handled
        // by hand below.
        EXPECT_NE(array, nullptr);
        if (array == nullptr)
            return texts;
        for (int32_t i = 0; i < Array_Length(array); ++i)
        {
            const RValue* element = Array_ElementAt(array, i);
            // Anything that is neither a string nor a real zero becomes "?", so a wrong element
            // kind fails the comparison.
            if (RValue_Kind(element) == kRValueString)
                texts.push_back(RValue_StringText(element));
            else
                texts.push_back(RValue_Kind(element) == kRValueReal && element->val == 0.0 ? "0" : "?");
        }
        RValue_DropRef(&result);
        return texts;
    }
};

TEST_F(CallstackBuiltinTest, ShowsLinePlusOneAndEndsWithZero)
{
    StackTraceScope event(&m_head, "vls_Object_obj_map_Step_0", 3);
    StackTraceScope script(&m_head, "vls_Script_scr_a", 7);
    EXPECT_EQ(Call(0, nullptr), (std::vector<std::string>{"vls_Script_scr_a:8", "vls_Object_obj_map_Step_0:4", "0"}));
}

TEST_F(CallstackBuiltinTest, LimitAndBareNames)
{
    StackTraceScope event(&m_head, "vls_Object_obj_map_Step_0", 3);
    StackTraceScope builtin(&m_head, "draw_text", kStackTraceNoLine);
    // The limit counts records and not the closing zero: 1 gives one name plus "0", 0 and -5 give
    // just "0", and 50 gives both records.
    RValue limit = RValue_MakeReal(1.0);
    EXPECT_EQ(Call(1, &limit), (std::vector<std::string>{"draw_text", "0"}));
    limit = RValue_MakeReal(0.0);
    EXPECT_EQ(Call(1, &limit), (std::vector<std::string>{"0"}));
    limit = RValue_MakeReal(-5.0);
    EXPECT_EQ(Call(1, &limit), (std::vector<std::string>{"0"}));
    limit = RValue_MakeReal(50.0);
    EXPECT_EQ(Call(1, &limit), (std::vector<std::string>{"draw_text", "vls_Object_obj_map_Step_0:4", "0"}));
}

TEST_F(CallstackBuiltinTest, NoCompiledCodeGivesOnlyTheZero)
{
    StackTrace_SetHeadAddress(nullptr);
    EXPECT_EQ(Call(0, nullptr), (std::vector<std::string>{"0"}));
}

} // namespace
