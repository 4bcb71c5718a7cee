// The one loader of native libraries: the list's defines and the options
// file's library entry both come through here.
//
// Only libraries inside the game's bundle are opened. A name that is
// absolute or climbs with ".." is refused before anything is tried, and the
// save area is never searched: whatever can write there (a script, a
// download) must not get native code run. The name variants are tried inside
// the bundle too.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Extension/Extension_LibraryEntry.h"
#include "Files/Extension/External.h"
#include "Files/Extension/ExternalInternal.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace
{

// Room for a symbol name's mangled form beyond the name itself.
constexpr size_t kMangledExtra = 64;

void RefuseLine(const char* path)
{
    g_pConsole->Output("Refusing to load native library %s: only libraries of the game's bundle are loaded\n", path);
}

// A copy in the save area is never the one loaded; saying so shows why a
// library placed there is not found.
void RefuseSaveCopyLine(const char* path)
{
    g_pConsole->Output("Refusing to load native library %s: its copy in the save area is never loaded\n", path);
}

void LoadErrorLine(const char* path, const char* error)
{
    g_pConsole->Output("error trying to load %s - %s\n", path, error != nullptr ? error : "");
}

// The bundle path of `name` in `out`; false (after the error line) when the
// file layer refuses the name or the path does not fit.
bool MakeLibraryPath(const char* name, char* out)
{
    if (External_BundlePathOf(name, out))
        return true;
    LoadErrorLine(name, "not a file name of the game's bundle");
    return false;
}

// `path` without its last extension, in the engine allocator; null when it
// has no '.'.
char* CopyStem(const char* path)
{
    const char* dot = strrchr(path, '.');
    if (dot == nullptr)
        return nullptr;
    const size_t length = size_t(dot - path);
    auto* stem = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(stem, path, length);
    stem[length] = '\0';
    return stem;
}

void* LoadVariants(const char* stem, char* outPath)
{
    char candidate[kExternalLibraryPathSize];
    for (const char* variant : kLibraryNameVariants)
    {
        const int written = snprintf(candidate, sizeof(candidate), variant, stem);
        if (written < 0 || size_t(written) >= sizeof(candidate))
            continue;
        if (void* handle = Extension_LoadLibrary(candidate, outPath))
            return handle;
    }
    return nullptr;
}

} // namespace

bool External_BundlePathOf(const char* name, char* out)
{
    return LoadSave_MakeBundlePath(out, kExternalLibraryPathSize, name) && out[0] != '\0';
}

bool Extension_IsBundleLibraryName(const char* path)
{
    if (path == nullptr || path[0] == '\0' || path[0] == '/' || path[0] == '\\')
        return false;
    return strstr(path, "..") == nullptr;
}

void* Extension_LoadLibrary(const char* path, char* outPath)
{
    outPath[0] = '\0';
    if (!Extension_IsBundleLibraryName(path))
    {
        RefuseLine(path != nullptr ? path : "(null)");
        return nullptr;
    }
    if (LoadSave_SaveFileExists(path))
        RefuseSaveCopyLine(path);
    if (!MakeLibraryPath(path, outPath))
        return nullptr;
    if (void* handle = External_FindLoadedLibrary(outPath))
        return handle;
    void* handle = dlopen(outPath, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        LoadErrorLine(outPath, dlerror());
    return handle;
}

void* Extension_LoadLibraryWithVariants(const char* path, char* outPath)
{
    outPath[0] = '\0';
    // Refused once, for the name as given: its variants would be refused too.
    if (!Extension_IsBundleLibraryName(path))
    {
        RefuseLine(path != nullptr ? path : "(null)");
        return nullptr;
    }
    if (void* handle = Extension_LoadLibrary(path, outPath))
        return handle;
    char* stem = CopyStem(path);
    if (stem == nullptr)
        return nullptr;
    void* handle = LoadVariants(stem, outPath);
    ZK_FREE(stem);
    if (handle == nullptr)
        outPath[0] = '\0';
    return handle;
}

void* External_FindRunnerSignature(void* library, const char* name)
{
    const size_t size = strlen(name) + kMangledExtra;
    auto* mangled = static_cast<char*>(ZK_ALLOC(size));
    snprintf(mangled, size, kRunnerSignatureFormat, strlen(name), name);
    void* symbol = dlsym(library, mangled);
    ZK_FREE(mangled);
    return symbol;
}
