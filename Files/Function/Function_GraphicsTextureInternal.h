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
// An object value naming `object`.
RValue GraphicsInfo_ObjectValue(ZkObjectBase* object);

// Members of the information structs: ints are stored as numbers, strings
// as new strings (null as "").
void GraphicsInfo_SetInt(ZkObjectBase* object, const char* name, int32_t value);
void GraphicsInfo_SetReal(ZkObjectBase* object, const char* name, double value);
void GraphicsInfo_SetBool(ZkObjectBase* object, const char* name, bool value);
void GraphicsInfo_SetString(ZkObjectBase* object, const char* name, const char* text);

// A list member starts as the number 0 and becomes an array at its first
// store, so a list without elements stays 0.
RValue GraphicsInfo_NewList();
// Stores `element` at `index` of the list, then lets go of the element's own
// reference (the list holds a copy); `element` is left undefined.
void GraphicsInfo_ListStore(RValue* list, int32_t index, RValue* element);
