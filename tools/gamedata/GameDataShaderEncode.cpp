// SHDR: {count, entry offsets (0 for an empty slot)}, then each entry
// {name, type word, eight source texts, attribute count, attribute names,
// optional extension block}, then the blobs.
#include "tools/gamedata/GameDataShaderEncode.h"

namespace
{

// Builds the SHDR chunk body in three stages: the slot table, the shader entries, and last the
// blobs that the entries refer to. Entries and blobs meet only through labels made from slot and
// blob number, so both sides must skip the same empty blobs. Contradictions between extension,
// version and blobs are collected as errors while writing continues.
const std::string kLabelPrefix = std::string(kGameDataInternalLabel) + "SHDR.";

std::string EntryLabel(size_t index)
{
    return kLabelPrefix + "entry." + std::to_string(index);
}

std::string BlobLabel(size_t index, size_t blob)
{
    return kLabelPrefix + "blob." + std::to_string(index) + "." + std::to_string(blob);
}

// An empty blob becomes offset 0, since the blob stage gives it no label to refer to.
void BlobRef(CGameDataBlock& block, const GameDataShader& shader, size_t index, size_t blob)
{
    if (shader.blobs[blob].empty())
        block.U32(0);
    else
        block.LabelRef(BlobLabel(index, blob), "SHDR entry " + std::to_string(index));
}

// The version decides the length: 0 or less ends after the version word, 1 after the sized blobs,
// and 2 or more adds the last two blobs.
void EncodeExtension(CGameDataBlock& block, const GameDataShader& shader, size_t index)
{
    block.I32(shader.extensionVersion);
    if (shader.extensionVersion <= 0)
        return;
    for (size_t blob = 0; blob < kGameDataShaderSizedBlobs; blob++)
    {
        BlobRef(block, shader, index, blob);
        block.U32(static_cast<uint32_t>(shader.blobs[blob].size()));
    }
    if (shader.extensionVersion == 1)
        return;
    BlobRef(block, shader, index, 4);
    block.U32(static_cast<uint32_t>(shader.blobs[4].size())); // the runner does not read it
    // Unlike the blobs before it, this one gets an offset without a size word.
    BlobRef(block, shader, index, 5);
}

void EncodeEntry(CGameDataBlock& block, const GameDataShader& shader, size_t index, std::vector<std::string>& errors)
{
    const std::string context = "SHDR entry " + std::to_string(index);
    // The bit is set below from shader.extension, so a type that already holds it would announce a
    // block that may not follow.
    if ((shader.type & kGameDataShaderExtensionBit) != 0)
        errors.push_back(context + ": the type " + std::to_string(shader.type) +
                         " uses bit 31, which marks the extension block");
    // The message counts blobs from one: its 5 and 6 are indices 4 and 5 here.
    if (shader.extensionVersion == 1 && (!shader.blobs[4].empty() || !shader.blobs[5].empty()))
        errors.push_back(context + ": blobs 5 and 6 need extension version 2 or more");
    if (shader.extensionVersion <= 0)
    {
        for (const std::vector<uint8_t>& blob : shader.blobs)
            if (!blob.empty())
                errors.push_back(context + ": blobs need extension version 1 or more");
    }

    block.Label(EntryLabel(index));
    block.String(shader.name, context);
    // Type 1 with an extension is stored as 0x80000001.
    block.U32(shader.type | (shader.extension ? kGameDataShaderExtensionBit : 0));
    // No count precedes the sources, so absent ones must still take their word to keep the
    // attribute count in place.
    for (const GameDataText& source : shader.sources)
        block.String(source, context);
    block.U32(static_cast<uint32_t>(shader.attributes.size()));
    for (const GameDataText& attribute : shader.attributes)
        block.String(attribute, context);
    if (shader.extension)
        EncodeExtension(block, shader, index);
    else
    {
        for (const std::vector<uint8_t>& blob : shader.blobs)
            if (!blob.empty())
                errors.push_back(context + ": blobs are written only with the extension block");
    }
}

} // namespace

CGameDataBlock GameDataEncode_Shaders(const GameDataShaders& shaders, std::vector<std::string>& errors)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(shaders.size()));
    for (size_t i = 0; i < shaders.size(); i++)
    {
        if (shaders[i])
            block.LabelRef(EntryLabel(i), "SHDR");
        else
            block.U32(0);
    }
    for (size_t i = 0; i < shaders.size(); i++)
        if (shaders[i])
            EncodeEntry(block, *shaders[i], i, errors);
    for (size_t i = 0; i < shaders.size(); i++)
    {
        if (!shaders[i] || !shaders[i]->extension)
            continue;
        for (size_t blob = 0; blob < kGameDataShaderBlobs; blob++)
        {
            if (shaders[i]->blobs[blob].empty())
                continue;
            block.Label(BlobLabel(i, blob));
            block.Append(shaders[i]->blobs[blob]);
            // Padding keeps the next blob on a word boundary: 5 bytes are followed by 3 more,
            // while the size word in the entry stays 5.
            block.Align(4);
        }
    }
    return block;
}
