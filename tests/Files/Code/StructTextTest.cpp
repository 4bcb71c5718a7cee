/*
 * Checks the text form of structs, reached both by calling Struct_ToString as a method and by
 * converting a struct value with RValue_ToText. The fixture sets up the variable tables, the
 * naming and object services and a shared prototype, in that order, and tears the services and
 * tables down after each test. Tests then add members to fresh structs and compare the "{ name :
 * value }" text, including self-references, getters and a member map that changes during the walk.
 */
#include "Files/Code/StructText.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Run/Wiring.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

// Stores the bare pointer and takes no reference to the object.
RValue ObjectValue(ZkObjectBase* object)
{
    RValue v = RValue_MakeKind(kRValueObject);
    v.ptr = object;
    return v;
}

void GetterGivesUndefined(ZkObjectBase*, RValue* out, int64_t)
{
    *out = RValue_MakeUndefined();
}

void GetterGivesNine(ZkObjectBase*, RValue* out, int64_t)
{
    *out = RValue_MakeReal(9.0);
}

// Adds enough members to its owner to make the member map grow.
void GetterAddsMembers(ZkObjectBase* self, RValue* out, int64_t)
{
    // The names run from added0 to added39; the test looks up the last one to see that the whole
    // loop ran.
    constexpr int kAddedMembers = 40;
    for (int i = 0; i < kAddedMembers; ++i)
        self->SetMemberReal(("added" + std::to_string(i)).c_str(), double(i), kPropertyAllBits);
    *out = RValue_MakeReal(1.0);
}

// The real variable registry and property model; structs whose prototype
// carries Struct_ToString as "toString", as plain structs have.
class StructText : public ::testing::Test
{
  protected:
    // The tables and services come first because the prototype built at the end gets a member by
    // name, which relies on them.
    void SetUp() override
    {
        Variable_InitTables(0, 0);
        // Member names come from the user-variable name list.
        Variable_SetByteCodeVersionFlag(true);
        Wire_VariableNameServices();
        CompiledCode_InstallServices();
        Properties_InstallServices();
        Wire_ObjectModelServices();
        m_prototype = NewBare();
        m_prototype->SetMemberObject("toString", JS_NewNativeFunction(&Struct_ToString, 0, false),
                                     kMemberConfigurable | kMemberWritable);
    }
    void TearDown() override
    {
        // The services are detached before the tables that hold the variable names are freed.
        ObjectMembers_SetModelServices(nullptr);
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
    }

    // SetUp also uses this for the prototype itself, at a time when m_prototype is not yet set.
    static ZkObjectBase* NewBare()
    {
        ZkObjectBase* object =
            ZkObjectBase_Alloc(ZkObjectBase_NewObjectSlotCount(), kRValueUnset, kObjectKindStruct, false);
        Object_InitPlainObject(object);
        return object;
    }

    ZkObjectBase* NewStruct()
    {
        ZkObjectBase* object = NewBare();
        // The shared prototype is where a struct finds its "toString" method; it is not an own
        // member.
        object->prototype = m_prototype;
        return object;
    }

    // Struct_ToString called as the method.
    static std::string MethodText(ZkObjectBase* object)
    {
        RValue result = RValue_MakeUndefined();
        // The built-in takes its self argument as a CInstance pointer, so the struct is passed
        // through a cast.
        Struct_ToString(result, reinterpret_cast<CInstance*>(object), nullptr, 0, nullptr);
        std::string text = RValue_StringText(&result);
        RValue_DropRef(&result);
        return text;
    }

    // The text of the struct as a value.
    static std::string ValueText(ZkObjectBase* object)
    {
        RValue value = ObjectValue(object);
        // The text buffer starts as null with zero capacity; RValue_ToText allocates it, and the
        // caller frees it with ZK_FREE once the text is copied.
        int position = 0;
        int capacity = 0;
        char* base = nullptr;
        RValue_ToText(&position, &base, &capacity, &value);
        std::string text = base != nullptr ? base : "";
        ZK_FREE(base);
        return text;
    }

    // Built anew for each test and shared by the structs from NewStruct, so a member added here is
    // inherited by them all.
    ZkObjectBase* m_prototype = nullptr;
};

std::string ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<none>";
}

} // namespace

TEST_F(StructText, OneMemberAndNoMembers)
{
    ZkObjectBase* object = NewStruct();
    object->SetMemberReal("n", 1.0, kPropertyAllBits);
    EXPECT_EQ(MethodText(object), "{ n : 1 }");
    EXPECT_EQ(ValueText(object), "{ n : 1 }");
    // The two spaces come from the opening "{ " and the closing " }" with nothing written between
    // them.
    EXPECT_EQ(MethodText(NewStruct()), "{  }");
    // Only own members are written.
    m_prototype->SetMemberReal("inherited", 2.0, kPropertyAllBits);
    EXPECT_EQ(MethodText(object), "{ n : 1 }");
}

TEST_F(StructText, MembersInMapOrderWithTheirTexts)
{
    ZkObjectBase* object = NewStruct();
    object->SetMemberString("s", "abc", kPropertyAllBits);
    RValue undefined = RValue_MakeUndefined();
    object->SetMemberValue("u", &undefined, kPropertyAllBits);
    ZkObjectBase* inner = NewStruct();
    inner->SetMemberReal("x", 2.5, kPropertyAllBits);
    object->SetMemberObject("inner", inner, kPropertyAllBits);

    // The expected text is built by walking the same member map, so the test does not depend on
    // which order the map gives.
    std::string expected = "{ ";
    bool first = true;
    for (auto& entry : *object->members)
    {
        // Entries holding an unset value are not written, so they must not add a separator either.
        if (RValue_Kind(entry.value) == kRValueUnset)
            continue;
        if (!first)
            expected += ", ";
        first = false;
        const std::string name = Variable_GetName(nullptr, nullptr, entry.key);
        // Strings are quoted inside a struct's text; numbers keep the
        // engine's two-decimal form.
        if (name == "s")
            expected += "s : \"abc\"";
        else if (name == "u")
            expected += "u : undefined";
        else
            expected += "inner : { x : 2.50 }";
    }
    expected += " }";
    EXPECT_EQ(ValueText(object), expected);
}

TEST_F(StructText, RecursiveStructIsNamedNotFollowed)
{
    ZkObjectBase* object = NewStruct();
    object->SetMemberObject("me", object, kPropertyAllBits);
    EXPECT_EQ(ValueText(object), "{ me : \"Warning: recursive struct found\" }");
    // No struct may stay marked as visited, or a later conversion would take it for a recursion.
    EXPECT_EQ(VisitedSet_Count(), 0);
    // Inside an array, too.
    RValue array = RValue_MakeUndefined();
    // Writing element 0 turns the undefined value into an array of length one.
    RValue* element = Array_ElementForWrite(&array, 0);
    ASSERT_NE(element, nullptr);
    *element = ObjectValue(object);
    int position = 0;
    int capacity = 0;
    char* base = nullptr;
    // The struct is still written once inside the array; the warning replaces just its inner
    // reference to itself.
    RValue_ToText(&position, &base, &capacity, &array);
    EXPECT_STREQ(base, "[ { me : \"Warning: recursive struct found\" } ]");
    ZK_FREE(base);
    RValue_DropRef(&array);
}

TEST_F(StructText, PropertyMembersAnswerThroughTheirGetters)
{
    ZkObjectBase* object = NewStruct();
    object->SetMemberProperty("nine", false, &GetterGivesNine, nullptr, kPropertyAllBits);
    EXPECT_EQ(MethodText(object), "{ nine : 9 }");
    ZkObjectBase* broken = NewStruct();
    broken->SetMemberProperty("gone", false, &GetterGivesUndefined, nullptr, kPropertyAllBits);
    // A getter that yields undefined raises an error here, whereas the stored undefined member in
    // the map-order test is written as text.
    EXPECT_EQ(ErrorOf([&] { MethodText(broken); }), "unable to add undefined to a string");
}

TEST_F(StructText, MembersAddedWhileWritingAreNotWalked)
{
    ZkObjectBase* object = NewStruct();
    object->SetMemberProperty("grow", false, &GetterAddsMembers, nullptr, kPropertyAllBits);
    // The getter adds 40 members in the middle of the walk, yet the text holds just the one that
    // was there at the start.
    EXPECT_EQ(MethodText(object), "{ grow : 1 }");
    EXPECT_NE(object->FindMemberByName("added39"), nullptr);
}

TEST(StructIdentity, GivesThePointerBack)
{
    int marker = 0;
    EXPECT_EQ(Value_Identity(&marker), &marker);
    EXPECT_EQ(Value_Identity(nullptr), nullptr);
}
