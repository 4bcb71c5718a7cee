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

namespace
{

using RunnerFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The native form of every argument of one call: both forms are made, the
// declared kind picks one.
struct NativeArguments
{
    double numbers[kExternalMaxArgs] = {};
    const char* texts[kExternalMaxArgs] = {};
};

double NumberOf(const RValue* value)
{
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueBool:
        return value->val;
    case kRValueInt32:
        return double(value->v32);
    case kRValueInt64:
        return double(value->v64);
    default:
        return 0;
    }
}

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
        out->numbers[i] = NumberOf(&args[i]);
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

void CallPlain(const ExternalFunction& function, NativeArguments& native, RValue* result)
{
    ffi_type* types[kExternalMaxArgs];
    void* values[kExternalMaxArgs];
    const int32_t count = function.argCount;
    for (int32_t i = 0; i < count; i++)
    {
        // Beyond the mixed shapes every argument is a double.
        const bool text = count <= kExternalMaxMixedArgs && function.argKinds[i] == kExternalArgText;
        types[i] = text ? &ffi_type_pointer : &ffi_type_double;
        values[i] = text ? static_cast<void*>(&native.texts[i]) : static_cast<void*>(&native.numbers[i]);
    }
    const bool textResult = function.resultKind != kExternalArgNumber;
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(count), textResult ? &ffi_type_pointer : &ffi_type_double,
                     types) != FFI_OK)
        return;
    union
    {
        double number;
        const char* text;
        ffi_arg word;
    } returned = {};
    ffi_call(&cif, FFI_FN(function.function), &returned, values);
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
}
