/*
 * Runs single operator handlers on a hand-filled stack and checks what they report when an operand
 * was never set. Each case builds its own HandlerRig, pushes the operands, encodes the instruction
 * word with the mode in its field, and captures the thrown text with ErrorOf. The exception state
 * is not part of the rig, so the error cases reset it after each run and TearDown does so again.
 * The last test expects no error: it defines a member on an object and looks names up in it.
 */
#include "../ObjectTestSupport.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"
#include "VMOpsTestSupport.h"
#include "VMTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace vmops;

namespace
{

class VMOpsDynamicErrorsTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        Properties_InstallServices();
        objtest::UsePropertyModel();
    }

    void TearDown() override
    {
        Exception_ResetState();
        ObjectTest::TearDown();
    }
};

// A whole value slot of the unset kind. The undefined kind is a different one, and the tables in
// VMOpsTest.cpp expect other texts for it.
const Slot kUnset = VKind(kRValueUnset);

struct UnsetCase
{
    VMOpHandler handler;
    uint8_t opcode;
    // For DoSet the comparison sits in bits 8 and up: 0xB00 is 11, the "in" that the membership
    // test asks for through ModeWord. 0x8100 is mode 1 with bit 15 added.
    uint32_t field;
    // The left operand is pushed first and so lies deeper. The other side holds a set real 1, so
    // just one operand can be blamed.
    bool leftUnset;
    const char* message;
};

// Every dynamic operator names the operand that was never set.
TEST_F(VMOpsDynamicErrorsTest, UnsetOperandsThrowReferenceErrors)
{
    const UnsetCase cases[] = {
        {DoAdd, kVMOpAdd, 0x100, true, "could not find variable before '+' operator"},
        {DoAdd, kVMOpAdd, 0x100, false, "could not find variable after '+' operator"},
        {DoAdd, kVMOpAdd, 0x200, false, "could not find variable after '+'"},
        {DoSub, kVMOpSub, 0x100, true, "could not find variable before '-'"},
        {DoMul, kVMOpMul, 0x100, false, "could not find lhs variable on multiply"},
        {DoDiv, kVMOpDiv, 0x100, true, "could not find lhs variable on div"},
        {DoMod, kVMOpMod, 0x100, false, "could not find lhs variable on mod"},
        {DoAnd, kVMOpAnd, 0x100, true, "could not find variable before '&'"},
        {DoOr, kVMOpOr, 0x300, false, "could not find variable after '|'"},
        {DoXor, kVMOpXor, 0x100, true, "could not find variable before '^'"},
        {DoShl, kVMOpShl, 0x100, false, "could not find variable after '<<'"},
        {DoShr, kVMOpShr, 0x8100, true, "could not find variable before '>>'"},
        {DoSet, kVMOpSet, 0x700, true, "could not find lhs variable on assignment"},
        {DoSet, kVMOpSet, 0xB00, false, "could not find variable after 'in'"},
        {DoSet, kVMOpSet, 0xC00, true, "could not find variable before comparison"},
        {DoSet, kVMOpSet, 0xF00, false, "could not find variable after '==='/'!=='"},
    };
    for (const UnsetCase& c : cases)
    {
        vmtest::HandlerRig rig;
        PushSlot(rig, c.leftUnset ? kUnset : VReal(1));
        PushSlot(rig, c.leftUnset ? VReal(1) : kUnset);
        uint32_t word = vmtest::Word(c.opcode, kVMTypeVariable, kVMTypeVariable, int32_t(c.field));
        const std::string message = ErrorOf([&] { rig.Run(c.handler, word); });
        EXPECT_NE(message.find("ReferenceError"), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.message << " / " << message;
        Exception_ResetState();
    }
}

TEST_F(VMOpsDynamicErrorsTest, UnsetSingleOperands)
{
    const struct
    {
        VMOpHandler handler;
        uint8_t opcode;
        uint32_t field;
        const char* message;
    } cases[] = {
        {DoNeg, 0x11, 0x100, "could not find lhs variable in unary-"},
        {DoNeg, 0x11, 0x200, "could not find lhs variable in unary - #2"},
        {DoNot, 0x12, 0x100, "could not find lhs variable in logical not"},
        {DoNot, 0x12, 0x200, "could not find lhs variable in binary not"},
        {DoConv, kVMOpConv, 0x100, "could not find lhs variable on conv"},
    };
    for (const auto& c : cases)
    {
        vmtest::HandlerRig rig;
        PushSlot(rig, kUnset);
        // For conv the second type is the target, here bool; neg and not are given the same word
        // shape.
        uint32_t word = vmtest::Word(c.opcode, kVMTypeVariable, kVMTypeBool, int32_t(c.field));
        const std::string message = ErrorOf([&] { rig.Run(c.handler, word); });
        EXPECT_NE(message.find(c.message), std::string::npos) << c.message << " / " << message;
        Exception_ResetState();
    }
}

// "in" looks the left-hand text up among the object's members.
TEST_F(VMOpsDynamicErrorsTest, MembershipFindsSetMembers)
{
    RValue made;
    JS_NewPlainObject(&made);
    auto* object = static_cast<ZkObjectBase*>(made.ptr);
    // Only locals of this test point at the object, so it is made a root to keep a collection from
    // taking it while the rigs run.
    GCGeneration_AddRoot(GC_Generation(0), object);
    RValue one = RValue_MakeReal(1);
    one.flags = kLiteralMemberPropertyBits;
    JS_DefineOwnProperty(object, "here", &one, false);
    for (const auto& [name, expected] : {std::pair{"here", 1}, std::pair{"gone", 0}})
    {
        vmtest::HandlerRig rig;
        // The name is the left operand and goes in first. The object lies on top, which is why the
        // word below gives the variable type before the string type.
        PushSlot(rig, Str(name));
        RValue objectValue = RValue_MakeKind(kRValueObject);
        objectValue.ptr = object;
        rig.PushValue(objectValue);
        rig.Run(DoSet, vmtest::ModeWord(kVMOpSet, kVMTypeVariable, kVMTypeString, 11));
        ExpectResult(rig, 0, Bool(expected), name);
    }
}

} // namespace
