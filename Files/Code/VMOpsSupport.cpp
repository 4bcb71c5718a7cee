// Operands, effective types and result slots of the operator handlers.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StringParse.h"
#include "Files/Code/VMOps.h"

// Moves operands off the VM stack into VMOperand records, settles their effective types and writes
// results back. VMOp_RunTyped is the common path for binary operators: take and resolve the right
// operand, then the left, run op.apply, and store the result so that it ends where the left
// operand ended. A VMOperand owns its string and the reference in its value, and this destructor
// gives both up on every exit path. Code that moves either one elsewhere must therefore clear the
// field it came from. The dynamic operators use VMOp_TakeDynamic and VMOp_BothSet instead.
VMOperand::~VMOperand()
{
    if (string != nullptr)
        SharedString_Release(string);
    if (RValue_IsRefKind(RValue_Kind(&value)))
        RValue_DropRef(&value);
}

// Returns "" for a missing record or missing text, so callers can pass the result straight to C
// string functions.
const char* VMOperand::Text() const
{
    return string != nullptr && string->m_pText != nullptr ? string->m_pText : "";
}

// Tells a null string from an empty one, which Text() makes look alike.
bool VMOperand::NullText() const
{
    return string == nullptr || string->m_pText == nullptr;
}

int32_t VMOp_SlotSize(uint32_t type)
{
    // The mask drops the bits beyond the type, keeping the table index within the type range.
    return VM_StackSlotSizes[type & kVMTypeMask];
}

const uint8_t* VMOp_Take(uint32_t declared, const uint8_t* at, VMOperand* out)
{
    out->declared = declared;
    out->type = declared;
    switch (declared)
    {
    case kVMTypeDouble:
        out->real = VMStack_Load<double>(at);
        break;
    case kVMTypeFloat:
        out->f = VMStack_Load<float>(at);
        // Kept in both widths: `f` for results that stay a float, `real` for arithmetic shared
        // with doubles.
        out->real = double(out->f);
        break;
    case kVMTypeInt:
    case kVMTypeBool:
        out->i32 = VMStack_Load<int32_t>(at);
        break;
    case kVMTypeLong:
        out->i64 = VMStack_Load<int64_t>(at);
        break;
    case kVMTypeVariable:
        out->value = VMStack_LoadValue(at);
        // Remembers the original kind, which still selects the case after VMOp_TakeScalar has
        // replaced the value.
        out->kindWord = out->value.kind;
        break;
    case kVMTypeString:
        // The slot holds a 32-bit handle; taking it moves the string's reference into the operand.
        out->string = VM_StringSlot_Take(VMStack_Load<uint32_t>(at));
        break;
    default:
        break;
    }
    // Steps to the next operand. With a double at sp and a string above it, the string is at sp +
    // 8 and the end at sp + 12.
    return at + VMOp_SlotSize(declared);
}

namespace
{

const char* KindProblem(uint32_t kindWord, VMKindStyle style)
{
    switch (kindWord)
    {
    case kRValueArray:
        return "illegal array use";
    case kRValuePtr:
        return "illegal pointer use";
    case kRValueUndefined:
        return "undefined value";
    default:
        return style == VMKindStyle::Plain ? "Variable is malformed" : "Malformed variable";
    }
}

void ReportKind(uint32_t kindWord, const char* name, int side, VMKindStyle style, VMExecState* state)
{
    const char* problem = KindProblem(kindWord, style);
    if (style == VMKindStyle::Plain)
    {
        // The plain style has its own wording for an array on the left (side 2); on the right it
        // stays "illegal array use".
        if (side == 2 && kindWord == kRValueArray)
            problem = "Variable is malformed";
        VM_ReportError(state, "%s", problem);
    }
    else if (style == VMKindStyle::ShlSided && side == 1)
        VM_ReportError(state, "%s :: %s", name, problem);
    else
        VM_ReportError(state, "%s :%d: %s", name, side, problem);
}

} // namespace

bool VMOp_TakeScalar(VMOperand* operand)
{
    RValue& v = operand->value;
    switch (operand->kindWord)
    {
    case kRValueReal:
    case kRValueBool:
        // A bool inside a variable keeps its number in `val`, so it continues as a double, unlike
        // a typed bool, which is read into i32.
        operand->type = kVMTypeDouble;
        operand->real = v.val;
        return true;
    case kRValueInt32:
        operand->type = kVMTypeInt;
        operand->i32 = v.v32;
        return true;
    case kRValueInt64:
        operand->type = kVMTypeLong;
        operand->i64 = v.v64;
        return true;
    case kRValueString:
        // The record moves from the value to the operand's own string.
        operand->type = kVMTypeString;
        operand->string = v.pString;
        // Without this the destructor would see the same record in both `value` and `string` and
        // give it up twice.
        v = RValue_MakeUndefined();
        return true;
    default:
        // The operand is left untouched, so the caller can still report or reinterpret its kind.
        return false;
    }
}

bool VMOp_ResolveArith(VMOperand* operand, const char* name, int side, VMKindStyle style, VMExecState* state)
{
    if (operand->declared != kVMTypeVariable || VMOp_TakeScalar(operand))
        return true;
    ReportKind(operand->kindWord, name, side, style, state);
    return false;
}

bool VMOp_StringToReal(VMOperand* operand, const char* name, bool sidedFailure, VMExecState* state)
{
    if (operand->type != kVMTypeString)
        return true;
    bool failed = false;
    double x = String_ToReal(operand->Text(), true, &failed);
    if (failed)
    {
        if (sidedFailure && operand->declared == kVMTypeVariable)
            VM_ReportError(state, "%s :1: Execution Engine - Cannot operate on string type", name);
        else
            VM_ReportError(state, "%s :: Execution Engine - Cannot operate on string type", name);
        return false;
    }
    operand->real = x;
    operand->type = kVMTypeDouble;
    // A variable stays declared as one, because VMOp_RunTyped looks at that to decide whether the
    // result is stored as a full value.
    if (operand->declared == kVMTypeString)
        operand->declared = kVMTypeDouble;
    return true;
}

// The default covers doubles and floats, as VMOp_Take fills `real` for both. A string must go
// through VMOp_StringToReal first.
double VMOp_Real(const VMOperand& operand)
{
    switch (operand.type)
    {
    case kVMTypeInt:
    case kVMTypeBool:
        return double(operand.i32);
    case kVMTypeLong:
        return double(operand.i64);
    default:
        return operand.real;
    }
}

// Integers are returned exactly, without a detour through double that would round large int64
// values.
int64_t VMOp_Int64(const VMOperand& operand)
{
    switch (operand.type)
    {
    case kVMTypeInt:
    case kVMTypeBool:
        return operand.i32;
    case kVMTypeLong:
        return operand.i64;
    default:
        return VMOp_TruncInt64(operand.real);
    }
}

int32_t VMOp_TruncInt32(double x)
{
    return Double_ToInt32Saturated(x);
}

int64_t VMOp_TruncInt64(double x)
{
    return Double_ToInt64Saturated(x);
}

VMResult VMResult_String(const char* text)
{
    RValue v = RValue_MakeKind(kRValueUndefined);
    RValue_InitString(&v, text);
    VMResult r;
    r.type = kVMTypeString;
    // `v` is not released here, so its reference to the new record passes to the result.
    r.string = v.pString;
    return r;
}

uint8_t* VMOp_WriteValue(uint8_t* end, const RValue& value)
{
    // Results are placed downward from `end`, and the address returned is the new sp. A value slot
    // is 16 bytes.
    VMStack_StoreValue(end - 16, value);
    return end - 16;
}

uint8_t* VMOp_WriteBool(uint8_t* end, bool value)
{
    VMStack_Store<int32_t>(end - 4, value ? 1 : 0);
    return end - 4;
}

namespace
{

RValue ResultValue(VMResult* result)
{
    switch (result->type)
    {
    case kVMTypeInt:
        return RValue_MakeInt32(result->i32);
    case kVMTypeLong:
        return RValue_MakeInt64(result->i64);
    case kVMTypeBool:
        return RValue_MakeBool(result->i32 != 0);
    case kVMTypeString:
    {
        RValue v = RValue_MakeKind(kRValueString);
        v.pString = result->string;
        // The reference now belongs to the returned value; clearing the pointer keeps the result
        // from owning it too.
        result->string = nullptr;
        return v;
    }
    default:
        return RValue_MakeReal(result->real);
    }
}

} // namespace

// With asValue the result takes 16 bytes whatever its type. Otherwise ints, bools and string
// handles take 4, longs 8, and the remaining types are stored as an 8-byte double.
uint8_t* VMOp_WriteResult(uint8_t* end, bool asValue, VMResult* result)
{
    if (asValue)
        return VMOp_WriteValue(end, ResultValue(result));
    switch (result->type)
    {
    case kVMTypeInt:
    case kVMTypeBool:
        VMStack_Store<int32_t>(end - 4, result->i32);
        return end - 4;
    case kVMTypeLong:
        VMStack_Store<int64_t>(end - 8, result->i64);
        return end - 8;
    case kVMTypeString:
    {
        uint32_t handle = VM_StringSlot_Put(result->string);
        result->string = nullptr;
        VMStack_Store<uint32_t>(end - 4, handle);
        return end - 4;
    }
    default:
        VMStack_Store<double>(end - 8, result->real);
        return end - 8;
    }
}

uint8_t* VMOp_RunTyped(uint32_t word, uint8_t* sp, VMExecState* state, const VMBinaryOp& op)
{
    sp = VMOp_MakeRoom(state, sp);
    VMOperand right;
    VMOperand left;
    const uint8_t* at = VMOp_Take(VMOp_RightType(word), sp, &right);
    // The right operand is fully checked before the left is read, so when both are bad the right
    // one is reported first.
    if (!VMOp_ResolveArith(&right, op.name, 1, op.style, state))
        return sp;
    if (op.convertStrings && !VMOp_StringToReal(&right, op.name, op.sidedRightStringFailure, state))
        return sp;
    uint8_t* end = const_cast<uint8_t*>(VMOp_Take(VMOp_LeftType(word), at, &left));
    if (!VMOp_ResolveArith(&left, op.name, 2, op.style, state))
        return sp;
    if (op.convertStrings && !VMOp_StringToReal(&left, op.name, false, state))
        return sp;
    VMResult result;
    if (!op.apply(left, right, word, &result, state))
    {
        // The operator may have made a string before failing, and nothing else would release it.
        if (result.string != nullptr)
            SharedString_Release(result.string);
        return sp;
    }
    // One variable operand is enough to make the result a variable. For int + variable the
    // operands fill 4 + 16 bytes, end is sp + 20 and the value goes to sp + 4; for int + int an
    // int result goes to sp + 4 with end at sp + 8.
    bool asValue = left.declared == kVMTypeVariable || right.declared == kVMTypeVariable;
    return VMOp_WriteResult(end, asValue, &result);
}

void VMOp_TakeDynamic(uint32_t word, uint8_t* sp, VMDynamicPair* pair)
{
    pair->right.value = RValue_MakeKind(kRValueUnset);
    pair->left.value = RValue_MakeKind(kRValueUnset);
    // Same layout as the typed path: right at sp, left above it, and `end` just past the left.
    const uint8_t* at = VM_ReadTypedSlot(VMOp_RightType(word), sp, &pair->right.value);
    pair->end = const_cast<uint8_t*>(VM_ReadTypedSlot(VMOp_LeftType(word), at, &pair->left.value));
}

bool VMOp_BothSet(const VMDynamicPair& pair, const char* leftMessage, const char* rightMessage)
{
    // The left is tested first, so its message is the one thrown when both sides are unset.
    if (VMOp_Unset(pair.left.value))
    {
        JS_ThrowReferenceError(leftMessage);
        return false;
    }
    if (VMOp_Unset(pair.right.value))
    {
        JS_ThrowReferenceError(rightMessage);
        return false;
    }
    return true;
}
