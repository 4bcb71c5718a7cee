// CDS_List: the growable array behind every ds_list, the collision and
// instance list queries and decoded JSON arrays. Values live in one
// contiguous block; slots from count to capacity - 1 hold real 0.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Support/DsValue.h"

#include <cstdint>

// Add grows by capacity / 8, but at least this many slots.
constexpr int32_t kDsListMinGrowth = 16;
constexpr int32_t kDsListGrowthDivisor = 8;
// Insert and Set grow by exactly this many slots.
constexpr int32_t kDsListInsertGrowth = 16;
// Highest index Set can grow the list to (index + 1 + the growth must fit).
constexpr int32_t kDsListMaxSetIndex = INT32_MAX - kDsListInsertGrowth - 1;
// Swaps per entry that a shuffle makes.
constexpr int32_t kDsListShuffleSwapsPerEntry = 8;

constexpr const char* kDsListNegativeIndex = "DS_LIST index is negative (%d)\n";

class CDS_List
{
  public:
    CDS_List();
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const RValue* value);
    // Index 0 .. count (count appends); anything else does nothing.
    void Insert(int32_t index, const RValue* value);
    // Negative index: runtime error, result null. Beyond the count: the list
    // grows to index + 1. `oldValue` (may be null) receives the old entry.
    RValue* Set(int32_t index, const RValue* value, RValue* oldValue);
    void Replace(int32_t index, const RValue* value);
    void Delete(int32_t index);
    // Null outside 0 .. count-1.
    RValue* GetValue(int32_t index);
    int32_t FindIndex(const RValue* value) const;
    int32_t Size() const { return m_Count; }
    int32_t Empty() const { return m_Count == 0 ? 1 : 0; }
    void Sort(bool ascending);
    void Shuffle();
    // Destroys structures named by marked entries, releases every entry and
    // detaches the proxy; storage and capacity stay. Under the tables lock.
    void Clear();
    // Null clears. Otherwise takes the source's count, capacity and copies of
    // every slot; marked entries here are only released.
    void Assign(const CDS_List* source);

    int32_t Capacity() const { return m_Capacity; }
    RValue* Entries() { return m_pEntries; }
    DS_GCProxy* GetProxy() const { return m_pProxy; }
    int32_t* DestructionStamp() { return &m_DestructionStamp; }

    // Collector visit of entries 0 .. count-1.
    static void VisitValues(const void* owner, DsValueVisitor visit, void* context);

  private:
    bool GrowTo(int32_t capacity);
    bool ResizeTo(int32_t capacity);
    void Store(RValue* slot, const RValue* value);

    int32_t m_Count;
    int32_t m_Capacity;
    RValue* m_pEntries;
    int32_t m_DestructionStamp;
    DS_GCProxy* m_pProxy;
};

// interface settled
