// Whole runs of one operator: constants pushed, the instruction, the result
// turned into a value and returned, all through VM_Execute in the plain loop
// (prepared handlers) or the debug loop (the fixed table).
#pragma once

#include "../ObjectTestSupport.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"
#include "VMOpsTestSupport.h"
#include "VMTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vmops
{

// The string table the runs' "push" of a string constant indexes.
inline std::vector<const char*>& RunStrings()
{
    // One table serves the whole process, because the service lambdas capture nothing and must
    // reach it by this call. It borrows the text pointers of the slots, so these have to stay
    // valid until the run is over.
    static std::vector<const char*> strings;
    return strings;
}

class VMOpsRunTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // The services are global state. They are swapped for an empty set with just the two
        // string lookups filled in, and TearDown puts the saved copy back.
        m_savedServices = VM_Services();
        VM_Services() = VMServices{};
        VM_Services().stringCount = []() { return int32_t(RunStrings().size()); };
        VM_Services().stringText = [](int32_t index, uint32_t* length) -> const char*
        {
            // A null entry is legitimate: a NullStr operand is stored that way and has to read
            // back as null. The length is left unwritten in that case.
            if (index < 0 || index >= int32_t(RunStrings().size()) || RunStrings()[size_t(index)] == nullptr)
                return nullptr;
            *length = uint32_t(std::strlen(RunStrings()[size_t(index)]));
            return RunStrings()[size_t(index)];
        };
    }

    void TearDown() override
    {
        // Repeats the reset at the end of RunBothLoops, so a test that leaves early does not force
        // the debug loop on later tests.
        VM_SetDebugLoopForced(false);
        VM_Services() = m_savedServices;
        RunStrings().clear();
        Exception_ResetState();
        ObjectTest::TearDown();
    }

    // Appends a "push" of the constant; false for a slot no constant gives.
    static bool PushConstant(std::vector<uint32_t>& words, const Slot& slot)
    {
        // The instruction word goes in before the type is looked at, so a false return leaves it
        // without its constant. Callers filter with Pushable first.
        words.push_back(vmtest::Word(kVMOpPush, slot.type));
        switch (slot.type)
        {
        case kVMTypeDouble:
        case kVMTypeLong:
        {
            // An eight-byte constant takes two instruction words, copied bit for bit in the host's
            // own layout.
            uint32_t pair[2];
            if (slot.type == kVMTypeDouble)
                std::memcpy(pair, &slot.real, sizeof(pair));
            else
                std::memcpy(pair, &slot.integer, sizeof(pair));
            words.insert(words.end(), pair, pair + 2);
            return true;
        }
        case kVMTypeFloat:
        {
            // The slot keeps a float as a double, so it is narrowed first and its four bytes are
            // then stored: 2.5 becomes the word 0x40200000.
            float f = float(slot.real);
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof(bits));
            words.push_back(bits);
            return true;
        }
        case kVMTypeInt:
        case kVMTypeBool:
            // A bool keeps its full integer, so Bool(7) reaches the operator as 7 and not as 1.
            words.push_back(uint32_t(int32_t(slot.integer)));
            return true;
        case kVMTypeString:
            // The index is the table's size before the append, so the first string of a run is 0.
            words.push_back(uint32_t(RunStrings().size()));
            RunStrings().push_back(slot.text);
            return true;
        default:
            return false;
        }
    }

    // Runs push(operands...), `word`, the conversion of a `resultType` slot
    // to a value, and "ret"; the value returned, or the error's message in
    // `error`.
    static RValue RunUnit(const std::vector<Slot>& operands, uint32_t word, uint32_t resultType, std::string* error)
    {
        std::vector<uint32_t> words;
        for (const Slot& operand : operands)
        {
            if (!PushConstant(words, operand))
                ADD_FAILURE() << "no constant of type " << operand.type;
        }
        words.push_back(word);
        // Conv takes the source type first and the target second. A result that already is a whole
        // value goes straight to "ret".
        if (resultType != kVMTypeVariable)
            words.push_back(vmtest::Word(kVMOpConv, resultType, kVMTypeVariable));
        words.push_back(vmtest::Word(kVMOpRet, kVMTypeVariable));

        CCode code(0);
        code.name = "gml_Script_ops";
        auto* bytes = new uint8_t[words.size() * 4];
        std::memcpy(bytes, words.data(), words.size() * 4);
        code.byteCode = new VMBuffer(int32_t(words.size() * 4), 0, 0, bytes);
        code.scriptFlagOrStart = 0;
        RValue result = RValue_MakeUndefined();
        *error = ErrorOf([&] { VM_Execute(&code, nullptr, nullptr, &result, nullptr, 0, nullptr); });
        Exception_ResetState();
        delete code.byteCode;
        // The buffer is gone, so the record must not still point at it when it is destroyed on
        // return.
        code.byteCode = nullptr;
        // Each run numbers its strings from 0 again.
        RunStrings().clear();
        return result;
    }

    // Whether the constant tables can give every operand.
    static bool Pushable(const std::vector<Slot>& operands)
    {
        for (const Slot& operand : operands)
        {
            // Whole values have no constant form, so rows with such operands can be tried on the
            // handler alone but not as a run.
            if (operand.type == kVMTypeVariable || operand.type >= kVMTypeDynString)
                return false;
        }
        return true;
    }

    // The value a result slot becomes through "conv" to a value.
    static void ExpectValue(RValue& got, const Slot& expected, const std::string& where)
    {
        SCOPED_TRACE(where);
        switch (expected.type)
        {
        case kVMTypeLong:
            EXPECT_EQ(RValue_Kind(&got), kRValueInt64);
            EXPECT_EQ(got.v64, expected.integer);
            break;
        case kVMTypeBool:
            EXPECT_EQ(RValue_Kind(&got), kRValueBool);
            // A value holds a bool as 1.0 or 0.0, so the Bool(-1) that negating Bool(1) gives is
            // expected here as 1.0.
            EXPECT_EQ(got.val, expected.integer != 0 ? 1.0 : 0.0);
            break;
        case kVMTypeString:
            EXPECT_EQ(RValue_Kind(&got), kRValueString);
            EXPECT_STREQ(RValue_StringText(&got), expected.text);
            break;
        case kVMTypeVariable:
        {
            vmtest::HandlerRig rig;
            rig.PushValue(got);
            // The rig has the value now. Blanking it and returning early skips the drop below,
            // which would otherwise release the reference twice.
            got = RValue_MakeUndefined();
            ExpectResult(rig, 0, expected, where);
            return;
        }
        default:
        {
            EXPECT_EQ(RValue_Kind(&got), kRValueReal);
            // Int and float slots also arrive as reals: Int(8) is expected as 8.0, and a float
            // after rounding to float precision.
            double want = expected.type == kVMTypeDouble  ? expected.real
                          : expected.type == kVMTypeFloat ? double(float(expected.real))
                                                          : double(expected.integer);
            // NaN is unequal to itself, so it needs its own check.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got.val));
            else
                EXPECT_EQ(got.val, want);
            break;
        }
        }
        if (RValue_IsRefKind(RValue_Kind(&got)))
            RValue_DropRef(&got);
    }

    // Runs the case in both loops and compares with what the handler alone
    // gave (`expected`, or the message `expectedError`).
    void RunBothLoops(const std::vector<Slot>& operands, uint32_t word, const Slot& expected, const char* expectedError,
                      const std::string& where)
    {
        for (bool debugLoop : {false, true})
        {
            VM_SetDebugLoopForced(debugLoop);
            const std::string at = where + (debugLoop ? " (debug loop)" : " (plain loop)");
            int32_t before = VM_StringSlot_LiveCount();
            std::string error;
            // For an error row the expected slot is empty and its type means nothing, since the
            // operator fails before the conversion is reached.
            RValue got = RunUnit(operands, word, expected.type, &error);
            if (expectedError != nullptr)
            {
                // An error row is judged by part of its message alone; the value and the string
                // slot count are not looked at.
                EXPECT_NE(error.find(expectedError), std::string::npos) << at << ": " << error;
                continue;
            }
            EXPECT_EQ(error, "<none>") << at;
            ExpectValue(got, expected, at);
            EXPECT_EQ(VM_StringSlot_LiveCount(), before) << at;
        }
        VM_SetDebugLoopForced(false);
    }

  private:
    VMServices m_savedServices = {};
};

} // namespace vmops
