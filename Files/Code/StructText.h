// The default text of a struct: the native "toString" of plain structs, the
// per-code statics structs and the exception struct's prototype. It writes the
// struct's own members, in the member map's order, as "{ name : value, ... }".
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

// First capacity of the text; it grows to 3/2 of its capacity (or of the
// needed length when that is more).
constexpr int kStructTextInitialCapacity = 4;
// First capacity of the scratch each member's value text is written into.
constexpr int kStructMemberTextInitialCapacity = 256;
constexpr const char* kRecursiveStructText = "\"Warning: recursive struct found\"";

// Built-in form: `result` becomes the text of `self`'s own members.
void Struct_ToString(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The pointer itself (the JSON writer's identity callback).
void* Value_Identity(void* pointer);

// interface settled
