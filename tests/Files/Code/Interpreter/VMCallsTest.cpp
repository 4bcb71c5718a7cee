/*
 * Runs the interpreter's call handlers against callees that record what they were given, and
 * checks how the stack looks afterwards. A test pushes arguments on a HandlerRig, runs a handler
 * on a hand-built instruction word, then compares the global g_Seen, the stack depth and the top
 * value with what the case expects. The recording callees answer with kResultBase plus their
 * argument count, so the result alone shows which count reached them. Since g_Seen, the built-in
 * table and the call services are global, the fixture resets them around each test, and tests that
 * loop over recorded calls clear g_Seen again for each case.
 */
#include "Files/Code/ObjectTestSupport.h"
#include "VMTestSupport.h"

#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"
#include "Files/Run/Wiring.h"
#include "Platform/MemoryManager.h"

#include <string>
#include <vector>

using namespace objtest;
using namespace vmtest;

namespace
{

// What a native callee saw.
struct Seen
{
    int32_t calls = 0;
    int32_t id = -1;
    std::vector<double> numbers;
    bool aligned = true;
    CInstance* self = nullptr;
};
// Global because the recording callees are plain functions with fixed signatures and have nowhere
// else to leave their findings. Counts and numbers add up across calls, so a case that doesn't
// reset it would see the arguments of the case before.
Seen g_Seen;

void Record(int32_t argc, const RValue* args)
{
    g_Seen.calls += 1;
    // One misaligned call keeps the flag false until g_Seen is reset, however many aligned calls
    // follow.
    g_Seen.aligned = g_Seen.aligned && reinterpret_cast<uintptr_t>(args) % alignof(RValue) == 0;
    // An argument that isn't a real is stored as -1.0. No expected list contains that number, so a
    // slot of the wrong kind shows up as a mismatch.
    for (int32_t i = 0; i < argc; ++i)
        g_Seen.numbers.push_back(RValue_Kind(&args[i]) == kRValueReal ? args[i].val : -1.0);
}

// Well above the small numbers the tests pass as arguments: after a call with three arguments the
// result is 103.0, which can't be mistaken for an argument slot left in place.
constexpr double kResultBase = 100.0;

void RecordingBuiltin(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    Record(argc, args);
    g_Seen.self = self;
    result = RValue_MakeReal(kResultBase + argc);
}

// Unlike the other two callees this one notes the id it was given and not the instance, so after
// an extension call g_Seen.self is still null and only g_Seen.id can be checked.
void RecordingExtension(CInstance*, CInstance*, int32_t id, int32_t argc, RValue* args, RValue* result)
{
    Record(argc, args);
    g_Seen.id = id;
    *result = RValue_MakeReal(kResultBase + argc);
}

// Serves as the nativeHandler of a function value. Its argc counts bound arguments too: two bound
// and one passed give 103.0.
void RecordingNative(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    Record(argc, args);
    g_Seen.self = self;
    result = RValue_MakeReal(kResultBase + argc);
}

class VMCallsTest : public ObjectTest
{
  protected:
    void SetUp() override
    {
        MakePlainStructPrototype();
        ObjectTest::SetUp();
        // The table is emptied first so that the recording built-in is the one entry these tests
        // add. The unregistered-id case relies on this when it takes m_builtinId + 1 as an id with
        // nothing behind it.
        Builtin_FreeAll();
        m_builtinId = Builtin_Register("recording_builtin", RecordingBuiltin, kBuiltinAnyArgCount, 0);
        // Starts from default services and fills in just the extension hook, so a test that needs
        // another service has to set it itself.
        Call_Services() = CallServices{};
        Call_Services().extensionCall = RecordingExtension;
        Exception_ResetState();
        g_Seen = Seen{};
    }

    // Undoes the global state set up above, including services that a single test installed, such
    // as ignoreBadReferences, so that none of it reaches the next test.
    void TearDown() override
    {
        Call_Services() = CallServices{};
        Exception_ResetState();
        Builtin_FreeAll();
        ObjectTest::TearDown();
    }

    // Pushes `bytes` of 4-byte markers, so that what follows sits off a
    // 16-byte boundary by that much.
    static void PushMarkers(HandlerRig& rig, int32_t bytes)
    {
        // The markers count upwards, so a shifted or swapped one is noticed as well as an
        // overwritten one. `bytes` should be a multiple of 4, as a remainder is dropped: 12 gives
        // three markers, the last of them on top.
        for (int32_t i = 0; i < bytes / 4; ++i)
            rig.Push(int32_t(0x5EED00 + i));
    }
    // `above` is the number of bytes lying over the markers. The first marker pushed is the
    // deepest: with 16 bytes above and 12 of markers, they are read at offsets 24, 20 and 16 from
    // the top.
    static void ExpectMarkers(const HandlerRig& rig, int32_t above, int32_t bytes)
    {
        for (int32_t i = 0; i < bytes / 4; ++i)
            EXPECT_EQ(rig.Top<int32_t>(above + bytes - 4 * (i + 1)), 0x5EED00 + i);
    }
    // Pushes the arguments so that the first ends on top.
    static void PushArguments(HandlerRig& rig, int32_t count)
    {
        // A count of 3 pushes 3, 2, 1, which leaves 1.0 on top, where the handlers look for the
        // first argument.
        for (int32_t i = count; i >= 1; --i)
            rig.PushValue(RValue_MakeReal(i));
    }
    // The list a callee should record after PushArguments with the same count: 1, 2, 3 for a count
    // of 3.
    static std::vector<double> Numbers(int32_t count)
    {
        std::vector<double> numbers;
        for (int32_t i = 1; i <= count; ++i)
            numbers.push_back(i);
        return numbers;
    }

    // Turns the outcome into a string, so one comparison covers both failure and success: the
    // message when a script exception was thrown, "" when the handler returned. Other exception
    // types pass through and fail the test.
    static std::string ErrorOf(HandlerRig& rig, VMOpHandler handler, uint32_t word, std::vector<uint32_t> operand)
    {
        try
        {
            rig.Run(handler, word, operand);
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return "";
    }

    int32_t m_builtinId = -1;
};

// ---- Native calls by id -------------------------------------------------------------------

enum class Route
{
    General,
    Fast,
    Extension,
};

struct NativeCase
{
    const char* name;
    Route route;
    int32_t argc;
    int32_t misalign; // bytes on the stack below the arguments
};

// The depth after the call doesn't depend on the argument count. With three arguments over 12
// bytes of markers the stack goes from 60 bytes to 28, and with no arguments the call adds a slot
// of its own. Offsets of 4, 8 and 12 put the arguments off a 16-byte boundary, yet the callee must
// still be handed an aligned block.
TEST_F(VMCallsTest, NativeCallsLeaveTheirResultInTheDeepestArgumentSlotWhateverTheAlignment)
{
    const NativeCase cases[] = {
        {"general, none", Route::General, 0, 0},
        {"general, one", Route::General, 1, 0},
        {"general, three", Route::General, 3, 0},
        {"general, none, off by 4", Route::General, 0, 4},
        {"general, three, off by 4", Route::General, 3, 4},
        {"general, three, off by 12", Route::General, 3, 12},
        {"fast, none", Route::Fast, 0, 0},
        {"fast, three", Route::Fast, 3, 0},
        {"fast, none, off by 8", Route::Fast, 0, 8},
        {"fast, two, off by 8", Route::Fast, 2, 8},
        {"extension, none", Route::Extension, 0, 0},
        {"extension, two, off by 12", Route::Extension, 2, 12},
    };
    for (const NativeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Seen = Seen{};
        HandlerRig rig;
        PushMarkers(rig, c.misalign);
        PushArguments(rig, c.argc);
        // A new struct for each case, so the pointer comparison below shows that the callee got
        // this state's self and not a leftover one.
        auto* self = reinterpret_cast<CInstance*>(NewStruct());
        rig.state.self = self;
        const uint32_t word = Word(kVMOpCall, kVMTypeInt, 0, c.argc);
        // The fast route uses the same word and operand as the general one; only the handler
        // differs. For the extension the operand is the base plus 4, and the callee must see 4,
        // the id with the base taken off.
        if (c.route == Route::General)
            rig.Run(VM_OpCall, word, {uint32_t(m_builtinId)});
        else if (c.route == Route::Fast)
            rig.Run(VM_OpCallBuiltinFast, word, {uint32_t(m_builtinId)});
        else
            rig.Run(VM_OpCall, word, {uint32_t(kFunctionIdExtensionBase + 4)});

        EXPECT_EQ(g_Seen.calls, 1);
        EXPECT_EQ(g_Seen.numbers, Numbers(c.argc));
        EXPECT_TRUE(g_Seen.aligned);
        if (c.route == Route::Extension)
            EXPECT_EQ(g_Seen.id, 4);
        else
            EXPECT_EQ(g_Seen.self, self);
        // The arguments became one slot holding the result.
        EXPECT_EQ(rig.Depth(), c.misalign + 16);
        const RValue top = rig.TopValue();
        EXPECT_EQ(RValue_Kind(&top), kRValueReal);
        EXPECT_EQ(top.val, kResultBase + c.argc);
        // Intact markers show that a call which had to realign its arguments wrote nothing below
        // the slots it was given.
        ExpectMarkers(rig, 16, c.misalign);
    }
}

// ---- One id, two ways in -------------------------------------------------------------------

enum class IdKind
{
    Builtin, // the registered recording built-in
    Unregistered,
    Extension,
    // The case's id is used as it stands, whereas the other kinds work theirs out in the loop,
    // because m_builtinId isn't known until the fixture is set up.
    Literal,
};

struct IdCase
{
    const char* name;
    IdKind kind;
    int32_t id;               // for Literal, and the extension's own id
    std::vector<double> args; // the first on top
    int32_t calls;            // native calls made
    std::vector<double> seen; // what the native callee saw
    const char* error;        // "" when the call is not an error
    uint32_t resultKind;      // of the call's result slot, when no error
};

// The interpreter's "call" with an id operand and VM_CallById pick the same
// callee, hand it the same arguments and fail alike.
TEST_F(VMCallsTest, AnIdCallsTheSameFunctionThroughTheCallInstructionAndVMCallById)
{
    const char* noScript = "call to non-existent script\n";
    const int32_t fromArgument = kFunctionIdScriptFromArgument;
    // Ids with no built-in and negative ids are no error: nothing is called and the result is
    // undefined. Script ids with no script do throw. When the script is taken from the argument,
    // the first value names it, and a built-in, an extension or the same special id there must end
    // in the script error instead of a call.
    const IdCase cases[] = {
        {"built-in", IdKind::Builtin, 0, {1, 2}, 1, {1, 2}, "", kRValueReal},
        {"built-in, no arguments", IdKind::Builtin, 0, {}, 1, {}, "", kRValueReal},
        {"id with no built-in", IdKind::Unregistered, 0, {1}, 0, {}, "", kRValueUndefined},
        {"negative id", IdKind::Literal, -5, {1}, 0, {}, "", kRValueUndefined},
        {"extension", IdKind::Extension, 7, {3, 4, 5}, 1, {3, 4, 5}, "", kRValueReal},
        {"first extension, no arguments", IdKind::Extension, 0, {}, 1, {}, "", kRValueReal},
        {"script id with no script", IdKind::Literal, kFunctionIdScriptBase + 9, {1}, 0, {}, noScript, 0},
        {"script from the argument, with no script",
         IdKind::Literal,
         fromArgument,
         {double(kFunctionIdScriptBase + 9), 1},
         0,
         {},
         noScript,
         0},
        {"script from the argument, naming a built-in", IdKind::Literal, fromArgument, {0, 1}, 0, {}, noScript, 0},
        {"script from the argument, naming an extension",
         IdKind::Literal,
         fromArgument,
         {double(kFunctionIdExtensionBase + 1), 1},
         0,
         {},
         noScript,
         0},
        {"script from the argument, naming itself",
         IdKind::Literal,
         fromArgument,
         {double(fromArgument)},
         0,
         {},
         noScript,
         0},
        {"script from no argument", IdKind::Literal, fromArgument, {}, 0, {}, noScript, 0},
    };
    for (const IdCase& c : cases)
    {
        int32_t id = c.id;
        if (c.kind == IdKind::Builtin)
            id = m_builtinId;
        else if (c.kind == IdKind::Unregistered)
            id = m_builtinId + 1;
        else if (c.kind == IdKind::Extension)
            id = kFunctionIdExtensionBase + c.id;
        const auto argc = int32_t(c.args.size());
        auto* self = reinterpret_cast<CInstance*>(NewStruct());

        {
            SCOPED_TRACE(std::string(c.name) + ", call instruction");
            g_Seen = Seen{};
            HandlerRig rig;
            rig.state.self = self;
            // Pushed from last to first, so that args[0] ends on top.
            for (int32_t i = argc - 1; i >= 0; --i)
                rig.PushValue(RValue_MakeReal(c.args[size_t(i)]));
            const int32_t depth = rig.Depth();
            EXPECT_EQ(ErrorOf(rig, VM_OpCall, Word(kVMOpCall, kVMTypeInt, 0, argc), {uint32_t(id)}), c.error);
            EXPECT_EQ(g_Seen.calls, c.calls);
            EXPECT_EQ(g_Seen.numbers, c.seen);
            if (c.kind == IdKind::Extension)
            {
                EXPECT_EQ(g_Seen.id, c.id);
            }
            // The depth and the result slot are compared just for calls that return. Two arguments
            // take the stack from 32 bytes to 16, none from 0 to 16.
            if (c.error[0] == '\0')
            {
                EXPECT_EQ(rig.Depth(), depth - argc * 16 + 16);
                const RValue top = rig.TopValue();
                EXPECT_EQ(RValue_Kind(&top), c.resultKind);
            }
        }
        {
            SCOPED_TRACE(std::string(c.name) + ", VM_CallById");
            g_Seen = Seen{};
            // One slot before the arguments for a result pushed with none.
            RValue block[8];
            // Starting one slot in makes args[-1] a valid place, which a call without arguments
            // needs for its result. The longest case has three arguments, so the block has room to
            // spare.
            RValue* args = &block[1];
            for (int32_t i = 0; i < argc; ++i)
                args[i] = RValue_MakeReal(c.args[size_t(i)]);
            RValue* top = nullptr;
            std::string error;
            try
            {
                top = VM_CallById(nullptr, id, argc, args, self, nullptr);
            }
            catch (const ZkVLSException& exception)
            {
                error = exception.Message();
            }
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(g_Seen.calls, c.calls);
            EXPECT_EQ(g_Seen.numbers, c.seen);
            if (c.kind == IdKind::Extension)
            {
                EXPECT_EQ(g_Seen.id, c.id);
            }
            if (c.error[0] == '\0')
            {
                // The returned pointer is the new stack top. With three arguments the result lies
                // in args[2], the deepest slot; with none it lies in args[-1], as if it had been
                // pushed.
                EXPECT_EQ(top, argc > 0 ? &args[argc - 1] : &args[-1]);
                EXPECT_EQ(RValue_Kind(top), c.resultKind);
            }
        }
    }
}

// The string is pushed first, so it is the second argument and lies in the very slot the result
// takes over. Its reference has to be dropped before the result is written, both when the
// arguments are aligned and when they are not.
TEST_F(VMCallsTest, StringArgumentsAreReleasedAfterABuiltinCall)
{
    for (const int32_t misalign : {0, 4})
    {
        SCOPED_TRACE(misalign);
        HandlerRig rig;
        PushMarkers(rig, misalign);
        RValue text = RValue_MakeUndefined();
        RValue_InitString(&text, "kept by the test");
        RValue onStack = RValue_MakeUndefined();
        RValue_CopyFresh(&onStack, &text);
        rig.PushValue(onStack);
        rig.PushValue(RValue_MakeReal(1.0));
        // One reference belongs to `text` and one to the stack slot; the push itself added none.
        EXPECT_EQ(text.pString->m_RefCount.load(), 2);
        rig.Run(VM_OpCall, Word(kVMOpCall, kVMTypeInt, 0, 2), {uint32_t(m_builtinId)});
        EXPECT_EQ(text.pString->m_RefCount.load(), 1);
        EXPECT_EQ(rig.Depth(), misalign + 16);
        RValue_DropRef(&text);
    }
}

// ---- Errors ------------------------------------------------------------------------------------

struct ErrorCase
{
    const char* name;
    VMOpHandler handler;
    uint32_t word;
    int32_t pushed; // values on the stack
    const char* message;
};

// The checks must come before anything is called or popped, so each case expects no native call
// and an unchanged depth. Counts of 1000 and 1100 stand for 16000 and 17600 bytes of arguments,
// far more than was pushed.
TEST_F(VMCallsTest, BadCallsAreReportedWithoutTouchingTheStack)
{
    const char* malformed = "Malformed byte code in gml_Script_caller at 24";
    const ErrorCase cases[] = {
        {"id of real type", VM_OpCall, Word(kVMOpCall, kVMTypeDouble, 0, 0), 0,
         "DoCall :: Execution Engine type error"},
        {"id of string type", VM_OpCall, Word(kVMOpCall, kVMTypeString, 0, 1), 1,
         "DoCall :: Execution Engine type error"},
        {"more arguments than the stack block holds", VM_OpCall, Word(kVMOpCall, kVMTypeInt, 0, 1100), 2, malformed},
        {"negative count", VM_OpCall, Word(kVMOpCall, kVMTypeInt, 0, -1), 1, malformed},
        {"fast, more arguments than the stack block holds", VM_OpCallBuiltinFast, Word(kVMOpCall, kVMTypeInt, 0, 1000),
         0, malformed},
        {"fast script, more arguments than the stack block holds", VM_OpCallScriptFast,
         Word(kVMOpCall, kVMTypeInt, 0, 1000), 0, malformed},
        {"value call with a negative count", VM_OpCall, Word(kVMOpCallv, kVMTypeVariable, 0, -1), 2, malformed},
        {"value call past the stack block", VM_OpCall, Word(kVMOpCallv, kVMTypeVariable, 0, 1100), 2, malformed},
    };
    for (const ErrorCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Seen = Seen{};
        HandlerRig rig;
        // The name and position that the malformed-code message has to quote.
        rig.state.codeName = "gml_Script_caller";
        rig.state.currentInstruction = 24;
        PushArguments(rig, c.pushed);
        const int32_t depth = rig.Depth();
        EXPECT_EQ(ErrorOf(rig, c.handler, c.word, {uint32_t(m_builtinId)}), c.message);
        EXPECT_EQ(g_Seen.calls, 0);
        EXPECT_EQ(rig.Depth(), depth);
    }
}

// ---- Calls of function values ----------------------------------------------------------------

struct ValueCase
{
    const char* name;
    bool bound;
    int32_t argc;
    int32_t misalign;
    std::vector<double> seen;
};

// Bound arguments go before the call's own, and the bound self replaces the one on the stack. For
// bound [1, 2] called with (3), the stack holds 3.0, self and the function, 48 bytes in all; the
// callee sees 1, 2, 3, and one slot with 103.0 remains.
TEST_F(VMCallsTest, ANativeFunctionValueSeesBoundArgumentsFirstAndItsResultTakesTheCallsPlace)
{
    const ValueCase cases[] = {
        {"bound [1, 2] with (3)", true, 1, 0, {1.0, 2.0, 3.0}},
        {"bound [1, 2] with (3), off by 4", true, 1, 4, {1.0, 2.0, 3.0}},
        {"bound [1, 2] with (), off by 12", true, 0, 12, {1.0, 2.0}},
        {"plain with (1, 2)", false, 2, 8, {1.0, 2.0}},
        {"plain with ()", false, 0, 0, {}},
    };
    for (const ValueCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Seen = Seen{};
        auto* function = static_cast<CScriptRef*>(NewFunction());
        function->nativeHandler = RecordingNative;
        ZkObjectBase* boundSelf = NewStruct();
        if (c.bound)
        {
            function->boundSelf = ObjectValue(boundSelf);
            RValue boundArgs = RValue_MakeUndefined();
            RValue_MakeRealArray(&boundArgs, 2, 1.0, 2.0);
            function->SetMemberValue("[[BoundArgs]]", &boundArgs, 0);
            RValue_DropRef(&boundArgs);
        }
        // A different struct from boundSelf, so the self check can tell which of the two was
        // handed on.
        ZkObjectBase* selfStruct = NewStruct();

        HandlerRig rig;
        PushMarkers(rig, c.misalign);
        // The call's own arguments count on from the bound ones.
        for (int32_t i = c.argc; i >= 1; --i)
            rig.PushValue(RValue_MakeReal((c.bound ? 2 : 0) + i));
        // A value call expects its arguments deepest, then self, then the callee on top.
        rig.PushValue(ObjectValue(selfStruct));
        rig.PushValue(ObjectValue(function));
        rig.Run(VM_OpCall, Word(kVMOpCallv, kVMTypeVariable, 0, c.argc));

        EXPECT_EQ(g_Seen.numbers, c.seen);
        EXPECT_TRUE(g_Seen.aligned);
        EXPECT_EQ(g_Seen.self, reinterpret_cast<CInstance*>(c.bound ? boundSelf : selfStruct));
        EXPECT_EQ(rig.Depth(), c.misalign + 16);
        const RValue top = rig.TopValue();
        EXPECT_EQ(top.val, kResultBase + double(c.seen.size()));
        ExpectMarkers(rig, 16, c.misalign);
    }
}

// With the service answering true, a callee that can't be called is no longer an error. The call
// still has to clear everything it was given: 4 bytes of markers and four values make 68 bytes,
// and 20 remain.
TEST_F(VMCallsTest, AnIgnoredBadCalleeLeavesUndefinedInTheCallsPlace)
{
    Call_Services().ignoreBadReferences = [] { return true; };
    HandlerRig rig;
    PushMarkers(rig, 4);
    RValue text = RValue_MakeUndefined();
    RValue_InitString(&text, "not a function");
    RValue kept = RValue_MakeUndefined();
    // A second reference, so the string can still be inspected after the call. The one in `text`
    // goes to the stack with the push and must not be dropped here again.
    RValue_CopyFresh(&kept, &text);
    rig.PushValue(RValue_MakeReal(2.0));
    rig.PushValue(RValue_MakeReal(1.0));
    rig.PushValue(RValue_MakeUndefined()); // self
    rig.PushValue(text);                   // callee
    rig.Run(VM_OpCall, Word(kVMOpCallv, kVMTypeVariable, 0, 2));
    EXPECT_EQ(rig.Depth(), 4 + 16);
    const RValue top = rig.TopValue();
    EXPECT_EQ(RValue_Kind(&top), kRValueUndefined);
    ExpectMarkers(rig, 16, 4);
    // The callee's reference went with the call.
    EXPECT_EQ(kept.pString->m_RefCount.load(), 1);
    RValue_DropRef(&kept);
}

// ---- Try blocks entered by a built-in ------------------------------------------------------

TEST_F(VMCallsTest, ATryBlockEnteredFromMovedArgumentsResumesWhereTheyLay)
{
    // The fixture emptied the built-in table, so the hook has to be registered before it can be
    // looked up by name.
    Special_RegisterBuiltins();
    int32_t hookId = -1;
    ASSERT_TRUE(Function_FindByName("@@try_hook@@", &hookId));
    // Kept as a copy, because the wiring below changes the global services and they are put back
    // at the end of the test.
    const InterpreterTryServices savedTries = Interpreter_TryServices();
    Wire_InterpreterTryServices();
    for (const int32_t misalign : {0, 4, 8, 12})
    {
        SCOPED_TRACE(misalign);
        HandlerRig rig;
        VMCallFrame frame{};
        frame.marker = kVMCallFrameMarker;
        rig.state.currentFrame = &frame;
        // A built-in gets no interpreter state among its parameters, so the current state is how
        // the hook reaches the frame. It is cleared after the call because the rig and the frame
        // end with this iteration.
        VM_SetCurrentState(&rig.state);
        PushMarkers(rig, misalign);
        // Taken before the two arguments are pushed, since the try block resumes with them gone.
        const int32_t topBefore = -rig.Depth() - kVMStackTopGap; // from the block's end
        rig.PushValue(RValue_MakeReal(-1.0));                    // finally
        rig.PushValue(RValue_MakeReal(40.0));                    // catch
        rig.Run(VM_OpCall, Word(kVMOpCall, kVMTypeInt, 0, 2), {uint32_t(hookId)});
        VM_SetCurrentState(nullptr);
        ASSERT_NE(frame.tryList, nullptr);
        EXPECT_EQ(frame.tryList->catchPosition, 40);
        EXPECT_EQ(frame.tryList->stackOffset, topBefore);
        // The entry outlives the call and the frame is a local, so the test frees it itself.
        ZK_FREE(frame.tryList);
    }
    Interpreter_TryServices() = savedTries;
}

} // namespace
