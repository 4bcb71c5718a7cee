/*
 * Builds script error objects and throws them. The throw helpers end in ThrowErrorOfKind, which
 * wraps the C text as argument 0, has NewErrorOfKind look up the kind's row, and hands the
 * finished object to JS_ThrowValue. The built-in handlers join the same path at NewErrorOfKind,
 * with the script's own arguments. The row table is the shared state: it supplies the name and the
 * prototype reference for each kind, and ErrorObjects_ReleaseRoots clears the references.
 */
#include "Files/Code/ErrorObjects.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/Properties.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/ZkObjectBase.h"

namespace
{

// Attribute bits of the constructor link (configurable, writable).
constexpr uint32_t kConstructorBits = kMemberConfigurable | kMemberWritable;
// The member of an error object that holds its constructor link.
constexpr int32_t kErrorConstructorMember = 0;
// The call-stack text error objects record; this runner keeps none.
constexpr const char* kNoCallStackText = "";

// Row order must match the ErrorKind values, because ErrorKind_Row indexes the table with the enum
// directly: kErrorKindType is 3 and reaches "TypeError".
ErrorKindRow g_ErrorKinds[kErrorKindCount] = {
    {"RangeError", nullptr}, {"ReferenceError", nullptr}, {"SyntaxError", nullptr},
    {"TypeError", nullptr},  {"URIError", nullptr},
};

void NewErrorOfKind(ErrorKind kind, RValue* out, int32_t argc, RValue* args)
{
    const ErrorKindRow* row = ErrorKind_Row(kind);
    JS_NewError(row->name, row->prototype, out, argc, args);
}

// Releases a value when the scope ends, an escaping exception included.
struct ValueGuard
{
    RValue* value;
    ~ValueGuard()
    {
        if (RValue_IsRefKind(RValue_Kind(value)))
            RValue_DropRef(value);
        *value = RValue_MakeUndefined();
    }
};

void ThrowErrorOfKind(ErrorKind kind, const char* message)
{
    RValue text = RValue_MakeUndefined();
    // Each guard is declared right after its value, so both references are dropped whether
    // JS_ThrowValue returns or leaves with an exception. The error goes first, then the text.
    ValueGuard textGuard{&text};
    RValue_SetString(&text, message);
    RValue error = RValue_MakeUndefined();
    ValueGuard errorGuard{&error};
    NewErrorOfKind(kind, &error, 1, &text);
    JS_ThrowValue(&error);
}

} // namespace

ErrorKindRow* ErrorKind_Row(ErrorKind kind)
{
    return &g_ErrorKinds[kind];
}

void JS_NewError(const char* kindName, ZkObjectBase* kindPrototype, RValue* out, int32_t argc, RValue* args)
{
    const char* message = argc > 0 ? ZkGS(args, 0) : "";
    JS_NewPlainObject(out);
    auto* error = static_cast<ZkObjectBase*>(out->ptr);
    if (error == nullptr)
        return;
    // Keeps the new error reachable for the collector while its members and the link struct are
    // allocated.
    GCRootScope root(error);
    error->prototype = kindPrototype;
    GC_WriteBarrier(error, kindPrototype);
    error->flags |= kObjectFlagExtensible;
    error->className = kErrorClassName;
    error->SetMemberString("message", message, 0);
    error->SetMemberString("name", kindName, 0);
    error->SetMemberString("callstack", kNoCallStackText, 0);

    // The link is a separate struct, so the error and the link point at each other. If the
    // allocation fails, the error is still usable with its three text members.
    ZkObjectBase* link = ZkObjectBase_Alloc(ZkObjectBase_NewObjectSlotCount(), kRValueUnset, kObjectKindStruct, false);
    if (link == nullptr)
        return;
    link->SetMemberObject(kErrorConstructorMemberName, error, kConstructorBits);
    link->prototype = g_pObjectPrototype;
    GC_WriteBarrier(link, g_pObjectPrototype);
    RValue* cell = Object_MemberAt(error, kErrorConstructorMember, true);
    if (cell == nullptr)
        return;
    // The member may already hold a counted value, which must be released before the cell is
    // overwritten.
    if (RValue_IsRefKind(RValue_Kind(cell)))
        RValue_DropRef(cell);
    *cell = RValue_MakeKind(kRValueObject);
    cell->ptr = link;
    // The attribute bits go in after the whole-cell assignment, which would otherwise replace
    // them.
    cell->flags = kConstructorBits;
    GC_WriteBarrier(error, link);
}

void JS_NewRangeError(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    NewErrorOfKind(kErrorKindRange, &result, argc, args);
}

void JS_NewReferenceError(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    NewErrorOfKind(kErrorKindReference, &result, argc, args);
}

void JS_NewSyntaxError(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    NewErrorOfKind(kErrorKindSyntax, &result, argc, args);
}

void JS_NewTypeError(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    NewErrorOfKind(kErrorKindType, &result, argc, args);
}

void JS_NewURIError(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    NewErrorOfKind(kErrorKindURI, &result, argc, args);
}

void JS_ThrowSyntaxError(const char* message)
{
    ThrowErrorOfKind(kErrorKindSyntax, message);
}

void JS_ThrowRangeError(const char* message)
{
    ThrowErrorOfKind(kErrorKindRange, message);
}

void JS_ThrowReferenceError(const char* message)
{
    ThrowErrorOfKind(kErrorKindReference, message);
}

void JS_ThrowUnimplemented()
{
    JS_ThrowReferenceError(kUnimplementedFunctionMessage);
}

void ErrorObjects_ReleaseRoots()
{
    // The names stay, so errors can still be created afterwards, with a null prototype.
    for (ErrorKindRow& row : g_ErrorKinds)
        row.prototype = nullptr;
}
