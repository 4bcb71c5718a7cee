// STRG, TPAG and TXTR bodies.
#include "tools/gamedata/GameDataEncode.h"

// Builds the string table, the texture page entries and the texture pages, each as its own block.
// All three write a count and a table of references first and the data those point to afterwards.
// Entry labels are made from the entry's name instead of its position, so code that knows just the
// name can refer to a record.
std::string GameDataEncode_EntryLabel(const std::string& entryName)
{
    return std::string(kGameDataInternalLabel) + "TPAG.entry." + entryName;
}

CGameDataBlock GameDataEncode_Strings(const std::vector<std::string>& pool, std::map<std::string, uint32_t>& positions)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(pool.size()));
    for (const std::string& text : pool)
        block.StringTableRef(text);
    for (const std::string& text : pool)
    {
        block.Align(4);
        // Taken after the alignment and before the length word, so the position is that of the
        // length, with the text 4 bytes further on. If a text occurs twice in the pool, the later
        // position replaces the earlier one.
        positions[text] = block.Size();
        block.U32(static_cast<uint32_t>(text.size()));
        block.Append(std::vector<uint8_t>(text.begin(), text.end()));
        // The closing zero is not part of the stored length: "abc" has length 3 and takes 4 + 3 +
        // 1 bytes.
        block.U8(0);
    }
    block.Align(4);
    return block;
}

CGameDataBlock GameDataEncode_TexturePageEntries(const std::vector<GameDataTexturePageEntry>& entries,
                                                 const std::vector<std::string>& listing)
{
    CGameDataBlock block;
    // Count and table follow the listing, while the records below follow `entries`; the two orders
    // may differ because they are matched by name.
    block.U32(static_cast<uint32_t>(listing.size()));
    for (const std::string& name : listing)
        block.LabelRef(GameDataEncode_EntryLabel(name), "TPAG listing");
    for (const GameDataTexturePageEntry& entry : entries)
    {
        block.Label(GameDataEncode_EntryLabel(entry.name));
        for (int16_t field : {entry.x, entry.y, entry.width, entry.height, entry.xOffset, entry.yOffset,
                              entry.drawnWidth, entry.drawnHeight, entry.frameWidth, entry.frameHeight, entry.page})
            block.I16(field);
        // Fills the gap up to the stride, so consecutive records start a fixed distance apart.
        block.Zeros(kGameDataTexturePageEntryStride - kGameDataTexturePageEntrySize);
    }
    return block;
}

CGameDataBlock GameDataEncode_TexturePages(const std::vector<GameDataTexturePage>& pages)
{
    const std::string prefix = std::string(kGameDataInternalLabel) + "TXTR.";
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(pages.size()));
    for (size_t i = 0; i < pages.size(); i++)
        block.LabelRef(prefix + "page." + std::to_string(i), "TXTR");
    for (size_t i = 0; i < pages.size(); i++)
    {
        const GameDataTexturePage& page = pages[i];
        block.Label(prefix + "page." + std::to_string(i));
        block.U32(page.flags);
        block.U32(page.value);
        block.U32(static_cast<uint32_t>(page.blob.size()));
        // This test must agree with the one in the blob loop below: a page with no blob has no
        // blob label to refer to.
        if (page.blob.empty())
            block.U32(0);
        else
            block.LabelRef(prefix + "blob." + std::to_string(i), "TXTR page " + std::to_string(i));
    }
    for (size_t i = 0; i < pages.size(); i++)
    {
        if (pages[i].blob.empty())
            continue;
        block.Label(prefix + "blob." + std::to_string(i));
        block.Append(pages[i].blob);
        block.Align(4);
    }
    return block;
}
