// Asynchronous buffer save and load: the pending group, the request and its
// tick and process routines. Everything here runs on the main thread; the
// pump calls the routines while it holds "HttpMutex" and "DsMutex".
#include "Files/Buffer/BufferAsync.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/AsyncMaps.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr const char* kMixingError = "mixing async save and loads in the same group";
constexpr const char* kIllegalIndex = "Illegal Buffer Index %d";
constexpr const char* kGroupOptionIgnored = "buffer_async_group_option: option %s is ignored on this platform\n";
// Characters a group name may not hold: it names a directory of the save area.
constexpr const char* kGroupNameForbidden = " \t\r\n\\/";
constexpr int32_t kNoRequest = -1;
constexpr int32_t kAccountIndexReset = -1;
constexpr int kEventMapEntries = 3;

// The pending group: the open group's name (null when none is open) and the
// entries gathered so far, newest first.
char* s_groupName = nullptr;
AsyncSaveLoadEntry* s_pendingSaves = nullptr;
AsyncSaveLoadEntry* s_pendingLoads = nullptr;

// Group options, kept for the process. On this platform nothing reads them,
// except that ending a group resets the account index.
char* s_subtitle = nullptr;
char* s_slotTitle = nullptr;
bool s_showDialog = false;
int32_t s_savePadIndex = 0;
int32_t s_saveSlotSize = 0;
int32_t s_outOfSpaceMessage = 0;
int32_t s_accountIndex = 0;
int32_t s_createBackup = 0;

enum class OptionKind
{
    Text,    // a copy of the value's text; result 1
    Boolean, // result 1
    Integer, // signed 32-bit; result 0
    Ignored, // accepted and logged, changes nothing; result 0
};

struct GroupOptionRow
{
    const char* name;
    OptionKind kind;
    char** text;
    bool* boolean;
    int32_t* integer;
};

constexpr GroupOptionRow kGroupOptions[] = {
    {"subtitle", OptionKind::Text, &s_subtitle, nullptr, nullptr},
    {"slottitle", OptionKind::Text, &s_slotTitle, nullptr, nullptr},
    {"showdialog", OptionKind::Boolean, nullptr, &s_showDialog, nullptr},
    // A temporary location would put a script-chosen directory on the file
    // whitelist, letting scripts write anywhere; the save area stays the only
    // place they write.
    {"temprloc", OptionKind::Ignored, nullptr, nullptr, nullptr},
    {"savepadindex", OptionKind::Integer, nullptr, nullptr, &s_savePadIndex},
    {"saveslotsize", OptionKind::Integer, nullptr, nullptr, &s_saveSlotSize},
    {"vita_outofspace_msg", OptionKind::Integer, nullptr, nullptr, &s_outOfSpaceMessage},
    {"accountindex", OptionKind::Integer, nullptr, nullptr, &s_accountIndex},
    {"ps_create_backup", OptionKind::Integer, nullptr, nullptr, &s_createBackup},
};

void FreeEntries(AsyncSaveLoadEntry* entry)
{
    while (entry != nullptr)
    {
        AsyncSaveLoadEntry* next = entry->next;
        ZK_FREE(entry->fileName);
        ZK_FREE(entry->data);
        delete entry;
        entry = next;
    }
}

int CountEntries(const AsyncSaveLoadEntry* entry)
{
    int count = 0;
    for (; entry != nullptr; entry = entry->next)
        ++count;
    return count;
}

// Gives back the in-use count a pending load holds on its buffer. The count
// never goes below 0: a negative count would let a later load's buffer be
// deleted under it.
void ReleaseBufferUse(int32_t index)
{
    int32_t capacity = 0;
    Buffer_CountLive(&capacity);
    if (index < 0 || index >= capacity)
    {
        g_pConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
        return;
    }
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
    {
        g_pConsole->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
        return;
    }
    if (buffer->m_InUse <= 0)
    {
        g_pConsole->Output("Decrementing buffer ref count to less than zero\n");
        buffer->m_InUse = 0;
        return;
    }
    --buffer->m_InUse;
}

void ReleaseLoads(const AsyncSaveLoadEntry* entry)
{
    for (; entry != nullptr; entry = entry->next)
        ReleaseBufferUse(entry->bufferIndex);
}

// "<first>/<second>" into `out`; false when it does not fit (a cut name
// would name another file).
bool JoinName(char* out, size_t size, const char* first, const char* second)
{
    const int written = snprintf(out, size, "%s/%s", first, second);
    return written >= 0 && size_t(written) < size;
}

void PerformSave(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    char directory[kAsyncSaveLoadGroupPathMax + 1];
    if (!LoadSave_MakeSavePath(directory, sizeof(directory), request->m_pGroupName))
        directory[0] = '\0';
    for (AsyncSaveLoadEntry* entry = request->m_pEntries; entry != nullptr; entry = entry->next)
    {
        char name[kAsyncSaveLoadFileNameMax + 1];
        bool fits = directory[0] != '\0' ? JoinName(name, sizeof(name), directory, entry->fileName)
                                         : snprintf(name, sizeof(name), "%s", entry->fileName) < int(sizeof(name));
        if (!fits || LoadSave_WriteSaveFile(name, entry->data, entry->size) == 0)
            request->m_fileStatus = 0;
    }
}

// The file of a load entry: "<group>/<name>" first, then the name alone.
char* ReadLoadEntry(const ASYNC_SAVE_LOAD_REQ_CONTEXT* request, const AsyncSaveLoadEntry* entry, int* length)
{
    const char* group = request->m_pGroupName;
    if (group != nullptr && group[0] != '\0')
    {
        char joined[kAsyncSaveLoadFileNameMax + 1];
        if (JoinName(joined, sizeof(joined), group, entry->fileName))
        {
            char* data = Buffer_ReadAreaFile(joined, length);
            if (data != nullptr)
                return data;
        }
    }
    return Buffer_ReadAreaFile(entry->fileName, length);
}

void PerformLoad(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    for (AsyncSaveLoadEntry* entry = request->m_pEntries; entry != nullptr; entry = entry->next)
    {
        int length = 0;
        char* data = ReadLoadEntry(request, entry, &length);
        if (data == nullptr)
        {
            request->m_fileStatus = 0;
            continue;
        }
        IBuffer* buffer = Buffer_Get(entry->bufferIndex);
        if (buffer != nullptr)
            buffer->CopyMemory(data, length, 0, entry->size, entry->offset, true, false, false);
        ZK_FREE(data);
    }
}

// Puts a new entry at the head of a pending list.
AsyncSaveLoadEntry* PushEntry(AsyncSaveLoadEntry** list, const char* fileName)
{
    auto* entry = new AsyncSaveLoadEntry{};
    entry->fileName = String_Duplicate(fileName != nullptr ? fileName : "");
    entry->next = *list;
    *list = entry;
    return entry;
}

bool HasForbiddenCharacter(const char* name)
{
    return strpbrk(name, kGroupNameForbidden) != nullptr;
}

// Frees a text when the scope ends, however it ends.
struct OwnedText
{
    char* text;
    ~OwnedText() { ZK_FREE(text); }
};

} // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncSaveLoadEntry* entries, const char* groupName,
                                                         bool isSave, bool grouped)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoad_Finish, nullptr, nullptr, false), m_pEntries(entries),
      m_pGroupName(String_Duplicate(groupName != nullptr ? groupName : "")), m_isSave(isSave ? 1 : 0), m_fileStatus(1),
      m_error(0), m_grouped(grouped ? 1 : 0)
{
    // The pump runs on this (the main) thread, so the context is not looked
    // at before its tick routine is in place.
    m_pTick = AsyncSaveLoad_Perform;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT()
{
    FreeEntries(m_pEntries);
    m_pEntries = nullptr;
    ZK_FREE(m_pGroupName);
    m_pGroupName = nullptr;
}

int32_t AsyncSaveLoad_Start(bool isSave, AsyncSaveLoadEntry* entries, const char* groupName, bool grouped)
{
    s_pendingSaves = nullptr;
    s_pendingLoads = nullptr;
    if (!isSave)
    {
        const int count = CountEntries(entries);
        for (const AsyncSaveLoadEntry* entry = entries; count >= 2 && entry != nullptr; entry = entry->next)
        {
            g_pConsole->Output("LOAD: checking file %s\n", entry->fileName);
            if (LoadSave_BundleFileExists(entry->fileName))
            {
                g_pConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", count, 1);
                // The refused loads end here: their buffers are free again.
                ReleaseLoads(entries);
                FreeEntries(entries);
                RaiseRuntimeError("Do not mix buffer loads from bundle and savedata in one group.");
                return kNoRequest;
            }
        }
        g_pConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", count, 0);
    }
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(entries, groupName, isSave, grouped);
    return request->m_id;
}

void AsyncSaveLoad_Perform(HTTP_REQ_CONTEXT* context)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    if (request->m_status.load(std::memory_order_acquire) == kAsyncStatusComplete)
        return;
    if (request->m_isSave != 0)
        PerformSave(request);
    else
        PerformLoad(request);
    request->m_status.store(kAsyncStatusComplete, std::memory_order_release);
}

int AsyncSaveLoad_Finish(HTTP_REQ_CONTEXT* context, void* /*userData*/, int* outMapId)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    if (request->m_isSave == 0)
        ReleaseLoads(request->m_pEntries);
    *outMapId = DsMap_CreateWithValues(kEventMapEntries, "id", double(request->m_id), static_cast<const char*>(nullptr),
                                       "status", double(request->m_fileStatus), static_cast<const char*>(nullptr),
                                       "error", double(request->m_error), static_cast<const char*>(nullptr));
    return kAsyncEventAudioGroup;
}

void BufferAsync_GroupBegin(const char* name)
{
    if (s_groupName != nullptr)
    {
        RaiseRuntimeError("only one buffer group at a time");
        return;
    }
    if (name == nullptr)
        name = "";
    if (HasForbiddenCharacter(name))
    {
        RaiseRuntimeError("Group name should not contain whitespace or slash characters.");
        return;
    }
    s_groupName = String_Duplicate(name);
}

int32_t BufferAsync_GroupEnd()
{
    if (s_groupName == nullptr)
    {
        RaiseRuntimeError("no matching buffer_group_begin");
        return kNoRequest;
    }
    const bool isSave = s_pendingLoads == nullptr;
    AsyncSaveLoadEntry* entries = isSave ? s_pendingSaves : s_pendingLoads;
    if (entries == nullptr)
    {
        RaiseRuntimeError("no content in group to save");
        return kNoRequest;
    }
    // The group closes whatever the request makes of its entries, a refusal
    // included.
    OwnedText name{s_groupName};
    s_groupName = nullptr;
    s_accountIndex = kAccountIndexReset;
    return AsyncSaveLoad_Start(isSave, entries, name.text, true);
}

int32_t BufferAsync_Save(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size)
{
    if (s_pendingLoads != nullptr)
    {
        RaiseRuntimeError("%s", kMixingError);
        return kNoRequest;
    }
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr)
    {
        RaiseRuntimeError(kIllegalIndex, bufferIndex);
        return kNoRequest;
    }
    // Only bytes inside the buffer are taken: the range is cut to it.
    const int64_t bufferSize = buffer->m_pData != nullptr ? buffer->m_Size : 0;
    int64_t start = offset < 0 ? 0 : offset;
    if (start > bufferSize)
        start = bufferSize;
    int64_t end = int64_t(offset) + size;
    if (end > bufferSize)
        end = bufferSize;
    const int64_t length = end > start ? end - start : 0;
    AsyncSaveLoadEntry* entry = PushEntry(&s_pendingSaves, fileName);
    entry->bufferIndex = bufferIndex;
    entry->offset = int32_t(start);
    entry->size = int32_t(length);
    if (length > 0)
    {
        entry->data = static_cast<uint8_t*>(ZK_ALLOC(size_t(length)));
        if (entry->data != nullptr)
            memcpy(entry->data, buffer->m_pData + start, size_t(length));
        else
            entry->size = 0;
    }
    if (s_groupName != nullptr)
        return kNoRequest;
    return AsyncSaveLoad_Start(true, s_pendingSaves, kAsyncSaveLoadDefaultGroup, false);
}

int32_t BufferAsync_Load(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size)
{
    if (s_pendingSaves != nullptr)
    {
        RaiseRuntimeError("%s", kMixingError);
        return kNoRequest;
    }
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr)
    {
        RaiseRuntimeError(kIllegalIndex, bufferIndex);
        return kNoRequest;
    }
    ++buffer->m_InUse;
    AsyncSaveLoadEntry* entry = PushEntry(&s_pendingLoads, fileName);
    entry->bufferIndex = bufferIndex;
    entry->size = size;
    entry->offset = offset;
    if (s_groupName != nullptr)
        return kNoRequest;
    return AsyncSaveLoad_Start(false, s_pendingLoads, kAsyncSaveLoadDefaultGroup, false);
}

double BufferAsync_GroupOption(const char* option, const RValue* value)
{
    for (const GroupOptionRow& row : kGroupOptions)
    {
        if (option == nullptr || strcmp(option, row.name) != 0)
            continue;
        switch (row.kind)
        {
        case OptionKind::Text:
        {
            char* copy = String_Duplicate(ZkGS(value, 0));
            ZK_FREE(*row.text);
            *row.text = copy;
            return 1.0;
        }
        case OptionKind::Boolean:
            *row.boolean = ZkGB(value, 0);
            return 1.0;
        case OptionKind::Integer:
            *row.integer = ZkGI32(value, 0);
            return 0.0;
        case OptionKind::Ignored:
            g_pConsole->Output(kGroupOptionIgnored, row.name);
            return 0.0;
        }
    }
    g_pConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option != nullptr ? option : "");
    return 0.0;
}
