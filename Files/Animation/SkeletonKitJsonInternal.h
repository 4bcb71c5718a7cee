// Shared pieces of the skeleton JSON reader. A read failure throws
// SkelJsonFailure with the key path and the reason; SkelJson_ReadData
// catches it (json-c never calls back into the reader, so nothing unwinds
// through its frames).
#pragma once

#include <json-c/json.h>

#include "Files/Animation/SkeletonKitInternal.h"

struct SkelJsonFailure
{
    SkelString text;
};

[[noreturn]] void SkelJson_Fail(const SkelString& where, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "where.key", or "where[index]".
SkelString SkelJson_Key(const SkelString& where, const char* key);
SkelString SkelJson_Index(const SkelString& where, size_t index);

// Members of an object: absent members give the default; a member of the
// wrong kind fails naming it.
json_object* SkelJson_Member(json_object* object, const char* key);
float SkelJson_Float(json_object* object, const char* key, float fallback, const SkelString& where);
int32_t SkelJson_Int(json_object* object, const char* key, int32_t fallback, const SkelString& where);
// Null when absent; fails when present but not a string.
const char* SkelJson_String(json_object* object, const char* key, const SkelString& where);
const char* SkelJson_RequiredString(json_object* object, const char* key, const SkelString& where);
// The member as an array or object (null when absent); fails on another kind.
json_object* SkelJson_Array(json_object* object, const char* key, const SkelString& where);
json_object* SkelJson_Object(json_object* object, const char* key, const SkelString& where);
// A value itself as a number (fails naming `where`).
float SkelJson_AsFloat(json_object* value, const SkelString& where);
// "RRGGBBAA" (or "RRGGBB" when `withAlpha` is false, alpha 1).
SkelColor SkelJson_Color(const char* text, bool withAlpha, const SkelString& where);

// The parts of the reader, in reading order.
void SkelJson_ReadSkins(SkelSkeletonData* data, const SkelAtlas* atlas, json_object* root);
SkelAttachment* SkelJson_ReadAttachment(const SkelSkeletonData* data, const SkelAtlas* atlas, const char* name,
                                        json_object* map, const SkelString& where);
void SkelJson_ReadEvents(SkelSkeletonData* data, json_object* root);
void SkelJson_ReadAnimations(SkelSkeletonData* data, json_object* root);
