// The skeleton JSON reader: skins and their attachments.
#include <cstring>

#include "Files/Animation/SkeletonKitJsonInternal.h"

namespace
{

// A list of numbers as floats; fails naming `where` on anything else.
SkelVec<float> ReadFloats(json_object* list, const SkelString& where)
{
    SkelVec<float> values;
    const size_t count = json_object_array_length(list);
    values.reserve(count);
    for (size_t i = 0; i < count; i++)
        values.push_back(SkelJson_AsFloat(json_object_array_get_idx(list, i), SkelJson_Index(where, i)));
    return values;
}

} // namespace

// The array must be present but may be empty: an empty one comes back as an empty vector, so a
// caller that needs a certain length checks it itself, as ReadTriangles and SkelJson_ReadPath do.
SkelVec<float> SkelJson_RequiredFloats(json_object* map, const char* key, const SkelString& where)
{
    json_object* list = SkelJson_Array(map, key, where);
    if (list == nullptr)
        SkelJson_Fail(SkelJson_Key(where, key), "missing");
    return ReadFloats(list, SkelJson_Key(where, key));
}

// Two layouts share the "vertices" key and only the length tells them apart. Plain is two floats
// per vertex; weighted is, per vertex, a bone count and then four floats per bone: the bone's
// index and three values to keep. A weighted vertex takes at least five floats, so its list is
// never mistaken for a plain one. The bones must be in data already, since counts and indices are
// checked against them.
void SkelJson_ReadVertices(SkelVertexAttachment* attachment, const SkelSkeletonData* data, json_object* map,
                           int32_t vertexCount, const SkelString& where)
{
    const SkelString key = SkelJson_Key(where, "vertices");
    SkelVec<float> values = SkelJson_RequiredFloats(map, "vertices", where);
    // Counted in floats, two per vertex in both layouts, however many bones move a vertex: 4
    // vertices give 8.
    attachment->worldVerticesLength = vertexCount * 2;
    if (values.size() == static_cast<size_t>(vertexCount) * 2)
    {
        // bones stays empty here, and that emptiness is what marks the attachment as unweighted to
        // DeformLength later on.
        attachment->vertices = std::move(values);
        return;
    }
    const int32_t boneCount = static_cast<int32_t>(data->bones.size());
    size_t at = 0;
    for (int32_t v = 0; v < vertexCount; v++)
    {
        if (at >= values.size())
            SkelJson_Fail(key, "holds %d of %d vertices", v, vertexCount);
        const float n = values[at++];
        // The count must be whole, from 1 to the number of bones, and its groups of four must fit
        // in what is left: a count of 2 needs 8 more floats. This check lets the inner loop read
        // values[at] to values[at + 3] without testing the end again. The range tests stand before
        // the cast because a float too large for int32_t has no defined conversion.
        if (n < 1 || n > static_cast<float>(boneCount) || n != static_cast<float>(static_cast<int32_t>(n)) ||
            static_cast<size_t>(n) * 4 > values.size() - at)
            SkelJson_Fail(key, "vertex %d: bad bone count", v);
        // bones becomes a flat run of a count followed by that many indices, while vertices takes
        // three floats per index. A vertex held by bones 0 and 3 adds 2, 0, 3 to bones and six
        // floats to vertices, so the two lists must be walked together.
        attachment->bones.push_back(static_cast<int32_t>(n));
        for (int32_t i = 0; i < static_cast<int32_t>(n); i++, at += 4)
        {
            const float bone = values[at];
            if (bone < 0 || bone >= static_cast<float>(boneCount) ||
                bone != static_cast<float>(static_cast<int32_t>(bone)))
                SkelJson_Fail(key, "vertex %d: bone %g is not in the skeleton", v, static_cast<double>(bone));
            attachment->bones.push_back(static_cast<int32_t>(bone));
            attachment->vertices.insert(attachment->vertices.end(), {values[at + 1], values[at + 2], values[at + 3]});
        }
    }
    // Leftover floats mean the list and vertexCount disagree. A plain list of the wrong length
    // also takes the weighted path and ends in one of these failures.
    if (at != values.size())
        SkelJson_Fail(key, "more values than %d vertices", vertexCount);
}

// The default of -1 sends a missing count into the same failure as a negative one. Zero passes, so
// a reader that needs more, such as SkelJson_ReadPath, sets its own minimum.
int32_t SkelJson_ReadVertexCount(json_object* map, const SkelString& where)
{
    const int32_t count = SkelJson_Int(map, "vertexCount", -1, where);
    if (count < 0 || count > kSkelMaxMeshVertices)
        SkelJson_Fail(SkelJson_Key(where, "vertexCount"), "missing or out of range");
    return count;
}

// The region is looked up by "path", else "name", else key. The name chosen is stored in *path
// before the lookup, so the failure message can quote it. The result is never null, which lets
// ReadRegion use it straight away.
SkelAtlasRegion* SkelJson_Region(const SkelAtlas* atlas, json_object* map, const char* key, const SkelString& where,
                                 SkelString* path)
{
    const char* given = SkelJson_String(map, "path", where);
    const char* name = SkelJson_String(map, "name", where);
    *path = given != nullptr ? given : (name != nullptr ? name : key);
    SkelAtlasRegion* region = SkelAtlas_FindRegion(atlas, path->c_str());
    if (region == nullptr)
        SkelJson_Fail(SkelJson_Key(where, "path"), "region \"%s\" is not in the atlas", path->c_str());
    return region;
}

namespace
{

SkelAttachment* ReadRegion(const SkelAtlas* atlas, const char* name, json_object* map, const SkelString& where)
{
    SkelOwned<SkelRegionAttachment> r(SkelNew<SkelRegionAttachment>());
    r->name = name;
    r->region = SkelJson_Region(atlas, map, name, where, &r->path);
    r->x = SkelJson_Float(map, "x", 0, where);
    r->y = SkelJson_Float(map, "y", 0, where);
    r->rotation = SkelJson_Float(map, "rotation", 0, where);
    r->scaleX = SkelJson_Float(map, "scaleX", 1, where);
    r->scaleY = SkelJson_Float(map, "scaleY", 1, where);
    // A missing size falls back to the region's original size in the atlas, so the region has to
    // be found before these two lines.
    r->width = SkelJson_Float(map, "width", static_cast<float>(r->region->originalWidth), where);
    r->height = SkelJson_Float(map, "height", static_cast<float>(r->region->originalHeight), where);
    r->color = SkelJson_AttachmentColor(map, where);
    // Both calls take the attachment as filled in above, so a new field that affects its shape or
    // region has to be read before them.
    SkelRegion_UpdateOffset(r.get());
    SkelRegion_UpdateUVs(r.get());
    return r.release();
}

// Indices arrive as floats and are narrowed to 16 bits, so each is first checked to be whole and
// below vertexCount: with 4 vertices, 3 passes, while 4 and 1.5 fail. ReadMesh has already held
// vertexCount to kSkelMaxMeshVertices.
void ReadTriangles(SkelMeshAttachment* mesh, json_object* map, int32_t vertexCount, const SkelString& where)
{
    const SkelString key = SkelJson_Key(where, "triangles");
    const SkelVec<float> values = SkelJson_RequiredFloats(map, "triangles", where);
    if (values.size() % 3 != 0)
        SkelJson_Fail(key, "%zu indices are not whole triangles", values.size());
    mesh->triangles.reserve(values.size());
    for (size_t i = 0; i < values.size(); i++)
    {
        const float index = values[i];
        if (index < 0 || index >= static_cast<float>(vertexCount) ||
            index != static_cast<float>(static_cast<int32_t>(index)))
            SkelJson_Fail(key, "index %g past the %d vertices", static_cast<double>(index), vertexCount);
        mesh->triangles.push_back(static_cast<uint16_t>(index));
    }
}

// A mesh has no "vertexCount" of its own: the number of vertices is half the number of uvs, so 8
// floats make 4 vertices. The uvs are therefore read first, and the triangles and vertices are
// checked against that count.
SkelAttachment* ReadMesh(const SkelSkeletonData* data, const SkelAtlas* atlas, const char* name, json_object* map,
                         const SkelString& where)
{
    SkelOwned<SkelMeshAttachment> mesh(SkelNew<SkelMeshAttachment>());
    mesh->name = name;
    mesh->region = SkelJson_Region(atlas, map, name, where, &mesh->path);
    mesh->color = SkelJson_AttachmentColor(map, where);
    mesh->regionUVs = SkelJson_RequiredFloats(map, "uvs", where);
    if (mesh->regionUVs.size() % 2 != 0 || mesh->regionUVs.size() / 2 > static_cast<size_t>(kSkelMaxMeshVertices))
        SkelJson_Fail(SkelJson_Key(where, "uvs"), "odd or too long");
    const int32_t vertexCount = static_cast<int32_t>(mesh->regionUVs.size() / 2);
    ReadTriangles(mesh.get(), map, vertexCount, where);
    SkelJson_ReadVertices(mesh.get(), data, map, vertexCount, where);
    mesh->hullLength = SkelJson_Int(map, "hull", 0, where);
    SkelMesh_UpdateUVs(mesh.get());
    return mesh.release();
}

SkelAttachment* ReadBoundingBox(const SkelSkeletonData* data, const char* name, json_object* map,
                                const SkelString& where)
{
    SkelOwned<SkelBoundingBoxAttachment> box(SkelNew<SkelBoundingBoxAttachment>());
    box->name = name;
    SkelJson_ReadVertices(box.get(), data, map, SkelJson_ReadVertexCount(map, where), where);
    return box.release();
}

SkelAttachment* ReadClipping(const SkelSkeletonData* data, const char* name, json_object* map, const SkelString& where)
{
    SkelOwned<SkelClippingAttachment> clip(SkelNew<SkelClippingAttachment>());
    clip->name = name;
    const int32_t vertexCount = SkelJson_ReadVertexCount(map, where);
    // This limit comes on top of the one in SkelJson_ReadVertexCount and applies to clipping
    // attachments alone.
    if (vertexCount > kSkelMaxClipVertices)
        SkelJson_Fail(SkelJson_Key(where, "vertexCount"), "more than %d clipping vertices", kSkelMaxClipVertices);
    SkelJson_ReadVertices(clip.get(), data, map, vertexCount, where);
    // The end slot is optional, but one that is given must exist, so the slots have to be read
    // before the skins.
    if (const char* end = SkelJson_String(map, "end", where))
    {
        clip->endSlot = SkelSkeletonData_FindSlot(data, end);
        if (clip->endSlot == nullptr)
            SkelJson_Fail(SkelJson_Key(where, "end"), "unknown slot \"%s\"", end);
    }
    return clip.release();
}

void ReadSkinSlots(SkelSkeletonData* data, const SkelAtlas* atlas, SkelSkin* skin, json_object* slots,
                   SkelJsonLinks* links, const SkelString& where)
{
    json_object_object_foreach(slots, slotName, attachments)
    {
        const SkelString slotWhere = SkelJson_Key(where, slotName);
        const int32_t slotIndex = SkelSkeletonData_FindSlotIndex(data, slotName);
        if (slotIndex < 0)
            SkelJson_Fail(slotWhere, "unknown slot \"%s\"", slotName);
        if (attachments == nullptr || !json_object_is_type(attachments, json_type_object))
            SkelJson_Fail(slotWhere, "not an object");
        json_object_object_foreach(attachments, key, map)
        {
            SkelAttachment* attachment =
                SkelJson_ReadAttachment(data, atlas, key, map, slotIndex, links, SkelJson_Key(slotWhere, key));
            // The attachment is filed under its JSON key, not under its "name". Deform timelines,
            // setup attachments and the parents of linked meshes are looked up with this key.
            SkelSkin_SetAttachment(skin, slotIndex, key, attachment);
        }
    }
}

// Each call that succeeds appends exactly one skin, even when slots is null and the skin stays
// empty. SkelJson_ReadSkinRequirements relies on this to pair skins with array elements by
// position. The skin joins the data before its attachments are read.
void AddSkin(SkelSkeletonData* data, const SkelAtlas* atlas, const char* name, json_object* slots, SkelJsonLinks* links,
             const SkelString& where)
{
    if (SkelSkeletonData_FindSkin(data, name) != nullptr)
        SkelJson_Fail(where, "skin \"%s\" named twice", name);
    SkelSkin* skin = SkelKit_Append(data->skins);
    skin->name = name;
    if (strcmp(name, "default") == 0)
        data->defaultSkin = skin;
    if (slots != nullptr && !json_object_is_type(slots, json_type_object))
        SkelJson_Fail(where, "not an object");
    if (slots != nullptr)
        ReadSkinSlots(data, atlas, skin, slots, links, where);
}

} // namespace

// Without a "type" the attachment is a region. The new object is returned as a bare pointer that
// the caller must take over, as ReadSkinSlots does by handing it to the skin. A linked mesh comes
// back without its shape, which SkelJson_ResolveLinkedMeshes fills in later.
SkelAttachment* SkelJson_ReadAttachment(const SkelSkeletonData* data, const SkelAtlas* atlas, const char* key,
                                        json_object* map, int32_t slotIndex, SkelJsonLinks* links,
                                        const SkelString& where)
{
    if (map == nullptr || !json_object_is_type(map, json_type_object))
        SkelJson_Fail(where, "not an object");
    // With the key "hat" and a "name" of "hat-red", the attachment calls itself "hat-red" and its
    // region defaults to that name too, though the skin still files it under "hat".
    const char* given = SkelJson_String(map, "name", where);
    const char* name = given != nullptr ? given : key;
    const char* type = SkelJson_String(map, "type", where);
    if (type == nullptr || strcmp(type, "region") == 0)
        return ReadRegion(atlas, name, map, where);
    if (strcmp(type, "mesh") == 0)
        return ReadMesh(data, atlas, name, map, where);
    if (strcmp(type, "linkedmesh") == 0)
        return SkelJson_ReadLinkedMesh(atlas, name, map, slotIndex, links, where);
    if (strcmp(type, "boundingbox") == 0)
        return ReadBoundingBox(data, name, map, where);
    if (strcmp(type, "clipping") == 0)
        return ReadClipping(data, name, map, where);
    if (strcmp(type, "path") == 0)
        return SkelJson_ReadPath(data, name, map, where);
    if (strcmp(type, "point") == 0)
        return SkelJson_ReadPoint(name, map, where);
    SkelJson_Fail(SkelJson_Key(where, "type"), "unsupported attachment type \"%s\"", type);
}

// One skin that holds the attachment is enough, whichever it is. slotIndex must be a valid index,
// since the failure message reads the slot's name with it.
void SkelJson_CheckAttachmentName(const SkelSkeletonData* data, int32_t slotIndex, const char* name,
                                  const SkelString& where)
{
    for (const auto& skin : data->skins)
        if (SkelSkin_GetAttachment(skin.get(), slotIndex, name) != nullptr)
            return;
    SkelJson_Fail(where, "attachment \"%s\" is in no skin of slot \"%s\"", name,
                  data->slots[static_cast<size_t>(slotIndex)]->name.c_str());
}

namespace
{

// Skins come as an object of skin name to slots, or as an array of
// {"name", "attachments"}.
void ReadEachSkin(SkelSkeletonData* data, const SkelAtlas* atlas, json_object* skins, SkelJsonLinks* links)
{
    if (json_object_is_type(skins, json_type_object))
    {
        // In this form the value under each name is the slots object itself, while the array form
        // below keeps it one level down, under "attachments".
        json_object_object_foreach(skins, name, slots)
            AddSkin(data, atlas, name, slots, links, SkelJson_Key("skins", name));
        return;
    }
    if (!json_object_is_type(skins, json_type_array))
        SkelJson_Fail("skins", "not an object or array");
    for (size_t i = 0; i < json_object_array_length(skins); i++)
    {
        json_object* skin = json_object_array_get_idx(skins, i);
        const SkelString where = SkelJson_Index("skins", i);
        const char* name = SkelJson_RequiredString(skin, "name", where);
        AddSkin(data, atlas, name, SkelJson_Member(skin, "attachments"), links, SkelJson_Key(where, "attachments"));
    }
}

} // namespace

// Linked meshes may name a parent in a skin read after them, so they are
// joined once every skin is read.
void SkelJson_ReadSkins(SkelSkeletonData* data, const SkelAtlas* atlas, json_object* root)
{
    json_object* skins = SkelJson_Member(root, "skins");
    if (skins == nullptr)
        return;
    // The links point at meshes that the skins now hold, and are needed only until the parents are
    // joined below.
    SkelJsonLinks links;
    ReadEachSkin(data, atlas, skins, &links);
    SkelJson_ResolveLinkedMeshes(data, links);
}

// Has to run after SkelJson_ReadSkins, because it looks for each slot's setup attachment in the
// skins. Slots that name no attachment are passed over.
void SkelJson_CheckSetupAttachments(const SkelSkeletonData* data)
{
    for (size_t i = 0; i < data->slots.size(); i++)
        if (data->slots[i]->hasAttachmentName)
            SkelJson_CheckAttachmentName(data, static_cast<int32_t>(i), data->slots[i]->attachmentName.c_str(),
                                         SkelJson_Key(SkelJson_Index("slots", i), "attachment"));
}
