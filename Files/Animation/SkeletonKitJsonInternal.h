// Shared pieces of the skeleton JSON reader. A read failure throws
// SkelJsonFailure with the key path and the reason; SkelJson_ReadData
// catches it (json-c never calls back into the reader, so nothing unwinds
// through its frames).
#pragma once

#include <json-c/json.h>

#include <initializer_list>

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
bool SkelJson_Bool(json_object* object, const char* key, bool fallback, const SkelString& where);
// Null when absent; fails when present but not a string.
const char* SkelJson_String(json_object* object, const char* key, const SkelString& where);
const char* SkelJson_RequiredString(json_object* object, const char* key, const SkelString& where);
// The member as an array or object (null when absent); fails on another kind.
json_object* SkelJson_Array(json_object* object, const char* key, const SkelString& where);
json_object* SkelJson_Object(json_object* object, const char* key, const SkelString& where);
// Reads each element of the root's array `key` (none when absent) with
// `read`, naming it "key[index]".
void SkelJson_ReadList(SkelSkeletonData* data, json_object* root, const char* key,
                       void (*read)(SkelSkeletonData*, json_object*, const SkelString&));
// A value itself as a number (fails naming `where`).
float SkelJson_AsFloat(json_object* value, const SkelString& where);
// "RRGGBBAA" (or "RRGGBB" when `withAlpha` is false, alpha 1).
SkelColor SkelJson_Color(const char* text, bool withAlpha, const SkelString& where);

// Attachment pieces (SkeletonKitJsonSkins.cpp): a list of numbers; plain
// vertices when the list holds exactly two reals per vertex, else weighted
// (per vertex a bone count n, then n times bone, x, y, weight); the
// "vertexCount" member; an attachment's "color" (white when absent).
SkelVec<float> SkelJson_RequiredFloats(json_object* map, const char* key, const SkelString& where);
void SkelJson_ReadVertices(SkelVertexAttachment* attachment, const SkelSkeletonData* data, json_object* map,
                           int32_t vertexCount, const SkelString& where);
int32_t SkelJson_ReadVertexCount(json_object* map, const SkelString& where);
SkelColor SkelJson_AttachmentColor(json_object* map, const SkelString& where);
// The atlas region an attachment shows ("path", else "name", else its key
// `key`), its name stored in `path`; fails naming "path" when the atlas
// has no such region.
SkelAtlasRegion* SkelJson_Region(const SkelAtlas* atlas, json_object* map, const char* key, const SkelString& where,
                                 SkelString* path);
// Path and point attachments (SkeletonKitJsonPaths.cpp).
SkelAttachment* SkelJson_ReadPath(const SkelSkeletonData* data, const char* name, json_object* map,
                                  const SkelString& where);
SkelAttachment* SkelJson_ReadPoint(const char* name, json_object* map, const SkelString& where);

// A linked mesh read but not yet joined to its parent: the mesh (owned by
// its skin), its slot, the parent's skin (null: the default skin) and
// name, whether it takes the parent's deform keys, and where it was read.
// The names point into the JSON document, which outlives the skins' read.
struct SkelJsonLink
{
    SkelMeshAttachment* mesh;
    int32_t slotIndex;
    const char* skin;
    const char* parent;
    bool deform;
    SkelString where;
};
using SkelJsonLinks = SkelVec<SkelJsonLink>;
// Linked meshes (SkeletonKitJsonLinked.cpp): the mesh over its own region,
// its link appended to `links`; once every skin is read, each gets its
// parent's shape, or the read fails naming the linked mesh and the parent.
SkelAttachment* SkelJson_ReadLinkedMesh(const SkelAtlas* atlas, const char* name, json_object* map, int32_t slotIndex,
                                        SkelJsonLinks* links, const SkelString& where);
void SkelJson_ResolveLinkedMeshes(const SkelSkeletonData* data, const SkelJsonLinks& links);

// The parts of the reader, in reading order.
void SkelJson_ReadSkins(SkelSkeletonData* data, const SkelAtlas* atlas, json_object* root);
// An attachment a slot or key names is in some skin of that slot, else
// the read fails naming `where`; the slots' setup attachments are checked
// once the skins are read.
void SkelJson_CheckAttachmentName(const SkelSkeletonData* data, int32_t slotIndex, const char* name,
                                  const SkelString& where);
void SkelJson_CheckSetupAttachments(const SkelSkeletonData* data);
// An attachment of the slot `slotIndex` under the skin key `key`: named by
// its "name" when it has one, else by the key (the skin still finds it by
// the key); a linked mesh's link goes to `links`.
SkelAttachment* SkelJson_ReadAttachment(const SkelSkeletonData* data, const SkelAtlas* atlas, const char* key,
                                        json_object* map, int32_t slotIndex, SkelJsonLinks* links,
                                        const SkelString& where);
// IK, transform and path constraints (after the skins: a path constraint's
// slot shows path attachments of the skins); a constraint whose target
// hangs from a bone it moves fails.
void SkelJson_ReadConstraints(SkelSkeletonData* data, json_object* root);
void SkelJson_ReadEvents(SkelSkeletonData* data, json_object* root);
void SkelJson_ReadAnimations(SkelSkeletonData* data, json_object* root);

// Timeline pieces (SkeletonKitJsonAnimations.cpp): a list of keys; the
// key's object with its time appended to the timeline (times may not go
// back); the key's curve; a curve timeline whose keys hold one value per
// value key named; a timeline added to the animation (dropped without keys).
struct SkelJsonKeys
{
    json_object* keys;
    size_t count;
    SkelString where;
};
struct SkelJsonValueKey
{
    const char* key;
    const char* alias; // another name of the key, or null
    float fallback;
};
SkelJsonKeys SkelJson_Keys(json_object* keys, const SkelString& where);
json_object* SkelJson_TimedKey(const SkelJsonKeys& list, size_t i, SkelTimeline* timeline);
SkelCurve SkelJson_Curve(json_object* key, const SkelString& where);
SkelTimeline* SkelJson_CurveTimeline(SkelTimelineType type, int32_t index, const SkelJsonKeys& list,
                                     std::initializer_list<SkelJsonValueKey> values);
void SkelJson_AddTimeline(SkelAnimation* animation, SkelTimeline* timeline);
// Deform, draw-order and constraint timelines (SkeletonKitJsonTimelines.cpp).
void SkelJson_ReadMoreTimelines(const SkelSkeletonData* data, SkelAnimation* animation, json_object* map,
                                const SkelString& where);
