// Kind tests, conversions and the naming of values. The tests answer reals 1
// or 0; the conversions make values of the target kind.
#include "Files/Function/Function_Type.h"
#include "Files/Function/Function_MathInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{

// A matrix array holds exactly this many numbers.
constexpr int32_t kMatrixElementCount = 16;

constexpr const char* kTypeofUnsetMessage = "typeof : argument is unset";
constexpr const char* kInstanceofArgsMessage = "too many arguments to instanceof";

// instanceof names.
constexpr const char* kInstanceofGlobal = "global";
constexpr const char* kInstanceofUnknownClass = "<unknown>";
constexpr const char* kInstanceofStruct = "struct";
constexpr const char* kInstanceofInstance = "instance";
constexpr const char* kInstanceofAccessor = "accessor";
constexpr const char* kInstanceofFunction = "function";
constexpr const char* kInstanceofWeakRef = "weakref";
// Class names of anonymous structs start with this.
constexpr const char* kAnonymousStructPrefix = "___struct___";

void SetTruth(RValue& result, bool truth)
{
    result = RValue_MakeReal(truth ? 1.0 : 0.0);
}

// The kind of argument 0, undefined when none was given.
uint32_t FirstKind(int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    return RValue_Kind(&in.values[0]);
}

// A value of another kind and an object value holding a null pointer both come out as null, so
// callers need one test for either case.
ZkObjectBase* ObjectOf(const RValue* value)
{
    return RValue_Kind(value) == kRValueObject ? static_cast<ZkObjectBase*>(value->ptr) : nullptr;
}

// Bools are not counted here. F_IsNumeric adds them itself, while IsMatrix lets them fail, so a
// 16-element array with a single bool in it is no matrix.
bool IsNumberKind(uint32_t kind)
{
    return kind == kRValueReal || kind == kRValueInt32 || kind == kRValueInt64;
}

bool IsMatrix(const RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    if (kind == kRValueVec44)
        return true;
    RefDynamicArrayOfRValue* array = kind == kRValueArray ? RValue_GetArray(value) : nullptr;
    // The length is settled before the loop, so indexes 0 to 15 are in range below. An array of 15
    // or 17 numbers is refused without a look at its elements.
    if (array == nullptr || Array_Length(array) != kMatrixElementCount)
        return false;
    for (int32_t i = 0; i < kMatrixElementCount; ++i)
    {
        if (!IsNumberKind(RValue_Kind(Array_ElementAt(array, i))))
            return false;
    }
    return true;
}

// Reads argument 0 as a real with runtime errors suppressed, then puts both
// the suppression and the error-raised flags back as they were.
double ReadRealQuietly(int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    // Both flags are saved before suppression is turned on. Saved any later, the first would
    // record this function's own setting and errors would stay suppressed afterwards.
    const bool wasSuppressed = Error_IsSuppressed();
    const bool wasRaised = Error_IsRaised();
    Error_SetSuppressed(true);
    double x = 0.0;
    try
    {
        x = ZkGR(in, 0);
    }
    catch (...)
    {
        // A conversion that throws leaves by this path. Without the same two restores here,
        // suppression would stay on for whatever runs next.
        Error_SetSuppressed(wasSuppressed);
        Error_SetRaised(wasRaised);
        throw;
    }
    Error_SetSuppressed(wasSuppressed);
    Error_SetRaised(wasRaised);
    return x;
}

// The class name instanceof gives a plain struct.
const char* StructClassName(const ZkObjectBase* object)
{
    const char* name = object->className;
    if (name == nullptr)
        return object == g_pGlobalObject ? kInstanceofGlobal : kInstanceofUnknownClass;
    const size_t scriptPrefix = std::strlen(kScriptNamePrefix);
    // The result points into the object's own className, just past the prefix, so it lasts no
    // longer than that string does.
    if (std::strncmp(name, kScriptNamePrefix, scriptPrefix) == 0)
        return name + scriptPrefix;
    // What follows the prefix is dropped: "___struct___1" and "___struct___27" both answer
    // "struct".
    if (std::strncmp(name, kAnonymousStructPrefix, std::strlen(kAnonymousStructPrefix)) == 0)
        return kInstanceofStruct;
    return name;
}

// The instanceof name of an object, or null for the kinds it does not name.
const char* InstanceofName(const ZkObjectBase* object)
{
    switch (object->kind)
    {
    case kObjectKindStruct:
        return StructClassName(object);
    case kObjectKindInstance:
        return kInstanceofInstance;
    case kObjectKindAccessor:
        return kInstanceofAccessor;
    case kObjectKindScriptRef:
        return kInstanceofFunction;
    case kObjectKindWeakRef:
        return kInstanceofWeakRef;
    // Null tells F_Instanceof to leave its result as it was, so a new object kind stays unnamed
    // until it gets a case above.
    default:
        return nullptr;
    }
}

} // namespace

// ---- Kind tests --------------------------------------------------------------------------------

void F_IsBool(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTruth(result, FirstKind(argc, args) == kRValueBool);
}

void F_IsReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The integer kinds are separate, so an int32 5 or an int64 5 answers 0 here although
    // F_IsNumeric answers 1 for both.
    SetTruth(result, FirstKind(argc, args) == kRValueReal);
}

void F_IsNumeric(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const uint32_t kind = FirstKind(argc, args);
    SetTruth(result, IsNumberKind(kind) || kind == kRValueBool);
}

void F_IsString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTruth(result, FirstKind(argc, args) == kRValueString);
}

void F_IsArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTruth(result, FirstKind(argc, args) == kRValueArray);
}

void F_IsUndefined(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing argument reads as undefined, so a call without arguments answers 1. Unset is a
    // different kind and answers 0.
    SetTruth(result, FirstKind(argc, args) == kRValueUndefined);
}

void F_IsInt32(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTruth(result, FirstKind(argc, args) == kRValueInt32);
}

void F_IsInt64(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTruth(result, FirstKind(argc, args) == kRValueInt64);
}

void F_IsPtr(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTruth(result, FirstKind(argc, args) == kRValuePtr);
}

void F_IsVec3(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTruth(result, FirstKind(argc, args) == kRValueVec3);
}

void F_IsVec4(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTruth(result, FirstKind(argc, args) == kRValueVec4);
}

void F_IsMatrix(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    SetTruth(result, IsMatrix(&in.values[0]));
}

void F_IsStruct(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    const ZkObjectBase* object = ObjectOf(&in.values[0]);
    // An object of any kind but instance counts, so functions, accessors and weak references
    // answer 1 just as plain structs do. An object value with a null pointer answers 0.
    SetTruth(result, object != nullptr && object->kind != kObjectKindInstance);
}

void F_IsMethod(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    // A function is held as an object value, so its kind alone cannot tell it from a struct; the
    // callable test decides instead.
    SetTruth(result, JS_IsCallable(&in.values[0]));
}

void F_IsNan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A conversion error during the read is not reported and leaves the raised flag as it was
    // found. If nothing is thrown, the number the read returned is what gets tested.
    SetTruth(result, std::isnan(ReadRealQuietly(argc, args)));
}

void F_IsInfinity(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // fabs folds minus infinity onto plus infinity, so one comparison covers both signs. DBL_MAX
    // itself is finite and answers 0, and so does NaN, because an ordered comparison with NaN is
    // false.
    SetTruth(result, std::fabs(ReadRealQuietly(argc, args)) > DBL_MAX);
}

// ---- Conversions -------------------------------------------------------------------------------

void F_Real(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    const RValue* value = &in.values[0];
    // A real is taken straight from its field, so NaN and infinities pass through unchanged. Other
    // kinds go through the conversion.
    result = RValue_MakeReal(RValue_Kind(value) == kRValueReal ? value->val : RValue_ToReal(value));
}

void F_Bool(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    result = RValue_MakeBool(RValue_ToBool(&in.values[0]));
}

void F_Int64(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    result = RValue_MakeInt64(RValue_ToInt64(&in.values[0]));
}

// The pointer value is a number that scripts compare or hand back; nothing
// here or in the value model dereferences it.
void F_Ptr(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    const intptr_t address = RValue_ToPointer(&in.values[0]);
    result = RValue_MakePtr(reinterpret_cast<void*>(address));
}

// ---- Naming ------------------------------------------------------------------------------------

void F_Typeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    const RValue* value = &in.values[0];
    if (RValue_Kind(value) == kRValueUnset)
    {
        // An unset argument is reported instead of named, and result is not written on this path.
        RaiseRuntimeError("%s", kTypeofUnsetMessage);
        return;
    }
    RValue_SetString(&result, RValue_KindName(value));
}

void F_Instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1)
    {
        RaiseRuntimeError("%s", kInstanceofArgsMessage);
        return;
    }
    // args is indexed directly, without BuiltinArgs to fill gaps, so the count check above has to
    // stay ahead of this line.
    const ZkObjectBase* object = ObjectOf(&args[0]);
    // Numbers, strings and other values that are not objects have no class name; for them result
    // keeps what it held on entry.
    if (object == nullptr)
        return;
    const char* name = InstanceofName(object);
    if (name != nullptr)
        RValue_SetString(&result, name);
}

void F_ZkAsm(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    // The text is read (so a wrong kind still reports) and has no effect.
    (void)ZkGS(in, 0);
}
