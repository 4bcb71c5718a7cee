/*
 * Implements three value containers on top of a few shared slot helpers that resize, release,
 * visit and move out runs of RValue slots. A value coming in is stored through a call that also
 * receives the container's proxy field and its static Visit callback, so the collector can walk
 * the slots through that callback. A value going out is first copied to the caller, then its slot
 * is released or refilled. The storage code relies on unused slots being undefined, since stores,
 * range releases and visits may touch them. The text form writes the counters first and then the
 * slots, and each reader must consume them in exactly the order its writer produced.
 */
#include "Files/Support/DsStack.h"

#include "Files/Support/DsText.h"
#include "Files/Support/DsValue.h"
#include "Files/Support/Stream.h"
#include "Platform/MemoryManager.h"

#include <cstring>

// ---- Shared storage helpers -------------------------------------------------

namespace
{

// Resizes a storage block; new slots start undefined so that every slot
// outside the live range is always safe to release.
RValue* Sequence_Resize(RValue* entries, int32_t oldCapacity, int32_t newCapacity)
{
    // A request for zero slots keeps the existing block, so the pointer stays valid to reallocate
    // or free later, while the calling Reserve still records a capacity of 0.
    if (newCapacity <= 0)
    {
        return entries;
    }
    RValue* grown = static_cast<RValue*>(ZK_REALLOC(entries, sizeof(RValue) * static_cast<size_t>(newCapacity)));
    // Only added slots are initialised: going from 16 to 32 fills slots 16 to 31. When shrinking,
    // the loop does not run, so the caller must already have released whatever the cut-off slots
    // held. A caller that has reset its capacity to 0 gets every slot rewritten.
    for (int32_t i = (oldCapacity < 0 ? 0 : oldCapacity); i < newCapacity; ++i)
    {
        grown[i] = RValue_MakeUndefined();
    }
    return grown;
}

// Covers from up to but not including to, so an empty range touches nothing, even when the storage
// pointer is null.
void Sequence_ReleaseRange(RValue* entries, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i)
    {
        DsValue_Release(&entries[i]);
    }
}

void Sequence_Visit(const RValue* entries, int32_t count, DsValueVisitor visit, void* context)
{
    for (int32_t i = 0; i < count; ++i)
    {
        visit(&entries[i], context);
    }
}

// Hands a stored value to the caller: *result gets its own reference and the
// slot gives up the structure's, leaving it undefined.
void Sequence_TakeOut(RValue* result, RValue* slot)
{
    // The caller's reference is taken before the slot's is given up; in the reverse order a value
    // held only by this slot would be gone before it could be copied.
    RValue_Assign(result, slot);
    DsValue_Release(slot);
}

} // namespace

// ---- Stack ------------------------------------------------------------------

CDS_Stack::CDS_Stack() : m_Count(0), m_Capacity(0), m_pEntries(nullptr), m_pProxy(nullptr) {}

CDS_Stack::~CDS_Stack()
{
    Clear();
}

// Static, so that its address can be handed over as a plain callback with the stack itself as
// owner. Only slots below the count are reported, which is why the count has to keep pace with the
// stores.
void CDS_Stack::Visit(const void* owner, DsValueVisitor visit, void* context)
{
    const CDS_Stack* self = static_cast<const CDS_Stack*>(owner);
    Sequence_Visit(self->m_pEntries, self->m_Count, visit, context);
}

void CDS_Stack::Reserve(int32_t capacity)
{
    m_pEntries = Sequence_Resize(m_pEntries, m_Capacity, capacity);
    m_Capacity = capacity;
}

void CDS_Stack::Push(const RValue* value)
{
    if (m_Count >= m_Capacity)
    {
        // A full stack grows from its count: with 16 values in 16 slots, the new capacity is 32
        // and the next value goes to slot 16.
        Reserve(m_Count + kDsSequenceGrowth);
    }
    DsValue_Store(&m_pProxy, kDsStructureStack, this, &CDS_Stack::Visit, &m_pEntries[m_Count], value);
    // Raised only after the store, so Visit never reports the new slot before it holds its value.
    ++m_Count;
}

bool CDS_Stack::Pop(RValue* result)
{
    if (m_Count <= 0)
    {
        return false;
    }
    // Lowering the count first makes it the index of the old top: with three values it becomes 2,
    // and slot 2 is emptied.
    --m_Count;
    Sequence_TakeOut(result, &m_pEntries[m_Count]);
    return true;
}

// The pointer refers to the slot itself, so it must not be kept across a change to the stack: a
// push may move the whole block, and a pop or clear releases the value.
const RValue* CDS_Stack::Top() const
{
    return m_Count > 0 ? &m_pEntries[m_Count - 1] : nullptr;
}

void CDS_Stack::Clear()
{
    // Going up to the count is enough here, because slots from the count to the capacity are
    // already undefined.
    Sequence_ReleaseRange(m_pEntries, 0, m_Count);
    m_Count = 0;
    m_Capacity = 0;
    ZK_FREE(m_pEntries);
    m_pEntries = nullptr;
    DsProxy_Detach(&m_pProxy);
}

void CDS_Stack::Assign(const CDS_Stack* source)
{
    if (source == this)
    {
        return;
    }
    if (source == nullptr)
    {
        Clear();
        return;
    }
    // The old values must go before Reserve, which may shrink the block and cut off slots without
    // releasing them.
    Sequence_ReleaseRange(m_pEntries, 0, m_Count);
    m_Count = 0;
    if (m_Capacity != source->m_Capacity)
    {
        // Taking over the source's capacity, not just its count, guarantees room for the copy
        // loop, since a source's count never exceeds its capacity.
        Reserve(source->m_Capacity);
    }
    for (int32_t i = 0; i < source->m_Count; ++i)
    {
        DsValue_Store(&m_pProxy, kDsStructureStack, this, &CDS_Stack::Visit, &m_pEntries[i], &source->m_pEntries[i]);
    }
    m_Count = source->m_Count;
}

// ---- Queue ------------------------------------------------------------------

CDS_Queue::CDS_Queue() : m_Tail(0), m_Head(0), m_Capacity(0), m_pEntries(nullptr), m_pProxy(nullptr) {}

// Clear releases the values but keeps the block, so the destructor has to free it separately.
CDS_Queue::~CDS_Queue()
{
    Clear();
    ZK_FREE(m_pEntries);
    m_pEntries = nullptr;
}

// Walks the whole capacity instead of head to tail; slots outside the live range are undefined and
// hold no reference.
void CDS_Queue::Visit(const void* owner, DsValueVisitor visit, void* context)
{
    const CDS_Queue* self = static_cast<const CDS_Queue*>(owner);
    Sequence_Visit(self->m_pEntries, self->m_Capacity, visit, context);
}

void CDS_Queue::Reserve(int32_t capacity)
{
    m_pEntries = Sequence_Resize(m_pEntries, m_Capacity, capacity);
    m_Capacity = capacity;
}

void CDS_Queue::Enqueue(const RValue* value)
{
    // Only the tail is tested against the capacity. Slots freed in front of the head are not
    // reused until Compact moves the live values down and lowers the tail.
    if (m_Tail >= m_Capacity)
    {
        Reserve(m_Tail + kDsSequenceGrowth);
    }
    DsValue_Store(&m_pProxy, kDsStructureQueue, this, &CDS_Queue::Visit, &m_pEntries[m_Tail], value);
    ++m_Tail;
}

// Moves the live values to the front. The slots they leave behind are reset
// to undefined: the references moved with the values, and a stale copy left
// there would be released a second time by a later store or clear.
void CDS_Queue::Compact()
{
    const int32_t live = m_Tail - m_Head;
    // The slots in front of the head were emptied by earlier dequeues, so overwriting them loses
    // no reference. The bytes move without any reference being added or dropped.
    std::memmove(static_cast<void*>(m_pEntries), static_cast<const void*>(&m_pEntries[m_Head]),
                 sizeof(RValue) * static_cast<size_t>(live));
    // With head 21 and tail 40, 19 values move to slots 0 to 18, and slots 19 to 39 are reset. The
    // loop needs the old tail, so m_Tail is changed only afterwards.
    for (int32_t i = live; i < m_Tail; ++i)
    {
        m_pEntries[i] = RValue_MakeUndefined();
    }
    m_Tail = live;
    m_Head = 0;
}

bool CDS_Queue::Dequeue(RValue* result)
{
    if (m_Tail == m_Head)
    {
        return false;
    }
    Sequence_TakeOut(result, &m_pEntries[m_Head]);
    ++m_Head;
    // Both conditions keep the moves rare in relation to the dequeues. With tail 33, head 17
    // compacts because 33 / 2 is 16; with tail 34, head 17 does not, and the queue waits for head
    // 18. A long queue that is emptied past this point ends with both indexes back at 0.
    if (m_Head > kDsQueueCompactHead && m_Head > m_Tail / 2)
    {
        Compact();
    }
    return true;
}

const RValue* CDS_Queue::Head() const
{
    return m_Tail != m_Head ? &m_pEntries[m_Head] : nullptr;
}

const RValue* CDS_Queue::Tail() const
{
    return m_Tail != m_Head ? &m_pEntries[m_Tail - 1] : nullptr;
}

void CDS_Queue::Clear()
{
    Sequence_ReleaseRange(m_pEntries, 0, m_Capacity);
    m_Tail = 0;
    m_Head = 0;
    // The block is still allocated, but a capacity of 0 makes the next Enqueue go through Reserve,
    // which resizes it and sets all its slots to undefined again.
    m_Capacity = 0;
    DsProxy_Detach(&m_pProxy);
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    if (source == this)
    {
        return;
    }
    if (source == nullptr)
    {
        Clear();
        return;
    }
    Sequence_ReleaseRange(m_pEntries, 0, m_Capacity);
    m_Tail = 0;
    m_Head = 0;
    if (m_Capacity != source->m_Capacity)
    {
        Reserve(source->m_Capacity);
    }
    // Values keep their slot numbers, so the copy has the same head and tail as the source,
    // including the gap in front of the head, whose slots stay undefined.
    for (int32_t i = source->m_Head; i < source->m_Tail; ++i)
    {
        DsValue_Store(&m_pProxy, kDsStructureQueue, this, &CDS_Queue::Visit, &m_pEntries[i], &source->m_pEntries[i]);
    }
    m_Tail = source->m_Tail;
    m_Head = source->m_Head;
}

// ---- Priority queue ---------------------------------------------------------

CDS_Priority::CDS_Priority()
    : m_Count(0), m_ValueCapacity(0), m_pValues(nullptr), m_PriorityCapacity(0), m_pPriorities(nullptr),
      m_pProxy(nullptr)
{
}

CDS_Priority::~CDS_Priority()
{
    Clear();
}

// Both arrays are walked to their full capacity, independent of the count. Entries are therefore
// reported even while ReadFromString has not yet set the count.
void CDS_Priority::Visit(const void* owner, DsValueVisitor visit, void* context)
{
    const CDS_Priority* self = static_cast<const CDS_Priority*>(owner);
    Sequence_Visit(self->m_pValues, self->m_ValueCapacity, visit, context);
    Sequence_Visit(self->m_pPriorities, self->m_PriorityCapacity, visit, context);
}

// Both arrays are always resized together, which lets Add test only the value capacity before
// writing to either one.
void CDS_Priority::Reserve(int32_t capacity)
{
    m_pValues = Sequence_Resize(m_pValues, m_ValueCapacity, capacity);
    m_ValueCapacity = capacity;
    m_pPriorities = Sequence_Resize(m_pPriorities, m_PriorityCapacity, capacity);
    m_PriorityCapacity = capacity;
}

// Stores with the proxy made when either half of the entry needs it.
void CDS_Priority::Store(RValue* slot, const RValue* value, const RValue* other)
{
    // The proxy is requested with both halves in view, so it already exists for the first store of
    // an entry even when only the second half calls for it.
    DS_GCProxy* proxy = DsProxy_Need(&m_pProxy, kDsStructurePriority, this, &CDS_Priority::Visit, value, other);
    DsRootScope scope(proxy);
    DsValue_Assign(slot, value);
}

void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    if (m_Count >= m_ValueCapacity)
    {
        Reserve(m_Count + kDsSequenceGrowth);
    }
    Store(&m_pValues[m_Count], value, priority);
    Store(&m_pPriorities[m_Count], priority, value);
    ++m_Count;
}

// A linear scan using the current comparison precision, returning the first match or -1. Among
// equal values, the lowest index is not necessarily the oldest entry, because RemoveAt moves the
// last entry into freed places.
int32_t CDS_Priority::FindValue(const RValue* value) const
{
    const double precision = Ds_GetPrecision();
    for (int32_t i = 0; i < m_Count; ++i)
    {
        if (DsValue_Compare(&m_pValues[i], value, precision) == 0)
        {
            return i;
        }
    }
    return -1;
}

// Ties keep the lower index; an incomparable pair counts as below.
int32_t CDS_Priority::FindBest(bool highest) const
{
    if (m_Count <= 0)
    {
        return -1;
    }
    const double precision = Ds_GetPrecision();
    int32_t best = 0;
    for (int32_t i = 1; i < m_Count; ++i)
    {
        const int order = DsValue_Compare(&m_pPriorities[i], &m_pPriorities[best], precision);
        // With priorities 3, 7, 7, 1 the highest scan stops changing at index 1, since the second
        // 7 compares as equal, and the lowest scan ends at index 3.
        if (highest ? order >= 1 : order < 0)
        {
            best = i;
        }
    }
    return best;
}

const RValue* CDS_Priority::FindPriority(const RValue* value) const
{
    const int32_t index = FindValue(value);
    return index >= 0 ? &m_pPriorities[index] : nullptr;
}

const RValue* CDS_Priority::FindMin() const
{
    const int32_t index = FindBest(false);
    return index >= 0 ? &m_pValues[index] : nullptr;
}

const RValue* CDS_Priority::FindMax() const
{
    const int32_t index = FindBest(true);
    return index >= 0 ? &m_pValues[index] : nullptr;
}

// Releases entry `index` and moves the last entry into it. The last slots are
// reset to undefined, since their references moved with the entry.
void CDS_Priority::RemoveAt(int32_t index)
{
    const int32_t last = m_Count - 1;
    DsValue_Release(&m_pValues[index]);
    DsValue_Release(&m_pPriorities[index]);
    // With five entries, removing index 1 moves entry 4 into it and leaves four. When the last
    // entry itself is removed, its two slots are already undefined from the releases above. The
    // index must be below the count; callers pass only one found by a scan.
    if (index != last)
    {
        m_pValues[index] = m_pValues[last];
        m_pPriorities[index] = m_pPriorities[last];
        m_pValues[last] = RValue_MakeUndefined();
        m_pPriorities[last] = RValue_MakeUndefined();
    }
    m_Count = last;
}

void CDS_Priority::DeleteMin(RValue* result)
{
    const RValue zero = RValue_MakeReal(0.0);
    RValue_Assign(result, &zero);
    const int32_t index = FindBest(false);
    if (index >= 0)
    {
        // The result takes its own reference first, because RemoveAt releases the slot and may put
        // another entry there.
        RValue_Assign(result, &m_pValues[index]);
        RemoveAt(index);
    }
}

void CDS_Priority::DeleteMax(RValue* result)
{
    const RValue zero = RValue_MakeReal(0.0);
    RValue_Assign(result, &zero);
    const int32_t index = FindBest(true);
    if (index >= 0)
    {
        RValue_Assign(result, &m_pValues[index]);
        RemoveAt(index);
    }
}

void CDS_Priority::DeleteValue(const RValue* value)
{
    const int32_t index = FindValue(value);
    if (index >= 0)
    {
        RemoveAt(index);
    }
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority)
{
    const int32_t index = FindValue(value);
    if (index >= 0)
    {
        // Only the priority slot is rewritten and the entry stays where it is; no reordering is
        // needed, because the extremes are searched afresh on each request. With duplicate values
        // only the first match changes, and an absent value changes nothing.
        Store(&m_pPriorities[index], priority, &m_pValues[index]);
    }
}

void CDS_Priority::Clear()
{
    Sequence_ReleaseRange(m_pValues, 0, m_ValueCapacity);
    Sequence_ReleaseRange(m_pPriorities, 0, m_PriorityCapacity);
    m_Count = 0;
    m_ValueCapacity = 0;
    m_PriorityCapacity = 0;
    ZK_FREE(m_pValues);
    ZK_FREE(m_pPriorities);
    m_pValues = nullptr;
    m_pPriorities = nullptr;
    DsProxy_Detach(&m_pProxy);
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    if (source == this)
    {
        return;
    }
    if (source == nullptr)
    {
        Clear();
        return;
    }
    // Both halves are released before Reserve can shrink the arrays; slots beyond the count are
    // undefined already.
    Sequence_ReleaseRange(m_pValues, 0, m_Count);
    Sequence_ReleaseRange(m_pPriorities, 0, m_Count);
    m_Count = 0;
    if (m_ValueCapacity != source->m_ValueCapacity)
    {
        Reserve(source->m_ValueCapacity);
    }
    for (int32_t i = 0; i < source->m_Count; ++i)
    {
        Store(&m_pValues[i], &source->m_pValues[i], &source->m_pPriorities[i]);
        Store(&m_pPriorities[i], &source->m_pPriorities[i], &source->m_pValues[i]);
    }
    m_Count = source->m_Count;
}

// ---- Text form --------------------------------------------------------------

namespace
{

// Starting size of a stream being written; it grows as needed.
constexpr int64_t kDsSequenceStreamStart = 256;

void Sequence_WriteValues(CStream* stream, const RValue* entries, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        DsValue_Write(stream, &entries[i]);
    }
}

// Values are read into a scratch value first and stored from there.
void Sequence_ReleaseScratch(RValue* scratch)
{
    // Assigning undefined drops the reference the scratch still holds from the last value read;
    // the containers keep their own.
    const RValue undefined = RValue_MakeUndefined();
    RValue_Assign(scratch, &undefined);
}

int32_t Sequence_Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

char* CDS_Stack::WriteToString() const
{
    CStream stream(kDsSequenceStreamStart);
    DsText_BeginWrite(&stream, kDsTextCodeStack);
    stream.WriteInt32(m_Count);
    Sequence_WriteValues(&stream, m_pEntries, m_Count);
    char* text = nullptr;
    DsText_EndWrite(&stream, &text);
    return text;
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy)
{
    CStream stream(0);
    const int32_t version = DsText_BeginRead(&stream, text, kDsTextCodeStack);
    if (version == 0)
    {
        return false;
    }
    const int32_t mode = DsText_ModeFor(version, legacy);
    Clear();
    const int32_t count = DsText_ReadCount(&stream);
    Reserve(count);
    RValue scratch = RValue_MakeUndefined();
    for (int32_t i = 0; i < count; ++i)
    {
        DsValue_Read(&scratch, &stream, mode);
        DsValue_Store(&m_pProxy, kDsStructureStack, this, &CDS_Stack::Visit, &m_pEntries[i], &scratch);
        // Updated after each value rather than once at the end, because Visit reports only slots
        // below the count and later reads may run while earlier values are already stored.
        m_Count = i + 1;
    }
    Sequence_ReleaseScratch(&scratch);
    return true;
}

char* CDS_Queue::WriteToString() const
{
    CStream stream(kDsSequenceStreamStart);
    DsText_BeginWrite(&stream, kDsTextCodeQueue);
    stream.WriteInt32(m_Tail);
    stream.WriteInt32(m_Head);
    stream.WriteInt32(m_Capacity);
    // Every allocated slot is written, dead ones included, so the reader can restore the same head
    // and tail positions.
    Sequence_WriteValues(&stream, m_pEntries, m_Capacity);
    char* text = nullptr;
    DsText_EndWrite(&stream, &text);
    return text;
}

// Slots outside head .. tail - 1 carry no meaning: they are read and dropped,
// so they stay undefined here. A forged head or tail is clamped into the
// slots read, keeping every later access inside the storage.
bool CDS_Queue::ReadFromString(const char* text, bool legacy)
{
    CStream stream(0);
    const int32_t version = DsText_BeginRead(&stream, text, kDsTextCodeQueue);
    if (version == 0)
    {
        return false;
    }
    const int32_t mode = DsText_ModeFor(version, legacy);
    // Runs only once the header has been accepted, so a rejected text leaves the queue as it was.
    // It also sets the capacity to 0, so Reserve makes every slot undefined, including those the
    // loop below skips.
    Clear();
    const int32_t tail = stream.ReadInt32();
    const int32_t head = stream.ReadInt32();
    const int32_t slots = DsText_ReadCount(&stream);
    Reserve(slots);
    // The tail is clamped first because it is the upper bound for the head. With 16 slots, a tail
    // of 40 becomes 16 and a head of -3 becomes 0; a head above the tail is pulled down to it,
    // giving an empty queue.
    m_Tail = Sequence_Clamp(tail, 0, slots);
    m_Head = Sequence_Clamp(head, 0, m_Tail);
    RValue scratch = RValue_MakeUndefined();
    for (int32_t i = 0; i < slots; ++i)
    {
        // Read even for a slot that is not kept, since each read advances the stream to the next
        // value.
        DsValue_Read(&scratch, &stream, mode);
        if (i >= m_Head && i < m_Tail)
        {
            DsValue_Store(&m_pProxy, kDsStructureQueue, this, &CDS_Queue::Visit, &m_pEntries[i], &scratch);
        }
    }
    Sequence_ReleaseScratch(&scratch);
    return true;
}

char* CDS_Priority::WriteToString() const
{
    CStream stream(kDsSequenceStreamStart);
    DsText_BeginWrite(&stream, kDsTextCodePriority);
    stream.WriteInt32(m_Count);
    // All priorities come before all values: two entries are written as priority 0, priority 1,
    // value 0, value 1. ReadFromString has to use the same order.
    Sequence_WriteValues(&stream, m_pPriorities, m_Count);
    Sequence_WriteValues(&stream, m_pValues, m_Count);
    char* text = nullptr;
    DsText_EndWrite(&stream, &text);
    return text;
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy)
{
    CStream stream(0);
    const int32_t version = DsText_BeginRead(&stream, text, kDsTextCodePriority);
    if (version == 0)
    {
        return false;
    }
    const int32_t mode = DsText_ModeFor(version, legacy);
    Clear();
    const int32_t count = DsText_ReadCount(&stream);
    Reserve(count);
    RValue scratch = RValue_MakeUndefined();
    for (int32_t i = 0; i < count; ++i)
    {
        DsValue_Read(&scratch, &stream, mode);
        // The matching value has not been read yet, so no other half is passed; the second loop
        // makes its own proxy request for each value.
        Store(&m_pPriorities[i], &scratch, nullptr);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        DsValue_Read(&scratch, &stream, mode);
        Store(&m_pValues[i], &scratch, nullptr);
    }
    // Set once both halves of every entry are in place, so the count never covers a priority
    // without its value.
    m_Count = count;
    Sequence_ReleaseScratch(&scratch);
    return true;
}
