// Variable instructions run through VM_Execute, in the plain loop (with the
// prepared fast handlers) and in the debug loop.
#include "Files/Code/CodeRecord.h"
#include "tests/Files/Code/Interpreter/VMVarsFixture.h"

#include <cstring>
#include <memory>

namespace
{

using namespace vmvars;
using vmtest::VarRef;
using vmtest::Word;

class VMVarsRunTest : public VMVarsTest
{
  protected:
    void SetUp() override
    {
        VMVarsTest::SetUp();
        m_savedServices = VM_Services();
        VM_Services().stringCount = [] { return int32_t(1); };
        VM_Services().stringText = [](int32_t index, uint32_t* length) -> const char*
        {
            *length = 4;
            return index == 0 ? "text" : nullptr;
        };
    }

    void TearDown() override
    {
        VM_SetDebugLoopForced(false);
        VM_Services() = m_savedServices;
        VMVarsTest::TearDown();
    }

    // Runs `words` as a code unit with self, other, `locals` and `args`.
    RValue Run(const std::vector<uint32_t>& words, ZkObjectBase* locals, std::vector<RValue>* args)
    {
        CCode code(kCodeIdNone);
        code.name = "vars_unit";
        auto* bytes = new uint8_t[words.size() * 4];
        std::memcpy(bytes, words.data(), words.size() * 4);
        code.byteCode = new VMBuffer(int32_t(words.size() * 4), 0, 0, bytes);
        // The record leaves its buffer to the code services' delete (not
        // installed here).
        const std::unique_ptr<VMBuffer> buffer(code.byteCode);
        RValue result = RValue_MakeUndefined();
        VM_Execute(&code, m_player, m_other, &result, locals, int32_t(args->size()), args->data());
        return result;
    }

    VMServices m_savedServices{};
};

uint32_t PushVar(int32_t scope)
{
    return Word(kVMOpPush, kVMTypeVariable, 0, scope);
}

uint32_t PopVar(int32_t scope, uint32_t valueType = kVMTypeVariable)
{
    return Word(kVMOpPop, kVMTypeVariable, valueType, scope);
}

TEST_F(VMVarsRunTest, ValuesMoveThroughLocalsInstancesAndArgumentsInBothLoops)
{
    // lives (local) = self.score; other.score = lives; other.lives = "text";
    // self.table = argument0; return argument1.
    const std::vector<uint32_t> program = {
        PushVar(kVMScopeSelf),
        VarRef(kVarScore),
        PopVar(kVMScopeLocal),
        VarRef(kVarLives),
        PushVar(kVMScopeLocal),
        VarRef(kVarLives),
        PopVar(kVMScopeOther),
        VarRef(kVarScore),
        Word(kVMOpPush, kVMTypeString),
        0u,
        PopVar(kVMScopeOther, kVMTypeString),
        VarRef(kVarLives),
        PushVar(kVMScopeArgument),
        VarRef(kRowArgument0),
        PopVar(kVMScopeSelf),
        VarRef(kVarTable),
        PushVar(kVMScopeArgument),
        VarRef(kRowArgument0 + 1),
        Word(kVMOpRet, kVMTypeVariable),
    };
    for (const bool debugLoop : {false, true})
    {
        SCOPED_TRACE(debugLoop ? "debug loop" : "plain loop");
        VM_SetDebugLoopForced(debugLoop);
        ZkObjectBase* locals = UseLocals(4);
        Set(m_player, kVarScore, debugLoop ? 2.0 : 1.0);
        std::vector<RValue> args = {Real(10.0), Real(20.0)};
        const RValue result = Run(program, locals, &args);
        EXPECT_EQ(RValue_Kind(&result), kRValueReal);
        EXPECT_EQ(result.val, 20.0);
        EXPECT_EQ(locals->slots[1].val, debugLoop ? 2.0 : 1.0);
        EXPECT_EQ(Variable_FindCell(m_other, kVarScore)->val, debugLoop ? 2.0 : 1.0);
        const RValue* text = Variable_FindCell(m_other, kVarLives);
        ASSERT_EQ(RValue_Kind(text), kRValueString);
        EXPECT_STREQ(RValue_StringText(text), "text");
        EXPECT_EQ(Variable_FindCell(m_player, kVarTable)->val, 10.0);
        EXPECT_EQ(VM_StringSlot_LiveCount(), 0);
        GC_RemoveRoot(locals);
    }
}

TEST_F(VMVarsRunTest, LocalsReadAsTheirSlotsHoldThemInBothLoops)
{
    const std::vector<uint32_t> program = {
        PushVar(kVMScopeLocal),
        VarRef(kVarLives),
        Word(kVMOpRet, kVMTypeVariable),
    };
    struct Case
    {
        const char* what;
        RValue value;
    };
    const Case cases[] = {
        {"a real", Real(2.5)},
        {"a 64-bit integer", RValue_MakeInt64(int64_t(1) << 40)},
        {"a bool", RValue_MakeBool(true)},
        {"undefined", RValue_MakeUndefined()},
    };
    for (const bool debugLoop : {false, true})
    {
        VM_SetDebugLoopForced(debugLoop);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (debugLoop ? ", debug loop" : ", plain loop"));
            ZkObjectBase* locals = UseLocals(4);
            // The neighbours hold another number, so a read of the wrong slot shows.
            for (int32_t k = 0; k < locals->slotCount; ++k)
                locals->slots[k] = Real(-1.0);
            locals->slots[1] = c.value;
            std::vector<RValue> args;
            const RValue result = Run(program, locals, &args);
            EXPECT_EQ(RValue_Kind(&result), RValue_Kind(&c.value));
            EXPECT_EQ(std::memcmp(&result, &c.value, sizeof(RValue)), 0);
            GC_RemoveRoot(locals);
        }
        // A string is read with its own reference; an unset slot is an error.
        ZkObjectBase* locals = UseLocals(4);
        RValue_InitString(&locals->slots[1], "text");
        std::vector<RValue> args;
        RValue text = Run(program, locals, &args);
        ASSERT_EQ(RValue_Kind(&text), kRValueString);
        EXPECT_STREQ(RValue_StringText(&text), "text");
        RValue_DropRef(&text);
        RValue_DropRef(&locals->slots[1]);
        locals->slots[1] = RValue_MakeKind(kRValueUnset);
        const std::string error = ErrorOf([&] { Run(program, locals, &args); });
        EXPECT_NE(error.find("not set before reading it."), std::string::npos) << error;
        GC_RemoveRoot(locals);
    }
}

TEST_F(VMVarsRunTest, AnUnreadableVariableStopsTheRunWithItsReport)
{
    const std::vector<uint32_t> program = {
        Word(kVMOpPushL, kVMTypeVariable),
        uint32_t(kVarLives),
        Word(kVMOpRet, kVMTypeVariable),
    };
    ZkObjectBase* locals = UseLocals(4);
    std::vector<RValue> args;
    const std::string error = ErrorOf([&] { Run(program, locals, &args); });
    EXPECT_NE(error.find("local variable lives(100001) not set before reading it."), std::string::npos) << error;
}

} // namespace
