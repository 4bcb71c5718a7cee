// The three sequence containers behind ds_stack, ds_queue and ds_priority.
// Each owns copies of its values in contiguous storage that grows by
// kDsSequenceGrowth slots, and a collector proxy made on the first value that
// needs one.
//
// Ownership: a slot outside the live range (below the queue's head, at or
// beyond the tail, at or beyond a stack's or priority queue's count) is
// always undefined. Values that leave a container (pop, dequeue, deletes,
// compaction, moves of the last priority entry) leave their old slot
// undefined, so no reference is ever released twice.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class DS_GCProxy;

// Slots added each time a storage is full.
constexpr int32_t kDsSequenceGrowth = 16;
// The queue compacts once its head is above this and above half its tail.
constexpr int32_t kDsQueueCompactHead = 16;

// Last in, first out. The top is entry count - 1.
class CDS_Stack
{
  public:
    CDS_Stack();
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // Moves the top value into *result (its old content released) and
    // forgets it; false (result untouched) when empty.
    bool Pop(RValue* result);
    // The top value, or null when empty.
    const RValue* Top() const;
    int32_t Size() const { return m_Count; }
    bool Empty() const { return m_Count == 0; }
    void Clear();
    // Becomes a copy of `source`; a null source clears.
    void Assign(const CDS_Stack* source);

    // Engine-allocated upper-case hexadecimal text; the caller frees it
    // with ZK_FREE.
    char* WriteToString() const;
    // False (and unchanged) when the header is no stack header.
    bool ReadFromString(const char* text, bool legacy);

    int32_t Capacity() const { return m_Capacity; }
    const RValue* Entries() const { return m_pEntries; }
    DS_GCProxy* GetProxy() const { return m_pProxy; }

  private:
    void Reserve(int32_t capacity);
    static void Visit(const void* owner, void (*visit)(const RValue*, void*), void* context);

    int32_t m_Count;
    int32_t m_Capacity;
    RValue* m_pEntries;
    DS_GCProxy* m_pProxy;
};

// First in, first out: the values are slots head .. tail - 1.
class CDS_Queue
{
  public:
    CDS_Queue();
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // Moves the head value into *result (its old content released) and
    // forgets it; false (result untouched) when empty. May compact.
    bool Dequeue(RValue* result);
    // The oldest or newest value, or null when empty.
    const RValue* Head() const;
    const RValue* Tail() const;
    int32_t Size() const { return m_Tail - m_Head; }
    bool Empty() const { return m_Tail == m_Head; }
    // Empties the queue; the storage block stays for the next Enqueue.
    void Clear();
    void Assign(const CDS_Queue* source);

    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    int32_t HeadIndex() const { return m_Head; }
    int32_t TailIndex() const { return m_Tail; }
    int32_t Capacity() const { return m_Capacity; }
    const RValue* Entries() const { return m_pEntries; }
    DS_GCProxy* GetProxy() const { return m_pProxy; }

  private:
    void Reserve(int32_t capacity);
    void Compact();
    static void Visit(const void* owner, void (*visit)(const RValue*, void*), void* context);

    int32_t m_Tail;
    int32_t m_Head;
    int32_t m_Capacity;
    RValue* m_pEntries;
    DS_GCProxy* m_pProxy;
};

// Unsorted parallel arrays of values and priorities, scanned for the
// extremes; ties keep the lower index. A removal moves the last entry into
// the freed index.
class CDS_Priority
{
  public:
    CDS_Priority();
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    // The priority of the first value equal to `value`, or null.
    const RValue* FindPriority(const RValue* value) const;
    // The value with the lowest or highest priority, or null when empty.
    const RValue* FindMin() const;
    const RValue* FindMax() const;
    // *result becomes the real 0, then (when not empty) a copy of the value
    // with the lowest or highest priority, which is removed.
    void DeleteMin(RValue* result);
    void DeleteMax(RValue* result);
    void DeleteValue(const RValue* value);
    void ChangePriority(const RValue* value, const RValue* priority);
    int32_t Size() const { return m_Count; }
    bool Empty() const { return m_Count == 0; }
    void Clear();
    void Assign(const CDS_Priority* source);

    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    int32_t Capacity() const { return m_ValueCapacity; }
    const RValue* Values() const { return m_pValues; }
    const RValue* Priorities() const { return m_pPriorities; }
    DS_GCProxy* GetProxy() const { return m_pProxy; }

  private:
    void Reserve(int32_t capacity);
    int32_t FindBest(bool highest) const;
    int32_t FindValue(const RValue* value) const;
    void RemoveAt(int32_t index);
    void Store(RValue* slot, const RValue* value, const RValue* other);
    static void Visit(const void* owner, void (*visit)(const RValue*, void*), void* context);

    int32_t m_Count;
    int32_t m_ValueCapacity;
    RValue* m_pValues;
    int32_t m_PriorityCapacity;
    RValue* m_pPriorities;
    DS_GCProxy* m_pProxy;
};

// interface settled
