// Fixture of the variable-instruction tests: an object model with a global
// object, named variables, two instance built-ins and the argument rows,
// instances in a small fake world, and a handler rig whose state runs as one
// of those instances.
#pragma once

#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMVariables.h"
#include "Files/Code/Variables.h"
#include "Files/Function/Function_Misc.h"
#include "tests/Files/Code/Interpreter/VMTestSupport.h"
#include "tests/Files/Code/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vmvars
{

// Built-in rows: two instance built-ins, then "argument_relative",
// "argument", "argument0".."argument2", then a game-wide row.
constexpr int32_t kRowX = 0;
constexpr int32_t kRowFixed = 1;
constexpr int32_t kInstanceRows = 2;
constexpr int32_t kRowArgument = kInstanceRows + 1;
constexpr int32_t kRowArgument0 = kInstanceRows + 2;
constexpr int32_t kRowGameWide = kInstanceRows + 5;

// Named user variables.
constexpr int32_t kVarScore = kUserVariableIdBase;
constexpr int32_t kVarLives = kUserVariableIdBase + 1;
constexpr int32_t kVarTable = kUserVariableIdBase + 2;
constexpr int32_t kVarCount = 3;

constexpr int32_t kObjectPlayer = 3;
constexpr int32_t kObjectEmpty = 4;
constexpr int32_t kPlayerId = 100001;
constexpr int32_t kOtherId = 100002;

struct World
{
    std::vector<CInstance*> room;
    std::map<int32_t, std::vector<CInstance*>> objects;
};

inline World*& CurrentWorld()
{
    static World* world;
    return world;
}

inline void Walk(const std::vector<CInstance*>& list, InstanceVisitor visit, void* context)
{
    for (CInstance* instance : list)
    {
        if (!visit(instance, context))
            return;
    }
}

// The rig's state, for the variable accesses' interpreter services.
inline VMExecState*& RigState()
{
    static VMExecState* state;
    return state;
}

inline bool GetX(CInstance* instance, int32_t, RValue* out)
{
    *out = RValue_MakeReal(instance != nullptr ? 42.0 : -1.0);
    return true;
}

inline bool SetX(CInstance*, int32_t, RValue*)
{
    return true;
}

inline bool GetGameWide(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(7.0);
    return true;
}

// The script exception's message, or "<no error>".
inline std::string ErrorOf(const std::function<void()>& work)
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

class VMVarsTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        objtest::MakePlainStructPrototype();
        objtest::ObjectTest::SetUp();
        InstanceIdMap_Init();
        BuiltinVariable_FreeAll();
        Variable_FreeTables();
        Variable_InitTables(0, kVarCount);
        Variable_SetByteCodeVersionFlag(true);
        const char* names[kVarCount] = {"score", "lives", "table"};
        for (int32_t i = 0; i < kVarCount; ++i)
            Variable_RecordUserName(names[i], kUserVariableIdBase + i);
        BuiltinVariable_Add("x", GetX, SetX);
        BuiltinVariable_Add("fixed", GetX, nullptr);
        BuiltinVariable_SetInstanceCount(kInstanceRows);
        BuiltinVariable_Add("argument_relative", nullptr, nullptr);
        BuiltinVariable_Add("argument", nullptr, nullptr);
        BuiltinVariable_Add("argument0", nullptr, nullptr);
        BuiltinVariable_Add("argument1", nullptr, nullptr);
        BuiltinVariable_Add("argument2", nullptr, nullptr);
        BuiltinVariable_Add("game_wide", GetGameWide, nullptr);
        CurrentWorld() = &m_world;
        VariableTargetServices targets = {};
        targets.forEachRoomInstance = [](InstanceVisitor visit, void* context)
        { Walk(CurrentWorld()->room, visit, context); };
        targets.forEachObjectInstance = [](int32_t object, InstanceVisitor visit, void* context)
        { Walk(CurrentWorld()->objects[object], visit, context); };
        targets.objectName = [](int32_t object) -> const char* {
            return object == kObjectPlayer ? "obj_player" : object == kObjectEmpty ? "obj_empty" : nullptr;
        };
        Variable_SetTargetServices(&targets);
        RigState() = &rig.state;
        VariableInterpreterServices interpreter = {};
        interpreter.resolveTarget = [](const RValue* target) { return VMVar_ResolveTarget(RigState(), target); };
        interpreter.runningSelf = [] { return RigState()->self; };
        Variable_SetInterpreterServices(&interpreter);
        m_global = ZkObjectBase_Alloc(4, kRValueUnset, kObjectKindStruct, false);
        g_pGlobalObject = m_global;
        g_pScopeChainHead = m_global;
        GC_AddRoot(m_global);
        m_player = NewInstance(kPlayerId, kObjectPlayer);
        m_other = NewInstance(kOtherId, kObjectPlayer);
        rig.state.self = m_player;
        rig.state.other = m_other;
        g_DebugSwitches.ignoreBadReferences = false;
    }

    void TearDown() override
    {
        ReleaseHeld();
        for (RValue& argument : m_arguments)
        {
            if (RValue_IsRefKind(RValue_Kind(&argument)))
                RValue_DropRef(&argument);
        }
        g_DebugSwitches.ignoreBadReferences = false;
        VM_Services().stringText = nullptr;
        for (int32_t id : m_ids)
            g_InstanceIdMap.Detach(id);
        GC_RemoveRoot(m_global);
        g_pScopeChainHead = nullptr;
        Variable_SetTargetServices(nullptr);
        Variable_SetInterpreterServices(nullptr);
        RigState() = nullptr;
        BuiltinVariable_FreeAll();
        Variable_FreeTables();
        CurrentWorld() = nullptr;
        objtest::ObjectTest::TearDown();
    }

    CInstance* NewInstance(int32_t id, int32_t objectIndex)
    {
        CInstance* instance = CInstance_New(0, objectIndex, false, 0, 0);
        instance->SetId(id, true);
        m_ids.push_back(id);
        GC_AddRoot(instance);
        m_world.objects[objectIndex].push_back(instance);
        m_world.room.push_back(instance);
        return instance;
    }

    // A "Locals" object of `slots` slots as the state's locals.
    ZkObjectBase* UseLocals(int32_t slots)
    {
        ZkObjectBase* locals = VM_NewLocals(slots);
        GC_AddRoot(locals);
        rig.state.locals = locals;
        return locals;
    }

    // Runs `handler` and takes the 16-byte value it left on top.
    RValue RunForValue(VMOpHandler handler, uint32_t word, const std::vector<uint32_t>& operand = {})
    {
        rig.Run(handler, word, operand);
        RValue value = rig.TopValue();
        rig.sp += sizeof(RValue);
        m_held.push_back(value);
        return value;
    }

    // "push.v" of a variable whose instance code is in the word.
    RValue PushVariable(int32_t scope, int32_t id)
    {
        return RunForValue(VM_OpPush, vmtest::Word(kVMOpPush, kVMTypeVariable, 0, scope), {vmtest::VarRef(id)});
    }

    // "pop.v.v" of `value` into a variable whose instance code is in the word.
    void PopVariable(int32_t scope, int32_t id, const RValue& value)
    {
        RValue copy;
        RValue_CopyFresh(&copy, &value);
        rig.PushValue(copy);
        rig.Run(VM_OpPop, vmtest::Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, scope), {vmtest::VarRef(id)});
    }

    // The global object's cell of a global id (its member map).
    RValue* Global(int32_t id) { return m_global->FindOrAddMember(id); }

    static RValue Real(double x) { return RValue_MakeReal(x); }

    static void Set(ZkObjectBase* object, int32_t id, double x)
    {
        RValue value = RValue_MakeReal(x);
        Variable_SetValue(object, id, kArrayWholeValueIndex, &value);
    }

    // `out` (fresh) becomes a new array of the numbers.
    static void MakeArray(RValue* out, std::initializer_list<double> numbers)
    {
        *out = RValue_MakeKind(kRValueArray);
        out->ptr = Array_New();
        for (double x : numbers)
        {
            const RValue element = RValue_MakeReal(x);
            Array_PushValue(static_cast<RefDynamicArrayOfRValue*>(out->ptr), &element);
        }
    }

    // The state's script arguments: `count` values, 16-byte aligned.
    RValue* UseArguments(int32_t count)
    {
        m_arguments.assign(size_t(count), RValue_MakeUndefined());
        rig.state.arguments = m_arguments.data();
        rig.state.argumentCount = count;
        return m_arguments.data();
    }

    void ReleaseHeld()
    {
        for (RValue& value : m_held)
        {
            if (RValue_IsRefKind(RValue_Kind(&value)))
                RValue_DropRef(&value);
        }
        m_held.clear();
    }

    vmtest::HandlerRig rig;
    World m_world;
    ZkObjectBase* m_global = nullptr;
    CInstance* m_player = nullptr;
    CInstance* m_other = nullptr;
    std::vector<int32_t> m_ids;
    std::vector<RValue> m_held;
    std::vector<RValue> m_arguments;
};

} // namespace vmvars
