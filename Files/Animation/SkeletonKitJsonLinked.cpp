// The skeleton JSON reader: linked meshes. A linked mesh shows its own
// region with the shape of a mesh of the same slot ("parent", in "skin",
// else the default skin): the parent's vertices and bones, triangles,
// uvs as read and hull; its texture coordinates are worked out over its
// own region. With "deform" (true when absent) the parent's deform keys
// move it too; without, only keys on the linked mesh itself.
#include "Files/Animation/SkeletonKitJsonInternal.h"

SkelAttachment* SkelJson_ReadLinkedMesh(const SkelAtlas* atlas, const char* name, json_object* map, int32_t slotIndex,
                                        SkelJsonLinks* links, const SkelString& where)
{
    SkelOwned<SkelMeshAttachment> mesh(SkelNew<SkelMeshAttachment>());
    mesh->name = name;
    mesh->region = SkelJson_Region(atlas, map, name, where, &mesh->path);
    mesh->color = SkelJson_AttachmentColor(map, where);
    const char* parent = SkelJson_RequiredString(map, "parent", where);
    const char* skin = SkelJson_String(map, "skin", where);
    const bool deform = SkelJson_Bool(map, "deform", true, where);
    links->push_back({mesh.get(), slotIndex, skin, parent, deform, where});
    return mesh.release();
}

namespace
{

bool IsLinked(const SkelAttachment* attachment, const SkelJsonLinks& links)
{
    for (const SkelJsonLink& link : links)
        if (link.mesh == attachment)
            return true;
    return false;
}

// The parent a link names: a mesh of its own in the link's slot of the
// named skin; the read fails naming the linked mesh and the parent.
const SkelMeshAttachment* FindParent(const SkelSkeletonData* data, const SkelJsonLink& link, const SkelJsonLinks& links)
{
    const char* mesh = link.mesh->name.c_str();
    const SkelSkin* skin = link.skin != nullptr ? SkelSkeletonData_FindSkin(data, link.skin) : data->defaultSkin;
    if (skin == nullptr)
        SkelJson_Fail(SkelJson_Key(link.where, "skin"), "linked mesh \"%s\": parent \"%s\": no skin \"%s\"", mesh,
                      link.parent, link.skin != nullptr ? link.skin : "default");
    const SkelAttachment* parent = SkelSkin_GetAttachment(skin, link.slotIndex, link.parent);
    if (parent == nullptr)
        SkelJson_Fail(SkelJson_Key(link.where, "parent"),
                      "linked mesh \"%s\": parent \"%s\" is not in slot \"%s\" of skin \"%s\"", mesh, link.parent,
                      data->slots[static_cast<size_t>(link.slotIndex)]->name.c_str(), skin->name.c_str());
    if (parent->type != SkelAttachmentType::Mesh || IsLinked(parent, links))
        SkelJson_Fail(SkelJson_Key(link.where, "parent"), "linked mesh \"%s\": parent \"%s\" is not a mesh", mesh,
                      link.parent);
    return static_cast<const SkelMeshAttachment*>(parent);
}

} // namespace

void SkelJson_ResolveLinkedMeshes(const SkelSkeletonData* data, const SkelJsonLinks& links)
{
    for (const SkelJsonLink& link : links)
    {
        const SkelMeshAttachment* parent = FindParent(data, link, links);
        SkelMeshAttachment* mesh = link.mesh;
        mesh->parentMesh = parent;
        mesh->deformAttachment = link.deform ? parent : nullptr;
        mesh->worldVerticesLength = parent->worldVerticesLength;
        mesh->bones = parent->bones;
        mesh->vertices = parent->vertices;
        mesh->triangles = parent->triangles;
        mesh->regionUVs = parent->regionUVs;
        mesh->hullLength = parent->hullLength;
        SkelMesh_UpdateUVs(mesh);
    }
}
