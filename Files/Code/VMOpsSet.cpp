// The comparison instruction: typed kinds 1-6 against the comparison
// epsilon, and the dynamic relational, membership and equality kinds.
#include "Files/Code/Conversions.h"
#include "Files/Code/ErrorObjects.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StringParse.h"
#include "Files/Code/VMOps.h"

#include <cmath>
#include <cstring>

namespace
{

// Decides a comparison of the two top stack operands and leaves a 4-byte bool in their place.
// DoSet splits on the kind. Typed kinds go to TypedSet, which tries a shortcut for real pairs,
// then resolves both operands, has Differ reduce them to one signed number and lets VMOp_DecideSet
// test it against the epsilon. Higher kinds are read as a VMDynamicPair and answered by the
// run-time's compare, member lookup or equality calls. Ordering kinds are told apart from equality
// kinds because equality still has an answer for operands that cannot be ordered.
bool Ordering(uint32_t kind)
{
    return kind != kVMSetEqual && kind != kVMSetNotEqual;
}

// Resolves a variable operand as the comparison sees it; false after the
// fatal message.
bool ResolveSet(VMOperand* operand, int side, VMExecState* state)
{
    // On success VMOp_TakeScalar has already set the type to that of the scalar inside, so the
    // switch sees just the kinds it refused.
    if (operand->declared != kVMTypeVariable || VMOp_TakeScalar(operand))
        return true;
    switch (operand->kindWord)
    {
    case kRValueArray:
    case kRValuePtr:
    case kRValueObject:
        // Arrays, pointers and objects share one type and so compare by address: an array equals
        // itself but not a second array with the same contents.
        operand->type = kVMEffReference;
        return true;
    case kRValueUndefined:
        operand->type = kVMEffUndefined;
        return true;
    default:
        VM_ReportError(state, "DoSet :%d: Malformed variable", side);
        return false;
    }
}

bool IsArray(const VMOperand& operand)
{
    return operand.type == kVMEffReference && operand.kindWord == kRValueArray;
}

// The difference of a comparison, or the note that a text did not read.
struct Difference
{
    // Left minus right, so negative when the left is smaller. It means nothing while `other` or
    // `unreadable` is set, which is why TypedSet tests those first.
    double d = 0.0;
    bool other = false;               // a pair with no difference
    const char* unreadable = nullptr; // the target the text failed to read as
    // Borrowed from the operand's string, so the operand must outlive this record.
    const char* text = nullptr;
};

double Signed(int64_t d)
{
    return double(d);
}

// A string side read for the pair; `target` names the reading.
double TextAsReal(const VMOperand& s, Difference* out)
{
    double x = 0.0;
    // A failed read is noted, not raised, because the outcome depends on the comparison kind,
    // which is not known here.
    if (!String_ParseReal(s.Text(), &x))
    {
        out->unreadable = "float";
        out->text = s.Text();
    }
    return x;
}
int64_t TextAsInt64(const VMOperand& s, Difference* out)
{
    int64_t n = 0;
    if (!String_ParseInt64(s.Text(), &n))
    {
        out->unreadable = "int64";
        out->text = s.Text();
    }
    return n;
}
int64_t TextAsBool(const VMOperand& s, Difference* out)
{
    bool b = false;
    if (!String_ParseBool(s.Text(), &b))
    {
        out->unreadable = "bool";
        out->text = s.Text();
    }
    return b ? 1 : 0;
}

uintptr_t Address(const VMOperand& operand)
{
    return reinterpret_cast<uintptr_t>(operand.value.ptr);
}

// Copies the first four bytes of the value record; memcpy avoids reading it through an unrelated
// type.
int32_t FirstWord(const VMOperand& operand)
{
    int32_t word;
    std::memcpy(&word, &operand.value, sizeof(word));
    return word;
}

Difference Differ(const VMOperand& left, const VMOperand& right, double epsilon)
{
    Difference out;
    uint32_t pair = VMOp_Pair(left, right);
    // The left type is the high hex digit and the right type the low one: 0x60 is a string against
    // a double, 0x06 a double against a string.
    switch (pair)
    {
    case 0x00:
        out.d = VMOp_RealDifference(left.real, right.real, epsilon);
        break;
    case 0x02:
    case 0x03:
        out.d = left.real - VMOp_Real(right);
        break;
    case 0x20:
    case 0x30:
        out.d = VMOp_Real(left) - right.real;
        break;
    case 0x22:
    case 0x24:
    case 0x42:
    case 0x44:
        // Widened before subtracting: -2147483648 minus 2147483647 is -4294967295, which an int32
        // could not hold.
        out.d = Signed(int64_t(left.i32) - int64_t(right.i32));
        break;
    case 0x23:
    case 0x32:
    case 0x33:
        // Subtracting as integers keeps close large values apart: 9007199254740993 and
        // 9007199254740992 differ by 1 here, but would be the same number if both became doubles
        // first.
        out.d = Signed(VMOp_WrapSub64(VMOp_Int64(left), VMOp_Int64(right)));
        break;
    case 0x04:
    case 0x40:
        // The difference passes through an int32, so no fraction reaches the decision: 1.25
        // against true gives 0.25, which ends as 0 and counts as equal.
        out.d = double(VMOp_TruncInt32(VMOp_Real(left) - VMOp_Real(right)));
        break;
    case 0x06:
    case 0x60:
    {
        double l = pair == 0x60 ? TextAsReal(left, &out) : left.real;
        double r = pair == 0x06 ? TextAsReal(right, &out) : right.real;
        out.d = l - r;
        // Infinity minus the same infinity is NaN, though the two are equal. Opposite infinities
        // give an infinite difference and do not enter here.
        if (std::isnan(out.d) && std::isinf(l) && std::isinf(r))
            out.d = 0.0;
        break;
    }
    case 0x16:
        out.d = left.real - TextAsReal(right, &out);
        break;
    case 0x61:
        out.d = TextAsReal(left, &out) - right.real;
        break;
    case 0x26:
    case 0x36:
        // The text is read in the other side's type, so "7" against the integer 7 gives 0; a bool
        // on the other side makes it read as a bool.
        out.d = Signed(VMOp_WrapSub64(VMOp_Int64(left), TextAsInt64(right, &out)));
        break;
    case 0x62:
    case 0x63:
        out.d = Signed(VMOp_WrapSub64(TextAsInt64(left, &out), VMOp_Int64(right)));
        break;
    case 0x46:
        out.d = Signed(int64_t(left.i32) - TextAsBool(right, &out));
        break;
    case 0x64:
        out.d = Signed(TextAsBool(left, &out) - int64_t(right.i32));
        break;
    case 0x66:
        // Text() turns a missing string into "", so strcmp gets no null pointer and a null string
        // equals an empty one.
        out.d = double(strcmp(left.Text(), right.Text()));
        break;
    case 0xAA:
        // Ordered by tests because subtracting unsigned addresses would wrap and lose the sign.
        out.d = Address(left) < Address(right) ? -1.0 : Address(left) > Address(right) ? 1.0 : 0.0;
        break;
    case 0xFF:
        out.d = Signed(int64_t(FirstWord(left)) - int64_t(FirstWord(right)));
        break;
    default:
        // A pair without a rule, such as a string against a reference (0x6A), makes not-equal true
        // and the other kinds false.
        out.other = true;
        break;
    }
    return out;
}

uint8_t* TypedSet(uint32_t word, uint8_t* sp, VMExecState* state)
{
    VMFastPair fast;
    if (VMOp_TakeFastRealPair(word, sp, &fast))
    {
        const double l = fast.left.real;
        const double r = fast.right.real;
        const double epsilon = Math_Epsilon;
        const double d = fast.left.isInt || fast.right.isInt ? l - r : VMOp_RealDifference(l, r, epsilon);
        return VMOp_WriteBool(fast.end, VMOp_DecideSet(VM_Mode(word), d, epsilon));
    }
    uint32_t kind = VM_Mode(word);
    VMOperand right;
    VMOperand left;
    const uint8_t* at = VMOp_Take(VMOp_RightType(word), sp, &right);
    // Side 1 in the messages is the right operand, as it is taken first; the left is side 2.
    if (!ResolveSet(&right, 1, state))
        return sp;
    uint8_t* end = const_cast<uint8_t*>(VMOp_Take(VMOp_LeftType(word), at, &left));
    if (!ResolveSet(&left, 2, state))
        return sp;
    // An array on the right is refused for ordering whatever the left is. One on the left is
    // refused unless the right is a reference or undefined: array < 3 reports, array < pointer
    // compares addresses.
    if (Ordering(kind) &&
        (IsArray(right) || (IsArray(left) && right.type != kVMEffReference && right.type != kVMEffUndefined)))
        VM_ReportError(state, "illegal array use");
    double epsilon = Math_Epsilon;
    Difference diff = Differ(left, right, epsilon);
    bool result;
    if (diff.other)
        result = kind == kVMSetNotEqual;
    else if (diff.unreadable != nullptr && !Ordering(kind))
        result = kind == kVMSetNotEqual;
    else
    {
        if (diff.unreadable != nullptr)
            RaiseRuntimeError("unable to convert string \"%s\" to %s", diff.text, diff.unreadable);
        result = VMOp_DecideSet(kind, diff.d, epsilon);
    }
    return VMOp_WriteBool(end, result);
}

uint8_t* RelationalSet(uint32_t kind, VMDynamicPair& pair)
{
    if (!VMOp_BothSet(pair, "could not find lhs variable on assignment", "could not find lhs variable on assignment"))
        return pair.end;
    // JS_Compare answers x < y, so kinds 8 and 9 swap the operands and 9 and 10 negate the answer.
    // For 3 <= 3 (kind 9) it asks 3 < 3, gets false and returns true. The flag tells it which
    // argument is the left operand, so conversions keep their source order.
    bool leftFirst = kind == 7 || kind == 10;
    const RValue* x = leftFirst ? &pair.left.value : &pair.right.value;
    const RValue* y = leftFirst ? &pair.right.value : &pair.left.value;
    HeldValue answer;
    if (JS_Compare(&answer.value, x, y, leftFirst) != kJSStatusDone)
        return pair.end;
    // Undefined means a NaN took part. It must be caught before the negation, or NaN <= 1 would
    // come out true.
    if (RValue_Kind(&answer.value) == kRValueUndefined)
        return VMOp_WriteBool(pair.end, false);
    bool isTrue = answer.value.val != 0.0;
    return VMOp_WriteBool(pair.end, (kind == 7 || kind == 8) ? isTrue : !isTrue);
}

uint8_t* MembershipSet(VMDynamicPair& pair)
{
    if (!VMOp_BothSet(pair, "could not find variable before 'in'", "could not find variable after 'in'"))
        return pair.end;
    if (RValue_Kind(&pair.right.value) != kRValueObject)
    {
        JS_ReportError("right-hand side of in operator must be an object");
        return pair.end;
    }
    HeldValue name;
    int status = JS_ToString(&name.value, &pair.left.value);
    if (status != kJSStatusDone)
    {
        if (status == kJSStatusNotConvertible)
            JS_ReportError("could not convert left-hand side of in operator to a string");
        return pair.end;
    }
    HeldValue member;
    // Starts as unset so that a lookup that writes nothing is still read as not found.
    member.value = RValue_MakeKind(kRValueUnset);
    JS_GetMember(static_cast<ZkObjectBase*>(pair.right.value.ptr), &member.value, RValue_StringText(&name.value), 0);
    uint32_t found = RValue_Kind(&member.value);
    return VMOp_WriteBool(pair.end, found != kRValueUndefined && found != kRValueUnset);
}

uint8_t* LooseSet(uint32_t kind, VMDynamicPair& pair)
{
    if (!VMOp_BothSet(pair, "could not find variable before comparison", "could not find variable after comparison"))
        return pair.end;
    HeldValue answer;
    if (JS_AbstractEquals(&answer.value, &pair.left.value, &pair.right.value) != kJSStatusDone)
        return pair.end;
    bool equal = answer.value.val != 0.0;
    return VMOp_WriteBool(pair.end, kind == 12 ? equal : !equal);
}

uint8_t* StrictSet(uint32_t kind, VMDynamicPair& pair)
{
    if (!VMOp_BothSet(pair, "could not find variable before '==='/'!=='", "could not find variable after '==='/'!=='"))
        return pair.end;
    // Strict equality converts nothing, so there is no failure status to check as in LooseSet.
    bool equal = JS_StrictEquals(&pair.left.value, &pair.right.value);
    return VMOp_WriteBool(pair.end, kind == 14 ? equal : !equal);
}

} // namespace

ZK_VM_HANDLER(DoSet)
{
    // May hand back a different sp, so it has to run before any operand address is taken.
    sp = VMOp_MakeRoom(state, sp);
    uint32_t kind = VM_Mode(word);
    if (kind <= kVMSetGreater)
        return TypedSet(word, sp, state);
    VMDynamicPair pair;
    VMOp_TakeDynamic(word, sp, &pair);
    // By this point 7 to 10 are the relational kinds; 12 and 13 are loose equal and not-equal, 14
    // and above strict, with 14 the equal form.
    if (kind <= 10)
        return RelationalSet(kind, pair);
    if (kind == 11)
        return MembershipSet(pair);
    if (kind <= 13)
        return LooseSet(kind, pair);
    return StrictSet(kind, pair);
}
