// CDS_Map: the chained hash table behind every ds_map, asynchronous-event
// map, decoded JSON object and HTTP header map. Buckets keep their entries in
// insertion order; iteration runs bucket by bucket, then along each chain,
// and scripts see that order, so bucket count, hash and chain order are fixed.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Support/DsValue.h"

#include <cstdint>

constexpr int32_t kDsMapDefaultBuckets = 256;

constexpr const char* kDsMapIllegalKeyType = "Illegal key type for ds_map";

// A key and its value, in this order.
struct DsMapPair
{
    RValue key;
    RValue value;
};

struct DsMapEntry
{
    DsMapEntry* prev;
    DsMapEntry* next;
    uint32_t hash;
    DsMapPair* pair;
};

struct DsMapBucket
{
    DsMapEntry* first;
    DsMapEntry* last;
};

struct DsMapTable
{
    DsMapBucket* buckets;
    int32_t mask;
    int32_t count;
};

// Hash of a key by its kind (CRC-32 register without the final inversion).
uint32_t DsMap_HashKey(const RValue* key);

class CDS_Map
{
  public:
    CDS_Map();
    // `bucketCount` below 1 is taken as 1.
    explicit CDS_Map(int32_t bucketCount);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // Pointers handed out stay valid until the map changes.
    DsMapPair* Find(const RValue* key);
    int32_t Exists(const RValue* key);
    // 1 added, 0 when an equal key is present (nothing changes).
    int32_t Add(const RValue* key, const RValue* value);
    // Appends without looking for an equal key (the old colon text form
    // lists its entries as they were, repeats included).
    void AppendUnchecked(const RValue* key, const RValue* value);
    // Overwrites in place or appends; `oldValue` (may be null) receives the
    // previous value, or a copy of the new one when the key was missing.
    void Set(const RValue* key, const RValue* value, RValue* oldValue);
    // 1 replaced, 0 when the key was missing and has been added.
    int32_t Replace(const RValue* key, const RValue* value);
    void Delete(const RValue* key);
    int32_t Size() const { return m_pTable->count; }
    int32_t Empty() const { return m_pTable->count == 0 ? 1 : 0; }
    RValue* FindFirst();
    RValue* FindLast();
    RValue* FindNext(const RValue* key);
    RValue* FindPrevious(const RValue* key);
    // Destroys structures named by marked values, releases everything and
    // detaches the proxy; under the tables lock.
    void Clear();
    // Copies the source's entries in its iteration order into this map's own
    // buckets; marked values here are only released.
    void Assign(const CDS_Map* source);

    int32_t BucketCount() const { return m_pTable->mask + 1; }
    const DsMapTable* Table() const { return m_pTable; }
    DS_GCProxy* GetProxy() const { return m_pProxy; }
    int32_t* DestructionStamp() { return &m_DestructionStamp; }

    // Collector visit of every key and value.
    static void VisitValues(const void* owner, DsValueVisitor visit, void* context);

  private:
    void Init(int32_t bucketCount);
    DsMapEntry* FindEntry(const RValue* key, uint32_t hash) const;
    DsMapEntry* FindEntryByWalk(const RValue* key) const;
    DsMapEntry* FirstEntry() const;
    DsMapEntry* LastEntry() const;
    DsMapEntry* NextEntry(const DsMapEntry* entry) const;
    DsMapEntry* PreviousEntry(const DsMapEntry* entry) const;
    void Append(uint32_t hash, const RValue* key, const RValue* value);
    void FreeEntries(bool releaseNested);
    DS_GCProxy* NeedProxy(const RValue* a, const RValue* b);

    DsMapTable* m_pTable;
    int32_t m_DestructionStamp;
    DS_GCProxy* m_pProxy;
};

// interface settled
