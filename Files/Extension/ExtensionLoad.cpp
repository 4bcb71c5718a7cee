// The extension chunk ("EXTN"): {package count N, N package offsets (0:
// none)}; package {name, second text, third text, file count F, F file
// offsets (0: none)}; file {file name, finalisation name, initialisation
// name, kind, function count G, G function offsets (0: none)}; function
// {name, id, kind, return type, external name, argument count A, A argument
// types}. Texts and records are given by file offsets. Every offset and count
// is checked against the image before it is used; a function id outside 0 to
// kExtensionMaxFunctionId is refused (ids size the per-id arrays). A chunk
// that does not read leaves the table empty.
#include <cstdio>

#include "Files/Code/SharedString.h"
#include "Files/Extension/ExtensionInternal.h"
#include "Files/Runner/GameData.h"

namespace
{

constexpr uint32_t kWord = 4;
constexpr uint32_t kPackageFileCount = 12;
constexpr uint32_t kPackageFiles = 16;
constexpr uint32_t kFileKind = 12;
constexpr uint32_t kFileFunctionCount = 16;
constexpr uint32_t kFileFunctions = 20;
constexpr uint32_t kFunctionId = 4;
constexpr uint32_t kFunctionKind = 8;
constexpr uint32_t kFunctionReturnType = 12;
constexpr uint32_t kFunctionExternalName = 16;
constexpr uint32_t kFunctionArgCount = 20;
constexpr uint32_t kFunctionArgTypes = 24;
constexpr int32_t kAnyArgCount = -1;
constexpr size_t kMessageSize = 160;

// The engine's own copy of the text at the file offset stored at `at`.
char* CopyText(GameDataReader* reader, uint32_t at)
{
    const char* text = GameDataReader_String(reader, GameDataReader_U32At(reader, at));
    return reader->failed ? nullptr : String_Duplicate(text);
}

// A count word followed by that many offset words, all inside the image.
int32_t ReadCount(GameDataReader* reader, uint32_t at, const char* what)
{
    const uint32_t count = GameDataReader_U32At(reader, at);
    if (reader->failed)
        return -1;
    if (count > uint32_t(INT32_MAX) || !GameDataReader_CheckAt(reader, at + kWord, uint64_t(count) * kWord))
    {
        char message[kMessageSize];
        snprintf(message, sizeof(message), "%s count %u does not fit at offset %u", what, count, at);
        GameDataReader_Fail(reader, message);
        return -1;
    }
    return static_cast<int32_t>(count);
}

bool ReadArgTypes(GameDataReader* reader, uint32_t record, CExtensionFunction* function)
{
    if (function->argCount < kAnyArgCount)
    {
        GameDataReader_Fail(reader, "function argument count below -1");
        return false;
    }
    if (function->argCount <= 0)
        return true;
    if (!GameDataReader_CheckAt(reader, record + kFunctionArgTypes, uint64_t(function->argCount) * kWord))
        return false;
    const int32_t kept = function->argCount < kExtensionArgTypeCount ? function->argCount : kExtensionArgTypeCount;
    for (int32_t i = 0; i < kept; ++i)
        function->argTypes[i] = GameDataReader_I32At(reader, record + kFunctionArgTypes + uint32_t(i) * kWord);
    return !reader->failed;
}

bool ReadFunction(GameDataReader* reader, uint32_t record, CExtensionFunction* function)
{
    if (!GameDataReader_CheckAt(reader, record, kFunctionArgTypes))
        return false;
    function->name = CopyText(reader, record);
    function->externalName = CopyText(reader, record + kFunctionExternalName);
    function->id = GameDataReader_I32At(reader, record + kFunctionId);
    function->kind = GameDataReader_I32At(reader, record + kFunctionKind);
    function->returnType = GameDataReader_I32At(reader, record + kFunctionReturnType);
    function->argCount = GameDataReader_I32At(reader, record + kFunctionArgCount);
    if (reader->failed)
        return false;
    if (function->id < 0 || function->id > kExtensionMaxFunctionId)
    {
        char message[kMessageSize];
        snprintf(message, sizeof(message), "function %s has id %d, outside 0 to %d",
                 function->name != nullptr ? function->name : "", static_cast<int>(function->id),
                 static_cast<int>(kExtensionMaxFunctionId));
        GameDataReader_Fail(reader, message);
        return false;
    }
    return ReadArgTypes(reader, record, function);
}

bool ReadFile(GameDataReader* reader, uint32_t record, CExtensionFile* file)
{
    if (!GameDataReader_CheckAt(reader, record, kFileFunctions))
        return false;
    file->fileName = CopyText(reader, record);
    file->finalFunction = CopyText(reader, record + kWord);
    file->initFunction = CopyText(reader, record + 2 * kWord);
    file->kind = GameDataReader_I32At(reader, record + kFileKind);
    const int32_t count = ReadCount(reader, record + kFileFunctionCount, "function");
    if (count < 0)
        return false;
    file->SetFunctionCount(count);
    if (file->functionCount != count)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t at = GameDataReader_U32At(reader, record + kFileFunctions + uint32_t(i) * kWord);
        if (at != 0 && !ReadFunction(reader, at, file->functions[i]))
            return false;
    }
    return !reader->failed;
}

bool ReadPackage(GameDataReader* reader, uint32_t record, CExtensionPackage* package)
{
    if (!GameDataReader_CheckAt(reader, record, kPackageFiles))
        return false;
    char* name = CopyText(reader, record);
    if (reader->failed)
        return false;
    Code_MemFree(package->name);
    package->name = name;
    package->secondText = CopyText(reader, record + kWord);
    package->thirdText = CopyText(reader, record + 2 * kWord);
    const int32_t count = ReadCount(reader, record + kPackageFileCount, "file");
    if (count < 0)
        return false;
    package->SetFileCount(count);
    if (package->fileCount != count)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t at = GameDataReader_U32At(reader, record + kPackageFiles + uint32_t(i) * kWord);
        if (at != 0 && !ReadFile(reader, at, package->files[i]))
            return false;
    }
    return !reader->failed;
}

bool ReadPackages(GameDataReader* reader)
{
    const uint32_t count = GameDataReader_U32(reader, 0);
    if (reader->failed || count > uint32_t(INT32_MAX) || !GameDataReader_CheckCount(reader, kWord, count, kWord))
        return false;
    if (!ExtensionTable_SizePackages(static_cast<int32_t>(count)))
    {
        GameDataReader_Fail(reader, "package table out of memory");
        return false;
    }
    ExtensionTable& table = Extension_Table();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t at = GameDataReader_U32(reader, kWord + i * kWord);
        if (at == 0)
            continue;
        table.packages[i] = new CExtensionPackage();
        if (!ReadPackage(reader, at, table.packages[i]))
            return false;
    }
    return !reader->failed;
}

} // namespace

bool Extension_Load(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    if (ReadPackages(&reader))
        return true;
    GameDataReader_Fail(&reader, "extension packages not loaded");
    ExtensionTable_Clear();
    return false;
}
