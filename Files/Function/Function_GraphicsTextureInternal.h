// Helpers shared by the texture and information built-ins.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

class ZkObjectBase;

// Member flags of the structs these built-ins build (as a struct literal's).
constexpr uint32_t kGraphicsInfoMemberFlags = 7;

// A new plain struct with no preset slots.
ZkObjectBase* GraphicsInfo_NewStruct();
// `out` becomes an object value naming `object`.
void GraphicsInfo_SetObjectValue(RValue* out, ZkObjectBase* object);
// Sets the member to a copy of `value`, then releases `value`'s own
// reference, so the parent holds the only one.
void GraphicsInfo_MoveMember(ZkObjectBase* parent, const char* name, RValue* value);
