#include "Files/Extension/Extension_LibraryEntry.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"
#include "Files/Code/SharedString.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

class CInstance;

namespace
{

using PlainEntry = void (*)(const char* argument);
using RunnerEntry = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Room for a symbol name's mangled form beyond the name itself.
constexpr size_t kMangledExtra = 64;

void* OpenBundleLibrary(const char* name)
{
    char path[kLoadSavePathSize];
    if (!LoadSave_MakeBundlePath(path, sizeof(path), name) || path[0] == '\0')
        return nullptr;
    void* handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* error = dlerror();
        g_pConsole->Output("error trying to load %s - %s\n", path, error != nullptr ? error : "");
    }
    return handle;
}

// The plain name first; then, with the extension cut off, each variant.
void* OpenWithVariants(const char* path)
{
    if (void* handle = OpenBundleLibrary(path))
        return handle;
    const char* dot = strrchr(path, '.');
    if (dot == nullptr)
        return nullptr;
    const size_t stemLength = size_t(dot - path);
    char* stem = static_cast<char*>(ZK_ALLOC(stemLength + 1));
    memcpy(stem, path, stemLength);
    stem[stemLength] = '\0';
    char candidate[kLoadSavePathSize];
    void* handle = nullptr;
    for (const char* variant : kLibraryNameVariants)
    {
        const int written = snprintf(candidate, sizeof(candidate), variant, stem);
        if (written < 0 || size_t(written) >= sizeof(candidate))
            continue;
        handle = OpenBundleLibrary(candidate);
        if (handle != nullptr)
            break;
    }
    ZK_FREE(stem);
    return handle;
}

bool CallRunnerEntry(void* handle, const char* name, const char* argument)
{
    const size_t size = strlen(name) + kMangledExtra;
    char* mangled = static_cast<char*>(ZK_ALLOC(size));
    snprintf(mangled, size, kRunnerSignatureFormat, strlen(name), name);
    void* symbol = dlsym(handle, mangled);
    ZK_FREE(mangled);
    if (symbol == nullptr)
        return false;
    RValue result = RValue_MakeKind(kRValueReal);
    result.val = 0.0;
    RValue args[1] = {RValue_MakeKind(kRValueUndefined)};
    RValue_InitString(&args[0], argument);
    reinterpret_cast<RunnerEntry>(symbol)(result, nullptr, nullptr, 1, args);
    RValue_DropRef(&args[0]);
    RValue_DropRef(&result);
    return true;
}

} // namespace

bool Extension_IsBundleLibraryName(const char* path)
{
    if (path == nullptr || path[0] == '\0' || path[0] == '/' || path[0] == '\\')
        return false;
    return strstr(path, "..") == nullptr;
}

int32_t Extension_CallLibraryEntry(const char* path, const char* name, const char* argument)
{
    if (name == nullptr || path == nullptr)
        return kLibraryEntryMissing;
    if (!Extension_IsBundleLibraryName(path))
    {
        g_pConsole->Output("Refusing to load native library %s: only libraries of the game's bundle are loaded\n",
                           path);
        return kLibraryEntryMissing;
    }
    void* handle = OpenWithVariants(path);
    if (handle == nullptr)
        return kLibraryEntryMissing;
    const char* text = argument != nullptr ? argument : "";
    if (void* symbol = dlsym(handle, name))
    {
        reinterpret_cast<PlainEntry>(symbol)(text);
        return kLibraryEntryCalled;
    }
    return CallRunnerEntry(handle, name, text) ? kLibraryEntryCalled : kLibraryEntryMissing;
}
