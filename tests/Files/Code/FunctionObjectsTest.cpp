/*
 * Checks how function objects are built and called, whether their body is a native handler, a
 * compiled function or script code, and the arguments objects, element stores and arrays that go
 * with them. Native, Compiled and Execute do no real work: they write what they were handed into
 * g_Call and g_Run, and tests compare these logs once the call returns. SetUp clears both logs and
 * the call services, so a test that wants script code to run must install an execute function
 * first. Helpers such as NewObject root what they make in generation 0, while tests about lifetime
 * leave objects unrooted on purpose.
 */
#include "Files/Code/FunctionObjects.h"

#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// What the last native or compiled call saw.
struct CallLog
{
    int calls = 0;
    ZkObjectBase* self = nullptr;
    ZkObjectBase* other = nullptr;
    // Top of the collector's root stack while the call was running, or null when the stack was
    // empty.
    ZkObjectBase* rootTop = nullptr;
    int32_t rootCount = 0;
    // An undefined argument is logged as -1, so a test should not pass a real -1 where the two
    // must be told apart.
    std::vector<double> arguments;
};
CallLog g_Call;

// Expects argc values in one contiguous array. The root stack is read here, inside the call,
// because the root that a call pushes for its self is gone again once it returns.
void Record(ZkObjectBase* self, ZkObjectBase* other, int32_t argc, const RValue* args)
{
    ++g_Call.calls;
    g_Call.self = self;
    g_Call.other = other;
    g_Call.rootTop = GCRoot_Count() > 0 ? GCRoot_Top() : nullptr;
    g_Call.rootCount = GCRoot_Count();
    // The arguments describe the latest call only, whereas the call counter keeps adding up.
    g_Call.arguments.clear();
    for (int32_t i = 0; i < argc; ++i)
        g_Call.arguments.push_back(RValue_Kind(&args[i]) == kRValueUndefined ? -1.0 : args[i].val);
}

// The result is the argument count, so two arguments give 2.0 and a test sees both that the
// handler ran and how much reached it.
void Native(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    Record(reinterpret_cast<ZkObjectBase*>(self), reinterpret_cast<ZkObjectBase*>(other), argc, args);
    result = RValue_MakeReal(argc);
}

// Compiled functions receive an array of pointers, not of values. The values are copied into one
// contiguous array first, since Record walks them that way. The result 100 tells this path from
// the interpreter's 7.
RValue* Compiled(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args)
{
    std::vector<RValue> values;
    for (int32_t i = 0; i < argc; ++i)
        values.push_back(*args[i]);
    Record(reinterpret_cast<ZkObjectBase*>(self), reinterpret_cast<ZkObjectBase*>(other), argc, values.data());
    *result = RValue_MakeReal(100);
    return result;
}

// The interpreter stand-in: records the run, the locals and the "Arguments"
// object it was handed.
struct RunLog
{
    int runs = 0;
    ZkObjectBase* locals = nullptr;
    // Kept apart from the pointer because the locals may be freed when the call ends. Tests look
    // up this index in the slot table and compare, without reading the object.
    int32_t localsSlotIndex = -1;
    // Starts as unset, which is also what a run without an "Arguments" object receives; the run
    // counter tells these two cases apart.
    RValue argumentsObject = RValue_MakeKind(kRValueUnset);
    int32_t argc = 0;
    std::vector<double> arguments;
};
RunLog g_Run;

// Goes through Record as well, so g_Call also describes script calls, and the copied arguments use
// the same -1 for undefined. The argumentsObject pointer must not be null, even for code that
// reads no arguments.
void Execute(CCode*, ZkObjectBase* self, ZkObjectBase* other, RValue* result, ZkObjectBase* locals, int32_t argc,
             RValue* args, RValue* argumentsObject)
{
    ++g_Run.runs;
    g_Run.locals = locals;
    g_Run.localsSlotIndex = locals->slotIndex;
    g_Run.argumentsObject = *argumentsObject;
    g_Run.argc = argc;
    Record(self, other, argc, args);
    g_Run.arguments = g_Call.arguments;
    *result = RValue_MakeReal(7);
}

RValue Real(double x, uint32_t flags = 0)
{
    RValue value = RValue_MakeReal(x);
    value.flags = flags;
    return value;
}

class FunctionObjectsTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        Properties_InstallServices();
        objtest::UsePropertyModel();
        FunctionObjects_InstallServices();
        g_Call = CallLog{};
        g_Run = RunLog{};
        // Empty services mean no interpreter: script functions run nothing until a test sets
        // execute.
        FunctionObjects_CallServices() = FunctionCallServices{};
    }

    void TearDown() override
    {
        FunctionObjects_CallServices() = FunctionCallServices{};
        Exception_ResetState();
        // The scripts belong to this list, not to the collector; the function objects hold plain
        // pointers to them.
        for (CScript* script : m_scripts)
            delete script;
        ObjectTest::TearDown();
    }

    static ZkObjectBase* Rooted(ZkObjectBase* object)
    {
        GCGeneration_AddRoot(GC_Generation(0), object);
        return object;
    }

    static ZkObjectBase* NewObject()
    {
        RValue value;
        JS_NewPlainObject(&value);
        return Rooted(static_cast<ZkObjectBase*>(value.ptr));
    }

    // A script function object whose code has the given flags and "length".
    CScriptRef* NewScriptFunction(uint32_t codeFlags, int32_t length)
    {
        // Stays alive until TearDown deletes it through m_scripts, so the function object may
        // point at it for the whole test.
        auto* script = new CScript();
        script->code = new CCode(0);
        script->code->flags = codeFlags;
        m_scripts.push_back(script);
        RValue value;
        JS_NewFunctionObject(&value);
        auto* function = static_cast<CScriptRef*>(value.ptr);
        Rooted(function);
        function->script = script;
        // This member is the declared parameter count that a call pads its arguments to.
        function->SetMemberInt("length", length, 0);
        return function;
    }

    // Puts an array together by hand from its class name, its lookup hook and an element store.
    // Element i holds 10 * (i + 1), so a count of 3 gives 10, 20, 30 and an index can't be
    // mistaken for a value. The store has no root of its own and lives through the array's member.
    static ZkObjectBase* NewArray(int32_t count)
    {
        ZkObjectBase* array = NewObject();
        array->className = "Array";
        array->getMember = &JS_ArrayGet;
        ZkObjectBase* store = ElementStore_New(count);
        *Object_MemberAt(array, kElementStoreMember, true) = objtest::ObjectValue(store);
        for (int32_t i = 0; i < count; ++i)
            store->slots[i] = RValue_MakeReal(10 * (i + 1));
        return array;
    }

  private:
    std::vector<CScript*> m_scripts;
};

TEST_F(FunctionObjectsTest, NativeFunctionObjectFields)
{
    ZkObjectBase* function = Rooted(JS_NewNativeFunction(&Native, 2, true));
    auto* reference = static_cast<CScriptRef*>(function);
    EXPECT_EQ(function->kind, kObjectKindScriptRef);
    EXPECT_STREQ(function->className, "Function");
    EXPECT_NE(function->flags & kObjectFlagExtensible, 0u);
    EXPECT_EQ(reference->nativeHandler, &Native);
    EXPECT_NE(reference->hasInstance, nullptr);
    EXPECT_NE(reference->construct, nullptr);
    RValue length;
    JS_GetOwnProperty(function, &length, "length");
    EXPECT_EQ(length.val, 2.0);
    // The declared length has no flag bits, so scripts can neither write nor reconfigure it.
    EXPECT_EQ(length.flags, 0u);

    ZkObjectBase* plain = Rooted(JS_NewNativeFunction(&Native, 0, false));
    // The last argument of JS_NewNativeFunction decides whether the function gets a construct
    // hook.
    EXPECT_EQ(static_cast<CScriptRef*>(plain)->construct, nullptr);

    RValue empty;
    JS_NewFunctionObject(&empty);
    auto* bare = static_cast<CScriptRef*>(empty.ptr);
    Rooted(bare);
    EXPECT_EQ(bare->nativeHandler, nullptr);
    EXPECT_EQ(bare->hasInstance, nullptr);
    EXPECT_FALSE(JS_HasProperty(bare, "length"));
}

TEST_F(FunctionObjectsTest, CallIfFunctionWithANumberCallsNothing)
{
    ZkObjectBase* self = NewObject();
    RValue number = Real(3);
    RValue result = RValue_MakeUndefined();
    // The kind is tested before anything is called, so the result keeps its undefined value and
    // only the status tells the caller.
    EXPECT_EQ(JS_CallIfFunction(self, &result, &number, 0, nullptr), kCallNotFunction);
    EXPECT_EQ(g_Call.calls, 0);
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);
}

TEST_F(FunctionObjectsTest, NativeCallHoldsSelfOnTheRootStack)
{
    ZkObjectBase* self = NewObject();
    ZkObjectBase* function = Rooted(JS_NewNativeFunction(&Native, 0, false));
    RValue value = objtest::ObjectValue(function);
    RValue args[2] = {Real(1), Real(2)};
    RValue result = RValue_MakeUndefined();
    const int32_t before = GCRoot_Count();
    EXPECT_EQ(JS_CallIfFunction(self, &result, &value, 2, args), kCallDone);
    EXPECT_EQ(g_Call.self, self);
    EXPECT_EQ(g_Call.other, self);
    EXPECT_EQ(g_Call.rootTop, self);
    // Exactly one root is added for the duration of the call, and it is the self object.
    // JS_CallIfFunction passes that same object as other too.
    EXPECT_EQ(g_Call.rootCount, before + 1);
    EXPECT_EQ(GCRoot_Count(), before);
    EXPECT_EQ(result.val, 2.0);
}

TEST_F(FunctionObjectsTest, BoundSelfReplacesTheCallersSelf)
{
    ZkObjectBase* bound = NewObject();
    ZkObjectBase* caller = NewObject();
    auto* function = static_cast<CScriptRef*>(Rooted(JS_NewNativeFunction(&Native, 0, false)));
    // A bound self takes the place of the self passed in, but other still names the caller, so the
    // handler sees two different objects.
    function->boundSelf = objtest::ObjectValue(bound);
    RValue result = RValue_MakeUndefined();
    JS_CallFunction(caller, caller, &result, function, 0, nullptr);
    EXPECT_EQ(g_Call.self, bound);
    EXPECT_EQ(g_Call.other, caller);
}

TEST_F(FunctionObjectsTest, CompiledFunctionGetsPointersToTheValues)
{
    ZkObjectBase* self = NewObject();
    RValue value;
    JS_NewFunctionObject(&value);
    auto* function = static_cast<CScriptRef*>(Rooted(static_cast<ZkObjectBase*>(value.ptr)));
    function->compiledFunction = &Compiled;
    std::vector<RValue> args;
    for (int i = 0; i < 20; ++i) // more than fit on the machine stack
        args.push_back(Real(i));
    RValue result = RValue_MakeUndefined();
    EXPECT_EQ(JS_CallFunction(self, nullptr, &result, function, int32_t(args.size()), args.data()), kCallDone);
    ASSERT_EQ(g_Call.arguments.size(), 20u);
    // The last of the twenty values arriving intact shows that the pointer array was filled to its
    // end.
    EXPECT_EQ(g_Call.arguments[19], 19.0);
    EXPECT_EQ(g_Call.rootTop, self);
    EXPECT_EQ(result.val, 100.0);
}

TEST_F(FunctionObjectsTest, FunctionWithoutBodyDoesNothing)
{
    RValue value;
    JS_NewFunctionObject(&value);
    Rooted(static_cast<ZkObjectBase*>(value.ptr));
    RValue result = RValue_MakeUndefined();
    // An object with no handler, compiled function or script still counts as a function. The
    // status is therefore kCallDone, not kCallNotFunction, and the result is left as it was.
    EXPECT_EQ(JS_CallIfFunction(NewObject(), &result, &value, 0, nullptr), kCallDone);
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);
}

TEST_F(FunctionObjectsTest, PendingDeliveryAfterTheCallGivesStatusTwo)
{
    // The handler returns normally and merely raises the flag. The call has to look at the flag
    // afterwards and report kCallThrown. The fixture's reset clears the exception state for the
    // next test.
    ZkObjectBase* function = Rooted(JS_NewNativeFunction([](RValue&, CInstance*, CInstance*, int32_t, RValue*)
                                                         { Exception_State().deliverPendingValue = true; },
                                                         0, false));
    RValue result = RValue_MakeUndefined();
    EXPECT_EQ(JS_CallFunction(NewObject(), nullptr, &result, function, 0, nullptr), kCallThrown);
}

TEST_F(FunctionObjectsTest, ScriptFunctionArgumentsArePaddedToItsLength)
{
    FunctionObjects_CallServices().execute = &Execute;
    CScriptRef* function = NewScriptFunction(0, 3);
    ZkObjectBase* self = NewObject();
    RValue args[1] = {Real(5)};
    RValue result = RValue_MakeUndefined();
    EXPECT_EQ(JS_CallFunction(self, self, &result, function, 1, args), kCallDone);
    ASSERT_EQ(g_Run.runs, 1);
    EXPECT_EQ(g_Run.argc, 3);
    // One argument against a declared length of 3 becomes 5, undefined, undefined, and the
    // interpreter is told a count of 3. The log shows each undefined as -1.
    EXPECT_EQ(g_Run.arguments, (std::vector<double>{5.0, -1.0, -1.0}));
    EXPECT_EQ(RValue_Kind(&g_Run.argumentsObject), kRValueUnset);
    // The caller's array has room for one value only, so the padded list must be built elsewhere.
    EXPECT_EQ(args[0].val, 5.0);
    EXPECT_EQ(result.val, 7.0);
    // Neither flag: the locals struct is freed at once.
    EXPECT_NE(ObjectSlotTable_Get(g_Run.localsSlotIndex), g_Run.locals);
}

TEST_F(FunctionObjectsTest, ScriptFunctionThatReadsArgumentsGetsAnArgumentsObject)
{
    FunctionObjects_CallServices().execute = &Execute;
    // This flag makes the call build an "Arguments" object for the code. A declared length of 0
    // doesn't cut the list: both passed values reach it.
    CScriptRef* function = NewScriptFunction(kCodeFlagReadsArguments, 0);
    ZkObjectBase* scope = NewObject();
    function->scopeValue = objtest::ObjectValue(scope);
    RValue args[2] = {Real(1), Real(2)};
    RValue result = RValue_MakeUndefined();
    JS_CallFunction(NewObject(), nullptr, &result, function, 2, args);
    ASSERT_EQ(g_Run.runs, 1);
    // The locals stay for the collector; their scope link is the function's.
    EXPECT_EQ(ObjectSlotTable_Get(g_Run.localsSlotIndex), g_Run.locals);
    EXPECT_EQ(g_Run.locals->prev, scope);
    ASSERT_EQ(RValue_Kind(&g_Run.argumentsObject), kRValueObject);
    auto* arguments = static_cast<ZkObjectBase*>(g_Run.argumentsObject.ptr);
    EXPECT_STREQ(arguments->className, "Arguments");
    RValue element;
    JS_GetOwnProperty(arguments, &element, "1");
    EXPECT_EQ(element.val, 2.0);
    RValue callee;
    JS_GetOwnProperty(arguments, &callee, "callee");
    // The callee is the function object itself, which lets the running code reach its own
    // function.
    EXPECT_EQ(callee.ptr, function);
}

TEST_F(FunctionObjectsTest, ProfilerNodeWrapsTheRunEvenWhenItThrows)
{
    // Static because the lambdas below capture nothing, so they could not reach an ordinary local.
    static std::vector<int32_t> s_events;
    s_events.clear();
    // The fixture doesn't restore these services, so the test puts them back itself. EXPECT_THROW
    // catches the exception, which is why the restoring line is reached.
    CodeServices saved = Code_Services();
    Code_Services().profilerIsOn = [] { return true; };
    Code_Services().profilerPush = [](int32_t index) { s_events.push_back(index); };
    Code_Services().profilerPop = [] { s_events.push_back(-1); };
    FunctionObjects_CallServices().execute = [](CCode*, ZkObjectBase*, ZkObjectBase*, RValue*, ZkObjectBase*, int32_t,
                                                RValue*, RValue*) { throw ZkVLSException("stop"); };
    CScriptRef* function = NewScriptFunction(0, 2);
    RValue result = RValue_MakeUndefined();
    EXPECT_THROW(JS_CallFunction(NewObject(), nullptr, &result, function, 0, nullptr), ZkVLSException);
    Code_Services() = saved;
    // A push logs the code's index and a pop logs -1. Seeing both, in this order, proves that the
    // node was closed while the exception was on its way out.
    EXPECT_EQ(s_events, (std::vector<int32_t>{function->script->code->index, -1}));
}

TEST_F(FunctionObjectsTest, NativeCallThatThrowsLeavesTheRootStackAsItWas)
{
    ZkObjectBase* function = Rooted(JS_NewNativeFunction(
        [](RValue&, CInstance*, CInstance*, int32_t, RValue*) { throw ZkVLSException("boom"); }, 0, false));
    const int32_t before = GCRoot_Count();
    RValue result = RValue_MakeUndefined();
    EXPECT_THROW(JS_CallFunction(NewObject(), nullptr, &result, function, 0, nullptr), ZkVLSException);
    // The root pushed for self has to come off during unwinding too. Otherwise each throwing call
    // would leave one more entry on the stack and keep its object alive.
    EXPECT_EQ(GCRoot_Count(), before);
}

TEST_F(FunctionObjectsTest, ScriptFunctionWithoutAnInterpreterRunsNothing)
{
    CScriptRef* function = NewScriptFunction(0, 0);
    RValue result = RValue_MakeUndefined();
    // A missing interpreter is not an error: the call reports kCallDone and leaves the result
    // undefined.
    EXPECT_EQ(JS_CallFunction(NewObject(), nullptr, &result, function, 0, nullptr), kCallDone);
    EXPECT_EQ(g_Run.runs, 0);
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);
}

TEST_F(FunctionObjectsTest, ArgumentsObjectContents)
{
    // The function declares four parameters but gets two values. Its arguments object therefore
    // reports a length of 2 over a store of four slots, where slots 2 and 3 are undefined.
    ZkObjectBase* function = Rooted(JS_NewNativeFunction(&Native, 4, false));
    RValue args[2] = {Real(8), Real(9)};
    for (bool noCallee : {false, true})
    {
        RValue out;
        JS_NewArgumentsObject(&out, function, 2, args, noCallee);
        ZkObjectBase* arguments = Rooted(static_cast<ZkObjectBase*>(out.ptr));
        EXPECT_EQ(arguments->getMember, &JS_ArgumentsGet);
        RValue length;
        JS_GetOwnProperty(arguments, &length, "length");
        EXPECT_EQ(length.val, 2.0);
        EXPECT_EQ(length.flags, kMemberConfigurable | kMemberWritable);
        // The store has room for the declared count.
        ZkObjectBase* store = ElementStore_Of(arguments);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->slotCount, 4);
        EXPECT_EQ(store->slots[0].val, 8.0);
        // Elements carry the full set of property bits, unlike "length", which is just
        // configurable and writable.
        EXPECT_EQ(store->slots[1].flags, kPropertyAllBits);
        EXPECT_EQ(RValue_Kind(&store->slots[3]), kRValueUndefined);
        EXPECT_EQ(JS_HasProperty(arguments, "callee"), !noCallee);
    }
}

TEST_F(FunctionObjectsTest, OldLocalsKeepTheirArgumentsObjectThroughAYoungCollection)
{
    // Locals with a slot array and locals keeping members in their map.
    for (int32_t slots : {0, 3})
    {
        SCOPED_TRACE(slots);
        // The locals are made in the oldest generation, and allocation then goes back to
        // generation 0, so the arguments object below is young. Without this split, no pointer
        // from old to young would exist to be tested.
        GC_SetAllocGeneration(kGCOldestGeneration);
        ZkObjectBase* locals = VM_NewLocals(slots);
        GC_SetAllocGeneration(0);
        GCGeneration_AddRoot(GC_Generation(kGCOldestGeneration), locals);
        // No "Arguments" object (code that reads none) leaves the locals alone.
        const RValue none = RValue_MakeKind(kRValueUnset);
        Locals_SetArguments(locals, &none);
        const RValue* before = Object_MemberAt(locals, kLocalsArgumentsMember, false);
        // Both outcomes mean untouched: the cell was never created, or it exists and is still
        // unset.
        EXPECT_TRUE(before == nullptr || RValue_Kind(before) == kRValueUnset);

        RValue args[1] = {Real(4)};
        RValue out;
        JS_NewArgumentsObject(&out, nullptr, 1, args, true);
        // Left without a root on purpose, so that the locals are the only thing that can keep it
        // alive.
        auto* arguments = static_cast<ZkObjectBase*>(out.ptr);
        const int32_t index = arguments->slotIndex;
        Locals_SetArguments(locals, &out);
        // Only the write barrier tells a collection of the young generation
        // that the old locals reach the new object.
        Collect(0);
        EXPECT_TRUE(IsLive(arguments, index));
        const RValue* cell = Object_MemberAt(locals, kLocalsArgumentsMember, false);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(RValue_Kind(cell), kRValueObject);
        EXPECT_EQ(cell->ptr, arguments);
        // The root was added by this round, so it is taken out before the next round makes its own
        // locals.
        GCGeneration_RemoveRoot(GC_Generation(kGCOldestGeneration), locals);
    }
}

TEST_F(FunctionObjectsTest, ArgumentsDefineWritesElementsByIndex)
{
    RValue out;
    RValue args[1] = {Real(1)};
    JS_NewArgumentsObject(&out, nullptr, 1, args, true);
    ZkObjectBase* arguments = Rooted(static_cast<ZkObjectBase*>(out.ptr));
    RValue value = Real(6, kPropertyAllBits);
    // The name "0" is an index and lands in the element store, while "named" below is not and
    // becomes an ordinary member. JS_ArgumentsGet must find both.
    EXPECT_EQ(JS_ArgumentsDefine(arguments, &value, "0"), kDefineDone);
    RValue read;
    JS_ArgumentsGet(arguments, &read, "0");
    EXPECT_EQ(read.val, 6.0);
    EXPECT_EQ(JS_PutProperty(arguments, &value, "named", false), kDefineDone);
    JS_ArgumentsGet(arguments, &read, "named");
    EXPECT_EQ(read.val, 6.0);
}

TEST_F(FunctionObjectsTest, ElementStoreGrowsAndFillsTheGap)
{
    ZkObjectBase* store = Rooted(ElementStore_New(0));
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "five");
    // Writing index 5 into an empty store raises the count to 6, and slots 0 to 4, which nobody
    // wrote, must read as undefined rather than hold leftover memory.
    EXPECT_EQ(ElementStore_Set(store, 5, &text), 1);
    // Dropped before the slot is read, so the store must own a reference to the string.
    RValue_DropRef(&text);
    EXPECT_EQ(store->slotCount, 6);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(RValue_Kind(&store->slots[i]), kRValueUndefined) << i;
    EXPECT_STREQ(RValue_StringText(&store->slots[5]), "five");
    EXPECT_EQ(store->slots[5].flags, kMemberConfigurable | kMemberWritable);
    // Growth is by half again: 6 -> 9.
    RValue one = Real(1);
    ElementStore_Set(store, 6, &one);
    // Index 6 is one past the six slots in use, so the store grows to 6 + 3 = 9. The count rises
    // only to 7, and the two spare slots are not elements.
    EXPECT_EQ(store->slotCapacity, 9);
    EXPECT_EQ(store->slotCount, 7);
}

TEST_F(FunctionObjectsTest, GetByKey)
{
    ZkObjectBase* array = NewArray(2);
    RValue arrayValue = objtest::ObjectValue(array);
    struct Case
    {
        RValue key;
        uint32_t kind;
        double value;
    };
    // The array holds 10 and 20. A key of 1.9 is cut to 1 and gives 20, while -1, 2 and an
    // undefined key give undefined. All of these return 1, as an array answers any such key.
    const Case cases[] = {
        {Real(1), kRValueReal, 20.0},
        {Real(1.9), kRValueReal, 20.0},
        {Real(-1), kRValueUndefined, 0},
        {Real(2), kRValueUndefined, 0},
        {RValue_MakeUndefined(), kRValueUndefined, 0},
    };
    for (const Case& c : cases)
    {
        // Preset to a number that no case expects, so an undefined result shows that the output
        // was really written.
        RValue out = Real(-99);
        EXPECT_EQ(JS_GetByKey(&arrayValue, &c.key, &out), 1);
        EXPECT_EQ(RValue_Kind(&out), c.kind);
        if (c.kind == kRValueReal)
        {
            EXPECT_EQ(out.val, c.value);
        }
    }

    ZkObjectBase* object = NewObject();
    RValue member = Real(3, kPropertyAllBits);
    JS_DefineOwnProperty(object, "m", &member, false);
    RValue objectValue = objtest::ObjectValue(object);
    RValue key = RValue_MakeUndefined();
    RValue_SetString(&key, "m");
    RValue out;
    EXPECT_EQ(JS_GetByKey(&objectValue, &key, &out), 1);
    EXPECT_EQ(out.val, 3.0);
    RValue_SetString(&key, "missing");
    // A missing member of a plain object returns 0, whereas an index outside an array returns 1
    // with undefined. Callers can't treat the two alike.
    EXPECT_EQ(JS_GetByKey(&objectValue, &key, &out), 0);
    RValue_DropRef(&key);
    RValue number = Real(1);
    EXPECT_EQ(JS_GetByKey(&number, &number, &out), 0);
}

TEST_F(FunctionObjectsTest, ArrayHelpers)
{
    ZkObjectBase* array = NewArray(3);
    RValue arrayValue = objtest::ObjectValue(array);
    RValue result = RValue_MakeUndefined();
    JS_IsArrayObject(result, nullptr, nullptr, 1, &arrayValue);
    EXPECT_EQ(result.val, 1.0);
    RValue plain = objtest::ObjectValue(NewObject());
    JS_IsArrayObject(result, nullptr, nullptr, 1, &plain);
    EXPECT_EQ(result.val, 0.0);

    JS_ArrayLength(&result, array);
    EXPECT_EQ(result.val, 3.0);
    RValue one = Real(1);
    JS_ArraySetLength(result, reinterpret_cast<CInstance*>(array), nullptr, 1, &one);
    JS_ArrayLength(&result, array);
    EXPECT_EQ(result.val, 1.0);
    RValue read;
    JS_ArrayGet(array, &read, "1");
    // The array had 20 at index 1. After the cut to length 1 that old value must no longer be
    // visible.
    EXPECT_EQ(RValue_Kind(&read), kRValueUndefined);

    // A put by index goes to the element store; by name to the members.
    RValue value = Real(4, kPropertyAllBits);
    JS_ArrayDefine(array, &value, "4");
    JS_ArrayLength(&result, array);
    // Writing index 4 into an array of length 1 stretches it to 4 + 1 = 5 elements.
    EXPECT_EQ(result.val, 5.0);
    JS_ArrayDefine(array, &value, "tag");
    JS_ArrayGet(array, &read, "tag");
    EXPECT_EQ(read.val, 4.0);
    RValue negative = Real(-1);
    // A negative index writes no element, so the length stays 5.
    JS_ArrayPut(array, &negative, &value);
    JS_ArrayLength(&result, array);
    EXPECT_EQ(result.val, 5.0);
}

TEST_F(FunctionObjectsTest, HasInstanceAndConstruct)
{
    ZkObjectBase* function = Rooted(JS_NewNativeFunction(&Native, 0, true));
    RValue number = Real(1);
    // A non-object is answered before the function's prototype is looked at: this function has
    // none yet, and the next check with an object reports exactly that.
    EXPECT_EQ(JS_DefaultHasInstance(function, &number), kHasInstanceNo);
    RValue object = objtest::ObjectValue(NewObject());
    EXPECT_EQ(JS_DefaultHasInstance(function, &object), kHasInstanceBadPrototype);

    ZkObjectBase* prototype = NewObject();
    *Object_MemberAt(function, kFunctionPrototypeMember, true) = objtest::ObjectValue(prototype);
    // The function has a prototype now, but the object was made without it, so the answer is a
    // plain no.
    EXPECT_EQ(JS_DefaultHasInstance(function, &object), kHasInstanceNo);

    RValue made;
    JS_DefaultConstruct(&made, function, nullptr, 0, nullptr);
    auto* instance = Rooted(static_cast<ZkObjectBase*>(made.ptr));
    // The new object takes its prototype from the function's prototype member, which is the link
    // that the instance test then finds.
    EXPECT_EQ(instance->prototype, prototype);
    EXPECT_EQ(JS_DefaultHasInstance(function, &made), kHasInstanceYes);
    // Only a script body runs as the constructor.
    EXPECT_EQ(g_Call.calls, 0);
}

TEST_F(FunctionObjectsTest, AccessorPairHoldsTwoNativeFunctions)
{
    ZkObjectBase* accessor = Rooted(JS_NewAccessorPair(&Native, &Native));
    EXPECT_EQ(accessor->kind, kObjectKindAccessor);
    for (int32_t part : {kAccessorGetterIndex, kAccessorSetterIndex})
    {
        const RValue* cell = Object_MemberAt(accessor, part, false);
        ASSERT_NE(cell, nullptr);
        // The cells are marked as accessors though their pointers lead to ordinary function
        // objects, so code that reads such a cell must expect this kind and not kRValueObject.
        EXPECT_EQ(RValue_Kind(cell), kRValueAccessor);
        auto* function = static_cast<CScriptRef*>(cell->ptr);
        EXPECT_EQ(function->nativeHandler, &Native);
        EXPECT_EQ(function->getMember, nullptr);
        EXPECT_STREQ(function->className, "Function");
    }
}

TEST_F(FunctionObjectsTest, IndexNames)
{
    // An empty name has no character that isn't a digit, so it passes as index 0. Leading zeros
    // are decimal, giving 123 for "0123", and a sign or a letter makes the name a member name.
    EXPECT_TRUE(Name_IsIndex(""));
    EXPECT_EQ(Name_IndexValue(""), 0);
    EXPECT_TRUE(Name_IsIndex("0123"));
    EXPECT_EQ(Name_IndexValue("0123"), 123);
    EXPECT_FALSE(Name_IsIndex("-1"));
    EXPECT_FALSE(Name_IsIndex("1a"));
}

TEST_F(FunctionObjectsTest, TargetLookupWithoutTheGameLoopFindsNothing)
{
    EXPECT_EQ(Target_FirstInstance(nullptr, nullptr, 0), nullptr);
}

} // namespace
