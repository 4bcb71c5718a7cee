// The load queue: game_load and game_load_buffer queue one buffer, and the
// step's first phase reads it.
#include "Files/Run/SavedGame.h"
#include "Files/Run/SavedGameInternal.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace
{

// Room for the save-area path in the "not found" warning.
constexpr size_t kSavedGamePathSize = 4096;

int32_t s_queued = kSavedGameNoBuffer;
// A buffer game_load made, deleted once its load has run.
int32_t s_deleteAfterLoad = kSavedGameNoBuffer;

void DeleteLoadBuffer()
{
    if (s_deleteAfterLoad != kSavedGameNoBuffer)
        Buffer_Delete(s_deleteAfterLoad);
    s_deleteAfterLoad = kSavedGameNoBuffer;
}

// The file's bytes from the save area, else from the bundle; null when it is
// in neither.
char* ReadSaveOrBundle(const char* name, int* length)
{
    if (LoadSave_SaveFileExists(name))
        return LoadSave_ReadSaveFile(name, length);
    if (LoadSave_BundleFileExists(name))
        return LoadSave_ReadBundleFile(name, length);
    return nullptr;
}

// A new buffer holding the bytes; -1 when none could be made.
int32_t BufferOf(const char* bytes, int length)
{
    const int32_t index = Buffer_Create(length, kBufferGrow, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
        return kSavedGameNoBuffer;
    buffer->WriteBlock(bytes, 1, length);
    buffer->Seek(kBufferSeekStart, 0);
    return index;
}

// Deletes the buffer of a load when the load ends, also by a runtime error.
struct LoadBufferRelease
{
    ~LoadBufferRelease() { DeleteLoadBuffer(); }
};

} // namespace

bool SavedGame_LoadBuffer(int32_t index)
{
    if (s_queued != kSavedGameNoBuffer)
    {
        g_pConsole->Output("%s", kSavedGameQueuedWarning);
        return false;
    }
    if (Buffer_Get(index) == nullptr)
    {
        g_pConsole->Output(kSavedGameNoBufferWarning, index);
        return false;
    }
    s_queued = index;
    SavedGame_NotifyDebugger(kSavedGameLoadMessage);
    return true;
}

bool SavedGame_Load(const char* name)
{
    if (name == nullptr)
    {
        g_pConsole->Output("%s", kSavedGameNullNameWarning);
        return false;
    }
    int length = 0;
    char* bytes = ReadSaveOrBundle(name, &length);
    if (bytes == nullptr)
    {
        char path[kSavedGamePathSize] = {};
        LoadSave_MakeSavePath(path, sizeof path, name);
        g_pConsole->Output(kSavedGameNotFoundWarning, path[0] != '\0' ? path : name);
        return false;
    }
    const int32_t index = BufferOf(bytes, length);
    ZK_FREE(bytes);
    if (index == kSavedGameNoBuffer)
        return false;
    if (!SavedGame_LoadBuffer(index))
    {
        Buffer_Delete(index);
        return false;
    }
    s_deleteAfterLoad = index;
    return true;
}

void SavedGame_PerformPendingLoad()
{
    if (s_queued == kSavedGameNoBuffer)
        return;
    const int32_t index = s_queued;
    s_queued = kSavedGameNoBuffer;
    LoadBufferRelease release;
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
        return;
    if (buffer->m_UsedSize > 0)
        buffer->Seek(kBufferSeekStart, 0);
    SavedGame_Read(buffer);
}

int32_t SavedGame_QueuedBuffer()
{
    return s_queued;
}

void SavedGame_ClearQueue()
{
    s_queued = kSavedGameNoBuffer;
    DeleteLoadBuffer();
}
