// Reading a typed stack slot as a whole value.
#include "Files/Code/SharedString.h"
#include "Files/Code/VM.h"

// Turns the slot at `at` into a full value according to its type and returns the address just past
// it, 4, 8 or 16 bytes on. Numbers widen to real, so a 64-bit integer beyond 2^53 can lose low
// bits. A string slot is consumed: its handle dies and `out` gets the reference. An undefined type
// occupies no bytes, and an unknown one leaves `out` untouched.
const uint8_t* VM_ReadTypedSlot(uint32_t type, const uint8_t* at, RValue* out)
{
    switch (type)
    {
    case kVMTypeDouble:
        *out = RValue_MakeReal(VMStack_Load<double>(at));
        return at + 8;
    case kVMTypeFloat:
        *out = RValue_MakeReal(double(VMStack_Load<float>(at)));
        return at + 4;
    case kVMTypeInt:
        *out = RValue_MakeReal(double(VMStack_Load<int32_t>(at)));
        return at + 4;
    case kVMTypeLong:
        *out = RValue_MakeReal(double(VMStack_Load<int64_t>(at)));
        return at + 8;
    case kVMTypeBool:
    {
        RValue v = RValue_MakeReal(double(VMStack_Load<int32_t>(at)));
        v.kind = kRValueBool;
        *out = v;
        return at + 4;
    }
    case kVMTypeVariable:
        *out = VMStack_LoadValue(at);
        return at + 16;
    case kVMTypeString:
    {
        RValue v = RValue_MakeKind(kRValueString);
        v.pString = VM_StringSlot_Take(VMStack_Load<uint32_t>(at));
        *out = v;
        return at + 4;
    }
    case kVMTypeUndefined:
        *out = RValue_MakeUndefined();
        return at;
    default:
        return at;
    }
}
