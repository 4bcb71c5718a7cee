// The load queue: game_load and game_load_buffer queue one record, and the
// step's first phase reads it. The queued record is a buffer of the queue's
// own, outside the buffer table: game_load's holds the file's bytes, and
// game_load_buffer's is a copy of the script's buffer as it stood when the
// load was queued, so that the load reads that record even when the script
// changes or deletes its buffer in the meantime, and never a buffer made
// later in the same slot.
#include "Files/Run/SavedGame.h"
#include "Files/Run/SavedGameInternal.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferFast.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <memory>

namespace
{

// Room for the save-area path in the "not found" warning.
constexpr size_t kSavedGamePathSize = 4096;

IBuffer* s_queued = nullptr;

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

// A buffer of the queue's own holding the bytes, read from its start; null
// when memory runs out.
IBuffer* BufferOf(const char* bytes, int length)
{
    auto* buffer = new Buffer_Standard(length, kBufferGrow, 1);
    if (buffer->m_Size != length)
    {
        delete buffer;
        return nullptr;
    }
    buffer->WriteBlock(bytes, 1, length);
    buffer->Seek(kBufferSeekStart, 0);
    return buffer;
}

// A buffer of the queue's own of the source's kind, size and alignment,
// holding its bytes, position, used size and wrap offset: the load reads it
// as it would have read the source; null when memory runs out.
IBuffer* CopyOf(const IBuffer& source)
{
    IBuffer* copy = source.m_Type == kBufferFast
                        ? static_cast<IBuffer*>(new Buffer_Fast(source.m_Size, source.m_Alignment))
                        : new Buffer_Standard(source.m_Size, source.m_Type, source.m_Alignment);
    if (copy->m_Size != source.m_Size)
    {
        delete copy;
        return nullptr;
    }
    if (source.m_Size > 0)
        memcpy(copy->m_pData, source.m_pData, size_t(source.m_Size));
    copy->m_Position = source.m_Position;
    copy->m_UsedSize = source.m_UsedSize;
    copy->m_WrapOffset = source.m_WrapOffset;
    return copy;
}

// Queues the record, which the queue owns from then on; false (with a
// warning, the record deleted) when a load is queued already.
bool Queue(IBuffer* record)
{
    if (s_queued != nullptr)
    {
        delete record;
        g_pConsole->Output("%s", kSavedGameQueuedWarning);
        return false;
    }
    s_queued = record;
    SavedGame_NotifyDebugger(kSavedGameLoadMessage);
    return true;
}

} // namespace

bool SavedGame_LoadBuffer(int32_t index)
{
    if (s_queued != nullptr)
    {
        g_pConsole->Output("%s", kSavedGameQueuedWarning);
        return false;
    }
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
    {
        g_pConsole->Output(kSavedGameNoBufferWarning, index);
        return false;
    }
    IBuffer* copy = CopyOf(*buffer);
    if (copy == nullptr)
    {
        g_pConsole->Output(kSavedGameNoCopyWarning, index);
        return false;
    }
    return Queue(copy);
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
    IBuffer* record = BufferOf(bytes, length);
    ZK_FREE(bytes);
    return record != nullptr && Queue(record);
}

void SavedGame_PerformPendingLoad()
{
    if (s_queued == nullptr)
        return;
    // Deleted when the load ends, also by a runtime error.
    const std::unique_ptr<IBuffer> record(s_queued);
    s_queued = nullptr;
    if (record->m_UsedSize > 0)
        record->Seek(kBufferSeekStart, 0);
    SavedGame_Read(record.get());
}

bool SavedGame_LoadQueued()
{
    return s_queued != nullptr;
}

void SavedGame_ClearQueue()
{
    delete s_queued;
    s_queued = nullptr;
}
