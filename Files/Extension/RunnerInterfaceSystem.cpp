// The runner interface's file-area, whitelist, request, clock and mutex entries.
#include "Files/Extension/RunnerInterface.h"
#include "Files/Extension/RunnerInterfaceSlots.h"
#include "Files/IO/Http.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/Base64.h"
#include "Files/Sprite/SpriteDownload.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Support/Support.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

namespace
{

// Whitelist an entry unless the list already covers it.
void AddUnlessMatched(FileWhitelistEntry** list, const char* path, bool isDirectory)
{
    // A null path is dropped before the match, and a path that already matches is left out, so a
    // library can repeat a call without growing the list.
    if (path != nullptr && !LoadSave_WhitelistMatch(*list, path))
        LoadSave_WhitelistAdd(list, path, isDirectory);
}

// Puts one buffer check in front of both path makers, which are passed in as `make`. Only the
// buffer is checked here: `name` goes to the maker as it came, null included.
bool MakePath(bool (*make)(char*, size_t, const char*), char* out, size_t size, const char* name)
{
    // A buffer of size 0 has no room even for a terminator, so the maker is not called and nothing
    // is written.
    if (out == nullptr || size == 0)
        return false;
    return make(out, size, name);
}

} // namespace

bool RunnerInterface_BundleFileExists(const char* name)
{
    return name != nullptr && LoadSave_BundleFileExists(name);
}

bool RunnerInterface_MakeBundlePath(char* out, size_t size, const char* name)
{
    return MakePath(LoadSave_MakeBundlePath, out, size, name);
}

bool RunnerInterface_SaveFileExists(const char* name)
{
    return name != nullptr && LoadSave_SaveFileExists(name);
}

bool RunnerInterface_MakeSavePath(char* out, size_t size, const char* name)
{
    return MakePath(LoadSave_MakeSavePath, out, size, name);
}

// The room asked for is 4 characters per started 3-byte group plus 4, a
// little more than the encoding and its terminator take.
bool RunnerInterface_Base64Encode(const void* bytes, size_t length, char* out, size_t outSize)
{
    // Null `bytes` are accepted only together with length 0, when there is nothing to read.
    if (out == nullptr || (bytes == nullptr && length > 0))
        return false;
    // Rounds up to whole groups: lengths 1 to 3 give 1 group, length 4 gives 2, and length 0 gives
    // 0.
    const size_t groups = (length + 2) / 3;
    // The first test keeps 4 * groups + 4 from wrapping, so `outSize` is compared with the true
    // sum. For 5 bytes there are 2 groups and 12 is asked for, although the text takes 8
    // characters and a terminator; an `outSize` of 11 is refused with `out` untouched.
    if (groups > (SIZE_MAX - 4) / 4 || outSize < 4 * groups + 4)
        return false;
    Base64_Encode(bytes, length, out);
    return true;
}

void RunnerInterface_AddDirectoryToDialogWhitelist(const char* path)
{
    // The dialog entries work on g_pFileWhitelist2 and the save entries on g_pFileWhitelist, so a
    // path added to one list does not count for the other.
    AddUnlessMatched(&g_pFileWhitelist2, path, true);
}

void RunnerInterface_AddFileToDialogWhitelist(const char* path)
{
    AddUnlessMatched(&g_pFileWhitelist2, path, false);
}

void RunnerInterface_AddDirectoryToSaveWhitelist(const char* path)
{
    AddUnlessMatched(&g_pFileWhitelist, path, true);
}

void RunnerInterface_AddFileToSaveWhitelist(const char* path)
{
    AddUnlessMatched(&g_pFileWhitelist, path, false);
}

bool RunnerInterface_DialogWhitelistDirectoryMatch(const char* name)
{
    // This asks the directory match, whereas the add entries above test the same list with
    // LoadSave_WhitelistMatch.
    return name != nullptr && LoadSave_WhitelistDirectoryMatch(g_pFileWhitelist2, name);
}

bool RunnerInterface_SaveWhitelistMatch(const char* name)
{
    return name != nullptr && LoadSave_WhitelistMatch(g_pFileWhitelist, name);
}

void RunnerInterface_AddToDialogWhitelist(const char* path, bool isDirectory)
{
    // Adds without asking for a match first, so a repeated path reaches LoadSave_WhitelistAdd each
    // time.
    if (path != nullptr)
        LoadSave_WhitelistAdd(&g_pFileWhitelist2, path, isDirectory);
}

bool RunnerInterface_DirectoryExists(const char* path)
{
    return path != nullptr && Support_DirectoryExists(path);
}

const char* RunnerInterface_SavePrefix()
{
    return GetSavePrefix();
}

HTTP_REQ_CONTEXT* RunnerInterface_HttpGet(const char* url, ZkHttpProcess process, ZkHttpCleanup cleanup, void* userData)
{
    // The cast gives the guard's null the same pointer type as the lambda's result. The lambda
    // captures by reference, which is enough because it is used within this call.
    return RunnerInterface_Guard(static_cast<HTTP_REQ_CONTEXT*>(nullptr),
                                 [&]() -> HTTP_REQ_CONTEXT* { return Http_Get(url, process, cleanup, userData); });
}

HTTP_REQ_CONTEXT* RunnerInterface_HttpPost(const char* url, const char* body, ZkHttpProcess process,
                                           ZkHttpCleanup cleanup, void* userData)
{
    return RunnerInterface_Guard(static_cast<HTTP_REQ_CONTEXT*>(nullptr),
                                 [&]() -> HTTP_REQ_CONTEXT*
                                 { return Http_Post(url, body, process, cleanup, userData); });
}

HTTP_REQ_CONTEXT* RunnerInterface_HttpRequest(const char* url, const char* method, const char* headerText,
                                              const void* body, ZkHttpProcess process, ZkHttpCleanup cleanup,
                                              void* userData, int32_t bodyLength)
{
    return RunnerInterface_Guard(
        static_cast<HTTP_REQ_CONTEXT*>(nullptr),
        [&]() -> HTTP_REQ_CONTEXT*
        { return Http_Request(url, method, headerText, body, process, cleanup, userData, bodyLength); });
}

SpriteDownload* RunnerInterface_ImageLoadMakeUserData(int32_t index, int32_t imageCount, bool precise,
                                                      bool removeBackground, bool smooth, bool preload, int32_t xOrigin,
                                                      int32_t yOrigin)
{
    return RunnerInterface_Guard(static_cast<SpriteDownload*>(nullptr),
                                 [&] {
                                     return Sprite_MakeDownloadRecord(index, imageCount, precise, removeBackground,
                                                                      smooth, preload, xOrigin, yOrigin);
                                 });
}

int64_t RunnerInterface_TimeMicroseconds()
{
    return Timing_Time();
}

void RunnerInterface_SleepMicroseconds(int64_t microseconds)
{
    Timing_Sleep(microseconds, false);
}

Mutex* RunnerInterface_CreateMutex(const char* name)
{
    Mutex* mutex = static_cast<Mutex*>(ZK_ALLOC(sizeof(Mutex)));
    // The mutex is built in the block allocated above, and a null name becomes an empty one.
    return Mutex_Construct(mutex, name != nullptr ? name : "");
}

void RunnerInterface_DestroyMutex(Mutex* mutex)
{
    if (mutex == nullptr)
        return;
    // The mutex is torn down while its memory still exists. The block came from ZK_ALLOC in
    // RunnerInterface_CreateMutex, so it goes back through ZK_FREE, and the pointer must not be
    // used afterwards.
    Mutex_Destroy(mutex);
    ZK_FREE(mutex);
}

void RunnerInterface_LockMutex(Mutex* mutex)
{
    // With a null mutex this returns at once and nothing is held, so the code that follows runs
    // without exclusion.
    if (mutex != nullptr)
        Mutex_Lock(mutex);
}

void RunnerInterface_UnlockMutex(Mutex* mutex)
{
    if (mutex != nullptr)
        Mutex_Unlock(mutex);
}
