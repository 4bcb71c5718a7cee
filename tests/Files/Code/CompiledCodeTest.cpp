// Plain structs, property objects and "[[Method]]" structs as compiled code
// and the script table make them, with the real variable registry and
// property model installed.
#include "Files/Code/CompiledCode.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StructText.h"
#include "Files/Code/Variables.h"
#include "Files/Run/Wiring.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

namespace
{

// The property test stores this function's address in the getter slot. The 9.0 it later reads back
// is set nowhere else in that test, so seeing it proves the getter ran.
void GetNine(ZkObjectBase*, RValue* out, int64_t)
{
    *out = RValue_MakeReal(9.0);
}

void SetNothing(ZkObjectBase*, const RValue*, int64_t) {}

// The native function a struct's member holds, or null.
CScriptRef* FunctionMember(ZkObjectBase* object, const char* name)
{
    // Null stands for every miss: no such member, a value that is not an object, an object value
    // with a null pointer, or an object of another kind. Callers assert on the result before they
    // read nativeHandler from it.
    RValue* member = object->FindMemberByName(name);
    if (member == nullptr || RValue_Kind(member) != kRValueObject || member->ptr == nullptr)
        return nullptr;
    // The kind tag is compared before the downcast, so an object that is not a script reference
    // gives null instead of a mistyped pointer.
    auto* function = static_cast<ZkObjectBase*>(member->ptr);
    return function->kind == kObjectKindScriptRef ? static_cast<CScriptRef*>(function) : nullptr;
}

// Gives each test fresh variable tables and newly installed services, because the code under test
// works through process-wide state. The tests then build bare objects with NewObject, pass them to
// the runtime's initialisers and look at the result directly: class name, prototype, slots and
// handler pointers.
class CompiledCodeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The tables and the flag are global. TearDown frees the first and clears the second, so a
        // change here needs its counterpart there.
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        Wire_VariableNameServices();
        CompiledCode_InstallServices();
        Properties_InstallServices();
        Wire_ObjectModelServices();
        // Made under this test's registry, not an earlier one's.
        Object_ReleasePlainStructPrototype();
    }
    void TearDown() override
    {
        ObjectMembers_SetModelServices(nullptr);
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        // The shared prototype outlives the objects that point to it, so it is dropped here as
        // well as in SetUp. Otherwise the next user of plain structs would get one made under the
        // tables freed above.
        Object_ReleasePlainStructPrototype();
    }

    static ZkObjectBase* NewObject()
    {
        // Allocates storage only. Tests that need the class name, prototype and default member
        // handlers call Object_InitPlainStruct afterwards, while the property test uses the object
        // as allocated.
        return ZkObjectBase_Alloc(ZkObjectBase_NewObjectSlotCount(), kRValueUnset, kObjectKindStruct, false);
    }

    static std::string CallToString(CScriptRef* function, ZkObjectBase* self)
    {
        RValue result = RValue_MakeUndefined();
        function->nativeHandler(result, reinterpret_cast<CInstance*>(self), nullptr, 0, nullptr);
        // The text is copied into a std::string before the reference is dropped, since the
        // characters belong to result and may go away with it.
        std::string text = RValue_StringText(&result);
        RValue_DropRef(&result);
        return text;
    }
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(CompiledCodeTest, PlainStructsShareOneObjectPrototypeWithStructToString)
{
    ZkObjectBase* first = NewObject();
    ZkObjectBase* second = NewObject();
    // Clearing the flags first means the extensible bit checked below can only come from
    // Object_InitPlainStruct.
    first->flags = 0;
    Object_InitPlainStruct(first);
    Object_InitPlainStruct(second);
    EXPECT_STREQ(first->className, "Object");
    EXPECT_NE(first->flags & kObjectFlagExtensible, 0u);
    EXPECT_EQ(first->getMember, &JS_DefaultGet);
    EXPECT_EQ(first->deleteMember, &JS_DefaultDelete);
    EXPECT_EQ(first->defineMember, &JS_DefineOwnProperty);
    ZkObjectBase* prototype = first->prototype;
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(second->prototype, prototype);
    EXPECT_STREQ(prototype->className, "[[Object]]");
    EXPECT_EQ(prototype->prototype, nullptr);
    CScriptRef* toString = FunctionMember(prototype, "toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->nativeHandler, &Struct_ToString);

    // toString is found on the prototype but called with first as self, so it prints first's own
    // member. The real 1.0 comes out as "1" with no decimals, and the inherited toString does not
    // appear in the text.
    first->SetMemberReal("n", 1.0, kMemberEnumerable | kMemberConfigurable | kMemberWritable);
    EXPECT_EQ(CallToString(toString, first), "{ n : 1 }");
}

TEST_F(CompiledCodeTest, ReleasingThePermanentRootsDropsTheSharedPrototype)
{
    ZkObjectBase* first = NewObject();
    Object_InitPlainStruct(first);
    // Running the callbacks must make the runtime forget its cached prototype, so that the next
    // Object_InitPlainStruct builds a new one.
    GC_RunGlobalRootsReleaseCallbacks();
    ZkObjectBase* second = NewObject();
    Object_InitPlainStruct(second);
    ASSERT_NE(second->prototype, nullptr);
    // The old prototype is compared by address only. Its contents must not be read once the
    // callbacks have run.
    EXPECT_NE(second->prototype, first->prototype);
}

TEST_F(CompiledCodeTest, APropertyObjectHoldsItsOwnerGetterAndSetter)
{
    ZkObjectBase* owner = NewObject();
    RValue value = RValue_MakeUndefined();
    RValue_NewProperty(&value, owner, &GetNine, &SetNothing);
    ASSERT_EQ(RValue_Kind(&value), uint32_t(kRValueObject));
    EXPECT_EQ(value.flags, 0u);
    auto* property = static_cast<ZkObjectBase*>(value.ptr);
    EXPECT_EQ(property->kind, kObjectKindProperty);
    EXPECT_STREQ(property->className, "Property");
    EXPECT_EQ(property->prototype, nullptr);
    // An assertion rather than an expectation, because the loop below indexes three slots and must
    // not run past a shorter array.
    ASSERT_EQ(property->slotCount, 3);
    for (int32_t slot = 0; slot < 3; ++slot)
    {
        EXPECT_EQ(RValue_Kind(&property->slots[slot]), uint32_t(kRValuePtr)) << slot;
        EXPECT_EQ(property->slots[slot].flags, 0u) << slot;
    }
    EXPECT_EQ(property->slots[kPropertySlotOwner].ptr, owner);
    EXPECT_EQ(property->slots[kPropertySlotGetter].ptr, reinterpret_cast<void*>(&GetNine));
    EXPECT_EQ(property->slots[kPropertySlotSetter].ptr, reinterpret_cast<void*>(&SetNothing));

    // A member holding it reads as the getter's result.
    owner->SetMemberValue("nine", &value, kMemberEnumerable);
    // Reading by id goes through the property: the member holds the property object, yet the value
    // returned is the getter's 9.0.
    RValue* read = owner->GetMemberForRead(Variable_LookupMemberId("nine"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->val, 9.0);
}

TEST_F(CompiledCodeTest, MethodStructsAreUnprototypedAndNameTheirFunction)
{
    // Unlike a plain struct, which points to the shared "[[Object]]" prototype, a method struct
    // has no prototype. It therefore needs a toString member of its own.
    ZkObjectBase* method = Method_NewPrototype();
    EXPECT_STREQ(method->className, "[[Method]]");
    EXPECT_EQ(method->prototype, nullptr);
    EXPECT_EQ(method->getMember, &JS_DefaultGet);
    EXPECT_NE(method->flags & kObjectFlagExtensible, 0u);
    CScriptRef* toString = FunctionMember(method, "toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->nativeHandler, &Struct_ToString);

    RValue function = RValue_MakeUndefined();
    JS_NewFunctionObject(&function);
    // The void pointer goes back to ZkObjectBase first and only then down to CScriptRef, so the
    // compiler can adjust the address if the base does not sit at the start of the derived class.
    auto* ref = static_cast<CScriptRef*>(static_cast<ZkObjectBase*>(function.ptr));

    RValue result = RValue_MakeUndefined();
    // With no script attached there is no name to add, so the text is the bare word "function".
    Method_ToString(result, reinterpret_cast<CInstance*>(ref), nullptr, 0, nullptr);
    EXPECT_STREQ(RValue_StringText(&result), "function");
    CScript script;
    // The "vls_Script_" prefix is cut from the printed name: "vls_Script_scr_move" becomes
    // "function scr_move".
    script.name = String_Duplicate("vls_Script_scr_move");
    ref->script = &script;
    Method_ToString(result, reinterpret_cast<CInstance*>(ref), nullptr, 0, nullptr);
    EXPECT_STREQ(RValue_StringText(&result), "function scr_move");
    // script is a local variable, so the function object must let go of it before the test
    // returns.
    ref->script = nullptr;
    RValue_DropRef(&result);
}

TEST_F(CompiledCodeTest, ACodeRecordMakesItsStaticStructOnce)
{
    CCode code(kCodeIdNone);
    ZkObjectBase* statics = code.GetStaticStruct();
    ASSERT_NE(statics, nullptr);
    EXPECT_EQ(code.GetStaticStruct(), statics);
    EXPECT_STREQ(statics->className, "[[Method]]");
}

// Uses no fixture, as the lookups need only the installed link record. With one entry, index 0
// finds it, while 1 (equal to the count) and -1 both give null.
TEST(CompiledCodeTable, EntriesOutsideTheTableAndAnEmptyLinkFindNothing)
{
    NameRef id = {"vls_Script_a", 100000};
    CompiledCodeEntry table[] = {{"vls_Script_a", nullptr, &id}};
    CompiledCodeLink link = {};
    link.codeTable = table;
    link.codeCount = 1;
    CompiledCode_Install(&link);
    EXPECT_EQ(CompiledCode_Get(0), &table[0]);
    EXPECT_EQ(CompiledCode_Get(1), nullptr);
    EXPECT_EQ(CompiledCode_Get(-1), nullptr);
    // The count changes without a second install, because the runtime keeps a pointer to link and
    // not a copy. A link record must therefore outlive its installation, which is why null is
    // installed before this local one goes away.
    link.codeCount = 0;
    EXPECT_EQ(CompiledCode_Count(), 0) << "a count of 0 or less leaves no table";
    CompiledCode_Install(nullptr);
    EXPECT_FALSE(CompiledCode_IsInstalled());
    EXPECT_EQ(StackTrace_GetHeadAddress(), nullptr);
}

} // namespace
