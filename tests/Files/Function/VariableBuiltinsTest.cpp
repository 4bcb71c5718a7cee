// The reflection built-ins over globals, structs and instances, called by
// name through the registry.
#include "tests/Files/Code/ObjectTestSupport.h"
#include "tests/Files/Function/GameBuiltinCall.h"

#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Function/Function_Variable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

using gamebuiltins::GameCall;

namespace
{

// Calls the variable_* built-ins by name through GameCall and checks their effect on structs, the
// global object and instances, partly by looking into the objects directly. SetUp rebuilds the
// variable tables, the global object and the registry for each test, with one built-in variable,
// speed, served by the two accessor functions below. Objects made by the helpers are registered as
// GC roots, and results that may hold references go through Keep, so that TearDown can drop them
// before the base class shuts down. The accessors report through file-level variables, which
// outlive a single test.
bool GetFortyTwo(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(42.0);
    return true;
}

// Last value handed to SetRecord. It keeps its value from test to test, so a test that expects no
// call has to reset it first.
double g_LastSet = 0;
// Ignores instance and index and reads val without looking at the kind, so tests must assign a
// real number to speed.
bool SetRecord(CInstance*, int32_t, RValue* value)
{
    g_LastSet = value->val;
    return true;
}

// Returns the message of a ZkVLSException, or an empty string when the work finishes; an exception
// of another type passes through.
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
    return "";
}

class VariableBuiltinsTest : public objtest::ObjectTest
{
  protected:
    // The base class comes first, as the objects below are made on top of it. The variable tables
    // are freed before they are set up, so member ids from an earlier test do not carry over.
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        InstanceIdMap_Init();
        BuiltinVariable_FreeAll();
        Variable_FreeTables();
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        BuiltinVariable_Add("speed", GetFortyTwo, SetRecord);
        // Matches the single variable added just above.
        BuiltinVariable_SetInstanceCount(1);
        m_global = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
        // The variable_global_* forms and target -5 work on this object, so it has to be in place
        // before a test makes its first call.
        g_pGlobalObject = m_global;
        GC_AddRoot(m_global);
        // The registry is emptied first so that it holds the reflection built-ins alone; the last
        // test relies on this when it compares ids and count.
        Builtin_FreeAll();
        Variable_RegisterReflectionBuiltins();
    }

    void TearDown() override
    {
        // References are dropped while the tables and the object system still exist, before any of
        // the teardown calls below.
        for (RValue& value : m_held)
            RValue_DropRef(&value);
        m_held.clear();
        // Takes this test's instances out of the global id map, so that a later test can use the
        // same id again.
        for (int32_t id : m_ids)
            g_InstanceIdMap.Detach(id);
        GC_RemoveRoot(m_global);
        Builtin_FreeAll();
        BuiltinVariable_FreeAll();
        Variable_FreeTables();
        objtest::ObjectTest::TearDown();
    }

    // The struct is held by its GC root and not by a counted reference in m_held, so tests pass
    // the returned value around without Keep.
    RValue NewStructValue()
    {
        ZkObjectBase* object = objtest::NewStruct();
        GC_AddRoot(object);
        m_roots.push_back(object);
        return objtest::ObjectValue(object);
    }

    // Records the id so that TearDown can detach it. The instance is no target by itself: tests
    // hand it to GameCall as self.
    CInstance* NewInstance(int32_t id)
    {
        CInstance* instance = CInstance_New(0, 0, false, 0, 0);
        instance->SetId(id, true);
        m_ids.push_back(id);
        GC_AddRoot(instance);
        return instance;
    }

    // Gives a temporary result an address, which RValue_Kind and RValue_GetArray need, and keeps
    // it until TearDown drops its reference. Used for results that may be strings, arrays or
    // undefined; plain numbers are read straight from val.
    RValue& Keep(const RValue& value)
    {
        m_held.push_back(value);
        return m_held.back();
    }

    ZkObjectBase* m_global = nullptr;
    std::vector<ZkObjectBase*> m_roots;
    std::vector<int32_t> m_ids;
    std::deque<RValue> m_held; // stable addresses: tests hold references
};

std::vector<std::string> NamesOf(const RValue& value)
{
    std::vector<std::string> names;
    RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
    for (int32_t i = 0; array != nullptr && i < array->length; ++i)
    {
        const char* text = RValue_StringText(&array->elements[i]);
        names.emplace_back(text != nullptr ? text : "<none>");
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Follows one member from an empty struct on: the count goes from 0 to 1, and a name that was not
// set reads as undefined without an error.
TEST_F(VariableBuiltinsTest, StructMembersBySetGetExistsAndCount)
{
    RValue s = NewStructValue();
    EXPECT_EQ(GameCall("variable_struct_names_count", Args{s}).val, 0.0);
    GameCall("variable_struct_set", Args{s, S("hp"), R(5)});
    EXPECT_EQ(GameCall("variable_struct_names_count", Args{s}).val, 1.0);
    EXPECT_EQ(GameCall("variable_struct_get", Args{s, S("hp")}).val, 5.0);
    EXPECT_EQ(GameCall("variable_struct_exists", Args{s, S("hp")}).val, 1.0);
    EXPECT_EQ(GameCall("variable_struct_exists", Args{s, S("mp")}).val, 0.0);
    EXPECT_EQ(RValue_Kind(&Keep(GameCall("variable_struct_get", Args{s, S("mp")}))), kRValueUndefined);

    // The member is the one code names by the same id.
    int32_t id = Variable_FindMemberId(nullptr, "hp");
    // A name without an id gives a negative number, so this also guards the FindMember call below.
    // User members have ids from kUserVariableIdBase up.
    ASSERT_GE(id, kUserVariableIdBase);
    RValue* cell = static_cast<ZkObjectBase*>(s.ptr)->FindMember(id);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->val, 5.0);
}

// Backing value of the test property. Both accessors ignore the object they are given, so every
// object with that property shares it.
double g_PropertyValue = 0;
void GetProperty(ZkObjectBase*, RValue* out, int64_t)
{
    *out = RValue_MakeReal(g_PropertyValue);
}
// Reads val directly, so the value assigned must be a real.
void SetProperty(ZkObjectBase*, const RValue* value, int64_t)
{
    g_PropertyValue = value->val;
}

// A class's native properties live on its prototype as property objects (a
// nine-slice object's borders, for one): the set forms write them through
// the setter, as a script's assignment does, and make no own member that
// would hide them. A plain value of the prototype is shadowed instead.
TEST_F(VariableBuiltinsTest, SetFormsWriteAPrototypesPropertyThroughItsSetter)
{
    ZkObjectBase* prototype = objtest::NewStruct();
    GC_AddRoot(prototype);
    m_roots.push_back(prototype);
    RValue s = NewStructValue();
    auto* object = static_cast<ZkObjectBase*>(s.ptr);
    // Links the prototype by hand. The struct itself stays empty, so both names below can be found
    // only through the link.
    object->prototype = prototype;
    *prototype->FindOrAddMember(Variable_FindOrAddId(object, "width")) =
        objtest::ObjectValue(objtest::NewProperty(prototype, GetProperty, SetProperty));
    *prototype->FindOrAddMember(Variable_FindOrAddId(object, "shared")) = RValue_MakeReal(1);

    // The rows depend on their order, as each leaves its value for the next: 4, then 6, then 8.
    // The pre form returns the new value 6, and the post form returns the old one, which is the 6
    // written by the row before it.
    const struct
    {
        const char* form;
        double value;
        double result;
    } cases[] = {
        {"variable_struct_set", 4, 0},
        {"variable_struct_set_pre", 6, 6},
        {"variable_struct_set_post", 8, 6},
    };
    for (const auto& c : cases)
    {
        const RValue result = GameCall(c.form, Args{s, S("width"), R(c.value)});
        // Each row writes a different number, so a value left by the previous row cannot pass for
        // a setter call.
        EXPECT_EQ(g_PropertyValue, c.value) << c.form << ": the setter was not called";
        // The plain set need not return a number; its result is compared only if it is a real.
        if (RValue_Kind(&result) == kRValueReal)
        {
            EXPECT_EQ(result.val, c.result) << c.form;
        }
        EXPECT_EQ(GameCall("variable_struct_get", Args{s, S("width")}).val, c.value) << c.form;
    }
    // The count covers own members only; width and shared on the prototype do not add to it.
    EXPECT_EQ(GameCall("variable_struct_names_count", Args{s}).val, 0.0) << "no own member was made";

    // A plain prototype value behaves differently: the set makes an own member with 3, the count
    // rises to 1, and the prototype keeps its 1.
    GameCall("variable_struct_set", Args{s, S("shared"), R(3)});
    EXPECT_EQ(GameCall("variable_struct_get", Args{s, S("shared")}).val, 3.0);
    EXPECT_EQ(GameCall("variable_struct_names_count", Args{s}).val, 1.0);
    EXPECT_EQ(prototype->FindMember(Variable_FindOrAddId(object, "shared"))->val, 1.0) << "the prototype's own value";
}

// Traces one member through 5, 6 and 7: the post form writes 6 and returns 5, the pre form writes
// 7 and returns 7. For a member that did not exist, the post form has no old value and returns
// undefined.
TEST_F(VariableBuiltinsTest, PreAndPostReturnTheNewAndTheOldValue)
{
    RValue s = NewStructValue();
    GameCall("variable_struct_set", Args{s, S("a"), R(5)});
    EXPECT_EQ(GameCall("variable_struct_set_post", Args{s, S("a"), R(6)}).val, 5.0);
    EXPECT_EQ(GameCall("variable_struct_get", Args{s, S("a")}).val, 6.0);
    EXPECT_EQ(GameCall("variable_struct_set_pre", Args{s, S("a"), R(7)}).val, 7.0);
    EXPECT_EQ(GameCall("variable_struct_get", Args{s, S("a")}).val, 7.0);
    EXPECT_EQ(RValue_Kind(&Keep(GameCall("variable_struct_set_post", Args{s, S("fresh"), R(1)}))), kRValueUndefined);
}

TEST_F(VariableBuiltinsTest, InternalNamesAreRefusedByWritesAndNotFoundByReads)
{
    RValue s = NewStructValue();
    // All four write forms must throw; variable_instance_set is given the struct as its target and
    // refuses the name just the same.
    for (const char* name :
         {"variable_struct_set", "variable_instance_set", "variable_struct_set_pre", "variable_struct_set_post"})
        EXPECT_EQ(ErrorOf(
                      [&] {
                          GameCall(name, Args{s, S("@@secret"), R(1)});
                      }),
                  "illegal to use internal names (names that start with @@)")
            << name;
    // A refused write must leave nothing behind. The reads after it do not throw: they treat the
    // name as absent.
    EXPECT_EQ(GameCall("variable_struct_names_count", Args{s}).val, 0.0);
    EXPECT_EQ(GameCall("variable_struct_exists", Args{s, S("@@secret")}).val, 0.0);
    EXPECT_EQ(RValue_Kind(&Keep(GameCall("variable_struct_get", Args{s, S("@@secret")}))), kRValueUndefined);
    // The global form does not test for it.
    GameCall("variable_global_set", Args{S("@@hidden"), R(3)});
    EXPECT_EQ(GameCall("variable_global_get", Args{S("@@hidden")}).val, 3.0);
}

// Member a holds a string and b a number. Removing a must leave b listed and bring the count from
// 2 to 1; removing an unknown name must change neither.
TEST_F(VariableBuiltinsTest, RemoveTakesTheMemberOutOfTheMap)
{
    RValue s = NewStructValue();
    GameCall("variable_struct_set", Args{s, S("a"), S("text")});
    GameCall("variable_struct_set", Args{s, S("b"), R(2)});
    EXPECT_EQ(NamesOf(Keep(GameCall("variable_struct_get_names", Args{s}))), (std::vector<std::string>{"a", "b"}));
    GameCall("variable_struct_remove", Args{s, S("a")});
    EXPECT_EQ(GameCall("variable_struct_exists", Args{s, S("a")}).val, 0.0);
    EXPECT_EQ(NamesOf(Keep(GameCall("variable_struct_get_names", Args{s}))), (std::vector<std::string>{"b"}));
    EXPECT_EQ(GameCall("variable_struct_names_count", Args{s}).val, 1.0);
    GameCall("variable_struct_remove", Args{s, S("missing")}); // nothing happens
    EXPECT_EQ(GameCall("variable_struct_names_count", Args{s}).val, 1.0);
}

TEST_F(VariableBuiltinsTest, GlobalsByName)
{
    EXPECT_EQ(RValue_Kind(&Keep(GameCall("variable_global_get", Args{S("never_used")}))), kRValueUndefined);
    EXPECT_EQ(GameCall("variable_global_exists", Args{S("never_used")}).val, 0.0);
    // Reading or testing an unused name must not create an id for it, so the lookup is still
    // negative after both calls.
    EXPECT_LT(Variable_FindMemberId(nullptr, "never_used"), 0);

    GameCall("variable_global_set", Args{S("score2"), R(10)});
    EXPECT_EQ(GameCall("variable_global_exists", Args{S("score2")}).val, 1.0);
    EXPECT_EQ(GameCall("variable_global_get", Args{S("score2")}).val, 10.0);

    // Built-in names: ignored by the set, undefined for the get.
    g_LastSet = 0;
    GameCall("variable_global_set", Args{S("speed"), R(9)});
    // Had the setter run, 9 would be recorded here.
    EXPECT_EQ(g_LastSet, 0.0);
    EXPECT_EQ(RValue_Kind(&Keep(GameCall("variable_global_get", Args{S("speed")}))), kRValueUndefined);

    // Target -5 is the global object.
    EXPECT_EQ(GameCall("variable_instance_get", Args{R(-5), S("score2")}).val, 10.0);
}

TEST_F(VariableBuiltinsTest, InstancesThroughSelfAndBuiltinVariables)
{
    // Target -1 stands for the instance passed as self; the calls without self at the end use the
    // same number and find nothing.
    CInstance* self = NewInstance(100001);
    GameCall("variable_instance_set", self, Args{R(-1), S("ammo"), R(12)});
    EXPECT_EQ(GameCall("variable_instance_get", self, Args{R(-1), S("ammo")}).val, 12.0);
    EXPECT_EQ(GameCall("variable_instance_exists", self, Args{R(-1), S("ammo")}).val, 1.0);
    EXPECT_EQ(GameCall("variable_instance_exists", self, Args{R(-1), S("nothing")}).val, 0.0);
    // Counts ammo alone: the built-in variable speed is not among the instance's own names,
    // although it can be read and does exist.
    EXPECT_EQ(GameCall("variable_instance_names_count", self, Args{R(-1)}).val, 1.0);

    // A built-in variable goes through its getter and setter.
    EXPECT_EQ(GameCall("variable_instance_get", self, Args{R(-1), S("speed")}).val, 42.0);
    GameCall("variable_instance_set", self, Args{R(-1), S("speed"), R(3)});
    EXPECT_EQ(g_LastSet, 3.0);
    EXPECT_EQ(GameCall("variable_instance_exists", self, Args{R(-1), S("speed")}).val, 1.0);

    // A deactivated instance is passed over by the existence test.
    self->instanceFlags |= kInstanceFlagDeactivated;
    // The member is still stored; only the flag hides it. Clearing the flag afterwards makes the
    // instance active again for the calls that follow.
    EXPECT_EQ(GameCall("variable_instance_exists", self, Args{R(-1), S("ammo")}).val, 0.0);
    self->instanceFlags &= ~kInstanceFlagDeactivated;

    // No target: reads undefined, counts -1, writes nothing.
    EXPECT_EQ(RValue_Kind(&Keep(GameCall("variable_instance_get", Args{R(-1), S("ammo")}))), kRValueUndefined);
    // -1 tells a missing target from an instance without members, which would count 0.
    EXPECT_EQ(GameCall("variable_instance_names_count", Args{R(-1)}).val, -1.0);
    // The name list is an empty array and not undefined, which the direct access to length relies
    // on.
    EXPECT_EQ(RValue_GetArray(&Keep(GameCall("variable_instance_get_names", Args{R(-1)})))->length, 0);
    GameCall("variable_instance_set", Args{R(-1), S("ammo"), R(1)});
}

TEST_F(VariableBuiltinsTest, RowsAreRegisteredInTheFamilyOrder)
{
    // A built-in's id is its position in the registry, so this table also fixes the registration
    // order: a row added or moved in between shifts the ids after it.
    const char* names[] = {
        "variable_global_exists",      "variable_global_get",           "variable_global_set",
        "variable_instance_exists",    "variable_instance_get",         "variable_instance_set",
        "variable_instance_get_names", "variable_instance_names_count", "variable_struct_exists",
        "variable_struct_get",         "variable_struct_set",           "variable_struct_set_pre",
        "variable_struct_set_post",    "variable_struct_get_names",     "variable_struct_names_count",
        "variable_struct_remove"};
    // Must hold before the loop, which uses the id as an index into names.
    ASSERT_EQ(Builtin_Count(), int32_t(std::size(names)));
    for (int32_t id = 0; id < Builtin_Count(); ++id)
    {
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
        EXPECT_STREQ(entry->name, names[id]);
    }
}

} // namespace
