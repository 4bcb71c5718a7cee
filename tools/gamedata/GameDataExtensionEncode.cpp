// EXTN: the package table, then every package record followed by its files,
// each file followed by its functions. Records refer to each other through
// labels, resolved to file offsets when the writer lays the file out.
#include "tools/gamedata/GameDataExtensionEncode.h"

namespace
{

// Writes a three-level tree of packages, files and functions depth first, so each record is
// followed by everything it owns. Every level writes its count and a table of label references
// before its children, and each child sets the matching label as its first step. Labels are built
// from the indexes along the path, which is what keeps them distinct across the tree.
const std::string kLabelPrefix = std::string(kGameDataInternalLabel) + "EXTN.";

std::string PackageLabel(size_t p)
{
    return kLabelPrefix + std::to_string(p);
}

std::string FileLabel(size_t p, size_t f)
{
    return PackageLabel(p) + "." + std::to_string(f);
}

// Each level extends its parent's label: function 3 of file 0 in package 2 ends in EXTN.2.0.3. The
// same text serves as the context of the record's strings.
std::string FunctionLabel(size_t p, size_t f, size_t g)
{
    return FileLabel(p, f) + "." + std::to_string(g);
}

void EncodeFunction(CGameDataBlock& block, const GameDataExtensionFunction& function, const std::string& label)
{
    block.Label(label);
    block.String(function.name, label);
    block.I32(function.id);
    block.I32(function.kind);
    block.I32(function.returnType);
    block.String(function.externalName, label);
    // An explicit count replaces only this word; the types that follow are still the whole list.
    block.I32(function.argCount.value_or(static_cast<int32_t>(function.argTypes.size())));
    for (int32_t type : function.argTypes)
        block.I32(type);
}

void EncodeFile(CGameDataBlock& block, const GameDataExtensionFile& file, size_t p, size_t f)
{
    const std::string label = FileLabel(p, f);
    block.Label(label);
    block.String(file.fileName, label);
    block.String(file.finalFunction, label);
    block.String(file.initFunction, label);
    block.I32(file.kind);
    block.U32(static_cast<uint32_t>(file.functions.size()));
    // The function table has no empty slots, unlike the package and file tables.
    for (size_t g = 0; g < file.functions.size(); g++)
        block.LabelRef(FunctionLabel(p, f, g), label);
    for (size_t g = 0; g < file.functions.size(); g++)
        EncodeFunction(block, file.functions[g], FunctionLabel(p, f, g));
}

void EncodePackage(CGameDataBlock& block, const GameDataExtensionPackage& package, size_t p)
{
    const std::string label = PackageLabel(p);
    block.Label(label);
    block.String(package.name, label);
    block.String(package.secondText, label);
    block.String(package.thirdText, label);
    block.U32(static_cast<uint32_t>(package.files.size()));
    for (size_t f = 0; f < package.files.size(); f++)
    {
        // A missing file writes 0 and is skipped in the pass below, so the files after it keep
        // their index.
        if (package.files[f])
            block.LabelRef(FileLabel(p, f), label);
        else
            block.U32(0);
    }
    for (size_t f = 0; f < package.files.size(); f++)
        if (package.files[f])
            EncodeFile(block, *package.files[f], p, f);
}

} // namespace

CGameDataBlock GameDataEncode_Extensions(const GameDataExtensions& extensions)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(extensions.size()));
    for (size_t p = 0; p < extensions.size(); p++)
    {
        if (extensions[p])
            block.LabelRef(PackageLabel(p), "EXTN");
        else
            block.U32(0);
    }
    // Runs after the whole table is written, because the table must be contiguous.
    for (size_t p = 0; p < extensions.size(); p++)
        if (extensions[p])
            EncodePackage(block, *extensions[p], p);
    return block;
}
