// The list of defined native functions: define, look-up and free.
//
// Records are never removed while the game runs, so an index stays valid;
// only External_Reset empties the list. A library is opened once: every
// record loaded from the same bundle path shares its handle, and
// External_Free closes it once and clears the handle in all of them.
#include "Files/Extension/External.h"

#include <dlfcn.h>

#include <cstring>

#include "Files/Extension/Extension_LibraryEntry.h"
#include "Files/Extension/ExternalInternal.h"
#include "Platform/MemoryManager.h"

namespace
{

// The list grows by this many slots beyond its count when full.
constexpr int32_t kListGrowth = 5;
constexpr int32_t kNoFunction = -1;

ExternalFunction** s_List = nullptr;
int32_t s_Capacity = 0;
int32_t s_Count = 0;
bool s_PlainCallsDisabled = false;

char* CopyText(const char* text)
{
    const size_t length = strlen(text);
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

void DeleteRecord(ExternalFunction* record)
{
    ZK_FREE(record->libraryPath);
    ZK_FREE(record->symbolName);
    delete record;
}

void Append(ExternalFunction* record)
{
    if (s_Count == s_Capacity)
    {
        const int32_t capacity = s_Count + kListGrowth;
        s_List = static_cast<ExternalFunction**>(ZK_REALLOC(s_List, sizeof(ExternalFunction*) * size_t(capacity)));
        s_Capacity = capacity;
    }
    s_List[s_Count++] = record;
}

ExternalFunction* FindRecord(const char* libraryPath, const char* symbolName)
{
    for (int32_t i = 0; i < s_Count; i++)
    {
        ExternalFunction* record = s_List[i];
        if (strcmp(record->libraryPath, libraryPath) == 0 && strcmp(record->symbolName, symbolName) == 0)
            return record;
    }
    return nullptr;
}

bool LibraryHeld(const void* library)
{
    for (int32_t i = 0; i < s_Count; i++)
    {
        if (s_List[i]->library == library)
            return true;
    }
    return false;
}

// A library this define opened and no record keeps is closed again.
void CloseIfUnheld(void* library)
{
    if (library != nullptr && !LibraryHeld(library))
        dlclose(library);
}

// The symbol by its plain name, else by its runner-signature name (which
// makes the call kind the runner one). False when neither is there.
bool Resolve(ExternalFunction* record, void* library, int32_t callKind)
{
    if (void* symbol = dlsym(library, record->symbolName))
    {
        record->function = symbol;
        record->callKind = callKind;
        return true;
    }
    if (void* symbol = External_FindRunnerSignature(library, record->symbolName))
    {
        record->function = symbol;
        record->callKind = kExternalCallRunner;
        return true;
    }
    return false;
}

bool ValidDescription(int32_t argCount, const int32_t* argKinds)
{
    if (argCount < 0 || argCount > kExternalMaxArgs || (argCount > 0 && argKinds == nullptr))
        return false;
    // Beyond the mixed shapes every argument is a number.
    for (int32_t i = 0; argCount > kExternalMaxMixedArgs && i < argCount; i++)
    {
        if (argKinds[i] != kExternalArgNumber)
            return false;
    }
    return true;
}

// Steps of a define once the library is loaded: the existing record of the
// same library and symbol, or a new one. Null when the symbol is missing.
ExternalFunction* RecordFor(const char* path, const char* symbolName, void* library, int32_t callKind)
{
    if (ExternalFunction* record = FindRecord(path, symbolName))
    {
        // A record whose library was freed takes the library just loaded
        // again, so the function can be called once more; its symbol is
        // looked up anew since the library may sit elsewhere now.
        if (record->library == nullptr)
        {
            if (!Resolve(record, library, callKind))
                return nullptr;
            record->library = library;
        }
        return record;
    }
    auto* record = new ExternalFunction();
    record->libraryPath = CopyText(path);
    record->symbolName = CopyText(symbolName);
    record->library = library;
    record->callKind = callKind;
    if (!Resolve(record, library, callKind))
    {
        DeleteRecord(record);
        return nullptr;
    }
    Append(record);
    return record;
}

int32_t IndexOf(const ExternalFunction* record)
{
    for (int32_t i = 0; i < s_Count; i++)
    {
        if (s_List[i] == record)
            return i;
    }
    return kNoFunction;
}

} // namespace

void* External_FindLoadedLibrary(const char* libraryPath)
{
    for (int32_t i = s_Count - 1; i >= 0; i--)
    {
        if (s_List[i]->library != nullptr && strcmp(s_List[i]->libraryPath, libraryPath) == 0)
            return s_List[i]->library;
    }
    return nullptr;
}

int32_t External_Define(const char* libraryPath, const char* symbolName, int32_t callKind, int32_t argCount,
                        const int32_t* argKinds, int32_t resultKind)
{
    if (libraryPath == nullptr || symbolName == nullptr || !ValidDescription(argCount, argKinds))
        return kNoFunction;
    char path[kExternalLibraryPathSize];
    void* library = Extension_LoadLibraryWithVariants(libraryPath, path);
    if (library == nullptr)
        return kNoFunction;
    ExternalFunction* record = RecordFor(path, symbolName, library, callKind);
    if (record == nullptr)
    {
        CloseIfUnheld(library);
        return kNoFunction;
    }
    record->argCount = argCount;
    memset(record->argKinds, 0, sizeof(record->argKinds));
    for (int32_t i = 0; i < argCount; i++)
        record->argKinds[i] = argKinds[i];
    record->resultKind = resultKind;
    External_HandCallbacks(record);
    return IndexOf(record);
}

void External_Free(const char* libraryPath)
{
    if (libraryPath == nullptr)
        return;
    // A script frees a library by the name it defined it with; the records
    // hold the bundle path it was loaded from. Both match.
    char bundlePath[kExternalLibraryPathSize] = "";
    if (Extension_IsBundleLibraryName(libraryPath))
        External_BundlePathOf(libraryPath, bundlePath);
    bool closed = false;
    for (int32_t i = 0; i < s_Count; i++)
    {
        ExternalFunction* record = s_List[i];
        if (strcmp(record->libraryPath, libraryPath) != 0 && strcmp(record->libraryPath, bundlePath) != 0)
            continue;
        if (record->library != nullptr && !closed)
        {
            dlclose(record->library);
            closed = true;
        }
        record->library = nullptr;
    }
}

void External_FreeAll()
{
    for (int32_t i = 0; i < s_Count; i++)
    {
        if (s_List[i]->library != nullptr)
            External_Free(s_List[i]->libraryPath);
    }
}

ExternalFunction* External_GetFunction(int32_t index)
{
    if (index < 0 || index >= s_Count)
        return nullptr;
    return s_List[index];
}

int32_t External_Count()
{
    return s_Count;
}

void External_SetPlainCallsDisabled(bool disabled)
{
    s_PlainCallsDisabled = disabled;
}

bool External_PlainCallsDisabled()
{
    return s_PlainCallsDisabled;
}

void External_Reset()
{
    External_FreeAll();
    for (int32_t i = 0; i < s_Count; i++)
        DeleteRecord(s_List[i]);
    ZK_FREE(s_List);
    s_List = nullptr;
    s_Capacity = 0;
    s_Count = 0;
}
