// Script-level error objects: structs of class "Error" with a kind name and
// a message, and the helpers that throw them into the script's exception
// machinery, where a try block may take them.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;
class ZkObjectBase;

constexpr const char* kErrorClassName = "Error";
constexpr const char* kErrorConstructorMemberName = "constructor";
constexpr const char* kUnimplementedFunctionMessage = "unimplemented function";

// The error kinds, one row each: the kind name and the kind's prototype
// reference. The prototype references are never filled in this runner, so
// error objects have a null prototype.
enum ErrorKind : int32_t
{
    kErrorKindRange = 0,
    kErrorKindReference = 1,
    kErrorKindSyntax = 2,
    kErrorKindType = 3,
    kErrorKindURI = 4,
};
constexpr int32_t kErrorKindCount = 5;

struct ErrorKindRow
{
    const char* name;
    ZkObjectBase* prototype;
};
// The row of a kind (kind within 0..kErrorKindCount-1).
ErrorKindRow* ErrorKind_Row(ErrorKind kind);

// `out` (fresh) becomes a new error object of the kind: "message" (the text
// of argument 0, or the empty text), "name", "callstack" (the empty text),
// and member 0 a struct whose "constructor" points back at the error.
void JS_NewError(const char* kindName, ZkObjectBase* kindPrototype, RValue* out, int32_t argc, RValue* args);

// Built-in handler form of JS_NewError for each kind; not in the registry.
void JS_NewRangeError(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_NewReferenceError(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_NewSyntaxError(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_NewTypeError(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_NewURIError(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Throw a new error object of the kind through the script exception path.
// When a try block takes it they return and the caller goes on until the
// interpreter resumes at the handler; otherwise the exception leaves as an
// unhandled script exception and they do not return.
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
// JS_ThrowReferenceError("unimplemented function").
void JS_ThrowUnimplemented();

// Clears the kinds' prototype references (global-roots release).
void ErrorObjects_ReleaseRoots();

// interface settled
