// Calls of defined native functions through libffi.
//
// A plain function takes each argument as a double or a character pointer,
// by the kind its definition declares for that position (not by the value's
// kind), so every mix of up to four numbers and texts is its own call shape;
// five to sixteen arguments are all doubles. The result is a double or a
// text, which is copied at once. A runner-signature function gets the script
// values themselves and fills the result.
#include <ffi.h>

#include "Files/Code/SharedString.h"
#include "Files/Extension/External.h"
#include "Files/Extension/RunnerInterface.h"

namespace
{

using RunnerFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The native form of every argument of one call: both forms are made, the
// declared kind picks one. Only the call's first argc entries are written
// and read.
struct NativeArguments
{
    double numbers[kExternalMaxArgs];
    const char* texts[kExternalMaxArgs];
};

const char* TextOf(const RValue* value)
{
    // Only a value whose whole kind word is a pointer passes its pointer.
    if (value->kind == kRValuePtr)
        return static_cast<const char*>(value->ptr);
    if (RValue_Kind(value) == kRValueString && value->pString != nullptr)
        return value->pString->m_pText;
    return nullptr;
}

void Convert(int32_t argc, const RValue* args, NativeArguments* out)
{
    for (int32_t i = 0; i < argc; i++)
    {
        out->numbers[i] = RValue_NumberOrZero(&args[i]);
        out->texts[i] = TextOf(&args[i]);
    }
}

void SetRealZero(RValue* result)
{
    if (RValue_IsRefKind(RValue_Kind(result)))
        RValue_DropRef(result);
    *result = RValue_MakeReal(0.0);
}

bool IsPlainKind(int32_t callKind)
{
    return callKind == kExternalCallPlain0 || callKind == kExternalCallPlain1;
}

// One call shape prepared for libffi. There are few shapes (every mix of up
// to four numbers and texts, 5 to 16 numbers, each with two result kinds), so
// each is prepared once, on its first call, and kept.
struct PreparedShape
{
    bool ready;
    ffi_cif cif;
    ffi_type* types[kExternalMaxArgs];
};

constexpr int kMixedShapeCount = (kExternalMaxMixedArgs + 1) << (kExternalMaxMixedArgs + 1);
constexpr int kNumberShapeCount = (kExternalMaxArgs - kExternalMaxMixedArgs) * 2;
PreparedShape s_Shapes[kMixedShapeCount + kNumberShapeCount];

// Whether argument i is passed as a text; beyond the mixed shapes every
// argument is a double.
bool PassesText(const ExternalFunction& function, int32_t i)
{
    return function.argCount <= kExternalMaxMixedArgs && function.argKinds[i] == kExternalArgText;
}

// The shape's slot: mixed shapes by count, text positions and result kind;
// number-only shapes by count and result kind.
int ShapeSlot(const ExternalFunction& function, bool textResult)
{
    const int count = function.argCount;
    if (count > kExternalMaxMixedArgs)
        return kMixedShapeCount + (count - kExternalMaxMixedArgs - 1) * 2 + int(textResult);
    int mask = 0;
    for (int32_t i = 0; i < count; i++)
        mask |= PassesText(function, i) ? 1 << i : 0;
    return ((count << kExternalMaxMixedArgs) + mask) * 2 + int(textResult);
}

const ffi_cif* ShapeOf(const ExternalFunction& function, bool textResult)
{
    PreparedShape& shape = s_Shapes[ShapeSlot(function, textResult)];
    if (shape.ready)
        return &shape.cif;
    for (int32_t i = 0; i < function.argCount; i++)
        shape.types[i] = PassesText(function, i) ? &ffi_type_pointer : &ffi_type_double;
    if (ffi_prep_cif(&shape.cif, FFI_DEFAULT_ABI, unsigned(function.argCount),
                     textResult ? &ffi_type_pointer : &ffi_type_double, shape.types) != FFI_OK)
        return nullptr;
    shape.ready = true;
    return &shape.cif;
}

void CallPlain(const ExternalFunction& function, NativeArguments& native, RValue* result)
{
    const bool textResult = function.resultKind != kExternalArgNumber;
    const ffi_cif* cif = ShapeOf(function, textResult);
    if (cif == nullptr)
        return;
    void* values[kExternalMaxArgs];
    for (int32_t i = 0; i < function.argCount; i++)
        values[i] = PassesText(function, i) ? static_cast<void*>(&native.texts[i]) : &native.numbers[i];
    union
    {
        double number;
        const char* text;
        ffi_arg word;
    } returned = {};
    ffi_call(const_cast<ffi_cif*>(cif), FFI_FN(function.function), &returned, values);
    if (textResult)
        RValue_SetString(result, returned.text);
    else
        *result = RValue_MakeReal(returned.number);
}

} // namespace

void External_Call(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result)
{
    if (result == nullptr)
        return;
    SetRealZero(result);
    const ExternalFunction* function = External_GetFunction(index);
    if (function == nullptr || function->library == nullptr || function->function == nullptr)
        return;
    if (function->callKind == kExternalCallRunner)
    {
        reinterpret_cast<RunnerFunction>(function->function)(*result, self, other, argc, args);
        // A runtime error an interface entry kept while the library ran.
        Extension_RaisePendingError();
        return;
    }
    if (!IsPlainKind(function->callKind) || argc != function->argCount || (argc > 0 && args == nullptr))
        return;
    NativeArguments native;
    Convert(argc, args, &native);
    // "-ext": plain native functions are never called.
    if (External_PlainCallsDisabled())
        return;
    CallPlain(*function, native, result);
    Extension_RaisePendingError();
}
