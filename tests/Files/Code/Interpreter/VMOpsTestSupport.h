// Operands and results of the operator tests: typed slots pushed on a
// HandlerRig, results read back by their expected type, and the message of
// whatever error a handler raised.
#pragma once

#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VM.h"
#include "VMTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace vmops
{

// A slot of a given type: a constant of types 0 to 4, a string (type 6) or
// a whole value (type 5) of `kind`. Strings live as text until pushed.
struct Slot
{
    uint32_t type;
    double real = 0.0;
    int64_t integer = 0;
    const char* text = nullptr;
    uint32_t kind = kRValueReal; // type 5
};

inline Slot Real(double x)
{
    return Slot{kVMTypeDouble, x};
}
inline Slot Float(double x)
{
    return Slot{kVMTypeFloat, x};
}
inline Slot Int(int32_t n)
{
    return Slot{kVMTypeInt, 0.0, n};
}
inline Slot Long(int64_t n)
{
    return Slot{kVMTypeLong, 0.0, n};
}
inline Slot Bool(int32_t b)
{
    return Slot{kVMTypeBool, 0.0, b};
}
inline Slot Str(const char* text)
{
    return Slot{kVMTypeString, 0.0, 0, text};
}
inline Slot NullStr()
{
    return Slot{kVMTypeString, 0.0, 0, nullptr};
}
// Whole values.
inline Slot VReal(double x)
{
    return Slot{kVMTypeVariable, x, 0, nullptr, kRValueReal};
}
inline Slot VBool(double x)
{
    return Slot{kVMTypeVariable, x, 0, nullptr, kRValueBool};
}
inline Slot VInt(int32_t n)
{
    return Slot{kVMTypeVariable, 0.0, n, nullptr, kRValueInt32};
}
inline Slot VLong(int64_t n)
{
    return Slot{kVMTypeVariable, 0.0, n, nullptr, kRValueInt64};
}
inline Slot VStr(const char* text)
{
    return Slot{kVMTypeVariable, 0.0, 0, text, kRValueString};
}
inline Slot VKind(uint32_t kind)
{
    return Slot{kVMTypeVariable, 0.0, 0, nullptr, kind};
}
// No slot at all (types 7 and above, 9 undefined).
inline Slot NoSlot(uint32_t type)
{
    return Slot{type};
}

inline SharedString* NewRecord(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v.pString;
}

inline void PushSlot(vmtest::HandlerRig& rig, const Slot& slot)
{
    switch (slot.type)
    {
    case kVMTypeDouble:
        rig.Push(slot.real);
        break;
    case kVMTypeFloat:
        rig.Push(float(slot.real));
        break;
    case kVMTypeInt:
    case kVMTypeBool:
        rig.Push(int32_t(slot.integer));
        break;
    case kVMTypeLong:
        rig.Push(slot.integer);
        break;
    case kVMTypeString:
        rig.Push(VM_StringSlot_Put(slot.text != nullptr ? NewRecord(slot.text) : nullptr));
        break;
    case kVMTypeVariable:
    {
        RValue v = RValue_MakeKind(slot.kind);
        if (slot.kind == kRValueString)
            RValue_InitString(&v, slot.text);
        else if (slot.kind == kRValueInt32)
            v.v32 = int32_t(slot.integer);
        else if (slot.kind == kRValueInt64)
            v.v64 = slot.integer;
        else
            v.val = slot.real;
        v.kind = slot.kind;
        rig.PushValue(v);
        break;
    }
    default:
        break;
    }
}

// The message of the runtime error `work` raised, or "<none>".
template <typename Work> std::string ErrorOf(Work&& work)
{
    try
    {
        work();
    }
    catch (const ZkVLSException& exception)
    {
        return exception.Message();
    }
    return "<none>";
}

// Reads the result at the rig's top as `expected.type` says and compares it;
// also checks that the rig holds exactly that slot above `baseDepth`.
inline void ExpectResult(vmtest::HandlerRig& rig, int32_t baseDepth, const Slot& expected, const std::string& where)
{
    SCOPED_TRACE(where);
    ASSERT_EQ(rig.Depth() - baseDepth, VM_StackSlotSizes[expected.type]);
    switch (expected.type)
    {
    case kVMTypeDouble:
    {
        double got = rig.Top<double>();
        if (std::isnan(expected.real))
            EXPECT_TRUE(std::isnan(got)) << got;
        else
            EXPECT_EQ(got, expected.real);
        break;
    }
    case kVMTypeFloat:
        EXPECT_EQ(rig.Top<float>(), float(expected.real));
        break;
    case kVMTypeInt:
    case kVMTypeBool:
        EXPECT_EQ(rig.Top<int32_t>(), int32_t(expected.integer));
        break;
    case kVMTypeLong:
        EXPECT_EQ(rig.Top<int64_t>(), expected.integer);
        break;
    case kVMTypeString:
    {
        SharedString* record = VM_StringSlot_Take(rig.Top<uint32_t>());
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->m_pText != nullptr ? record->m_pText : "", expected.text);
        SharedString_Release(record);
        break;
    }
    case kVMTypeVariable:
    {
        RValue v = rig.TopValue();
        EXPECT_EQ(RValue_Kind(&v), expected.kind);
        if (expected.kind == kRValueString)
        {
            EXPECT_STREQ(RValue_StringText(&v), expected.text);
            RValue_DropRef(&v);
        }
        else if (expected.kind == kRValueInt32)
            EXPECT_EQ(v.v32, int32_t(expected.integer));
        else if (expected.kind == kRValueInt64)
            EXPECT_EQ(v.v64, expected.integer);
        else if (std::isnan(expected.real))
            EXPECT_TRUE(std::isnan(v.val));
        else
            EXPECT_EQ(v.val, expected.real);
        break;
    }
    default:
        break;
    }
}

// One operator case: left and right operands (the word's second and first
// types), the word's mode, and the result or the error message.
struct BinaryCase
{
    VMOpHandler handler;
    uint8_t opcode;
    Slot left;
    Slot right;
    uint32_t field; // bits 0-15 of the word: mode (bits 8-11) and bit 15
    Slot result;
    const char* error = nullptr;
};

inline uint32_t BinaryWord(const BinaryCase& c)
{
    return vmtest::Word(c.opcode, c.right.type, c.left.type, int32_t(c.field));
}

inline void RunBinary(const BinaryCase& c, const std::string& where)
{
    vmtest::HandlerRig rig;
    int32_t before = VM_StringSlot_LiveCount();
    PushSlot(rig, c.left);
    PushSlot(rig, c.right);
    std::string error = ErrorOf([&] { rig.Run(c.handler, BinaryWord(c)); });
    if (c.error != nullptr)
    {
        EXPECT_EQ(error, c.error) << where;
        return;
    }
    EXPECT_EQ(error, "<none>") << where;
    ExpectResult(rig, 0, c.result, where);
    // Every string reference the operands held is gone again.
    EXPECT_EQ(VM_StringSlot_LiveCount(), before) << where;
}

} // namespace vmops
