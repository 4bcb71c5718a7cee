// The extension table and the registry's questions about extension
// functions: find by name, argument count, name, bind state and calls by id.
// Ids index the per-id arrays only after a range check.
#include <cstring>

#include "Files/Extension/ExtensionInternal.h"
#include "Files/Extension/External.h"
#include "Platform/MemoryManager.h"

namespace
{

// Holds the owned packages and four parallel arrays indexed by function id. Extension_Init empties
// it, ExtensionTable_SizePackages makes the package slots, and Extension_Prepare sizes the id
// arrays and fills in the bindings, after which calls by id work. idCount is non-zero only while
// all four arrays exist, so one range check covers them all. Entries of byId are borrowed from the
// packages.
ExtensionTable s_table = {};

constexpr const char* kScriptFileExtension = "vls";

// Letters and digits of plain ASCII, whatever the locale says.
bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNamePart(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// With a largest id of 7 idCount is 8, so 7 passes and 8 does not; before the arrays are sized
// idCount is 0 and no id passes.
bool IdInRange(int32_t id)
{
    return id >= 0 && id < s_table.idCount;
}

// Searches in package, file, function order, so the first of several matches wins. It reads the
// records and not the per-id arrays, so it also finds functions that were never bound.
template <typename Visit> CExtensionFunction* FirstFunction(Visit&& matches)
{
    for (int32_t p = 0; p < s_table.packageCount; ++p)
    {
        const CExtensionPackage* package = s_table.packages[p];
        if (package == nullptr)
            continue;
        for (int32_t f = 0; f < package->fileCount; ++f)
        {
            const CExtensionFile* file = package->files[f];
            for (int32_t i = 0; file != nullptr && i < file->functionCount; ++i)
                if (file->functions[i] != nullptr && matches(*file->functions[i]))
                    return file->functions[i];
        }
    }
    return nullptr;
}

// Null when the allocation fails, which the caller must check. Elements are set by plain
// assignment into raw memory, which suits the integers and pointers stored here.
template <typename T> T* AllocFilled(int32_t count, T value)
{
    auto* block = static_cast<T*>(ZK_ALLOC(sizeof(T) * size_t(count)));
    if (block != nullptr)
        for (int32_t i = 0; i < count; ++i)
            block[i] = value;
    return block;
}

} // namespace

ExtensionTable& Extension_Table()
{
    return s_table;
}

void ExtensionTable_FreeIds()
{
    ZK_FREE(s_table.nativeIndex);
    ZK_FREE(s_table.bindState);
    // Only the array goes; the function records belong to their files.
    ZK_FREE(s_table.byId);
    ZK_FREE(s_table.extra);
    s_table.nativeIndex = s_table.bindState = s_table.extra = nullptr;
    s_table.byId = nullptr;
    s_table.idCount = 0;
}

// Extension_Prepare passes the largest id plus one, so with no functions to bind the count is -1 +
// 1 = 0: the old arrays are dropped, none are made, and that counts as success.
bool ExtensionTable_SizeIds(int32_t count)
{
    ExtensionTable_FreeIds();
    if (count <= 0)
        return true;
    s_table.nativeIndex = AllocFilled<int32_t>(count, -1);
    s_table.bindState = AllocFilled<int32_t>(count, kExtensionNotBound);
    s_table.byId = AllocFilled<CExtensionFunction*>(count, nullptr);
    s_table.extra = AllocFilled<int32_t>(count, 0);
    if (s_table.nativeIndex == nullptr || s_table.bindState == nullptr || s_table.byId == nullptr ||
        s_table.extra == nullptr)
    {
        // Some of the four may have been allocated; this releases them and leaves the table with
        // no ids.
        ExtensionTable_FreeIds();
        return false;
    }
    // Set last, so ids pass the range check only once every array is in place.
    s_table.idCount = count;
    return true;
}

// Drops the previous packages first. The new slots start null, and code walking the table must
// skip those not yet filled.
bool ExtensionTable_SizePackages(int32_t count)
{
    ExtensionTable_Clear();
    if (count <= 0)
        return true;
    s_table.packages = AllocFilled<CExtensionPackage*>(count, nullptr);
    if (s_table.packages == nullptr)
        return false;
    s_table.packageCount = count;
    return true;
}

void ExtensionTable_Clear()
{
    // The ids go before the packages because byId points at function records that deleting a
    // package destroys.
    ExtensionTable_FreeIds();
    for (int32_t i = 0; i < s_table.packageCount; ++i)
        delete s_table.packages[i];
    ZK_FREE(s_table.packages);
    s_table.packages = nullptr;
    s_table.packageCount = 0;
}

bool Extension_IsReservedPackage(const CExtensionPackage* package)
{
    return package != nullptr && package->name != nullptr && strcmp(package->name, kExtensionReservedPackage) == 0;
}

bool Extension_IsScriptFile(const char* fileName)
{
    if (fileName == nullptr)
        return false;
    // The last dot decides: "tools.vls" is a script file, "tools.vls.so" is not, nor is a name
    // without a dot.
    const char* dot = strrchr(fileName, '.');
    return dot != nullptr && strncmp(dot + 1, kScriptFileExtension, strlen(kScriptFileExtension)) == 0;
}

void Extension_Init()
{
    ExtensionTable_Clear();
}

int32_t Extension_PackageCount()
{
    return s_table.packageCount;
}

CExtensionPackage* Extension_GetPackage(int32_t index)
{
    return index >= 0 && index < s_table.packageCount ? s_table.packages[index] : nullptr;
}

int32_t Extension_FindFunction(const char* name)
{
    if (name == nullptr)
        return -1;
    // Records with a negative id are passed over, so a result of -1 can only mean that nothing was
    // found.
    const CExtensionFunction* found =
        FirstFunction([name](const CExtensionFunction& function)
                      { return function.id >= 0 && function.name != nullptr && strcmp(function.name, name) == 0; });
    return found != nullptr ? found->id : -1;
}

int32_t Extension_GetArgCount(int32_t id)
{
    const CExtensionFunction* found =
        FirstFunction([id](const CExtensionFunction& function) { return function.id == id; });
    return found != nullptr ? found->argCount : kExtensionUnknownArgCount;
}

// A record with the right id but no name does not end the search; a later one with the same id can
// still supply it. The text belongs to the record and dies with its package.
const char* Extension_GetFunctionName(int32_t id)
{
    const CExtensionFunction* found =
        FirstFunction([id](const CExtensionFunction& function)
                      { return function.id == id && function.name != nullptr && function.name[0] != '\0'; });
    return found != nullptr ? found->name : nullptr;
}

// False means the id is out of range or not bound, and the result is left untouched. True means
// only that the call was passed on: a bound id can hold native index -1 when its define failed.
bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result)
{
    if (!IdInRange(id) || s_table.bindState[id] != kExtensionBound)
        return false;
    External_Call(self, other, s_table.nativeIndex[id], argc, args, result);
    return true;
}

void Extension_CallFunctionById(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args,
                                RValue* result)
{
    Extension_CallFunction(self, other, id, argc, args, result);
}

int32_t Extension_GetBindState(int32_t id)
{
    return IdInRange(id) ? s_table.bindState[id] : kExtensionNotBound;
}

int32_t Extension_GetExtra(int32_t id)
{
    return IdInRange(id) ? s_table.extra[id] : 0;
}

bool Extension_IsValidName(const char* text)
{
    // Empty text fails here too, since its terminator is no name start, so the loop can begin at
    // the second character. "_a1" is valid, "1a" is not.
    if (text == nullptr || !IsNameStart(text[0]))
        return false;
    for (const char* c = text + 1; *c != '\0'; ++c)
        if (!IsNamePart(*c))
            return false;
    return true;
}
