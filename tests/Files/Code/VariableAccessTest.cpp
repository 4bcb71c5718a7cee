// Variable reads and writes on objects, the global object, the scope chain
// and target numbers.
#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variables.h"
#include "tests/Files/Code/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// ---- Stand-ins for the game loop's lists ----------------------------------------------

struct FakeWorld
{
    // Walked through ForEachRoom. NewInstance fills it in creation order, so "first" and "last"
    // instance in the tests mean creation order.
    std::vector<CInstance*> room;
    // Keyed by the instance's own object index. A child object's instance is not listed under its
    // parent, so reaching it through the parent takes the parents map.
    std::map<int32_t, std::vector<CInstance*>> objectLists;
    // NewInstance never adds here; a test pushes an instance by hand to model one that only this
    // run-time list knows.
    std::vector<CInstance*> activation;
    // An object without an entry has no name, and the expected error texts then show "(null)".
    std::map<int32_t, std::string> names;
    std::map<int32_t, int32_t> parents; // object -> parent object
};
// The services are plain function pointers without access to the fixture, so they find their world
// here. It points at the fixture's m_world from SetUp until TearDown sets it to null.
FakeWorld* g_World;

// The visitor stops the walk by returning false. The loop runs over the vector itself, so a
// visitor must not add to or remove from the list it is being called for.
void WalkList(const std::vector<CInstance*>& list, InstanceVisitor visit, void* context)
{
    for (CInstance* instance : list)
    {
        if (!visit(instance, context))
            return;
    }
}

void ForEachRoom(InstanceVisitor visit, void* context)
{
    WalkList(g_World->room, visit, context);
}

void ForEachObject(int32_t objectIndex, InstanceVisitor visit, void* context)
{
    // operator[] creates an empty list for an index not seen before, so asking for an unknown
    // object visits nothing instead of failing.
    WalkList(g_World->objectLists[objectIndex], visit, context);
}

void ForEachActivation(InstanceVisitor visit, void* context)
{
    WalkList(g_World->activation, visit, context);
}

const char* ObjectName(int32_t objectIndex)
{
    auto it = g_World->names.find(objectIndex);
    // The pointer belongs to the string in the map and holds only while that entry stays
    // unchanged.
    return it != g_World->names.end() ? it->second.c_str() : nullptr;
}

// Climbs the parent map one step at a time. With parents {4: 3}, asking for 4 and 3 finds 3 at
// once and gives true, while 3 and 3 gives false because 3 has no entry: an object is not its own
// descendant. The map must not contain a cycle, or a search for an ancestor outside it would never
// end.
bool DescendsFrom(int32_t objectIndex, int32_t ancestorIndex)
{
    for (auto it = g_World->parents.find(objectIndex); it != g_World->parents.end();
         it = g_World->parents.find(it->second))
    {
        if (it->second == ancestorIndex)
            return true;
    }
    return false;
}

// The stub below ignores its argument and returns this, so a test picks the resolved object
// directly; null plays the part of a value that names no object.
ZkObjectBase* g_ResolvedTarget;
ZkObjectBase* ResolveTarget(const RValue*)
{
    return g_ResolvedTarget;
}

// ---- Built-in variables ----------------------------------------------------------------

constexpr int32_t kIdX = 0;      // instance built-in with a setter
constexpr int32_t kIdFixed = 1;  // instance built-in without a setter
// The three ids follow the order in which SetUp adds the rows: "x", "fixed", "argument". Changing
// that order breaks these constants.
constexpr int32_t kIdGlobal = 2; // not an instance's

// Tells the two write routes apart: a write through the setter adds an entry, a write straight to
// a slot does not.
std::vector<std::pair<CInstance*, double>> g_SetterCalls;

// The fixed 42 ignores the instance, so reading 42 proves that the getter answered and not a
// stored slot.
bool GetX(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(42.0);
    return true;
}

// Only records the call and stores nothing on the instance, so a read after the write still gives
// 42.
bool SetX(CInstance* instance, int32_t, RValue* value)
{
    g_SetterCalls.push_back({instance, value->val});
    return true;
}

// Returns the message of the raised error, or a marker text that no expected message equals, so
// one string comparison covers both "raised this" and "did not raise". Other exception types pass
// through and fail the test.
std::string ErrorOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<no error>";
}

// Has no body because only its address matters: a test compares it with the handler stored in the
// function object it reads.
void TestBuiltinHandler(RValue&, CInstance*, CInstance*, int, RValue*) {}

class VariableAccessTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        InstanceIdMap_Init();
        // The variable tables are global, so rows and ids from an earlier test are dropped before
        // new ones are made. Tests rely on this when they expect the first added name to get the
        // id kUser.
        BuiltinVariable_FreeAll();
        Variable_FreeTables();
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        BuiltinVariable_Add("x", GetX, SetX);
        BuiltinVariable_Add("fixed", GetX, nullptr);
        // Rows 0 and 1 count as instance built-ins. "argument" becomes row 2, just past the count,
        // and so serves as the built-in that is not an instance's.
        BuiltinVariable_SetInstanceCount(2);
        BuiltinVariable_Add("argument", GetX, SetX);
        g_SetterCalls.clear();
        g_World = &m_world;
        VariableTargetServices targets = {ForEachRoom, ForEachObject, ForEachActivation, ObjectName, DescendsFrom};
        Variable_SetTargetServices(&targets);
        // Only resolveTarget is filled in; the other services stay null through the empty
        // initializer.
        VariableInterpreterServices interpreter = {};
        interpreter.resolveTarget = ResolveTarget;
        Variable_SetInterpreterServices(&interpreter);
        g_ResolvedTarget = nullptr;
        m_global = ZkObjectBase_Alloc(4, kRValueUnset, kObjectKindStruct, false);
        // The same object is both the global object and the only link of the scope chain, so a
        // global set by a test is also found through the chain.
        g_pGlobalObject = m_global;
        g_pScopeChainHead = m_global;
        // The root keeps the global object alive for the whole test; TearDown takes it away again.
        GC_AddRoot(m_global);
    }

    void TearDown() override
    {
        // The id map is global and outlives the fixture. Ids left in it would let a later test
        // find an instance of this one, and the tests reuse the same ids.
        for (int32_t id : m_ids)
            g_InstanceIdMap.Detach(id);
        GC_RemoveRoot(m_global);
        g_pScopeChainHead = nullptr;
        // The services are taken out before g_World becomes null, because the list callbacks use
        // that pointer without a check.
        Variable_SetTargetServices(nullptr);
        Variable_SetInterpreterServices(nullptr);
        BuiltinVariable_FreeAll();
        Variable_FreeTables();
        g_World = nullptr;
        objtest::ObjectTest::TearDown();
    }

    // An instance of the object, in the id map, the object's list and the room.
    CInstance* NewInstance(int32_t id, int32_t objectIndex, bool inLists = true)
    {
        // The instance starts with id 0 and gets its real id from SetId, after which lookups by id
        // such as 100001 can find it.
        CInstance* instance = CInstance_New(0, objectIndex, false, 0, 0);
        instance->SetId(id, true);
        m_ids.push_back(id);
        GC_AddRoot(instance);
        // Without this step the instance can be reached by id but not through the room or its
        // object's list, which a test needs to examine the activation list alone.
        if (inLists)
        {
            m_world.objectLists[objectIndex].push_back(instance);
            m_world.room.push_back(instance);
        }
        return instance;
    }

    // Reads the whole variable without creating it. A variable found nowhere leaves the result
    // unset, which differs from undefined.
    static RValue Read(ZkObjectBase* object, int32_t id)
    {
        RValue out = RValue_MakeKind(kRValueUnset);
        Variable_GetValue(object, id, kArrayWholeValueIndex, &out, false, false);
        return out;
    }

    // Takes the normal route of Variable_SetValue, so a built-in id on an instance ends in SetX
    // and not in a slot.
    static void Write(ZkObjectBase* object, int32_t id, double value)
    {
        RValue v = RValue_MakeReal(value);
        Variable_SetValue(object, id, kArrayWholeValueIndex, &v);
    }

    // Looks at the stored member itself, so no getter runs: after a direct write of 8 to kIdX this
    // gives 8 where Read would give 42. A missing or non-real slot gives -1, so tests must not
    // store -1 as a value.
    static double ReadSlot(ZkObjectBase* object, int32_t id)
    {
        RValue* slot = object->FindMember(id);
        return slot != nullptr && RValue_Kind(slot) == kRValueReal ? slot->val : -1.0;
    }

    FakeWorld m_world;
    ZkObjectBase* m_global = nullptr;
    std::vector<int32_t> m_ids;
};

// Tests use small offsets from this id, such as kUser + 1, when they need a second variable or one
// that was never set.
constexpr int32_t kUser = kUserVariableIdBase;

// ---- One object ----------------------------------------------------------------------------

TEST_F(VariableAccessTest, BuiltinIdsAreBuiltinsOnlyOnInstances)
{
    ZkObjectBase* object = objtest::NewPlain();
    // On a plain object id 0 has no built-in meaning: the 5 is stored and read back, and the
    // setter is not called.
    Write(object, kIdX, 5.0);
    EXPECT_EQ(Read(object, kIdX).val, 5.0);
    EXPECT_TRUE(g_SetterCalls.empty());

    CInstance* instance = NewInstance(100001, 3);
    EXPECT_EQ(Read(instance, kIdX).val, 42.0);
    Write(instance, kIdX, 9.0);
    ASSERT_EQ(g_SetterCalls.size(), 1u);
    EXPECT_EQ(g_SetterCalls[0].second, 9.0);
    // A row past the instance built-in count is a plain slot on an instance.
    Write(instance, kIdGlobal, 3.0);
    EXPECT_EQ(ReadSlot(instance, kIdGlobal), 3.0);
    EXPECT_EQ(g_SetterCalls.size(), 1u);
    // The row was added with a null setter, so a write raises and names the variable.
    EXPECT_EQ(ErrorOf([&] { Write(instance, kIdFixed, 1.0); }), "unable to set built in variable fixed\n");
}

TEST_F(VariableAccessTest, ReadsFallBackToThePrototypeAndCreateOnlyWhenAsked)
{
    ZkObjectBase* prototype = objtest::NewPlain();
    ZkObjectBase* object = objtest::NewPlain();
    object->prototype = prototype;
    Write(prototype, kUser, 7.0);
    EXPECT_EQ(Read(object, kUser).val, 7.0);

    RValue out = RValue_MakeKind(kRValueUnset);
    // Neither the object nor its prototype has this id. The read reports false, leaves the output
    // untouched and adds no slot.
    EXPECT_FALSE(Variable_GetValue(object, kUser + 1, kArrayWholeValueIndex, &out, false, false));
    EXPECT_EQ(RValue_Kind(&out), kRValueUnset);
    EXPECT_EQ(object->FindMember(kUser + 1), nullptr);
    // With the create flag the missing variable becomes a new array and the
    // element write grows it.
    EXPECT_TRUE(Variable_GetValue(object, kUser + 1, 2, &out, true, true));
    RValue* slot = object->FindMember(kUser + 1);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(RValue_Kind(slot), kRValueArray);
    // Element 2 was asked for, so the new array has to reach length 2 + 1 = 3.
    EXPECT_EQ(Array_Length(RValue_GetArray(slot)), 3);
    // The slot owner is a global that is only set while a call runs. A leftover value would tie
    // later work to the wrong object.
    EXPECT_EQ(g_pCurrentSlotOwner, nullptr);

    // An element read of a plain value raises; the slot owner is still cleared.
    EXPECT_EQ(ErrorOf([&] { Variable_GetValue(prototype, kUser, 0, &out, false, false); }),
              "trying to index a variable which is not an array");
    EXPECT_EQ(g_pCurrentSlotOwner, nullptr);
    RValue_DropRef(&out);
}

TEST_F(VariableAccessTest, WritingAnInheritedPlainValueShadowsIt)
{
    ZkObjectBase* prototype = objtest::NewPlain();
    ZkObjectBase* object = objtest::NewPlain();
    object->prototype = prototype;
    Write(prototype, kUser, 1.0);
    Write(object, kUser, 2.0);
    // The write must make a new slot on the object and leave the prototype's value alone, as other
    // objects may share that prototype.
    EXPECT_EQ(ReadSlot(prototype, kUser), 1.0);
    EXPECT_EQ(ReadSlot(object, kUser), 2.0);
    // Zero is expected although SetUp has rooted the global object, so this count does not include
    // roots added with GC_AddRoot. It shows that the write leaves no entry of its own behind.
    EXPECT_EQ(GCRoot_Count(), 0);
}

TEST_F(VariableAccessTest, ACurrentCodeStaticsStructAnswersLast)
{
    // Static storage lets the lambda below use the pointer without a capture; a lambda with
    // captures would not convert to a plain function pointer.
    static ZkObjectBase* statics;
    statics = objtest::NewPlain();
    Write(statics, kUser, 11.0);
    VariableInterpreterServices interpreter = {};
    interpreter.currentCodeStatics = [] { return statics; };
    Variable_SetInterpreterServices(&interpreter);
    ZkObjectBase* object = objtest::NewPlain();
    EXPECT_EQ(Read(object, kUser).val, 11.0);
    Write(object, kUser, 12.0);
    EXPECT_EQ(Read(object, kUser).val, 12.0);
    // The write went to the object, which now answers first. The statics struct is a fallback for
    // reads and keeps its 11.
    EXPECT_EQ(ReadSlot(statics, kUser), 11.0);
}

// ---- The global object and the scope chain -----------------------------------------------------

TEST_F(VariableAccessTest, AFirstGlobalWriteGetsAllPropertyBitsARewriteKeepsThem)
{
    RValue v = RValue_MakeReal(1.0);
    Variable_SetGlobal(kUser, kArrayWholeValueIndex, &v);
    RValue* slot = m_global->FindMember(kUser);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->flags & 7u, 7u);
    // Clears the three low bits and sets only the lowest, giving 1. If the rewrite handed out all
    // bits again, the check below would see 7.
    slot->flags = (slot->flags & ~7u) | 1u;
    v = RValue_MakeReal(2.0);
    Variable_SetGlobal(kUser, kArrayWholeValueIndex, &v);
    EXPECT_EQ(slot->val, 2.0);
    EXPECT_EQ(slot->flags & 7u, 1u);
    EXPECT_EQ(GCRoot_Count(), 0);
}

TEST_F(VariableAccessTest, AnUnsetGlobalNamedLikeABuiltinFunctionReadsAsAMethod)
{
    // The variable and the function share only their name, and that name is what links the unset
    // variable to the registered function.
    const int32_t id = Variable_FindOrAddId(nullptr, "vartest_builtin_fn");
    ASSERT_GE(Builtin_Register("vartest_builtin_fn", TestBuiltinHandler, 0, 0), 0);
    RValue out = RValue_MakeKind(kRValueUnset);
    Variable_GetGlobalOrFunction(id, kArrayWholeValueIndex, &out, false, false);
    ASSERT_EQ(RValue_Kind(&out), kRValueObject);
    auto* function = static_cast<ZkObjectBase*>(out.ptr);
    // The kind is asserted before the cast to CScriptRef, since the cast itself checks nothing.
    ASSERT_EQ(function->kind, kObjectKindScriptRef);
    EXPECT_EQ(static_cast<CScriptRef*>(function)->nativeHandler, &TestBuiltinHandler);

    // The scope chain falls back the same way; a set global wins.
    RValue chained = RValue_MakeKind(kRValueUnset);
    EXPECT_TRUE(Variable_GetFromScopeChain(id, kArrayWholeValueIndex, &chained));
    EXPECT_EQ(RValue_Kind(&chained), kRValueObject);
    RValue v = RValue_MakeReal(5.0);
    Variable_SetGlobal(id, kArrayWholeValueIndex, &v);
    EXPECT_TRUE(Variable_GetFromScopeChain(id, kArrayWholeValueIndex, &chained));
    EXPECT_EQ(RValue_Kind(&chained), kRValueReal);
    EXPECT_EQ(chained.val, 5.0);
    RValue_DropRef(&out);
    // The function table is global, so the name is removed before the next test.
    Builtin_FreeAll();

    RValue none = RValue_MakeKind(kRValueUnset);
    // This id has neither a value nor a function behind it, so the fallback fails too and the
    // output stays unset.
    EXPECT_FALSE(Variable_GetFromScopeChain(kUser + 30, kArrayWholeValueIndex, &none));
    EXPECT_EQ(RValue_Kind(&none), kRValueUnset);
}

TEST_F(VariableAccessTest, TheScopeChainSkipsSlotlessObjectsAndEvaluatesAccessors)
{
    ZkObjectBase* slotless = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
    ZkObjectBase* outer = ZkObjectBase_Alloc(2, kRValueUnset, kObjectKindStruct, false);
    // The chain runs slotless, global, outer. The global object has no kUser yet, so the search
    // has to pass two objects before it finds the 3.
    slotless->prev = m_global;
    m_global->prev = outer;
    Write(outer, kUser, 3.0);
    Write(slotless, kUser, 9.0); // never read: the object has no slots
    RValue out = RValue_MakeKind(kRValueUnset);
    g_pScopeChainHead = slotless;
    ASSERT_TRUE(Variable_GetFromScopeChain(kUser, kArrayWholeValueIndex, &out));
    EXPECT_EQ(out.val, 3.0);

    // An accessor without a getter reads as undefined, not as the accessor.
    ZkObjectBase* accessor = ZkObjectBase_Alloc(2, kRValueUnset, kObjectKindAccessor, false);
    RValue held = objtest::ObjectValue(accessor);
    // The global object comes before outer in the chain, so the accessor hides the 3 found a
    // moment ago.
    Variable_SetGlobal(kUser, kArrayWholeValueIndex, &held);
    ASSERT_TRUE(Variable_GetFromScopeChain(kUser, kArrayWholeValueIndex, &out));
    EXPECT_EQ(RValue_Kind(&out), kRValueUndefined);
    m_global->prev = nullptr;
}

// ---- Target reads ------------------------------------------------------------------------------

TEST_F(VariableAccessTest, NooneReadsUndefinedAndAnEmptyRoomIsReported)
{
    RValue out = RValue_MakeKind(kRValueUnset);
    // Reading from noone succeeds with undefined, while reading from all in an empty room is a
    // failure. The checked read reports it by false and the flag, the direct read by raising.
    EXPECT_TRUE(Variable_GetFromInstanceTarget(kTargetNoone, kUser, kArrayWholeValueIndex, &out, false, false));
    EXPECT_EQ(RValue_Kind(&out), kRValueUndefined);
    EXPECT_FALSE(Variable_GetFromTarget(kTargetAll, kUser, kArrayWholeValueIndex, &out, false, false));
    EXPECT_TRUE(g_VariableNoInstance);
    EXPECT_EQ(
        ErrorOf([&] { Variable_GetFromInstanceTarget(kTargetAll, kUser, kArrayWholeValueIndex, &out, false, false); }),
        "Unable to find any instance for object index '-3' name '(null)'");
}

TEST_F(VariableAccessTest, TargetReadsPickTheRightInstances)
{
    m_world.names[3] = "obj_enemy";
    m_world.parents[4] = 3;
    // The deactivated instance is made first, so it heads both lists. A read that failed to skip
    // it would give 9 instead of 1.
    CInstance* inactive = NewInstance(100001, 3);
    inactive->instanceFlags |= kInstanceFlagDeactivated;
    CInstance* first = NewInstance(100002, 3);
    CInstance* second = NewInstance(100003, 3);
    Write(first, kUser, 1.0);
    Write(second, kUser, 2.0);
    Write(inactive, kUser, 9.0);

    RValue out = RValue_MakeKind(kRValueUnset);
    ASSERT_TRUE(Variable_GetFromTarget(3, kUser, kArrayWholeValueIndex, &out, false, false));
    EXPECT_EQ(out.val, 1.0);
    ASSERT_TRUE(Variable_GetFromTarget(kTargetAll, kUser, kArrayWholeValueIndex, &out, false, false));
    EXPECT_EQ(out.val, 1.0);
    // The direct read of all instances leaves the last one's value.
    ASSERT_TRUE(Variable_GetFromInstanceTarget(kTargetAll, kUser, kArrayWholeValueIndex, &out, false, false));
    EXPECT_EQ(out.val, 2.0);
    ASSERT_TRUE(Variable_GetFromInstanceTarget(100003, kUser, kArrayWholeValueIndex, &out, false, false));
    EXPECT_EQ(out.val, 2.0);
    // An instance marked for destruction is no target.
    second->instanceFlags |= kInstanceFlagDestroyed;
    // The id is still in the map, so the destroyed flag alone must turn the instance away.
    EXPECT_FALSE(Variable_GetFromTarget(100003, kUser, kArrayWholeValueIndex, &out, false, false));
    EXPECT_TRUE(g_VariableNoInstance);

    // Only in the run-time lists, of a child object: the checked read accepts
    // it, the direct read wants the object itself.
    CInstance* child = NewInstance(100004, 4, false);
    Write(child, kUser, 4.0);
    m_world.activation.push_back(child);
    // The object's own list is asked before the activation list, so the child's 4 does not show
    // while the list still has an active instance.
    ASSERT_TRUE(Variable_GetFromTarget(3, kUser, kArrayWholeValueIndex, &out, false, false));
    EXPECT_EQ(out.val, 1.0);
    // With the list empty, the checked read goes on to the activation list, where the child of
    // object 4 counts because DescendsFrom(4, 3) is true.
    m_world.objectLists[3].clear();
    ASSERT_TRUE(Variable_GetFromTarget(3, kUser, kArrayWholeValueIndex, &out, false, false));
    EXPECT_EQ(out.val, 4.0);
    EXPECT_FALSE(Variable_GetFromObjectIndex(3, kUser, kArrayWholeValueIndex, &out, false, false));
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromInstanceTarget(3, kUser, kArrayWholeValueIndex, &out, false, false); }),
              "Unable to find any instance for object index '3' name 'obj_enemy'");
    ASSERT_TRUE(Variable_GetFromObjectIndex(4, kUser, kArrayWholeValueIndex, &out, false, false));
    EXPECT_EQ(out.val, 4.0);
}

TEST_F(VariableAccessTest, FailedTargetReadsReportWhatWentWrong)
{
    CInstance* instance = NewInstance(100001, 3);
    RValue v = RValue_MakeReal(1.0);
    Variable_SetValue(instance, kUser, 1, &v); // an array of two
    RValue out = RValue_MakeKind(kRValueUnset);
    // The text holds the index, the array length, then the target id, variable id and index again:
    // element 5 of an array of two, in variable 100000 of instance 100001.
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromInstanceTarget(100001, kUser, 5, &out, false, false); }),
              "Variable Index [5] out of range [2] - 100001.100000(100000,5)");
    // The array code leaves its error in a global; it must be cleared once reported, or a later
    // read could report it again.
    EXPECT_EQ(g_ArrayIndexError.flag, 0);
    // Both ids read 100001 here because kUser + 1 happens to equal the instance id. The last
    // number is kArrayWholeValueIndex.
    EXPECT_EQ(
        ErrorOf([&] { Variable_GetFromInstanceTarget(100001, kUser + 1, kArrayWholeValueIndex, &out, false, false); }),
        "Variable Get 100001 (100001, -2147483648)");

    Variable_FindOrAddId(nullptr, "hp");
    // The tables are fresh, so "hp" takes kUser and "mp" takes kUser + 1, the id that the failing
    // read below uses.
    Variable_FindOrAddId(nullptr, "mp");
    ZkObjectBase* object = objtest::NewPlain();
    RValue target = objtest::ObjectValue(object);
    const std::string error =
        ErrorOf([&] { Variable_GetFromValue(&target, kUser + 1, kArrayWholeValueIndex, &out, false, false); });
    // Compares only the start of the message; rfind from position 0 returns 0 exactly when the
    // text begins with the prefix.
    EXPECT_EQ(error.rfind("Unable to get variable mp from object ", 0), 0u) << error;
    // A numeric target reads the instance's slot directly.
    RValue number = RValue_MakeReal(100001.0);
    ASSERT_TRUE(Variable_GetFromValue(&number, kUser, 0, &out, false, false));
    EXPECT_EQ(g_pCurrentSlotOwner, nullptr);
}

// ---- Target writes ---------------------------------------------------------------------------------

TEST_F(VariableAccessTest, WritesReachEveryMatchingInstance)
{
    m_world.names[3] = "obj_enemy";
    CInstance* a = NewInstance(100001, 3);
    CInstance* b = NewInstance(100002, 3);
    CInstance* inactive = NewInstance(100003, 3);
    inactive->instanceFlags |= kInstanceFlagDeactivated;
    RValue v = RValue_MakeReal(6.0);
    EXPECT_TRUE(Variable_SetOnTargets(3, kUser, kArrayWholeValueIndex, &v));
    EXPECT_EQ(ReadSlot(a, kUser), 6.0);
    EXPECT_EQ(ReadSlot(b, kUser), 6.0);
    // The deactivated instance must not even receive a slot, so the check is for a missing member
    // and not for an old value.
    EXPECT_EQ(inactive->FindMember(kUser), nullptr);

    v = RValue_MakeReal(7.0);
    EXPECT_TRUE(Variable_SetOnTargets(kTargetAll, kUser, kArrayWholeValueIndex, &v));
    EXPECT_EQ(ReadSlot(b, kUser), 7.0);
    v = RValue_MakeReal(8.0);
    EXPECT_TRUE(Variable_SetOnTargets(100002, kUser, kArrayWholeValueIndex, &v));
    // A write by id reaches one instance only: a keeps the 7 from the write to all.
    EXPECT_EQ(ReadSlot(a, kUser), 7.0);
    EXPECT_EQ(ReadSlot(b, kUser), 8.0);

    // Checked writes go through the built-in setter, direct ones to the slot.
    RValue target = RValue_MakeReal(100001.0);
    Variable_SetOnValueChecked(&target, kIdX, kArrayWholeValueIndex, &v);
    EXPECT_EQ(g_SetterCalls.size(), 1u);
    Variable_SetOnValue(&target, kIdX, kArrayWholeValueIndex, &v);
    // The count stays at 1, so the direct write did not call the setter, and the 8 lands in the
    // slot hidden behind the built-in.
    EXPECT_EQ(g_SetterCalls.size(), 1u);
    EXPECT_EQ(ReadSlot(a, kIdX), 8.0);
    RValue text = RValue_MakeKind(kRValueUndefined);
    Variable_SetOnValueChecked(&text, kUser, kArrayWholeValueIndex, &v); // not a target: nothing
    EXPECT_EQ(GCRoot_Count(), 0);
}

TEST_F(VariableAccessTest, WritesWithoutAnyTargetAreReported)
{
    m_world.names[7] = "obj_boss";
    RValue v = RValue_MakeReal(1.0);
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTargets(7, kUser, kArrayWholeValueIndex, &v); }),
              "Unable to find any instance for object index '7' name 'obj_boss'");
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTargets(8, kUser, kArrayWholeValueIndex, &v); }),
              "Unable to find any instance for object index '8' name '(null)'");
    // For all and for an instance id the message has no name part; only an object index gets one.
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTargets(kTargetAll, kUser, kArrayWholeValueIndex, &v); }),
              "Unable to find any instance for object index '-3'");
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTargets(100077, kUser, kArrayWholeValueIndex, &v); }),
              "Unable to find any instance for object index '100077'");
    // The direct variant accepts that nothing matched and does not raise.
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTargetsDirect(7, kUser, kArrayWholeValueIndex, &v); }), "<no error>");
    // A negative number that is not a known target is ignored without an error.
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTargets(-7, kUser, kArrayWholeValueIndex, &v); }), "<no error>");
}

TEST_F(VariableAccessTest, TargetFindInstanceAndTypeNames)
{
    m_world.names[3] = "obj_enemy";
    CInstance* a = NewInstance(100001, 3);
    EXPECT_EQ(Target_FindInstance(3), a);
    EXPECT_EQ(Target_FindInstance(100001), a);
    EXPECT_EQ(ErrorOf([&] { Target_FindInstance(100055); }),
              "Unable to find any instance for object index '100055' name '(null)'");
    EXPECT_EQ(ErrorOf([&] { Target_FindInstance(5); }),
              "Unable to find any instance for object index '5' name '(null)'");

    // The number is irrelevant, since the stub resolver returns g_ResolvedTarget for every value.
    RValue any = RValue_MakeReal(0.0);
    g_ResolvedTarget = a;
    EXPECT_STREQ(Variable_TargetTypeName(&any), "obj_enemy");
    ZkObjectBase* object = objtest::NewPlain();
    g_ResolvedTarget = object;
    object->className = "vls_Script_Point";
    // The leading "vls_Script_" is dropped, leaving the name a script author would know.
    EXPECT_STREQ(Variable_TargetTypeName(&any), "Point");
    object->className = "___struct___";
    EXPECT_STREQ(Variable_TargetTypeName(&any), "struct");
    g_ResolvedTarget = objtest::NewFunction();
    EXPECT_STREQ(Variable_TargetTypeName(&any), "function");
    // Cleared first so that the check at the end proves this call set it.
    g_VariableNoInstance = false;
    g_ResolvedTarget = nullptr;
    EXPECT_STREQ(Variable_TargetTypeName(&any), "<unknown_object>");
    EXPECT_TRUE(g_VariableNoInstance);
}

} // namespace
