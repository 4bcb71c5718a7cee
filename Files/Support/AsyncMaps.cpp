// Asynchronous-event maps and the C-level services over the map table.
//
// Event producers on any thread build their map here: the map is private to
// its builder until it is registered, so it is filled without a lock and only
// the claim and store of its table slot hold the "DsMutex".
#include "Files/Support/AsyncMaps.h"

#include <cstdarg>

#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Checksum.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsStack.h"

namespace
{
constexpr int kHandleArgCount = 1;

RValue MakeKey(const char* key)
{
    RValue value = RValue_MakeUndefined();
    RValue_InitString(&value, key);
    return value;
}

// Adds key -> value to the live map named by the handle; 0 for a null key, a
// handle outside the table's capacity or an empty slot, else 1.
int32_t AddChecked(int32_t handle, const char* key, const RValue* value)
{
    if (key == nullptr || handle < 0 || handle >= DsTable_Capacity(kDsKindMap))
        return 0;
    DsMutexScope lock;
    CDS_Map* map = DsMap_Find(handle);
    if (map == nullptr)
        return 0;
    RValue keyValue = MakeKey(key);
    map->Add(&keyValue, value);
    RValue_DropRef(&keyValue);
    return 1;
}

// The queue behind a handle; as the ds_queue_* built-ins do, a handle that
// names none is a runtime error.
CDS_Queue* QueueOrError(int32_t handle)
{
    CDS_Queue* queue = DsQueue_Find(handle);
    if (queue == nullptr)
        RaiseRuntimeError("%s", kDsBadHandle);
    return queue;
}

// Enqueues the value and releases the caller's reference to it.
void Enqueue(CDS_Queue* queue, RValue* value)
{
    queue->Enqueue(value);
    RValue_DropRef(value);
}

void RunDestroy(BuiltinHandler destroy, int32_t handle)
{
    RValue result = RValue_MakeUndefined();
    RValue argument = RValue_MakeReal(static_cast<double>(handle));
    destroy(result, nullptr, nullptr, kHandleArgCount, &argument);
    RValue_DropRef(&result);
}
} // namespace

int32_t DsMap_AddPair(CDS_Map* map, const char* key, const char* text, double real)
{
    RValue keyValue = MakeKey(key);
    RValue value = RValue_MakeReal(real);
    if (text != nullptr)
        RValue_InitString(&value, text);
    int32_t added = map->Add(&keyValue, &value);
    RValue_DropRef(&value);
    RValue_DropRef(&keyValue);
    return added;
}

int32_t DsMap_CreateWithValues(int32_t count, ...)
{
    Crc32_InitTable();
    CDS_Map* map = new CDS_Map(kDsMapDefaultBuckets);
    va_list entries;
    va_start(entries, count);
    for (int32_t i = 0; i < count; ++i)
    {
        const char* key = va_arg(entries, const char*);
        double real = va_arg(entries, double);
        const char* text = va_arg(entries, const char*);
        // A null key names nothing; the entry is passed over.
        if (key != nullptr)
            DsMap_AddPair(map, key, text, real);
    }
    va_end(entries);

    DsMutexScope lock;
    int32_t handle = DsTable_Claim(kDsKindMap);
    if (handle < 0)
    {
        delete map;
        return kDsNoHandle;
    }
    DsTable_Store(kDsKindMap, handle, map);
    return handle;
}

int32_t DsMap_AddRealChecked(int32_t handle, const char* key, double real)
{
    RValue value = RValue_MakeReal(real);
    return AddChecked(handle, key, &value);
}

int32_t DsMap_AddStringChecked(int32_t handle, const char* key, const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_InitString(&value, text);
    int32_t added = AddChecked(handle, key, &value);
    RValue_DropRef(&value);
    return added;
}

int32_t DsMap_AddBoolChecked(int32_t handle, const char* key, uint32_t value)
{
    RValue boolValue = RValue_MakeReal(static_cast<double>(value));
    boolValue.kind = kRValueBool;
    return AddChecked(handle, key, &boolValue);
}

CDS_Map* DsMap_Get(int32_t handle)
{
    if (handle < 0 || handle >= DsTable_Capacity(kDsKindMap))
        return nullptr;
    DsMutexScope lock;
    return DsMap_Find(handle);
}

void DsMap_Destroy(int32_t handle)
{
    RunDestroy(F_DsMapDestroy, handle);
}

void DsList_Destroy(int32_t handle)
{
    RunDestroy(F_DsListDestroy, handle);
}

int32_t DsQueue_Create()
{
    const int32_t handle = DsTable_Claim(kDsKindQueue);
    if (handle >= 0)
        DsTable_Store(kDsKindQueue, handle, new CDS_Queue());
    return handle;
}

void DsQueue_EnqueueValues(int32_t handle, int32_t count, ...)
{
    if (handle < 0)
        return;
    CDS_Queue* queue = QueueOrError(handle);
    va_list pairs;
    va_start(pairs, count);
    for (int32_t i = 0; i < count && queue != nullptr; ++i)
    {
        double real = va_arg(pairs, double);
        const char* text = va_arg(pairs, const char*);
        RValue value = RValue_MakeReal(real);
        if (text != nullptr)
            RValue_InitString(&value, text);
        Enqueue(queue, &value);
    }
    va_end(pairs);
}

void DsQueue_EnqueuePointers(int32_t handle, int32_t count, ...)
{
    if (handle < 0)
        return;
    CDS_Queue* queue = QueueOrError(handle);
    va_list pairs;
    va_start(pairs, count);
    for (int32_t i = 0; i < count && queue != nullptr; ++i)
    {
        double real = va_arg(pairs, double);
        void* pointer = va_arg(pairs, void*);
        RValue value = pointer != nullptr ? RValue_MakePtr(pointer) : RValue_MakeReal(real);
        Enqueue(queue, &value);
    }
    va_end(pairs);
}

void DsQueue_Dequeue(int32_t handle, RValue* result)
{
    if (handle < 0)
        return;
    CDS_Queue* queue = QueueOrError(handle);
    if (queue != nullptr && !queue->Dequeue(result))
    {
        const RValue undefined = RValue_MakeUndefined();
        RValue_Assign(result, &undefined);
    }
}

int32_t DsQueue_Size(int32_t handle)
{
    if (handle < 0)
        return 0;
    CDS_Queue* queue = QueueOrError(handle);
    return queue != nullptr ? queue->Size() : 0;
}

void DsQueue_Clear(int32_t handle)
{
    if (handle < 0)
        return;
    if (CDS_Queue* queue = QueueOrError(handle))
        queue->Clear();
}
