// The package, file and function records of an extension package: what they
// own, how their arrays resize and the linear searches over them.
#include <cstdio>
#include <cstring>

#include "Files/Code/SharedString.h"
#include "Files/Extension/Extension.h"
#include "Files/Support/Random.h"
#include "Platform/MemoryManager.h"

namespace
{

// A new package is named "temp%d" with a number below this until its record
// is read.
constexpr int32_t kTemporaryNameRange = 999;
constexpr size_t kTemporaryNameSize = 16;

// Grows or shrinks an array of owned records to `count` entries: records
// beyond the new count are deleted, new entries get a fresh record.
template <typename Record> bool ResizeRecords(Record**& records, int32_t& capacity, int32_t& count, int32_t newCount)
{
    if (newCount < 0)
        newCount = 0;
    for (int32_t i = newCount; i < count; ++i)
        delete records[i];
    if (newCount == 0)
    {
        ZK_FREE(records);
        records = nullptr;
        capacity = count = 0;
        return true;
    }
    auto* grown = static_cast<Record**>(ZK_REALLOC(records, sizeof(Record*) * size_t(newCount)));
    if (grown == nullptr)
    {
        count = count < newCount ? count : newCount;
        return false;
    }
    records = grown;
    for (int32_t i = count; i < newCount; ++i)
        records[i] = new Record();
    capacity = count = newCount;
    return true;
}

void FreeText(char*& text)
{
    Code_MemFree(text);
    text = nullptr;
}

} // namespace

CExtensionFunction::~CExtensionFunction()
{
    FreeText(name);
    FreeText(externalName);
    FreeText(extraText);
}

CExtensionFile::~CExtensionFile()
{
    SetFunctionCount(0);
    FreeText(fileName);
    FreeText(initFunction);
    FreeText(finalFunction);
}

CExtensionFunction* CExtensionFile::FindFunctionByName(const char* wanted) const
{
    if (wanted == nullptr)
        return nullptr;
    for (int32_t i = 0; i < functionCount; ++i)
    {
        CExtensionFunction* function = functions[i];
        if (function != nullptr && function->name != nullptr && strcmp(function->name, wanted) == 0)
            return function;
    }
    return nullptr;
}

CExtensionFunction* CExtensionFile::FindFunctionById(int32_t wanted) const
{
    for (int32_t i = 0; i < functionCount; ++i)
        if (functions[i] != nullptr && functions[i]->id == wanted)
            return functions[i];
    return nullptr;
}

void CExtensionFile::SetFunctionCount(int32_t count)
{
    ResizeRecords(functions, functionCapacity, functionCount, count);
}

CExtensionPackage::CExtensionPackage()
{
    char temporary[kTemporaryNameSize];
    snprintf(temporary, sizeof(temporary), "temp%d", static_cast<int>(Random_Int(kTemporaryNameRange)));
    name = String_Duplicate(temporary);
}

CExtensionPackage::~CExtensionPackage()
{
    SetFileCount(0);
    FreeText(secondText);
    FreeText(name);
    FreeText(thirdText);
}

CExtensionFunction* CExtensionPackage::FindFunctionByName(const char* wanted) const
{
    for (int32_t i = 0; i < fileCount; ++i)
        if (CExtensionFunction* function = files[i] != nullptr ? files[i]->FindFunctionByName(wanted) : nullptr)
            return function;
    return nullptr;
}

CExtensionFunction* CExtensionPackage::FindFunctionById(int32_t wanted) const
{
    for (int32_t i = 0; i < fileCount; ++i)
        if (CExtensionFunction* function = files[i] != nullptr ? files[i]->FindFunctionById(wanted) : nullptr)
            return function;
    return nullptr;
}

void CExtensionPackage::SetFileCount(int32_t count)
{
    ResizeRecords(files, fileCapacity, fileCount, count);
}
