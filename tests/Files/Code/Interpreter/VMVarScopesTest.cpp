// Scopes of the variable instructions that need more than one object: the
// arguments of enclosing calls (-13), the static struct (-16), built-in rows
// (-6), target values, and the target read with its reports.
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionObjects.h"
#include "tests/Files/Code/Interpreter/VMVarsFixture.h"

#include <initializer_list>

namespace
{

using namespace vmvars;
using vmtest::VarRef;
using vmtest::Word;

constexpr int32_t kNone = kArrayWholeValueIndex;

int32_t ScopedId(int32_t depth, int32_t argument)
{
    return depth << kVMArgumentScopeDepthShift | argument;
}

class VMVarScopesTest : public VMVarsTest
{
  protected:
    void SetUp() override
    {
        VMVarsTest::SetUp();
        m_locals = UseLocals(4);
        m_scope = objtest::NewPlain();
        GC_AddRoot(m_scope);
        m_record = objtest::NewPlain();
        GC_AddRoot(m_record);
    }

    void TearDown() override
    {
        GC_RemoveRoot(m_scope);
        GC_RemoveRoot(m_record);
        VMVarsTest::TearDown();
    }

    // One enclosing scope whose member 0 is the call record, whose member 1
    // holds the arguments array.
    void ShapeScope(bool recordIsObject, bool argumentsAreArray)
    {
        m_locals->prototype = m_scope;
        RValue* recordCell = m_scope->FindOrAddMember(kVMArgumentScopeRecordMember);
        if (recordIsObject)
        {
            *recordCell = RValue_MakeKind(kRValueObject);
            recordCell->ptr = m_record;
        }
        else
            *recordCell = Real(123.0);
        RValue* arguments = m_record->FindOrAddMember(kVMArgumentScopeArrayMember);
        if (RValue_IsRefKind(RValue_Kind(arguments)))
            RValue_DropRef(arguments);
        if (argumentsAreArray)
            MakeArray(arguments, {5.0, 6.0});
        else
            *arguments = Real(1.0);
    }

    std::string PushError(int32_t id)
    {
        return ErrorOf([&] { PushVariable(kVMScopeEnclosingArgument, id); });
    }

    std::string PopError(int32_t id)
    {
        return ErrorOf([&] { PopVariable(kVMScopeEnclosingArgument, id, Real(1.0)); });
    }

    ZkObjectBase* m_locals = nullptr;
    ZkObjectBase* m_scope = nullptr;
    ZkObjectBase* m_record = nullptr;
};

TEST_F(VMVarScopesTest, EnclosingArgumentsOfAScopeOfAnotherShapeAreReportedNotIndexed)
{
    struct Case
    {
        const char* name;
        std::function<void()> shape;
        int32_t depth;
        int32_t argument;
    } cases[] = {
        {"no enclosing scope", [] {}, 1, 0},
        {"the chain ends before the depth", [&] { ShapeScope(true, true); }, 2, 1},
        {"member 0 is not an object", [&] { ShapeScope(false, true); }, 1, 0},
        {"member 1 is not an array", [&] { ShapeScope(true, false); }, 1, 1},
        {"member 0 is missing", [&] { m_locals->prototype = objtest::NewPlain(); }, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_locals->prototype = nullptr;
        c.shape();
        const std::string expected = "Unable to find any instance for argument scope '" + std::to_string(c.depth) +
                                     " / " + std::to_string(c.argument) + "'";
        EXPECT_EQ(PushError(ScopedId(c.depth, c.argument)), expected);
        rig.sp = rig.state.stackBlock + kVMStackInitialSize - kVMStackTopGap;
        EXPECT_EQ(PopError(ScopedId(c.depth, c.argument)), expected);
        rig.sp = rig.state.stackBlock + kVMStackInitialSize - kVMStackTopGap;
    }
    m_locals->prototype = nullptr;
}

TEST_F(VMVarScopesTest, EnclosingArgumentsReadAndWriteTheArgumentsArray)
{
    ShapeScope(true, true);
    EXPECT_EQ(PushVariable(kVMScopeEnclosingArgument, ScopedId(1, 1)).val, 6.0);
    PopVariable(kVMScopeEnclosingArgument, ScopedId(1, 0), Real(9.0));
    RValue* arguments = Variable_FindCell(m_record, kVMArgumentScopeArrayMember);
    EXPECT_EQ(Array_ElementAt(RValue_GetArray(arguments), 0)->val, 9.0);
    EXPECT_EQ(rig.Depth(), 0);
    // Depth 0 is the current call's argument.
    UseArguments(2)[1] = Real(3.0);
    EXPECT_EQ(PushVariable(kVMScopeEnclosingArgument, ScopedId(0, 1)).val, 3.0);
    m_locals->prototype = nullptr;
}

TEST_F(VMVarScopesTest, EnclosingArgumentsReadAndWriteTheOuterCallsArgumentsObject)
{
    // The outer call's locals hold its "Arguments" object, as a call of a
    // function whose code reads one leaves them.
    RValue given[2] = {Real(5.0), Real(6.0)};
    RValue arguments = RValue_MakeUndefined();
    JS_NewArgumentsObject(&arguments, nullptr, 2, given, true);
    Locals_SetArguments(m_scope, &arguments);
    m_locals->prototype = m_scope;
    auto* object = static_cast<ZkObjectBase*>(arguments.ptr);

    EXPECT_EQ(PushVariable(kVMScopeEnclosingArgument, ScopedId(1, 1)).val, 6.0);
    PopVariable(kVMScopeEnclosingArgument, ScopedId(1, 0), Real(9.0));
    RValue element = RValue_MakeUndefined();
    JS_ArgumentsGet(object, &element, "0");
    EXPECT_EQ(element.val, 9.0);
    EXPECT_EQ(rig.Depth(), 0);
    // Past the outer call's arguments there is nothing to read.
    EXPECT_NE(PushError(ScopedId(1, 2)).find("Push :: Execution Error"), std::string::npos);
    m_locals->prototype = nullptr;
}

TEST_F(VMVarScopesTest, StaticScopeReadsAndWritesTheCodeUnitsStaticStruct)
{
    CCode code(kCodeIdNone);
    rig.state.code = &code;
    PopVariable(kVMScopeStatic, kVarScore, Real(4.0));
    ZkObjectBase* statics = code.GetStaticStruct();
    ASSERT_NE(statics, nullptr);
    ASSERT_NE(Variable_FindCell(statics, kVarScore), nullptr);
    EXPECT_EQ(Variable_FindCell(statics, kVarScore)->val, 4.0);
    EXPECT_EQ(PushVariable(kVMScopeStatic, kVarScore).val, 4.0);
    EXPECT_EQ(VMVar_StaticStruct(&rig.state), statics);
    rig.state.code = nullptr;
}

TEST_F(VMVarScopesTest, BuiltinScopeUsesTheRowsSetterOrReportsReadOnly)
{
    static int32_t s_calls;
    s_calls = 0;
    BuiltinVariable_SetAccessors(kRowGameWide, GetGameWide,
                                 [](CInstance*, int32_t, RValue* value)
                                 {
                                     s_calls += value->val == 2.0 ? 1 : 100;
                                     return true;
                                 });
    PopVariable(kVMScopeBuiltin, kRowGameWide, Real(2.0));
    EXPECT_EQ(s_calls, 1);
    BuiltinVariable_SetAccessors(kRowGameWide, GetGameWide, nullptr);
    EXPECT_EQ(ErrorOf([&] { PopVariable(kVMScopeBuiltin, kRowGameWide, Real(2.0)); }),
              "unable to set built in variable game_wide\n");
    // User ids under the built-in scope are self's.
    PopVariable(kVMScopeBuiltin, kVarLives, Real(8.0));
    ASSERT_NE(Variable_FindCell(m_player, kVarLives), nullptr);
    EXPECT_EQ(Variable_FindCell(m_player, kVarLives)->val, 8.0);
}

TEST_F(VMVarScopesTest, TargetValuesResolveToTheirObjects)
{
    RValue object = RValue_MakeKind(kRValueObject);
    object.ptr = m_scope;
    struct Case
    {
        const char* name;
        RValue target;
        ZkObjectBase* expected;
    } cases[] = {
        {"an object value", object, m_scope},       {"self", Real(kVMScopeSelf), m_player},
        {"other", Real(kVMScopeOther), m_other},    {"an instance id", RValue_MakeInt32(kOtherId), m_other},
        {"an unknown id", Real(999999.0), nullptr}, {"undefined", RValue_MakeUndefined(), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VMVar_ResolveTarget(&rig.state, &c.target), c.expected);
    }
}

TEST_F(VMVarScopesTest, TheTargetReadReportsWhatItCouldNotRead)
{
    Set(m_player, kVarScore, 1.0);
    HeldValue table;
    MakeArray(&table.value, {1.0});
    Variable_SetValue(m_player, kVarTable, kNone, &table.value);
    HeldValue out;
    EXPECT_TRUE(VMVar_GetFromTarget(&rig.state, kObjectPlayer, kVarScore, kNone, &out.value));
    EXPECT_EQ(out.value.val, 1.0);
    struct Case
    {
        const char* name;
        int32_t target;
        int32_t id;
        int32_t index;
        std::string expected;
    } cases[] = {
        {"an element past the end", kObjectPlayer, kVarTable, 5,
         "Variable Index [5] out of range [1] - 3.100002(100002,5)"},
        {"an object without instances", kObjectEmpty, kVarScore, kNone,
         "Unable to find any instance for object index '4' name 'obj_empty'"},
        {"self shows its object", kVMScopeSelf, kVarScore, kNone,
         "Variable Get 3 (100000, " + std::to_string(kNone) + ")"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { VMVar_GetFromTarget(&rig.state, c.target, c.id, c.index, &out.value); }), c.expected);
    }
}

TEST_F(VMVarScopesTest, TheVariableAccessesSeeTheCurrentState)
{
    VMExecState* saved = VM_CurrentState();
    VM_SetCurrentState(&rig.state);
    EXPECT_EQ(VM_RunningSelf(), m_player);
    EXPECT_EQ(VM_RunningCodeStatics(), nullptr);
    const RValue other = RValue_MakeReal(kVMScopeOther);
    EXPECT_EQ(VM_ResolveTarget(&other), m_other);
    HeldValue out;
    EXPECT_EQ(ErrorOf([&] { VM_GetFromTarget(kObjectEmpty, kVarScore, kArrayWholeValueIndex, &out.value); }),
              "Unable to find any instance for object index '4' name 'obj_empty'");
    // A pointer value is never taken for an object.
    RValue pointer = RValue_MakePtr(m_other);
    EXPECT_EQ(VM_ResolveTarget(&pointer), nullptr);
    VM_SetCurrentState(nullptr);
    EXPECT_EQ(VM_RunningSelf(), nullptr);
    EXPECT_EQ(VM_ResolveTarget(&other), nullptr);
    VM_SetCurrentState(saved);
}

// What the root stack's top was when a property stored or loaded.
ZkObjectBase* g_TopSeen;
int32_t g_AccessCount;

void RecordTopOnSet(ZkObjectBase*, const RValue*, int64_t)
{
    g_TopSeen = GCRoot_Top();
    ++g_AccessCount;
}

void RecordTopOnGet(ZkObjectBase*, RValue* out, int64_t)
{
    g_TopSeen = GCRoot_Top();
    ++g_AccessCount;
    *out = RValue_MakeReal(1.0);
}

// A cell holding a property that records the root stack when used.
void PlantRecorder(RValue* cell, ZkObjectBase* owner)
{
    *cell = RValue_MakeKind(kRValueObject);
    cell->ptr = objtest::NewProperty(owner, RecordTopOnGet, RecordTopOnSet);
}

TEST_F(VMVarScopesTest, StoresHoldTheirObjectOnTheRootStackAndReadsANullEntry)
{
    CCode code(kCodeIdNone);
    rig.state.code = &code;
    ZkObjectBase* statics = code.GetStaticStruct();
    PlantRecorder(&m_locals->slots[1], m_locals);
    PlantRecorder(statics->FindOrAddMember(kVarScore), statics);
    struct Case
    {
        const char* name;
        std::function<void()> access;
        ZkObjectBase* expected;
    } cases[] = {
        {"pop into a local", [&] { PopVariable(kVMScopeLocal, kVarLives, Real(1.0)); }, m_locals},
        {"the fast pop into a local",
         [&]
         {
             rig.PushValue(Real(1.0));
             rig.Run(VM_OpPopToLocal, Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, kVMScopeLocal),
                     {VarRef(kVarLives)});
         },
         m_locals},
        {"pop into a static", [&] { PopVariable(kVMScopeStatic, kVarScore, Real(1.0)); }, statics},
        {"push of a local", [&] { PushVariable(kVMScopeLocal, kVarLives); }, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t rootsBefore = GCRoot_Count();
        g_TopSeen = reinterpret_cast<ZkObjectBase*>(&g_TopSeen);
        g_AccessCount = 0;
        c.access();
        EXPECT_EQ(g_AccessCount, 1);
        EXPECT_EQ(g_TopSeen, c.expected);
        EXPECT_EQ(GCRoot_Count(), rootsBefore);
        EXPECT_EQ(rig.Depth(), 0);
    }
    rig.state.code = nullptr;
}

} // namespace
