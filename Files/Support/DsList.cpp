#include "Files/Support/DsList.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Support/Random.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Sort order of one comparison: the data-structure comparison, negated for a
// descending sort. Any positive result puts the left value after the right.
struct SortOrder
{
    double precision;
    int direction;

    bool After(const RValue* left, const RValue* right) const
    {
        return DsValue_Compare(left, right, precision) * direction > 0;
    }
};

// Bottom-up merge sort over bitwise copies. It stays inside its buffers
// whatever the comparison answers (the comparison is no total order across
// kinds), and it leaves the list untouched when a comparison raises an
// error, because the result is written back only at the end.
void MergeSort(RValue* values, int32_t count, const SortOrder& order)
{
    std::vector<RValue> from(values, values + count);
    std::vector<RValue> to(static_cast<size_t>(count));
    for (int32_t width = 1; width < count; width *= 2)
    {
        for (int32_t start = 0; start < count; start += 2 * width)
        {
            const int32_t middle = std::min(start + width, count);
            const int32_t end = std::min(start + 2 * width, count);
            int32_t left = start;
            int32_t right = middle;
            int32_t out = start;
            while (left < middle && right < end)
            {
                if (order.After(&from[left], &from[right]))
                    to[out++] = from[right++];
                else
                    to[out++] = from[left++];
            }
            while (left < middle)
                to[out++] = from[left++];
            while (right < end)
                to[out++] = from[right++];
        }
        from.swap(to);
    }
    if (count > 0)
        std::memcpy(values, from.data(), sizeof(RValue) * static_cast<size_t>(count));
}
} // namespace

CDS_List::CDS_List() : m_Count(0), m_Capacity(0), m_pEntries(nullptr), m_DestructionStamp(0), m_pProxy(nullptr)
{
}

CDS_List::~CDS_List()
{
    Clear();
    ZK_FREE(m_pEntries);
    m_pEntries = nullptr;
    DsProxy_Detach(&m_pProxy);
}

// New slots hold real 0 (all-zero bytes). False when the storage could not
// grow; the list is then unchanged.
bool CDS_List::GrowTo(int32_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    void* grown = ZK_REALLOC(m_pEntries, sizeof(RValue) * static_cast<size_t>(capacity));
    if (grown == nullptr)
        return false;
    m_pEntries = static_cast<RValue*>(grown);
    std::memset(m_pEntries + m_Capacity, 0, sizeof(RValue) * static_cast<size_t>(capacity - m_Capacity));
    m_Capacity = capacity;
    return true;
}

// Exactly `capacity` slots, new ones real 0; the caller has released every
// slot that goes away.
bool CDS_List::ResizeTo(int32_t capacity)
{
    if (capacity >= m_Capacity)
        return GrowTo(capacity);
    if (capacity <= 0)
    {
        ZK_FREE(m_pEntries);
        m_pEntries = nullptr;
        m_Capacity = 0;
        return true;
    }
    void* shrunk = ZK_REALLOC(m_pEntries, sizeof(RValue) * static_cast<size_t>(capacity));
    if (shrunk == nullptr)
        return false;
    m_pEntries = static_cast<RValue*>(shrunk);
    m_Capacity = capacity;
    return true;
}

void CDS_List::Store(RValue* slot, const RValue* value)
{
    DsValue_Store(&m_pProxy, kDsStructureList, this, &CDS_List::VisitValues, slot, value);
}

void CDS_List::Add(const RValue* value)
{
    if (m_Count >= m_Capacity)
    {
        int32_t step = m_Capacity / kDsListGrowthDivisor;
        if (step < kDsListMinGrowth)
            step = kDsListMinGrowth;
        if (!GrowTo(m_Count + step))
            return;
    }
    Store(&m_pEntries[m_Count], value);
    ++m_Count;
}

void CDS_List::Insert(int32_t index, const RValue* value)
{
    if (index < 0 || index > m_Count)
        return;
    if (index == m_Count)
    {
        Add(value);
        return;
    }
    if (m_Count >= m_Capacity && !GrowTo(m_Count + kDsListInsertGrowth))
        return;
    std::memmove(&m_pEntries[index + 1], &m_pEntries[index], sizeof(RValue) * static_cast<size_t>(m_Count - index));
    m_pEntries[index] = RValue_MakeKind(kRValueUnset);
    Store(&m_pEntries[index], value);
    ++m_Count;
}

RValue* CDS_List::Set(int32_t index, const RValue* value, RValue* oldValue)
{
    if (index < 0)
    {
        RaiseRuntimeError(kDsListNegativeIndex, index);
        return nullptr;
    }
    if (index >= m_Count)
    {
        // A slot count past the 32-bit range cannot be held: nothing changes.
        if (index > kDsListMaxSetIndex)
            return nullptr;
        const int32_t count = index + 1;
        if (count >= m_Capacity && !GrowTo(count + kDsListInsertGrowth))
            return nullptr;
        // Slots past the old count may hold undefined after a Clear.
        for (int32_t i = m_Count; i < count; ++i)
        {
            DsValue_Release(&m_pEntries[i]);
            m_pEntries[i] = RValue_MakeReal(0.0);
        }
        m_Count = count;
    }
    if (oldValue != nullptr)
        DsValue_Assign(oldValue, &m_pEntries[index]);
    Store(&m_pEntries[index], value);
    return oldValue;
}

void CDS_List::Replace(int32_t index, const RValue* value)
{
    if (index < 0 || index >= m_Count)
        return;
    Store(&m_pEntries[index], value);
}

void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= m_Count)
        return;
    DsValue_Release(&m_pEntries[index]);
    std::memmove(&m_pEntries[index], &m_pEntries[index + 1],
                 sizeof(RValue) * static_cast<size_t>(m_Count - index - 1));
    m_pEntries[m_Count - 1] = RValue_MakeReal(0.0);
    --m_Count;
}

RValue* CDS_List::GetValue(int32_t index)
{
    if (index < 0 || index >= m_Count)
        return nullptr;
    return &m_pEntries[index];
}

int32_t CDS_List::FindIndex(const RValue* value) const
{
    const double precision = Ds_GetPrecision();
    for (int32_t i = 0; i < m_Count; ++i)
    {
        if (DsValue_Compare(&m_pEntries[i], value, precision) == 0)
            return i;
    }
    return -1;
}

void CDS_List::Sort(bool ascending)
{
    if (m_Count < 2)
        return;
    MergeSort(m_pEntries, m_Count, SortOrder{Ds_GetPrecision(), ascending ? 1 : -1});
}

void CDS_List::Shuffle()
{
    if (m_Count < 1)
        return;
    const int64_t swaps = static_cast<int64_t>(m_Count) * kDsListShuffleSwapsPerEntry;
    for (int64_t n = 0; n < swaps; ++n)
    {
        const int32_t i = Random_Int(m_Count);
        const int32_t j = Random_Int(m_Count);
        const RValue held = m_pEntries[i];
        m_pEntries[i] = m_pEntries[j];
        m_pEntries[j] = held;
    }
}

void CDS_List::Clear()
{
    DsTablesLock lock;
    DsDestruction_Enter();
    DsDestruction_Begin(&m_DestructionStamp, kDsStructureList);
    // The count drops only at the end: a nested destruction reaching back
    // here finds this list already being destroyed and leaves it alone.
    for (int32_t i = 0; i < m_Count; ++i)
        DsValue_ReleaseNested(&m_pEntries[i]);
    m_Count = 0;
    DsDestruction_Leave();
    DsProxy_Detach(&m_pProxy);
}

void CDS_List::Assign(const CDS_List* source)
{
    if (source == this)
        return;
    if (source == nullptr)
    {
        Clear();
        return;
    }
    for (int32_t i = 0; i < m_Capacity; ++i)
        DsValue_Release(&m_pEntries[i]);
    if (!ResizeTo(source->m_Capacity))
    {
        m_Count = 0;
        return;
    }
    if (m_pProxy == nullptr && source->m_pProxy != nullptr)
        m_pProxy = new DS_GCProxy(kDsStructureList, this, &CDS_List::VisitValues);
    DsRootScope scope(m_pProxy);
    for (int32_t i = 0; i < source->m_Capacity; ++i)
        DsValue_Assign(&m_pEntries[i], &source->m_pEntries[i]);
    m_Count = source->m_Count;
}

void CDS_List::VisitValues(const void* owner, DsValueVisitor visit, void* context)
{
    const CDS_List* list = static_cast<const CDS_List*>(owner);
    for (int32_t i = 0; i < list->m_Count; ++i)
        visit(&list->m_pEntries[i], context);
}
