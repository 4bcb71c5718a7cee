/*
 * Checks how the script runtime calls things: built-ins from a byte-code stack or from compiled
 * code, method and function values, and numeric ids looked up in a script table. The callables and
 * hooks registered here write what they see while running into file-level records, and the tests
 * compare those records with the state left after the call. The fixtures build on one another: the
 * first registers built-ins and swaps in a private trace list, the second adds recording
 * interpreter hooks, and the third loads a small script table. Since records and runtime state are
 * global, SetUp puts known values in place before a test calls anything.
 */
#include "ObjectTestSupport.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/StackTrace.h"

#include <cstring>
#include <string>
#include <vector>

using namespace objtest;

namespace
{

// What the test built-ins saw while they ran.
struct Observed
{
    // Names are copied into strings instead of kept as pointers, because the call puts the name
    // global and the trace list back before a test gets to compare them.
    std::string currentBuiltin;
    std::string traceHead;
    int32_t traceLine = 0;
    int32_t rootCount = 0;
    // Null both when the root stack is empty and when a null entry is on top; rootCount tells the
    // two cases apart.
    ZkObjectBase* rootTop = nullptr;
    int argc = 0;
    std::string firstArgument;
    // Kind of the result slot before the built-in writes to it, which shows whether the caller
    // cleared it first.
    uint32_t resultKindOnEntry = 0;
};
Observed g_Observed;

// Takes the snapshot of the runtime state. It has to run before the built-in writes its result, or
// resultKindOnEntry would describe the new value. A null name becomes an empty string, since a
// std::string cannot be built from a null pointer; an empty traceHead therefore means that there
// was no trace record or that the record had no name.
void Observe(RValue& result, int argc, RValue* args)
{
    g_Observed.currentBuiltin = g_pCurrentBuiltinName != nullptr ? g_pCurrentBuiltinName : "";
    StackTraceFrame* head = StackTrace_Head();
    g_Observed.traceHead = head != nullptr && head->functionName != nullptr ? head->functionName : "";
    g_Observed.traceLine = head != nullptr ? head->line : 0;
    g_Observed.rootCount = GCRoot_Count();
    g_Observed.rootTop = GCRoot_Count() > 0 ? GCRoot_Top() : nullptr;
    g_Observed.argc = argc;
    // The argument is read only when there is one, so a call with argc 0 may pass a pointer that
    // has nothing behind it.
    g_Observed.firstArgument = argc > 0 ? ZkGS(args, 0) : "";
    g_Observed.resultKindOnEntry = RValue_Kind(&result);
}

// The well-behaved built-in: it records first, then overwrites the result with the 7.0 the tests
// look for.
void ReturnsSeven(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Observe(result, argc, args);
    result = RValue_MakeReal(7.0);
}

// Leaves by exception with the result unwritten. The owner token is changed before the raise, so a
// call that failed to restore it would leave 12345 behind instead of the value the test had set.
void Throws(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Observe(result, argc, args);
    g_ArrayOwnerToken = 12345; // a built-in that switched owners before failing
    RaiseRuntimeError("broken %d", 42);
}

// The returned value holds one string reference. A test either drops it with RValue_DropRef or
// places the value in an argument slot of a call.
RValue StringValue(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_InitString(&value, text);
    return value;
}

class CallsTest : public ObjectTest
{
  protected:
    void SetUp() override
    {
        MakePlainStructPrototype();
        ObjectTest::SetUp();
        // The table is emptied first, so built-ins registered earlier cannot mix with the two that
        // follow.
        Builtin_FreeAll();
        m_sevenId = Builtin_Register("returns_seven", ReturnsSeven, kBuiltinAnyArgCount, 0);
        m_throwsId = Builtin_Register("throws_error", Throws, kBuiltinAnyArgCount, 0);
        g_Observed = Observed{};
        m_head = nullptr;
        // The runtime finds its trace list through the address of a head pointer. Pointing it at
        // m_head lets a test read the list directly; the old address is kept for TearDown because
        // m_head dies with the fixture object and must not stay installed.
        m_savedHead = StackTrace_GetHeadAddress();
        StackTrace_SetHeadAddress(&m_head);
        // Empty services mean no interpreter, no method maker and no extension handler. The tests
        // for those errors rely on this, and the others install the hooks they need.
        Call_Services() = CallServices{};
        Exception_ResetState();
    }

    // Undoes SetUp. The hooks are cleared as well, so a lambda installed by one test does not
    // answer calls made by the next one.
    void TearDown() override
    {
        StackTrace_SetHeadAddress(m_savedHead);
        Call_Services() = CallServices{};
        Builtin_FreeAll();
        ObjectTest::TearDown();
        // Prototypes made on first use die with this test's objects.
        ErrorObjects_ReleaseRoots();
    }

    int32_t m_sevenId = -1;
    int32_t m_throwsId = -1;
    StackTraceFrame* m_head = nullptr;
    StackTraceFrame** m_savedHead = nullptr;
};

// ---- Built-in calls from byte code ------------------------------------------------------

TEST_F(CallsTest, ThrowThroughABuiltinRestoresEverythingAndACollectionStillWorks)
{
    // Four pieces of global state have to come back when the exception passes through the call:
    // the built-in's name, the root stack, the array owner token and the trace list. Each gets a
    // known value before the call, so the checks compare against something definite.
    ZkObjectBase* self = NewStruct();
    ZkObjectBase* kept = NewStruct();
    // kept hangs on self alone, so it survives the collection below only if self is still an entry
    // of the root stack.
    Link(self, "kept", kept);
    GCRoot_Push(self); // the interpreter's own entry below the call's
    const int32_t rootsBefore = GCRoot_Count();
    const char* builtinBefore = g_pCurrentBuiltinName;
    g_ArrayOwnerToken = 77;
    // With this record pushed, the restored head must be exactly &outer; a call that cleared the
    // whole list would be noticed.
    StackTraceFrame outer{};
    StackTrace_Push(&m_head, &outer, "vls_Script_outer", 3);

    RValue stack[2] = {RValue_MakeReal(1.0), RValue_MakeReal(2.0)};
    std::string message;
    try
    {
        VM_CallBuiltinOnStack(nullptr, m_throwsId, 2, stack, nullptr, nullptr, false);
    }
    catch (const ZkVLSException& exception)
    {
        message = exception.Message();
    }
    EXPECT_EQ(message, "broken 42");
    // While it ran: its own name, its own trace record and a null root.
    EXPECT_EQ(g_Observed.currentBuiltin, "throws_error");
    EXPECT_EQ(g_Observed.traceHead, "throws_error");
    EXPECT_EQ(g_Observed.traceLine, kStackTraceNoLine);
    // The call adds one null entry, so the built-in finds no object on top of the root stack
    // although self is still there beneath it.
    EXPECT_EQ(g_Observed.rootCount, rootsBefore + 1);
    EXPECT_EQ(g_Observed.rootTop, nullptr);
    // After the throw: all of it undone.
    EXPECT_EQ(g_pCurrentBuiltinName, builtinBefore);
    EXPECT_EQ(GCRoot_Count(), rootsBefore);
    EXPECT_EQ(GCRoot_Top(), self);
    EXPECT_EQ(g_ArrayOwnerToken, 77);
    EXPECT_EQ(m_head, &outer);

    // The interpreter's entry is still the top, so a collection keeps what it
    // holds.
    const int32_t keptIndex = kept->slotIndex;
    // The slot index was read before this collection, because kept could not be read any more if
    // it had been freed.
    Collect(kGCOldestGeneration);
    EXPECT_TRUE(IsLive(kept, keptIndex));
    GCRoot_Pop(1);
    // The record is a local variable, so it has to be unlinked before the function ends.
    StackTrace_Pop(&m_head, &outer);
}

// The stack grows towards lower addresses, and the new top is top + argc - 1. With no arguments
// &stack[3] becomes &stack[2], one slot lower; with three, args becomes &args[2], the deepest
// argument's slot, which then holds the result.
TEST_F(CallsTest, ResultReplacesTheArgumentsOrIsPushed)
{
    // No arguments: the result is pushed just above the stack top.
    RValue stack[4] = {};
    RValue* top = &stack[3];
    RValue* newTop = VM_CallBuiltinOnStack(nullptr, m_sevenId, 0, top, nullptr, nullptr, true);
    EXPECT_EQ(newTop, &stack[2]);
    EXPECT_EQ(RValue_Kind(newTop), kRValueReal);
    EXPECT_EQ(newTop->val, 7.0);
    EXPECT_EQ(g_Observed.resultKindOnEntry, kRValueUndefined);

    // Three arguments (first on top, last deepest): the three slots become one.
    RValue held = StringValue("first");
    RValue args[3] = {};
    // The copy takes a second reference, so the count goes from 1 to 2 and held can still be read
    // after the call has released the argument slot.
    RValue_CopyFresh(&args[0], &held);
    args[1] = RValue_MakeReal(2.0);
    args[2] = RValue_MakeReal(3.0);
    ASSERT_EQ(held.pString->m_RefCount.load(), 2);
    newTop = VM_CallBuiltinOnStack(nullptr, m_sevenId, 3, args, nullptr, nullptr, true);
    EXPECT_EQ(newTop, &args[2]);
    EXPECT_EQ(newTop->val, 7.0);
    EXPECT_EQ(g_Observed.argc, 3);
    EXPECT_EQ(g_Observed.firstArgument, "first");
    EXPECT_EQ(held.pString->m_RefCount.load(), 1) << "the string argument was released";
    EXPECT_EQ(m_head, nullptr) << "the trace record is gone after the call";
    RValue_DropRef(&held);
}

// While a pending value is being delivered, the call hands back the top it was given and writes no
// result. The pointer alone would not show this: with one argument the result goes into the same
// slot, so args[0] keeping 5.0 instead of turning into 7.0 is the real evidence.
TEST_F(CallsTest, AnExceptionBeingDeliveredLeavesTheStackAlone)
{
    RValue args[1] = {RValue_MakeReal(5.0)};
    Exception_State().deliverPendingValue = true;
    RValue* top = VM_CallBuiltinOnStack(nullptr, m_sevenId, 1, args, nullptr, nullptr, true);
    // The flag is global, so it is cleared straight after the call and before the checks.
    Exception_State().deliverPendingValue = false;
    EXPECT_EQ(top, args);
    EXPECT_EQ(args[0].val, 5.0);
}

// ---- Code_CallBuiltin ---------------------------------------------------------------------

TEST_F(CallsTest, CompiledCodeCallsABuiltinWithoutTraceOrRoot)
{
    // The result starts out owning a string, so the call has something to release before the
    // built-in runs.
    RValue result = StringValue("old");
    RValue argument = StringValue("abc");
    // Compiled code passes an array of pointers to its arguments, while a built-in reads
    // consecutive values, so the call has to lay out copies for it.
    RValue* pointers[] = {&argument};
    const int32_t roots = GCRoot_Count();
    Code_CallBuiltin(nullptr, nullptr, &result, 1, m_sevenId, pointers);
    EXPECT_EQ(g_Observed.currentBuiltin, "returns_seven");
    // An empty name here means that the private trace list was empty, as no record was pushed for
    // this kind of call.
    EXPECT_EQ(g_Observed.traceHead, "");
    EXPECT_EQ(g_Observed.rootCount, roots);
    EXPECT_EQ(g_Observed.resultKindOnEntry, kRValueUndefined) << "the old result is released first";
    EXPECT_EQ(g_Observed.firstArgument, "abc");
    EXPECT_EQ(result.val, 7.0);
    EXPECT_EQ(argument.pString->m_RefCount.load(), 1) << "raw copies: no reference taken or dropped";
    RValue_DropRef(&argument);
}

// ---- Code_CallMethod ------------------------------------------------------------------------

CInstance* g_SeenSelf = nullptr;
// Starts at -1 so that a body that never ran is not mistaken for one called with no arguments.
int32_t g_SeenArgc = -1;

// A compiled function that records its self and argument count and returns the result slot it was
// given. It never reads the argument pointers, which is why tests can pass a count of 1 or 2
// together with a null pointer array.
RValue* CompiledBody(CInstance* self, CInstance*, RValue* result, int32_t argc, RValue**)
{
    g_SeenSelf = self;
    g_SeenArgc = argc;
    *result = RValue_MakeReal(99.0);
    return result;
}

// Gives back the text of the raised error, or an empty string when the call went through without
// one.
std::string CallMethodError(const RValue& callee)
{
    RValue result = RValue_MakeUndefined();
    try
    {
        Code_CallMethod(nullptr, nullptr, &result, 0, &callee, nullptr);
    }
    catch (const ZkVLSException& exception)
    {
        return exception.Message();
    }
    return "";
}

// Values that are neither a method nor a number are refused by kind. A number is taken as a
// function index and checked against the registered functions: -1 and 2 fail that check and appear
// in the message, while m_sevenId passes it and fails one step later, as SetUp left the method
// maker unset.
TEST_F(CallsTest, CallMethodRefusesWhatIsNotAMethod)
{
    const std::string notAMethod = "argument is not a method, unable to call";
    RValue text = StringValue("f");
    EXPECT_EQ(CallMethodError(text), notAMethod);
    RValue_DropRef(&text);
    EXPECT_EQ(CallMethodError(ObjectValue(NewStruct())), notAMethod);
    EXPECT_EQ(CallMethodError(RValue_MakeKind(kRValueUnset)), notAMethod);
    EXPECT_EQ(CallMethodError(RValue_MakeUndefined()), notAMethod);
    EXPECT_EQ(CallMethodError(RValue_MakeReal(-1.0)), "attempting to call invalid function with script index -1");
    EXPECT_EQ(CallMethodError(RValue_MakeInt32(2)), "attempting to call invalid function with script index 2");
    // A valid built-in index needs the method maker of the built-in library.
    EXPECT_EQ(CallMethodError(RValue_MakeInt32(m_sevenId)), kCallMethodMakerMissing);
}

// A bound self takes the place of the self passed by the caller. The first call passes a null self
// and the body still sees bound; the second method has none, so the caller's object reaches the
// body.
TEST_F(CallsTest, CallMethodRunsACompiledFunctionWithItsBoundSelf)
{
    ZkObjectBase* bound = NewStruct();
    RValue method = RValue_MakeUndefined();
    RValue_NewMethod(&method, CompiledBody, bound);
    ASSERT_EQ(RValue_Kind(&method), kRValueObject);
    // Cast in two steps: the pointer is first read as the base type and then narrowed to the
    // derived one, so any offset between the two is applied.
    auto* ref = static_cast<CScriptRef*>(static_cast<ZkObjectBase*>(method.ptr));
    EXPECT_EQ(ref->kind, kObjectKindScriptRef);
    EXPECT_EQ(ref->compiledFunction, CompiledBody);
    EXPECT_EQ(RValue_Kind(&ref->boundSelf), kRValueObject);
    EXPECT_EQ(ref->boundSelf.ptr, bound);

    RValue result = StringValue("old");
    // Cleared first, so a value left over from another call cannot satisfy the check below.
    g_SeenSelf = nullptr;
    Code_CallMethod(nullptr, nullptr, &result, 2, &method, nullptr);
    EXPECT_EQ(g_SeenSelf, reinterpret_cast<CInstance*>(bound));
    EXPECT_EQ(g_SeenArgc, 2);
    EXPECT_EQ(result.val, 99.0);

    // Without a bound self the caller's self is used.
    RValue unbound = RValue_MakeUndefined();
    RValue_NewMethod(&unbound, CompiledBody, nullptr);
    ZkObjectBase* caller = NewStruct();
    Code_CallMethod(reinterpret_cast<CInstance*>(caller), nullptr, &result, 0, &unbound, nullptr);
    EXPECT_EQ(g_SeenSelf, reinterpret_cast<CInstance*>(caller));
}

TEST_F(CallsTest, FunctionIndexBecomesAMethodThroughTheMaker)
{
    // Static, so the lambda can write to them without capturing anything. They are set again on
    // each run because statics keep their values if the test is repeated in the same process.
    static ZkObjectBase* made = nullptr;
    static int32_t madeFor = -1;
    made = nullptr;
    madeFor = -1;
    Call_Services().makeMethod = [](RValue* out, const RValue*, int32_t index)
    {
        madeFor = index;
        RValue_NewMethod(out, CompiledBody, nullptr);
        made = static_cast<ZkObjectBase*>(out->ptr);
    };
    RValue result = RValue_MakeUndefined();
    // The index arrives as a real number. Code_CallMethod hands it to makeMethod as an integer,
    // takes the method object the maker writes to out and runs that object's compiled function,
    // which is where 99.0 comes from.
    const RValue callee = RValue_MakeReal(double(m_sevenId));
    g_SeenArgc = -1;
    Code_CallMethod(nullptr, nullptr, &result, 1, &callee, nullptr);
    EXPECT_EQ(madeFor, m_sevenId);
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(g_SeenArgc, 1);
    EXPECT_EQ(result.val, 99.0);
}

// ---- "call" with a function value ---------------------------------------------------------

struct ValueCallSeen
{
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    // kinds and numbers run in parallel, with one entry in each per argument.
    std::vector<uint32_t> kinds;
    std::vector<double> numbers;
    ZkObjectBase* locals = nullptr;
    CScript* script = nullptr;
    bool pushed = false;
    int sharedCalls = 0;
    // Starts as true, so a later false can only have come from the setLocalsShared hook.
    bool shared = true;
    // The self given to the interpreter state through setSelf, kept apart from the self a native
    // body receives as a parameter.
    CInstance* stateSelf = nullptr;
};
// File-level because the hooks are lambdas without captures and NativeBody is a plain function.
ValueCallSeen g_Value;

// Appends without clearing, so a test that makes a second recorded call has to reset g_Value
// first. An argument that is not a real is recorded as -1.0, and its entry in kinds tells it apart
// from a real -1.0.
void RecordArguments(int32_t argc, const RValue* args)
{
    for (int32_t i = 0; i < argc; ++i)
    {
        g_Value.kinds.push_back(RValue_Kind(&args[i]));
        g_Value.numbers.push_back(RValue_Kind(&args[i]) == kRValueReal ? args[i].val : -1.0);
    }
}

void NativeBody(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    g_Value.self = self;
    g_Value.other = other;
    RecordArguments(argc, args);
    result = RValue_MakeReal(11.0);
}

// Starts each test with an empty record and no interpreter. Tests that reach script code call
// InstallInterpreter themselves, which leaves the native path and the error for an absent
// interpreter testable as they are.
class ValueCallTest : public CallsTest
{
  protected:
    void SetUp() override
    {
        CallsTest::SetUp();
        g_Value = ValueCallSeen{};
    }

    // Puts recording hooks where an interpreter would be. pushCallFrame notes the frame but runs
    // no script, so the result of a script call stays unwritten. The slot count of 4 is the size
    // expected of the locals object made for such a call.
    static void InstallInterpreter()
    {
        Call_Services().pushCallFrame =
            [](VMExecState*, CScript* script, int32_t argc, RValue* args, ZkObjectBase* locals)
        {
            g_Value.pushed = true;
            g_Value.script = script;
            g_Value.locals = locals;
            RecordArguments(argc, args);
        };
        Call_Services().setLocalsShared = [](VMExecState*, bool shared)
        {
            g_Value.sharedCalls += 1;
            g_Value.shared = shared;
        };
        Call_Services().setSelf = [](VMExecState*, CInstance* self) { g_Value.stateSelf = self; };
        Call_Services().localSlotCount = [] { return int32_t(4); };
    }

    // Calls with an undefined self and no arguments, so an error comes from the callee or from the
    // services and not from the other inputs. An empty string means that nothing was raised.
    static std::string ErrorOfCall(const RValue& callee)
    {
        RValue self = RValue_MakeUndefined();
        RValue result = RValue_MakeUndefined();
        try
        {
            VM_CallFunctionValue(nullptr, &callee, &self, nullptr, nullptr, 0, nullptr, &result);
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return "";
    }
};

// The bound arguments 1 and 2 go in front of the call's own 3, so the body sees 1, 2, 3. The bound
// self also wins over the self value passed in, while other goes through unchanged.
TEST_F(ValueCallTest, BoundSelfAndBoundArgumentsGoFirst)
{
    auto* function = static_cast<CScriptRef*>(NewFunction());
    function->nativeHandler = NativeBody;
    ZkObjectBase* bound = NewStruct();
    function->boundSelf = ObjectValue(bound);
    RValue boundArgs = RValue_MakeUndefined();
    RValue_MakeRealArray(&boundArgs, 2, 1.0, 2.0);
    function->SetMemberValue("[[BoundArgs]]", &boundArgs, 0);
    // The member keeps the array from here on, so the call has to get the bound values from the
    // function object.
    RValue_DropRef(&boundArgs);

    const RValue callee = ObjectValue(function);
    const RValue selfValue = ObjectValue(NewStruct());
    RValue args[1] = {RValue_MakeReal(3.0)};
    RValue result = RValue_MakeUndefined();
    ZkObjectBase* other = NewStruct();
    const int32_t roots = GCRoot_Count();
    EXPECT_EQ(VM_CallFunctionValue(nullptr, &callee, &selfValue, nullptr, reinterpret_cast<CInstance*>(other), 1, args,
                                   &result),
              kValueCallNativeDone);
    EXPECT_EQ(g_Value.numbers, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(g_Value.self, reinterpret_cast<CInstance*>(bound));
    EXPECT_EQ(g_Value.other, reinterpret_cast<CInstance*>(other));
    EXPECT_EQ(result.val, 11.0);
    // Whatever the call pushed on the root stack while building the argument list has been popped
    // again.
    EXPECT_EQ(GCRoot_Count(), roots);
}

// One argument against a declared length of 3 gives 3 - 1 = 2 undefined values after the 7.0. No
// locals object is passed in, so the call makes one and marks it as not shared.
TEST_F(ValueCallTest, ScriptArgumentsArePaddedUpToTheDeclaredLength)
{
    InstallInterpreter();
    CScript script;
    auto* function = static_cast<CScriptRef*>(NewFunction());
    function->script = &script;
    function->SetMemberReal("length", 3.0, 0);
    ZkObjectBase* target = NewStruct();
    const RValue callee = ObjectValue(function);
    const RValue selfValue = ObjectValue(target);
    RValue args[1] = {RValue_MakeReal(7.0)};
    RValue result = RValue_MakeUndefined();
    EXPECT_EQ(VM_CallFunctionValue(nullptr, &callee, &selfValue, nullptr, nullptr, 1, args, &result),
              kValueCallFramePushed);
    // The function object can outlive the local script, so the pointer is cleared. This comes
    // before the ASSERT below, which could leave the test early.
    function->script = nullptr;
    EXPECT_TRUE(g_Value.pushed);
    EXPECT_EQ(g_Value.kinds, (std::vector<uint32_t>{kRValueReal, kRValueUndefined, kRValueUndefined}));
    EXPECT_EQ(g_Value.numbers[0], 7.0);
    ASSERT_NE(g_Value.locals, nullptr);
    EXPECT_STREQ(g_Value.locals->className, "Locals");
    EXPECT_EQ(g_Value.locals->slotCount, 4);
    EXPECT_EQ(g_Value.sharedCalls, 1);
    EXPECT_FALSE(g_Value.shared) << "locals made here are freed by the return";
    EXPECT_EQ(g_Value.stateSelf, reinterpret_cast<CInstance*>(target));
}

// The number in the message depends on the target: #2 for a value that is no function object, such
// as a string or a plain struct, and #1 for a function object with neither a native handler nor a
// script. A negative number is reported as a bad script index instead.
TEST_F(ValueCallTest, BadTargets)
{
    EXPECT_NE(ErrorOfCall(RValue_MakeKind(kRValueUnset)).find("Invalid callv target"), std::string::npos);
    RValue text = StringValue("f");
    EXPECT_EQ(ErrorOfCall(text), "Invalid callv target #2");
    EXPECT_EQ(ErrorOfCall(ObjectValue(NewStruct())), "Invalid callv target #2");
    EXPECT_EQ(ErrorOfCall(ObjectValue(NewFunction())), "Invalid callv target #1");
    EXPECT_EQ(ErrorOfCall(RValue_MakeReal(-5)), "attempting to call invalid function with script index -5");
    // From here on a bad target is passed over without an error. The hook stays installed for the
    // rest of the test, and the absent interpreter is still reported with it in place.
    Call_Services().ignoreBadReferences = [] { return true; };
    EXPECT_EQ(ErrorOfCall(text), "");
    RValue_DropRef(&text);

    CScript script;
    auto* scripted = static_cast<CScriptRef*>(NewFunction());
    scripted->script = &script;
    EXPECT_EQ(ErrorOfCall(ObjectValue(scripted)), kCallNoInterpreter);
    scripted->script = nullptr;
}

// The callee is a valid native function, so the error can only come from the self value. A number
// given as self is looked up as an object index, and nothing answers to 5; the newline is part of
// the message.
TEST_F(ValueCallTest, NumberSelfThatNamesNothingIsAnError)
{
    auto* function = static_cast<CScriptRef*>(NewFunction());
    function->nativeHandler = NativeBody;
    const RValue callee = ObjectValue(function);
    const RValue selfValue = RValue_MakeReal(5.0);
    RValue result = RValue_MakeUndefined();
    std::string message;
    try
    {
        VM_CallFunctionValue(nullptr, &callee, &selfValue, nullptr, nullptr, 0, nullptr, &result);
    }
    catch (const ZkVLSException& exception)
    {
        message = exception.Message();
    }
    EXPECT_EQ(message, "Unable to get object for index 5\n");
}

// ---- Calls by id with a script table ------------------------------------------------------------

// A game-data image with a script chunk: a count, then one record offset per
// script; each record holds its name's offset and its code id.
class ScriptTableTest : public ValueCallTest
{
  protected:
    // Each name is followed by its own record, and the chunk comes last. The first name starts at
    // 8 and takes 16 bytes with its terminator, so its record is at 24 and the next name at 32.
    // The second record then lands at 47, so records need not be aligned. The chunk starts at 78
    // with the count 3 and ends at 94.
    void SetUp() override
    {
        ValueCallTest::SetUp();
        m_image.assign(8, 0); // offset 0 means "none"
        std::vector<uint32_t> records;
        for (const char* name : {"vls_Script_zero", "vls_Script_one", "vls_Script_two"})
        {
            const uint32_t nameAt = uint32_t(m_image.size());
            m_image.insert(m_image.end(), name, name + std::strlen(name) + 1);
            records.push_back(Word(nameAt));
            // The record is already in the list, so size - 1 numbers the code ids 0, 1 and 2.
            Word(uint32_t(records.size() - 1));
        }
        const uint32_t chunk = Word(uint32_t(records.size()));
        for (uint32_t record : records)
            Word(record);
        // The offsets count from the start of the image and not from the chunk, so both ranges are
        // passed. Nothing may be appended once data() has been taken, since growth can move the
        // bytes.
        ASSERT_TRUE(Script_Load(m_image.data() + chunk, int32_t(m_image.size() - chunk), m_image.data(),
                                int64_t(m_image.size())));
    }

    // The scripts go before the base fixture tears down the objects. Console text printed while
    // freeing them lands in a local console, which has to be uninstalled before it goes out of
    // scope.
    void TearDown() override
    {
        TErrStreamConsole quiet;
        tagIConsole* saved = g_pConsole;
        g_pConsole = &quiet;
        Script_Free();
        g_pConsole = saved;
        ValueCallTest::TearDown();
    }

    // Appends the word with its lowest byte first, so 0x01020304 becomes 04 03 02 01, and returns
    // the offset at which it starts. SetUp uses that return value both as a record's address and
    // as the start of the chunk.
    uint32_t Word(uint32_t word)
    {
        const uint32_t at = uint32_t(m_image.size());
        for (int i = 0; i < 4; ++i)
            m_image.push_back(uint8_t(word >> (8 * i)));
        return at;
    }

    std::vector<uint8_t> m_image;
};

// With this id the top argument names the script: 100002 selects script 2 and is used up. The
// script gets the remaining 8 and 9, and the returned top moves up one slot to &stack[1].
TEST_F(ScriptTableTest, ScriptIdFromTheFirstArgument)
{
    InstallInterpreter();
    RValue stack[3] = {RValue_MakeReal(100002), RValue_MakeReal(8), RValue_MakeReal(9)};
    RValue* top = VM_CallById(nullptr, kFunctionIdScriptFromArgument, 3, stack, nullptr, nullptr);
    EXPECT_EQ(g_Value.script, Script_Get(2));
    EXPECT_EQ(g_Value.numbers, (std::vector<double>{8.0, 9.0}));
    EXPECT_EQ(g_Value.locals, nullptr);
    EXPECT_EQ(top, &stack[1]);

    // Without this reset the 4 would be appended behind the 8 and 9 of the first call.
    g_Value = ValueCallSeen{};
    RValue one[1] = {RValue_MakeReal(4)};
    VM_CallById(nullptr, kFunctionIdScriptBase + 1, 1, one, nullptr, nullptr);
    EXPECT_EQ(g_Value.script, Script_Get(1));
    EXPECT_EQ(g_Value.numbers, (std::vector<double>{4.0}));
}

// The table holds scripts 0 to 2, so base + 3 is the first id past its end. The error is raised
// before a frame is pushed.
TEST_F(ScriptTableTest, MissingScriptsAndExtensions)
{
    InstallInterpreter();
    std::string message;
    try
    {
        RValue none[1];
        // One past the end is the top of an empty stack that grows downwards; with argc 0 no
        // argument is read from it.
        VM_CallById(nullptr, kFunctionIdScriptBase + 3, 0, none + 1, nullptr, nullptr);
    }
    catch (const ZkVLSException& exception)
    {
        message = exception.Message();
    }
    EXPECT_EQ(message, "call to non-existent script\n");
    EXPECT_FALSE(g_Value.pushed);

    // The hook returns id * 10 + argc. The expected 42 is 4 * 10 + 2, which shows that the
    // extension base has been subtracted before the hook is called.
    Call_Services().extensionCall = [](CInstance*, CInstance*, int32_t id, int32_t argc, RValue*, RValue* result)
    { *result = RValue_MakeReal(double(id * 10 + argc)); };
    RValue args[2] = {StringValue("x"), RValue_MakeReal(1)};
    RValue* top = VM_CallById(nullptr, kFunctionIdExtensionBase + 4, 2, args, nullptr, nullptr);
    EXPECT_EQ(top, &args[1]);
    EXPECT_EQ(top->val, 42.0);
}

// The first request creates the method object and stores it in the script's staticStruct, and
// later requests return that same object. Ids just below and just above those of the three scripts
// give null.
TEST_F(ScriptTableTest, MethodObjectOfAScriptIsMadeOnceAndKept)
{
    ZkObjectBase* first = Script_GetMethodObject(kFunctionIdScriptBase + 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Script_GetMethodObject(kFunctionIdScriptBase + 1), first);
    EXPECT_EQ(Script_Get(1)->staticStruct, first);
    EXPECT_STREQ(first->className, "[[Method]]");
    EXPECT_EQ(Script_GetMethodObject(99999), nullptr);
    EXPECT_EQ(Script_GetMethodObject(kFunctionIdScriptBase + 3), nullptr);
}

// The script id leads to the script's code and from there to its static struct, whose members are
// copied into the prototype of self and not into self.
TEST_F(ScriptTableTest, CopyStaticFillsThePrototypeOnce)
{
    Special_RegisterBuiltins();
    int32_t copyStatic = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName("@@CopyStatic@@", &copyStatic));
    BuiltinRecord* entry = nullptr;
    ASSERT_TRUE(Builtin_Get(copyStatic, &entry, nullptr, nullptr));

    CScript* script = Script_Get(1);
    script->code = new CCode(0);
    ZkObjectBase* statics = NewStruct();
    script->code->staticStruct = statics;
    statics->SetMemberReal("count", 5.0, 0);
    RValue* marker = statics->FindOrAddMember(kStaticsInitialisedId);
    *marker = RValue_MakeBool(true);

    ZkObjectBase* prototype = NewStruct();
    ZkObjectBase* self = NewStruct();
    self->prototype = prototype;
    RValue id = RValue_MakeReal(kFunctionIdScriptBase + 1);
    RValue result = RValue_MakeUndefined();
    Builtin_Call(entry, result, reinterpret_cast<CInstance*>(self), nullptr, 1, &id);
    const RValue* copied = prototype->FindMember(FindId("count"));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->val, 5.0);
    // If the marker were copied, this prototype would count as initialised, and the second half of
    // the test shows that such a prototype receives no members.
    EXPECT_EQ(prototype->FindMember(kStaticsInitialisedId), nullptr) << "the marker is not copied";

    // A prototype flagged as initialised is left alone.
    ZkObjectBase* initialised = NewStruct();
    *initialised->FindOrAddMember(kStaticsInitialisedId) = RValue_MakeBool(true);
    self->prototype = initialised;
    Builtin_Call(entry, result, reinterpret_cast<CInstance*>(self), nullptr, 1, &id);
    EXPECT_EQ(initialised->FindMember(FindId("count")), nullptr);
}

// ---- Method objects and structs --------------------------------------------------------------

TEST_F(CallsTest, MethodObjectsOfIdsWithoutScripts)
{
    // This fixture loads no script table, so an id in the script range gives null just like one
    // outside it.
    EXPECT_EQ(Script_GetMethodObject(99999), nullptr);
    EXPECT_EQ(Script_GetMethodObject(0), nullptr);
    EXPECT_EQ(Script_GetMethodObject(kFunctionIdScriptBase + 123456), nullptr);
}

// A locals object has exactly the requested number of slots and no prototype, while a plain struct
// gets the default slot count.
TEST_F(CallsTest, NewLocalsAndStructs)
{
    ZkObjectBase* locals = VM_NewLocals(5);
    EXPECT_STREQ(locals->className, "Locals");
    EXPECT_EQ(locals->slotCount, 5);
    EXPECT_EQ(locals->prototype, nullptr);
    EXPECT_EQ(locals->kind, kObjectKindStruct);

    RValue value = RValue_MakeUndefined();
    RValue_NewStruct(&value);
    ASSERT_EQ(RValue_Kind(&value), kRValueObject);
    auto* object = static_cast<ZkObjectBase*>(value.ptr);
    EXPECT_EQ(object->kind, kObjectKindStruct);
    EXPECT_EQ(object->slotCount, ZkObjectBase_NewObjectSlotCount());

    RValue function = RValue_MakeUndefined();
    RValue_NewScriptRef(&function);
    ASSERT_EQ(RValue_Kind(&function), kRValueObject);
    EXPECT_EQ(static_cast<ZkObjectBase*>(function.ptr)->kind, kObjectKindScriptRef);
}

// ---- Small operations ---------------------------------------------------------------------

TEST(CallPathTextTest, BoundedLength)
{
    // buffer has a terminator at index 2 and full has none. The result is the smaller of the
    // terminator's position and the limit, so the limit is what ends the scan of full.
    const char buffer[6] = {'a', 'b', 0, 'c', 'd', 'e'};
    const char full[3] = {'x', 'y', 'z'};
    EXPECT_EQ(String_BoundedLength(buffer, 6), 2);
    EXPECT_EQ(String_BoundedLength(buffer, 1), 1);
    EXPECT_EQ(String_BoundedLength(full, 3), 3);
    EXPECT_EQ(String_BoundedLength(full, 0), 0);
}

// Growth reserves one and a half times the bytes needed, counting the terminator: 11 + 1 = 12
// gives 18. Five more digits need 17 and fit, and three more need 20, which gives 30.
TEST(CallPathTextTest, AppendIntGrowsByHalf)
{
    TextBuilder builder{};
    // The lowest int, spelled as a sum because 2147483648 does not fit an int. It is also the one
    // value whose sign cannot simply be flipped before the digits are written.
    TextBuilder_AppendInt(&builder, -2147483647 - 1);
    EXPECT_STREQ(builder.text, "-2147483648");
    EXPECT_EQ(builder.length, 11);
    EXPECT_EQ(builder.capacity, 18) << "3/2 of the 12 bytes needed";
    TextBuilder_AppendInt(&builder, 12345);
    EXPECT_STREQ(builder.text, "-214748364812345");
    EXPECT_EQ(builder.capacity, 18) << "room enough, no growth";
    TextBuilder_AppendInt(&builder, 678);
    EXPECT_STREQ(builder.text, "-214748364812345678");
    EXPECT_EQ(builder.capacity, 30) << "at least 3/2 of the 20 bytes needed";
    // The text belongs to whoever holds the builder and goes back through Code_MemFree.
    Code_MemFree(builder.text);
}

// Both values end up pointing at the same string record, so its count rises to 2, and each value
// has to drop its own reference.
TEST(CallPathTextTest, SetStringRefSharesTheRecord)
{
    RValue source = StringValue("shared");
    RValue target = StringValue("old");
    RValue_SetStringRef(&target, source.pString);
    EXPECT_EQ(target.pString, source.pString);
    EXPECT_EQ(source.pString->m_RefCount.load(), 2);
    EXPECT_STREQ(RValue_StringText(&target), "shared");
    RValue_DropRef(&target);
    EXPECT_EQ(source.pString->m_RefCount.load(), 1);
    RValue_DropRef(&source);
}

// The limit applies to each print and not to the total: 1500 characters are cut to 1023, yet the
// next print still adds its 3.
TEST(CallPathTextTest, ConsolePrintCutsAt1023Characters)
{
    TErrStreamConsole capture;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &capture;
    const std::string longText(1500, 'x');
    Runner_ConsolePrint("%s", longText.c_str());
    Runner_ConsolePrint("[%d]", 5);
    g_pConsole = saved;
    EXPECT_EQ(std::string(capture.Text()), std::string(1023, 'x') + "[5]");
}

} // namespace
