/*
 * Calls the special built-ins through the function registry and checks their results, error texts
 * and effect on the exception state. The fixture rebuilds the registry, variable tables and
 * exception state around each test, since these are global. Errors are observed as ZkVLSException,
 * either caught directly or turned into text by ErrorOf. Without interpreter services a thrown
 * value ends in such an exception; the last tests install a fake interpreter, where the same throw
 * searches the frames for a try record and sets the position to resume at.
 */
#include "ObjectTestSupport.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/Variables.h"

#include <string>
#include <vector>

using namespace objtest;

namespace
{

// Returns a value holding the only reference to a new string record, so the caller has to drop it.
RValue StringValue(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_InitString(&value, text);
    return value;
}

class SpecialBuiltinsTest : public ObjectTest
{
  protected:
    void SetUp() override
    {
        MakePlainStructPrototype();
        ObjectTest::SetUp();
        // The registry has to be empty before registration, so that ids start at 0 and the
        // registration test can use an id as the index into its table.
        Builtin_FreeAll();
        Variable_InitTables(0, 0);
        Special_RegisterBuiltins();
        Exception_ResetState();
        // Starts without an interpreter. Tests that need one call InstallFakeInterpreter
        // themselves.
        Interpreter_TryServices() = InterpreterTryServices{};
        Call_Services() = CallServices{};
    }

    void TearDown() override
    {
        // Leaves no handler installed.
        RValue none = RValue_MakeUndefined();
        // This goes through the registry by name, so it has to run before Builtin_FreeAll.
        RValue previous = Call("exception_unhandled_handler", 1, &none);
        RValue_DropRef(&previous);
        Exception_ResetState();
        Interpreter_TryServices() = InterpreterTryServices{};
        Builtin_FreeAll();
        Variable_FreeTables();
        ObjectTest::TearDown();
        // Prototypes made on first use die with this test's objects.
        ErrorObjects_ReleaseRoots();
    }

    static RValue Call(const char* name, int argc, RValue* args, ZkObjectBase* self = nullptr,
                       ZkObjectBase* other = nullptr)
    {
        // Looks the name up to an id and the id to its record, then calls that. The checks are
        // EXPECT because the ASSERT macros can only be used in functions returning void. The
        // result belongs to the caller.
        int32_t id = kFunctionIdNone;
        BuiltinRecord* entry = nullptr;
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        EXPECT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr)) << name;
        RValue result = RValue_MakeUndefined();
        Builtin_Call(entry, result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), argc,
                     args);
        return result;
    }

    // The message of the runtime error the call raises, or "" when none.
    static std::string ErrorOf(const char* name, int argc, RValue* args)
    {
        try
        {
            RValue result = Call(name, argc, args);
            RValue_DropRef(&result);
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return "";
    }
};

// ---- Registration ----------------------------------------------------------------------

TEST_F(SpecialBuiltinsTest, RegisteredInTheirFixedOrderWithTheirCounts)
{
    struct Row
    {
        const char* name;
        int32_t count;
    };
    // The position in this table is the expected id, so a built-in added in the middle of the
    // registration must be added at the same place here. The count is not an upper limit for a
    // call: "@@NewVLSArray@@" is listed with 0 and still takes three arguments in a test below.
    const Row expected[] = {
        {"@@NewVLSObject@@", 0},
        {"@@NewVLSArray@@", 0},
        {"@@This@@", 0},
        {"@@Global@@", 0},
        {"@@try_hook@@", 2},
        {"@@try_unhook@@", 0},
        {"@@throw@@", 1},
        {"@@finish_catch@@", 0},
        {"@@finish_finally@@", 0},
        {"$PRINT", 1},
        {"$FAIL", 1},
        {"$ERROR", 1},
        {"ERROR", 1},
        {"testFailed", 1},
        {"@@typeof@@", 1},
        {"@@new@@", 1},
        {"@@delete@@", 1},
        {"exception_unhandled_handler", 1},
        {"@@instanceof@@", 2},
        {"@@Null@@", 0},
        {"@@NullObject@@", 0},
        {"@@Other@@", 0},
        {"@@GetInstance@@", 1},
        {"@@GlobalScope@@", 0},
        {"@@NewObject@@", 0},
        {"@@NewProperty@@", 0},
        {"@@CopyStatic@@", 1},
    };
    // Fatal on purpose, because the loop below uses ids up to Builtin_Count() as indexes into the
    // table.
    ASSERT_EQ(Builtin_Count(), int32_t(std::size(expected)));
    for (int32_t id = 0; id < Builtin_Count(); ++id)
    {
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
        EXPECT_STREQ(entry->name, expected[id].name);
        EXPECT_EQ(entry->argumentCount, expected[id].count) << expected[id].name;
    }
}

// ---- typeof ---------------------------------------------------------------------------------

TEST_F(SpecialBuiltinsTest, TypeofNamesEveryKind)
{
    RValue array = RValue_MakeUndefined();
    {
        // C++ has no arrays of length zero, so calls without arguments pass one unused slot
        // together with a count of 0.
        RValue none[1];
        array = Call("@@NewVLSArray@@", 0, none);
    }
    RValue text = StringValue("s");
    struct Row
    {
        RValue value;
        const char* expected;
    };
    // A null object pointer and the null kind both answer "object", and the unset kind answers
    // "undefined" like undefined itself. Array, pointer, accessor and iterator values share
    // "[[unknown]]".
    const Row rows[] = {
        {RValue_MakeReal(1.5), "number"},
        {RValue_MakeInt32(1), "number"},
        {RValue_MakeInt64(1), "number"},
        {text, "string"},
        {array, "[[unknown]]"},
        {RValue_MakePtr(nullptr), "[[unknown]]"},
        {RValue_MakeUndefined(), "undefined"},
        {RValue_MakeKind(kRValueUnset), "undefined"},
        {ObjectValue(NewStruct()), "object"},
        {ObjectValue(nullptr), "object"},
        {ObjectValue(NewFunction()), "function"},
        {RValue_MakeKind(kRValueNull), "object"},
        {RValue_MakeBool(true), "boolean"},
        {RValue_MakeKind(kRValueAccessor), "[[unknown]]"},
        {RValue_MakeKind(kRValueIterator), "[[unknown]]"},
    };
    for (const Row& row : rows)
    {
        // The rows are const while Call takes a mutable argument array, hence the local copy.
        RValue argument = row.value;
        RValue result = Call("@@typeof@@", 1, &argument);
        EXPECT_STREQ(RValue_StringText(&result), row.expected) << RValue_Kind(&row.value);
        RValue_DropRef(&result);
    }
    RValue_DropRef(&text);
}

// ---- Literals -------------------------------------------------------------------------------

TEST_F(SpecialBuiltinsTest, ArrayLiteralKeepsArgumentOrder)
{
    RValue none[1];
    RValue empty = Call("@@NewVLSArray@@", 0, none);
    ASSERT_EQ(RValue_Kind(&empty), kRValueArray);
    EXPECT_EQ(static_cast<RefDynamicArrayOfRValue*>(empty.ptr)->length, 0);

    RValue args[3] = {RValue_MakeReal(10), StringValue("b"), RValue_MakeReal(30)};
    // Set to something other than 0, so that a built-in which merely cleared the token would fail
    // the check after the call.
    g_ArrayOwnerToken = 555;
    RValue three = Call("@@NewVLSArray@@", 3, args);
    EXPECT_EQ(g_ArrayOwnerToken, 555) << "the owner token is restored";
    auto* array = static_cast<RefDynamicArrayOfRValue*>(three.ptr);
    ASSERT_EQ(array->length, 3);
    EXPECT_EQ(array->elements[0].val, 10.0);
    EXPECT_STREQ(RValue_StringText(&array->elements[1]), "b");
    EXPECT_EQ(array->elements[2].val, 30.0);
    // The test still holds its own reference to "b", which passing it as an argument did not take
    // away.
    RValue_DropRef(&args[1]);
    g_ArrayOwnerToken = 0;
}

TEST_F(SpecialBuiltinsTest, ObjectLiteralKeepsTheLaterOfTwoEqualNames)
{
    // Names and values alternate: a = 1, b = 2, then a = 3. The second "a" overwrites the first,
    // so the object ends with a = 3 and b = 2.
    RValue args[6] = {StringValue("a"),   RValue_MakeReal(1), StringValue("b"),
                      RValue_MakeReal(2), StringValue("a"),   RValue_MakeReal(3)};
    RValue object = Call("@@NewObject@@", 6, args);
    ASSERT_EQ(RValue_Kind(&object), kRValueObject);
    auto* plain = static_cast<ZkObjectBase*>(object.ptr);
    EXPECT_STREQ(plain->className, "Object");
    RValue* a = plain->FindMember(Variable_FindUserId("a"));
    RValue* b = plain->FindMember(Variable_FindUserId("b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->val, 3.0);
    EXPECT_EQ(b->val, 2.0);
    EXPECT_EQ(a->flags & 7u, 7u);
    // Only the even slots hold strings; the odd ones are numbers with nothing to release.
    for (int i = 0; i < 6; i += 2)
        RValue_DropRef(&args[i]);
}

TEST_F(SpecialBuiltinsTest, AccessorLiteralKeepsGetterInMemberZero)
{
    ZkObjectBase* setter = NewFunction();
    ZkObjectBase* getter = NewFunction();
    // The setter is passed first and the getter second, so the lookups by member id below would
    // show a swap.
    RValue args[2] = {ObjectValue(setter), ObjectValue(getter)};
    RValue result = Call("@@NewProperty@@", 2, args);
    auto* accessor = static_cast<ZkObjectBase*>(result.ptr);
    EXPECT_EQ(accessor->kind, kObjectKindAccessor);
    RValue* first = accessor->FindMember(kAccessorGetterMember);
    RValue* second = accessor->FindMember(kAccessorSetterMember);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->ptr, getter);
    EXPECT_EQ(second->ptr, setter);
    // Inside the accessor both members carry the kind kRValueAccessor, while their ptr is still
    // the function that was passed in.
    EXPECT_EQ(RValue_Kind(first), kRValueAccessor);
    EXPECT_EQ(RValue_Kind(second), kRValueAccessor);
}

TEST_F(SpecialBuiltinsTest, ScopeValues)
{
    ZkObjectBase* self = NewStruct();
    ZkObjectBase* other = NewStruct();
    RValue none[1];
    RValue result = Call("@@This@@", 0, none, self, other);
    EXPECT_EQ(RValue_Kind(&result), kRValueObject);
    EXPECT_EQ(result.ptr, self);
    result = Call("@@Other@@", 0, none, self, other);
    EXPECT_EQ(result.ptr, other);
    result = Call("@@NullObject@@", 0, none);
    EXPECT_EQ(RValue_Kind(&result), kRValueObject);
    EXPECT_EQ(result.ptr, nullptr);
    result = Call("@@Null@@", 0, none);
    EXPECT_EQ(RValue_Kind(&result), kRValueNull);
    EXPECT_EQ(result.v64, 0);
    // The global object is an ordinary variable read at the time of the call, so setting it here
    // is enough for "@@Global@@" to return it.
    g_pGlobalObject = self;
    result = Call("@@Global@@", 0, none);
    EXPECT_EQ(result.ptr, self);
}

TEST_F(SpecialBuiltinsTest, DeleteReleasesTheArgument)
{
    RValue held = StringValue("gone");
    RValue argument = RValue_MakeUndefined();
    // The record now has two references. The built-in drops the argument's one and leaves the
    // argument undefined in the caller's own slot, so held is left with a count of 1.
    RValue_CopyFresh(&argument, &held);
    RValue result = Call("@@delete@@", 1, &argument);
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);
    EXPECT_EQ(RValue_Kind(&argument), kRValueUndefined);
    EXPECT_EQ(held.pString->m_RefCount.load(), 1);
    RValue_DropRef(&held);
}

// ---- new and instanceof ---------------------------------------------------------------------

TEST_F(SpecialBuiltinsTest, NewAndInstanceofRefuseWhatTheyCannotUse)
{
    // The three operands each get one check further: a string is not an object, a struct is an
    // object but no function, and a bare function has no constructor.
    RValue text = StringValue("x");
    EXPECT_EQ(ErrorOf("@@new@@", 1, &text), "Trying to construct something which isn't an object");
    RValue plain = ObjectValue(NewStruct());
    EXPECT_EQ(ErrorOf("@@new@@", 1, &plain), "Trying to construct something that isn't a function");
    RValue function = ObjectValue(NewFunction());
    EXPECT_EQ(ErrorOf("@@new@@", 1, &function), "Trying to construct something that does not have a constructor");

    // The function to test against is the first argument and the tested value the second. An unset
    // second argument is therefore reported as the "lhs" in a later test.
    RValue pair[2] = {text, RValue_MakeReal(1)};
    EXPECT_EQ(ErrorOf("@@instanceof@@", 2, pair), "Trying to look for instances of something which isn't an object");
    pair[0] = plain;
    EXPECT_EQ(ErrorOf("@@instanceof@@", 2, pair), "Trying to find instances of something which isn't a function (2)");
    // A function passes the check that stopped the struct, but it has no hasInstance operation
    // yet, so the message ends in (1) instead of (2).
    pair[0] = function;
    EXPECT_EQ(ErrorOf("@@instanceof@@", 2, pair), "Trying to find instances of something which isn't a function (1)");
    RValue_DropRef(&text);
}

TEST_F(SpecialBuiltinsTest, InstanceofOfANullFunctionIsFalse)
{
    // A null function gives false before the second operand matters; a number there raises no
    // error.
    RValue pair[2] = {ObjectValue(nullptr), RValue_MakeReal(1)};
    RValue result = Call("@@instanceof@@", 2, pair);
    EXPECT_EQ(RValue_Kind(&result), kRValueBool);
    // A bool keeps its value as a double in val, so false reads as 0.0.
    EXPECT_EQ(result.val, 0.0);
}

TEST_F(SpecialBuiltinsTest, InstanceofAnswersThroughTheHasInstanceOperation)
{
    auto* function = static_cast<CScriptRef*>(NewFunction());
    // With this operation set, the call gets past the "isn't a function (1)" error of the bare
    // function above.
    function->hasInstance = &JS_DefaultHasInstance;
    RValue pair[2] = {ObjectValue(function), ObjectValue(NewStruct())};
    // Without a "prototype" member the function has nothing to look for.
    EXPECT_EQ(ErrorOf("@@instanceof@@", 2, pair), "Left-hand side of instanceof is not an object");
}

TEST_F(SpecialBuiltinsTest, UnsetOperandsThrowReferenceErrorsThatReachTheUnhandledPath)
{
    RValue pair[2] = {ObjectValue(nullptr), RValue_MakeKind(kRValueUnset)};
    const std::string lhs = ErrorOf("@@instanceof@@", 2, pair);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. Prefix and message are checked separately, which leaves the text around the message
    // open.
    EXPECT_EQ(lhs.rfind("Unable to find a handler for exception ", 0), 0u) << lhs;
    EXPECT_NE(lhs.find("lhs of instanceof does not exist"), std::string::npos) << lhs;

    RValue unset = RValue_MakeKind(kRValueUnset);
    const std::string constructor = ErrorOf("@@new@@", 1, &unset);
    EXPECT_NE(constructor.find("Trying to find a constructor which does not exist"), std::string::npos) << constructor;
}

// What a native function body saw.
struct BodyCall
{
    ZkObjectBase* self = nullptr;
    ZkObjectBase* other = nullptr;
    std::vector<double> numbers;
    std::string firstClass;
    std::string firstMessage;
};
// Global because RecordingBody is a plain function with no other way to hand its findings to a
// test. The list of numbers only grows, so a test that reads this assigns a fresh BodyCall first.
BodyCall g_Body;

// Native body that notes what it was called with. An argument that is not a real is noted as -1.0,
// which keeps the positions in the list aligned with the arguments. It returns 3.0, so a caller
// can tell whether the body's own result was passed on.
void RecordingBody(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    g_Body.self = reinterpret_cast<ZkObjectBase*>(self);
    g_Body.other = reinterpret_cast<ZkObjectBase*>(other);
    for (int32_t i = 0; i < argc; ++i)
        g_Body.numbers.push_back(RValue_Kind(&args[i]) == kRValueReal ? args[i].val : -1.0);
    // An object value may hold a null pointer, so both kind and pointer are checked before the
    // cast.
    if (argc > 0 && RValue_Kind(&args[0]) == kRValueObject && args[0].ptr != nullptr)
    {
        auto* object = static_cast<ZkObjectBase*>(args[0].ptr);
        g_Body.firstClass = object->className != nullptr ? object->className : "";
        bool found = false;
        RValue* message = Object_TryGetMember(object, "message", &found);
        if (found)
            g_Body.firstMessage = RValue_StringText(message);
    }
    result = RValue_MakeReal(3.0);
}

// Makes a function object whose body is RecordingBody. Without the constructible flag it can still
// be called, for example as an exception handler, but "@@NewVLSObject@@" refuses it.
CScriptRef* NewNativeConstructor(ZkObjectBase* constructPrototype, bool constructible)
{
    auto* function = static_cast<CScriptRef*>(NewFunction());
    function->nativeHandler = RecordingBody;
    function->constructPrototype = constructPrototype;
    if (constructible)
        function->flags |= kFunctionFlagConstructible;
    return function;
}

TEST_F(SpecialBuiltinsTest, ConstructorLiteralRunsTheConstructorOnTheNewStruct)
{
    g_Body = BodyCall{};
    ZkObjectBase* prototype = NewStruct();
    CScriptRef* constructor = NewNativeConstructor(prototype, true);
    ZkObjectBase* caller = NewStruct();
    // The first argument is the constructor and the rest go to its body, which therefore sees two
    // numbers, 1 and 2.
    RValue args[3] = {ObjectValue(constructor), RValue_MakeReal(1), RValue_MakeReal(2)};
    RValue result = Call("@@NewVLSObject@@", 3, args, caller);
    // The body returned 3.0, but the expression yields the new struct; a number returned by the
    // constructor does not replace it.
    ASSERT_EQ(RValue_Kind(&result), kRValueObject);
    auto* created = static_cast<ZkObjectBase*>(result.ptr);
    EXPECT_EQ(created->prototype, prototype);
    // The new struct becomes self inside the constructor, and the caller's self moves to other.
    EXPECT_EQ(g_Body.self, created);
    EXPECT_EQ(g_Body.other, caller);
    EXPECT_EQ(g_Body.numbers, (std::vector<double>{1.0, 2.0}));
    // Only the pointer of boundSelf is written. Its kind stays unset, so code that goes by the
    // kind does not see an object there.
    EXPECT_EQ(constructor->boundSelf.ptr, created);
    EXPECT_EQ(RValue_Kind(&constructor->boundSelf), kRValueUnset) << "the kind is left as it was";
}

TEST_F(SpecialBuiltinsTest, ConstructorLiteralRefusesWhatCannotConstruct)
{
    // A real function with a native body, so only the missing flag can be the reason for the
    // refusal.
    RValue notConstructible = ObjectValue(NewNativeConstructor(nullptr, false));
    EXPECT_EQ(ErrorOf("@@NewVLSObject@@", 1, &notConstructible), "target function for 'new' must be a constructor");
    RValue plain = ObjectValue(NewStruct());
    EXPECT_EQ(ErrorOf("@@NewVLSObject@@", 1, &plain), "Trying to construct something that isn't a function");
    RValue number = RValue_MakeReal(5);
    EXPECT_EQ(ErrorOf("@@NewVLSObject@@", 1, &number), "Trying to construct something that isn't a function");
}

// The construct operation below is a lambda without captures, so it reports through these globals.
// The argument count starts at -1 to tell an operation that never ran from one called without
// arguments.
ZkObjectBase* g_Constructed = nullptr;
ZkObjectBase* g_ConstructOther = nullptr;
int32_t g_ConstructArgc = -1;
double g_ConstructFirst = 0;

TEST_F(SpecialBuiltinsTest, NewCallsTheConstructOperationWithTheRemainingArguments)
{
    CScriptRef* function = NewNativeConstructor(nullptr, true);
    function->construct = [](RValue* result, ZkObjectBase* self, ZkObjectBase* other, int32_t argc, RValue* args)
    {
        g_Constructed = self;
        g_ConstructOther = other;
        g_ConstructArgc = argc;
        g_ConstructFirst = argc > 0 ? args[0].val : 0;
        *result = RValue_MakeReal(8);
    };
    // The function itself is taken off the front, so the operation receives 4 and 6: a count of 2
    // and a first value of 4.0.
    RValue args[3] = {ObjectValue(function), RValue_MakeReal(4), RValue_MakeReal(6)};
    ZkObjectBase* caller = NewStruct();
    RValue result = Call("@@new@@", 3, args, nullptr, caller);
    // The function being constructed is passed as self, although the call itself was made with a
    // null self.
    EXPECT_EQ(g_Constructed, function);
    EXPECT_EQ(g_ConstructOther, caller) << "the caller's other reaches the construct operation";
    EXPECT_EQ(g_ConstructArgc, 2);
    EXPECT_EQ(g_ConstructFirst, 4.0);
    // Unlike the constructor literal, "@@new@@" returns whatever the construct operation wrote.
    EXPECT_EQ(result.val, 8.0);
}

TEST_F(SpecialBuiltinsTest, InstalledServiceCallsTheGameHandlerWithTheExceptionStruct)
{
    g_Body = BodyCall{};
    // This struct is expected to arrive as both self and other in the handler, since an unhandled
    // exception has no script caller to supply them.
    ZkObjectBase* global = NewStruct();
    g_pGlobalObject = global;
    RValue handler = ObjectValue(NewNativeConstructor(nullptr, false));
    RValue previous = Call("exception_unhandled_handler", 1, &handler);
    RValue_DropRef(&previous);
    RuntimeError_Services().callUnhandledHandler = Special_CallUnhandledHandler;
    ZkVLSException exception("it failed");
    RValue result = RValue_MakeUndefined();
    EXPECT_TRUE(RuntimeError_Services().callUnhandledHandler(exception, &result));
    // Cleared before the checks, so that the global service slot does not keep the handler for
    // later tests.
    RuntimeError_Services().callUnhandledHandler = nullptr;
    // The 3.0 comes from RecordingBody, which shows that the handler's return value reaches the
    // caller of the service.
    EXPECT_EQ(result.val, 3.0);
    EXPECT_EQ(g_Body.self, global);
    EXPECT_EQ(g_Body.other, global);
    EXPECT_EQ(g_Body.firstClass, "ZkVLSException");
    EXPECT_EQ(g_Body.firstMessage, "it failed");
}

// ---- Throwing without an interpreter -------------------------------------------------------

TEST_F(SpecialBuiltinsTest, ThrownStringRaisesTheNoHandlerError)
{
    RValue text = StringValue("boom");
    EXPECT_EQ(ErrorOf("@@throw@@", 1, &text), "Unable to find a handler for exception boom\n");
    // The value stays pending even though nobody caught it. The delivery flag stays false, because
    // no try block was found to resume in.
    EXPECT_TRUE(Exception_State().exceptionPending);
    EXPECT_FALSE(Exception_State().deliverPendingValue);
    RValue_DropRef(&text);
}

TEST_F(SpecialBuiltinsTest, ThrownRuntimeErrorStructRethrowsTheNativeException)
{
    ZkVLSException original("original text");
    RValue exceptionStruct = RValue_MakeUndefined();
    // Turns the native exception into the struct a script would hold. Throwing that struct has to
    // give back the original text, without the "Unable to find a handler" prefix that other thrown
    // values get.
    Exception_ToStruct(original, &exceptionStruct);
    try
    {
        RValue result = Call("@@throw@@", 1, &exceptionStruct);
        RValue_DropRef(&result);
        // Reached only if the throw returned normally; without it the test would pass with no
        // exception at all.
        ADD_FAILURE() << "no exception";
    }
    catch (const ZkVLSException& exception)
    {
        EXPECT_STREQ(exception.Message(), "original text");
        EXPECT_STREQ(RValue_StringText(&exception.script), "unknown");
    }
}

TEST_F(SpecialBuiltinsTest, ThrownStructWithoutTextIsNotDropped)
{
    // A struct with neither "toString" nor "valueOf": it must still end in
    // the unhandled-exception path rather than let the code after the throw
    // run on.
    RValue plain = ObjectValue(NewStruct());
    EXPECT_EQ(ErrorOf("@@throw@@", 1, &plain), "Unable to find a handler for exception [object Object]\n");

    ZkObjectBase* error = NewStruct();
    // With these two members the text is built as name, colon, message, which gives "TypeError:
    // bad thing" instead of "[object Object]".
    error->SetMemberString("name", "TypeError", 7);
    error->SetMemberString("message", "bad thing", 7);
    RValue errorValue = ObjectValue(error);
    EXPECT_EQ(ErrorOf("@@throw@@", 1, &errorValue), "Unable to find a handler for exception TypeError: bad thing\n");

    // A callstack member is appended on a line of its own after the text, and the final newline
    // moves behind it.
    error->SetMemberString("callstack", "at line 4", 7);
    EXPECT_EQ(ErrorOf("@@throw@@", 1, &errorValue),
              "Unable to find a handler for exception TypeError: bad thing\nat line 4\n");
}

TEST_F(SpecialBuiltinsTest, FinishSpecials)
{
    RValue none[1];
    RValue result = Call("@@finish_finally@@", 0, none);
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined) << "nothing pending";
    Exception_State().exceptionPending = true;
    // The address only serves as a non-null value, so that the check can see it being cleared.
    Exception_State().catchingState = reinterpret_cast<VMExecState*>(&result);
    Call("@@finish_catch@@", 0, none);
    EXPECT_FALSE(Exception_State().exceptionPending);
    EXPECT_EQ(Exception_State().catchingState, nullptr);
}

TEST_F(SpecialBuiltinsTest, TestHooksPrintAndFail)
{
    TErrStreamConsole capture;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &capture;
    RValue text = StringValue("hello");
    Call("$PRINT", 1, &text);
    // Put back straight after the call, before any check runs, because capture is a local and must
    // not stay installed.
    g_pConsole = saved;
    EXPECT_STREQ(capture.Text(), "hello");
    // All four names raise their argument as the whole message, with no prefix or newline around
    // it.
    for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"})
        EXPECT_EQ(ErrorOf(name, 1, &text), "hello") << name;
    RValue_DropRef(&text);
}

// ---- The unhandled-exception handler ----------------------------------------------------------

TEST_F(SpecialBuiltinsTest, UnhandledHandlerIsReplacedAndCleared)
{
    ZkObjectBase* first = NewFunction();
    RValue argument = ObjectValue(first);
    RValue previous = Call("exception_unhandled_handler", 1, &argument);
    // Only rules out an object, so the test does not depend on which kind stands for "no handler".
    EXPECT_NE(RValue_Kind(&previous), kRValueObject) << "none before";
    EXPECT_EQ(Exception_UnhandledHandler()->ptr, first);

    // Passing undefined removes the handler. The call still returns the one that was installed
    // until then.
    RValue none = RValue_MakeUndefined();
    previous = Call("exception_unhandled_handler", 1, &none);
    EXPECT_EQ(RValue_Kind(&previous), kRValueObject);
    EXPECT_EQ(previous.ptr, first) << "the previous handler is returned";
    EXPECT_NE(RValue_Kind(Exception_UnhandledHandler()), kRValueObject) << "none left installed";
}

TEST_F(SpecialBuiltinsTest, UnhandledHandlerRefusesWhatCannotBeCalled)
{
    RValue text = StringValue("f");
    EXPECT_EQ(ErrorOf("exception_unhandled_handler", 1, &text), "argument needs to be callable");
    RValue plain = ObjectValue(NewStruct());
    EXPECT_EQ(ErrorOf("exception_unhandled_handler", 1, &plain), "argument needs to be callable");
    // A number is taken as a function id rather than refused as not callable. No function has the
    // id 99999, so the error names that id.
    RValue badId = RValue_MakeReal(99999);
    EXPECT_EQ(ErrorOf("exception_unhandled_handler", 1, &badId),
              "attempting to call invalid function with script index 99999");
    // A kind the callable check does not know gets its own error, which ends with the kind's
    // number.
    RValue unknown = RValue_MakeKind(20);
    EXPECT_EQ(ErrorOf("exception_unhandled_handler", 1, &unknown), "unhandled type for JS_IsCallable 20");
    RValue_DropRef(&text);
}

TEST_F(SpecialBuiltinsTest, InstalledServiceAnswersOnlyWithAHandler)
{
    RuntimeError_Services().callUnhandledHandler = Special_CallUnhandledHandler;
    ASSERT_NE(RuntimeError_Services().callUnhandledHandler, nullptr);
    ZkVLSException exception("x");
    RValue result = RValue_MakeUndefined();
    // Installing the service is not enough: while no game handler is set it returns false, which
    // tells the caller that the exception was not handled.
    EXPECT_FALSE(RuntimeError_Services().callUnhandledHandler(exception, &result));
    RuntimeError_Services().callUnhandledHandler = nullptr;
}

// ---- Try blocks with an interpreter ------------------------------------------------------------

// A stand-in interpreter: states with frames, each frame with its try list.
struct FakeFrame
{
    uint32_t marker = kVMCallFrameMarker;
    // Head of the frame's try records. A null head means the frame has none, which lets the
    // unwinder pop it.
    TryRecord* tries = nullptr;
};

struct FakeState
{
    // The next older state, where the search for a handler continues once this one has nothing to
    // offer.
    FakeState* previous = nullptr;
    std::vector<FakeFrame*> frames; // back() is current
    int32_t entered = 0;
    // Stays -1 until resumeAt is called, so a test can tell a state that was passed over from one
    // that was resumed.
    int32_t resumedAt = -1;
    RValue stack[16] = {};
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    int32_t argc = 0;
    RValue* argp = nullptr;
};

// What the fake currentState service returns. The tests point it at a local FakeState and set it
// back to null before that state goes away.
FakeState* g_Current = nullptr;

// VMExecState is only an opaque handle here. The casts work because the state is read through the
// services below, which cast it back to the fake first.
FakeState* AsFake(VMExecState* state)
{
    return reinterpret_cast<FakeState*>(state);
}

VMExecState* AsState(FakeState* state)
{
    return reinterpret_cast<VMExecState*>(state);
}

void InstallFakeInterpreter()
{
    // Fills the services with lambdas that read and write the fake state. saveState and
    // restoreState are not set here; the test that needs them adds its own. The fixture resets the
    // whole set after each test.
    InterpreterTryServices& s = Interpreter_TryServices();
    s.currentState = [] { return AsState(g_Current); };
    s.previousState = [](VMExecState* state) { return AsState(AsFake(state)->previous); };
    s.currentFrame = [](VMExecState* state)
    {
        FakeState* fake = AsFake(state);
        return fake->frames.empty() ? nullptr : reinterpret_cast<VMCallFrame*>(fake->frames.back());
    };
    s.frameMarker = [](const VMCallFrame* frame) { return reinterpret_cast<const FakeFrame*>(frame)->marker; };
    // Returns the address of the list head, not the head itself, so that hooking and unhooking can
    // replace it.
    s.frameTryList = [](VMCallFrame* frame) { return &reinterpret_cast<FakeFrame*>(frame)->tries; };
    s.enteredFrameCount = [](VMExecState* state) { return AsFake(state)->entered; };
    // Frame list and entered count go down together, so the unwinder sees a count that matches the
    // frames left.
    s.popCallFrame = [](VMExecState* state)
    {
        AsFake(state)->frames.pop_back();
        AsFake(state)->entered -= 1;
    };
    // Only notes the position. Nothing is executed, so control comes back to the test after a
    // throw.
    s.resumeAt = [](VMExecState* state, int32_t position) { AsFake(state)->resumedAt = position; };
    s.stackBase = [](VMExecState* state) { return reinterpret_cast<uint8_t*>(AsFake(state)->stack); };
    s.currentSelf = [](VMExecState* state) { return AsFake(state)->self; };
    s.currentOther = [](VMExecState* state) { return AsFake(state)->other; };
    s.setSelfOther = [](VMExecState* state, CInstance* self, CInstance* other)
    {
        AsFake(state)->self = self;
        AsFake(state)->other = other;
    };
    s.argumentCount = [](VMExecState* state) { return AsFake(state)->argc; };
    s.argumentPointer = [](VMExecState* state) { return AsFake(state)->argp; };
}

TEST_F(SpecialBuiltinsTest, TryHookRecordsTheBlockAndUnhookRestoresSelf)
{
    InstallFakeInterpreter();
    FakeState state;
    FakeFrame frame;
    state.frames.push_back(&frame);
    state.argc = 3;
    state.argp = &state.stack[10];
    g_Current = &state;

    ZkObjectBase* self = NewStruct();
    ZkObjectBase* other = NewStruct();
    // The hook's two arguments at stack slots 4 and 5.
    state.stack[4] = RValue_MakeReal(120);
    state.stack[5] = RValue_MakeReal(-1);
    RValue none = RValue_MakeUndefined();
    (void)none;
    int32_t id = kFunctionIdNone;
    BuiltinRecord* entry = nullptr;
    ASSERT_TRUE(Function_FindByName("@@try_hook@@", &id));
    ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
    RValue result = RValue_MakeUndefined();
    Builtin_Call(entry, result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), 2,
                 &state.stack[4]);
    // The hook has put its record at the head of the current frame's list.
    TryRecord* record = frame.tries;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->catchPosition, 120);
    EXPECT_EQ(record->finallyPosition, -1);
    // The hook's arguments take up slots 4 and 5, so the stack to return to starts at slot 6. It
    // is kept as a byte offset from the stack base, as is the argument pointer at slot 10.
    EXPECT_EQ(record->stackOffset, int32_t(6 * sizeof(RValue)));
    EXPECT_EQ(record->argumentOffset, int32_t(10 * sizeof(RValue)));
    EXPECT_EQ(record->argumentCount, 3);

    // A throw now resumes at the catch position.
    RValue thrown = RValue_MakeReal(5);
    // With a try record in place the throw returns here instead of raising a native exception.
    JS_ThrowValue(&thrown);
    EXPECT_EQ(state.resumedAt, 120);
    EXPECT_TRUE(Exception_State().deliverPendingValue);
    EXPECT_EQ(Exception_State().catchingState, AsState(&state));
    // The stored offsets are turned back into pointers by adding the stack base: 6 slots lead to
    // stack[6] and 10 slots to stack[10].
    EXPECT_EQ(Exception_State().resumeStack, &state.stack[6]);
    EXPECT_EQ(Exception_State().resumeArguments, &state.stack[10]);
    EXPECT_EQ(Exception_State().resumeArgumentCount, 3);
    EXPECT_EQ(Exception_State().pendingException.val, 5.0);

    // Cleared so that the check below proves a write. The unhook call passes null for self and
    // other, so the expected values can only come from what the hook recorded.
    state.self = nullptr;
    RValue noArgs[1];
    Call("@@try_unhook@@", 0, noArgs);
    EXPECT_EQ(frame.tries, nullptr);
    EXPECT_EQ(state.self, reinterpret_cast<CInstance*>(self));
    EXPECT_EQ(state.other, reinterpret_cast<CInstance*>(other));
    g_Current = nullptr;
}

TEST_F(SpecialBuiltinsTest, UnwinderPopsFramesAndPassesOverEmptyRecords)
{
    InstallFakeInterpreter();
    // Older state: a frame whose record has a finally part only.
    FakeState older;
    FakeFrame olderFrame;
    // Has no catch position but a finally position of 300, so a resume in this state has to land
    // at 300.
    TryRecord finallyOnly{nullptr, nullptr, nullptr, 0, kTryNoPosition, 300, 0, 0};
    olderFrame.tries = &finallyOnly;
    older.frames.push_back(&olderFrame);
    // Current state: an outer frame with a record that has neither part, and
    // an inner frame of its own without records, which is popped.
    FakeState current;
    current.previous = &older;
    FakeFrame outer;
    TryRecord neither{nullptr, nullptr, nullptr, 0, kTryNoPosition, kTryNoPosition, 0, 0};
    outer.tries = &neither;
    FakeFrame inner;
    current.frames = {&outer, &inner};
    // Matches the two frames in the list. Popping the inner one takes the count to 1.
    current.entered = 2;
    g_Current = &current;

    RValue thrown = RValue_MakeReal(1);
    // The inner frame has no records and is popped. The outer frame's record offers neither
    // position, so the search moves to the older state and resumes at its finally part, 300.
    JS_ThrowValue(&thrown);
    EXPECT_EQ(current.frames.size(), 1u) << "the inner frame without records was popped";
    EXPECT_EQ(current.resumedAt, -1) << "a record without catch and finally is passed over";
    EXPECT_EQ(older.resumedAt, 300);
    EXPECT_EQ(Exception_State().catchingState, AsState(&older));
    g_Current = nullptr;
}

TEST_F(SpecialBuiltinsTest, NoHandlerInAnyStateWritesTheStateBack)
{
    InstallFakeInterpreter();
    // Static, because lambdas without captures can reach it only that way. It is set again on the
    // next line since a static keeps its value if the test is repeated.
    static bool restored = false;
    restored = false;
    // The saved state is just the address of the flag. restoreState writes through the pointer it
    // is given, so the flag turns true only if the same pointer comes back.
    Interpreter_TryServices().saveState = [](VMExecState*) -> void* { return &restored; };
    Interpreter_TryServices().restoreState = [](VMExecState*, void* saved) { *static_cast<bool*>(saved) = true; };
    FakeState state;
    FakeFrame frame;
    state.frames.push_back(&frame);
    state.entered = 1;
    g_Current = &state;
    RValue text = StringValue("lost");
    // The only frame has no try record and there is no older state, so the search fails, the saved
    // state is put back and the same error is raised as without an interpreter.
    EXPECT_EQ(ErrorOf("@@throw@@", 1, &text), "Unable to find a handler for exception lost\n");
    EXPECT_TRUE(restored);
    EXPECT_FALSE(Exception_State().deliverPendingValue);
    RValue_DropRef(&text);
    g_Current = nullptr;
}

} // namespace
