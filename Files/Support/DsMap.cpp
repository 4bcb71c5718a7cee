/*
 * Implements the chained hash table for script values. DsMap_HashKey turns a key into a 32-bit
 * hash, the hash masked by bucket count minus one picks a chain, and both the hash and
 * DsValue_Compare must agree before an entry counts as found. New pairs go through Append at the
 * tail of their chain, with the collector proxy settled beforehand by NeedProxy or Assign.
 * Iteration by key works differently: it searches the whole table by comparison, then steps along
 * the chain or on to the next filled bucket. Emptying the map keeps the bucket array, which lives
 * until the destructor.
 */
#include "Files/Support/DsMap.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/Checksum.h"

#include <cstring>

namespace
{
// Bytes of a pointer key that feed the hash.
constexpr int64_t kPointerHashBytes = 4;

uint32_t HashDouble(double x)
{
    return Crc32_Buffer(&x, sizeof(x));
}

// Only Set applies this filter. Add, Replace and AppendUnchecked take further kinds, such as null
// or vectors, which DsMap_HashKey can still hash.
bool IsLegalSetKey(uint32_t kind)
{
    switch (kind)
    {
    case kRValueReal:
    case kRValueString:
    case kRValueArray:
    case kRValuePtr:
    case kRValueUndefined:
    case kRValueObject:
    case kRValueInt32:
    case kRValueInt64:
    case kRValueBool:
        return true;
    default:
        return false;
    }
}

void FreeEntry(DsMapEntry* entry)
{
    delete entry->pair;
    delete entry;
}
} // namespace

// Numeric kinds are hashed as doubles, so an int32 5 and a real 5.0 share a hash and a chain.
// Pointer kinds are hashed by address, so two arrays with equal contents usually land apart. Kinds
// without a case, undefined among them, give 0 and therefore use bucket 0.
uint32_t DsMap_HashKey(const RValue* key)
{
    switch (RValue_Kind(key))
    {
    case kRValueReal:
        return HashDouble(key->val);
    case kRValueString:
        return Crc32_StringChecked(key->pString != nullptr ? key->pString->m_pText : nullptr);
    case kRValueArray:
    case kRValuePtr:
    case kRValueVec3:
    case kRValueObject:
    case kRValueVec4:
    case kRValueVec44:
    case kRValueAccessor:
    {
        // Widening to 64 bits gives the hash at least four bytes to read whatever the pointer size
        // is.
        uint64_t bits = reinterpret_cast<uintptr_t>(key->ptr);
        return Crc32_Buffer(&bits, kPointerHashBytes);
    }
    case kRValueInt32:
    case kRValueInt64:
    case kRValueNull:
    case kRValueBool:
    case kRValueIterator:
    {
        // The mask strips flag bits on a copy, leaving the caller's key unchanged.
        RValue plain = *key;
        plain.kind &= kRValueKindMask;
        return HashDouble(RValue_ToReal(&plain));
    }
    default:
        return 0;
    }
}

CDS_Map::CDS_Map() : m_pTable(nullptr), m_DestructionStamp(0), m_pProxy(nullptr)
{
    Init(kDsMapDefaultBuckets);
}

CDS_Map::CDS_Map(int32_t bucketCount) : m_pTable(nullptr), m_DestructionStamp(0), m_pProxy(nullptr)
{
    Init(bucketCount);
}

void CDS_Map::Init(int32_t bucketCount)
{
    // The mask is count - 1; a count below 1 would index outside the array.
    if (bucketCount < 1)
        bucketCount = 1;
    m_pTable = new DsMapTable;
    // The trailing parentheses zero the buckets, so each chain starts with null ends. With 256
    // buckets the mask is 255 and the low eight bits of a hash choose the bucket; only a power of
    // two lets every bucket be reached.
    m_pTable->buckets = new DsMapBucket[bucketCount]();
    m_pTable->mask = bucketCount - 1;
    m_pTable->count = 0;
}

CDS_Map::~CDS_Map()
{
    Clear();
    delete[] m_pTable->buckets;
    delete m_pTable;
}

DS_GCProxy* CDS_Map::NeedProxy(const RValue* a, const RValue* b)
{
    return DsProxy_Need(&m_pProxy, kDsStructureMap, this, &CDS_Map::VisitValues, a, b);
}

// Comparing hashes first spares most value comparisons. A key that is equal within the precision
// but has another hash is not found here, though FindEntryByWalk would find it.
DsMapEntry* CDS_Map::FindEntry(const RValue* key, uint32_t hash) const
{
    const double precision = Ds_GetPrecision();
    for (DsMapEntry* entry = m_pTable->buckets[hash & m_pTable->mask].first; entry != nullptr; entry = entry->next)
    {
        if (entry->hash == hash && DsValue_Compare(&entry->pair->key, key, precision) == 0)
            return entry;
    }
    return nullptr;
}

DsMapPair* CDS_Map::Find(const RValue* key)
{
    DsMapEntry* entry = FindEntry(key, DsMap_HashKey(key));
    return entry != nullptr ? entry->pair : nullptr;
}

int32_t CDS_Map::Exists(const RValue* key)
{
    return Find(key) != nullptr ? 1 : 0;
}

// The caller must pass the hash of this same key, because it is stored and later used to locate
// the bucket again. Both halves start as undefined so that the assignments overwrite a defined
// value.
void CDS_Map::Append(uint32_t hash, const RValue* key, const RValue* value)
{
    DsMapPair* pair = new DsMapPair;
    pair->key = RValue_MakeUndefined();
    pair->value = RValue_MakeUndefined();
    DsValue_Assign(&pair->key, key);
    DsValue_Assign(&pair->value, value);
    DsMapEntry* entry = new DsMapEntry;
    entry->hash = hash;
    entry->pair = pair;
    entry->next = nullptr;
    DsMapBucket* bucket = &m_pTable->buckets[hash & m_pTable->mask];
    entry->prev = bucket->last;
    if (bucket->last != nullptr)
        bucket->last->next = entry;
    else
        bucket->first = entry;
    bucket->last = entry;
    ++m_pTable->count;
}

int32_t CDS_Map::Add(const RValue* key, const RValue* value)
{
    const uint32_t hash = DsMap_HashKey(key);
    if (FindEntry(key, hash) != nullptr)
        return 0;
    // The proxy is requested only after the duplicate check, so a refused key creates none. The
    // scope lasts through Append.
    DsRootScope scope(NeedProxy(key, value));
    Append(hash, key, value);
    return 1;
}

void CDS_Map::AppendUnchecked(const RValue* key, const RValue* value)
{
    DsRootScope scope(NeedProxy(key, value));
    Append(DsMap_HashKey(key), key, value);
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* oldValue)
{
    if (!IsLegalSetKey(RValue_Kind(key)))
        RaiseRuntimeError("%s", kDsMapIllegalKeyType);
    DsRootScope scope(NeedProxy(key, value));
    const uint32_t hash = DsMap_HashKey(key);
    DsMapEntry* entry = FindEntry(key, hash);
    if (entry != nullptr)
    {
        // The old value has to be copied out before the assignments below overwrite it.
        if (oldValue != nullptr)
            DsValue_Assign(oldValue, &entry->pair->value);
        // The stored key is replaced as well as the value. Its hash is the same, so the entry
        // keeps its bucket and its place in the iteration order.
        DsValue_Assign(&entry->pair->key, key);
        DsValue_Assign(&entry->pair->value, value);
        return;
    }
    if (oldValue != nullptr)
        DsValue_Assign(oldValue, value);
    Append(hash, key, value);
}

int32_t CDS_Map::Replace(const RValue* key, const RValue* value)
{
    DsMapEntry* entry = FindEntry(key, DsMap_HashKey(key));
    if (entry == nullptr)
    {
        Add(key, value);
        return 0;
    }
    // Only the value is offered to the proxy, since Replace, unlike Set, leaves the stored key as
    // it is.
    DsRootScope scope(NeedProxy(value, nullptr));
    DsValue_Assign(&entry->pair->value, value);
    return 1;
}

void CDS_Map::Delete(const RValue* key)
{
    const uint32_t hash = DsMap_HashKey(key);
    DsMapEntry* entry = FindEntry(key, hash);
    if (entry == nullptr)
        return;
    // An entry without a neighbour on one side is that end of its chain, so the bucket's own
    // pointer moves instead. A sole entry takes both else branches and leaves first and last null.
    DsMapBucket* bucket = &m_pTable->buckets[hash & m_pTable->mask];
    if (entry->prev != nullptr)
        entry->prev->next = entry->next;
    else
        bucket->first = entry->next;
    if (entry->next != nullptr)
        entry->next->prev = entry->prev;
    else
        bucket->last = entry->prev;
    // Deleting releases a marked value without destroying the structure it names, unlike Clear.
    DsValue_Release(&entry->pair->key);
    DsValue_Release(&entry->pair->value);
    FreeEntry(entry);
    --m_pTable->count;
}

DsMapEntry* CDS_Map::FirstEntry() const
{
    for (int32_t i = 0; i <= m_pTable->mask; ++i)
    {
        if (m_pTable->buckets[i].first != nullptr)
            return m_pTable->buckets[i].first;
    }
    return nullptr;
}

DsMapEntry* CDS_Map::LastEntry() const
{
    for (int32_t i = m_pTable->mask; i >= 0; --i)
    {
        if (m_pTable->buckets[i].last != nullptr)
            return m_pTable->buckets[i].last;
    }
    return nullptr;
}

DsMapEntry* CDS_Map::NextEntry(const DsMapEntry* entry) const
{
    if (entry->next != nullptr)
        return entry->next;
    // The stored hash gives the current bucket without rehashing the key: hash 0x1234 with mask
    // 255 is bucket 52, so the scan starts at 53.
    for (int32_t i = static_cast<int32_t>(entry->hash & m_pTable->mask) + 1; i <= m_pTable->mask; ++i)
    {
        if (m_pTable->buckets[i].first != nullptr)
            return m_pTable->buckets[i].first;
    }
    return nullptr;
}

DsMapEntry* CDS_Map::PreviousEntry(const DsMapEntry* entry) const
{
    if (entry->prev != nullptr)
        return entry->prev;
    // The index must be signed: from bucket 0 the scan starts at -1 and ends at once with null.
    for (int32_t i = static_cast<int32_t>(entry->hash & m_pTable->mask) - 1; i >= 0; --i)
    {
        if (m_pTable->buckets[i].last != nullptr)
            return m_pTable->buckets[i].last;
    }
    return nullptr;
}

// Walks in iteration order with the given key on the left, as iteration by
// key does; the hash is not consulted.
DsMapEntry* CDS_Map::FindEntryByWalk(const RValue* key) const
{
    const double precision = Ds_GetPrecision();
    // This costs time in proportion to the map's size, and the first match in iteration order
    // wins.
    for (DsMapEntry* entry = FirstEntry(); entry != nullptr; entry = NextEntry(entry))
    {
        if (DsValue_Compare(key, &entry->pair->key, precision) == 0)
            return entry;
    }
    return nullptr;
}

RValue* CDS_Map::FindFirst()
{
    DsMapEntry* entry = FirstEntry();
    return entry != nullptr ? &entry->pair->key : nullptr;
}

RValue* CDS_Map::FindLast()
{
    DsMapEntry* entry = LastEntry();
    return entry != nullptr ? &entry->pair->key : nullptr;
}

// Null means either that the key is missing or that it is the last one.
RValue* CDS_Map::FindNext(const RValue* key)
{
    DsMapEntry* entry = FindEntryByWalk(key);
    if (entry == nullptr)
        return nullptr;
    DsMapEntry* next = NextEntry(entry);
    return next != nullptr ? &next->pair->key : nullptr;
}

RValue* CDS_Map::FindPrevious(const RValue* key)
{
    DsMapEntry* entry = FindEntryByWalk(key);
    if (entry == nullptr)
        return nullptr;
    DsMapEntry* previous = PreviousEntry(entry);
    return previous != nullptr ? &previous->pair->key : nullptr;
}

void CDS_Map::FreeEntries(bool releaseNested)
{
    // Values are released in a first pass while all chains are still linked, because a nested
    // release can destroy other structures. Nodes are freed only in the second pass. Keys get a
    // plain release in both modes.
    for (int32_t i = 0; i <= m_pTable->mask; ++i)
    {
        for (DsMapEntry* entry = m_pTable->buckets[i].first; entry != nullptr; entry = entry->next)
        {
            if (releaseNested)
                DsValue_ReleaseNested(&entry->pair->value);
            else
                DsValue_Release(&entry->pair->value);
            DsValue_Release(&entry->pair->key);
        }
    }
    for (int32_t i = 0; i <= m_pTable->mask; ++i)
    {
        DsMapEntry* entry = m_pTable->buckets[i].first;
        while (entry != nullptr)
        {
            // The link is read before the node holding it is freed.
            DsMapEntry* next = entry->next;
            FreeEntry(entry);
            entry = next;
        }
        m_pTable->buckets[i].first = nullptr;
        m_pTable->buckets[i].last = nullptr;
    }
    m_pTable->count = 0;
}

void CDS_Map::Clear()
{
    DsTablesLock lock;
    DsDestruction_Enter();
    // The stamp marks this map as being destroyed before any value is released, so it must precede
    // FreeEntries.
    DsDestruction_Begin(&m_DestructionStamp, kDsStructureMap);
    FreeEntries(true);
    DsDestruction_Leave();
    DsProxy_Detach(&m_pProxy);
}

void CDS_Map::Assign(const CDS_Map* source)
{
    // A null source leaves this map as it is, whereas CDS_List::Assign clears. Assigning a map to
    // itself must stop here, or FreeEntries would empty the source.
    if (source == nullptr || source == this)
        return;
    FreeEntries(false);
    if (m_pProxy == nullptr && source->m_pProxy != nullptr)
        m_pProxy = new DS_GCProxy(kDsStructureMap, this, &CDS_Map::VisitValues);
    DsRootScope scope(m_pProxy);
    // Order can change when bucket counts differ: hashes 256 and 1 iterate in that order with 256
    // buckets, but as 1 then 256 with 512.
    for (DsMapEntry* entry = source->FirstEntry(); entry != nullptr; entry = source->NextEntry(entry))
        Append(DsMap_HashKey(&entry->pair->key), &entry->pair->key, &entry->pair->value);
}

// The owner arrives untyped because the proxy stores this function as a callback, so it must be a
// CDS_Map.
void CDS_Map::VisitValues(const void* owner, DsValueVisitor visit, void* context)
{
    const CDS_Map* map = static_cast<const CDS_Map*>(owner);
    const DsMapTable* table = map->m_pTable;
    for (int32_t i = 0; i <= table->mask; ++i)
    {
        for (const DsMapEntry* entry = table->buckets[i].first; entry != nullptr; entry = entry->next)
        {
            visit(&entry->pair->key, context);
            visit(&entry->pair->value, context);
        }
    }
}
