// EMBI and TGIN bodies.
#include "tools/gamedata/GameDataGraphicsEncode.h"

#include <array>

namespace
{

// An empty part names the group record itself, and a list name names one list of that group: group
// 3 with ".fonts" ends in "TGIN.group.3.fonts". The index keeps the labels of different groups
// apart.
std::string TextureGroupLabel(size_t group, const std::string& part)
{
    return std::string(kGameDataInternalLabel) + "TGIN.group." + std::to_string(group) + part;
}

} // namespace

CGameDataBlock GameDataEncode_EmbeddedImages(const GameDataEmbeddedImages& images)
{
    CGameDataBlock block;
    block.U32(images.version);
    block.U32(static_cast<uint32_t>(images.images.size()));
    for (size_t i = 0; i < images.images.size(); i++)
    {
        const GameDataEmbeddedImage& image = images.images[i];
        block.String(image.name, "EMBI image " + std::to_string(i));
        // An image without an entry still takes its second word, as 0, so the following images
        // keep their positions.
        if (image.entry.empty())
            block.U32(0);
        else
            block.EntryRef(image.entry, "EMBI image " + std::to_string(i));
    }
    return block;
}

CGameDataBlock GameDataEncode_TextureGroups(const GameDataTextureGroups& groups)
{
    static const std::array<const char*, 5> kListNames = {".pages", ".sprites", ".skeletons", ".fonts", ".tilesets"};
    CGameDataBlock block;
    block.U32(groups.version);
    block.U32(static_cast<uint32_t>(groups.groups.size()));
    for (size_t g = 0; g < groups.groups.size(); g++)
    {
        if (groups.groups[g])
            block.LabelRef(TextureGroupLabel(g, ""), "TGIN");
        else
            block.U32(0);
    }
    // Records follow the whole offset table. This pass must skip the same empty groups as the
    // first, so that each label referenced there is placed exactly once here.
    for (size_t g = 0; g < groups.groups.size(); g++)
    {
        if (!groups.groups[g])
            continue;
        const GameDataTextureGroup& group = *groups.groups[g];
        // The order must match kListNames, because index l picks both the list and its label
        // suffix.
        const std::array<const GameDataNumberList*, 5> lists = {&group.pages, &group.sprites, &group.skeletons,
                                                                &group.fonts, &group.tilesets};
        const std::string context = "TGIN group " + std::to_string(g);
        block.Label(TextureGroupLabel(g, ""));
        block.String(group.name, context);
        for (size_t l = 0; l < lists.size(); l++)
        {
            if (*lists[l])
                block.LabelRef(TextureGroupLabel(g, kListNames[l]), context);
            else
                block.U32(0);
        }
        // Lists come after all five offset words of their group. An absent list has only its 0
        // offset, while a list that is present but empty gets a label and a count of 0.
        for (size_t l = 0; l < lists.size(); l++)
        {
            if (!*lists[l])
                continue;
            block.Label(TextureGroupLabel(g, kListNames[l]));
            block.U32(static_cast<uint32_t>((*lists[l])->size()));
            for (int32_t value : **lists[l])
                block.I32(value);
        }
    }
    return block;
}
