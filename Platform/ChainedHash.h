// CChainedHash: the engine's chained hash table from 32-bit ids to owned
// objects (surfaces, vertex formats, physics objects and fixtures, instances
// by id, object definitions by index).
//
// A power-of-two array of buckets {first, last}; each bucket is a doubly
// linked chain of nodes {previous, next, key, value}, and a key lives in the
// bucket (key & mask). New nodes go to the tail of their chain, so a chain
// lists its nodes oldest first, and a lookup returns the oldest node with the
// key. The table owns its values: removing a node deletes its value.
#pragma once

#include "Platform/MemoryManager.h"

#include <cstdint>

// Largest bucket count a table is built with.
constexpr int32_t kChainedHashMaxBuckets = 1 << 30;

// Deletes an owned value; the default for CChainedHash.
template <typename V> struct CChainedHashDelete
{
    static void Delete(V* value) { delete value; }
};

// Plain data: a zero-filled record is an empty table that finds nothing and
// refuses additions until Init.
template <typename V, typename Deleter = CChainedHashDelete<V>> struct CChainedHash
{
    struct Node
    {
        Node* previous;
        Node* next;
        int32_t key;
        V* value;
    };

    struct Bucket
    {
        Node* first;
        Node* last;
    };

    Bucket* buckets;
    int32_t mask;
    int32_t count;

    // Allocates `bucketCount` empty buckets (rounded up to a power of two);
    // false, with an empty record, when memory runs out.
    bool Init(int32_t bucketCount);
    // Deletes every value, frees every node and the bucket array.
    void Destroy();
    // Deletes every value and frees every node; the buckets stay.
    void DeleteAll();

    // Appends {key, value} at the tail of the key's bucket (an equal key
    // already present stays, and is found first). Null when memory runs out.
    Node* Add(int32_t key, V* value);
    Node* FindNode(int32_t key) const;
    // The value of the oldest node with the key, or null.
    V* Find(int32_t key) const;
    // Unlinks the oldest node with the key, deletes its value and frees the
    // node; false when the key is absent.
    bool Remove(int32_t key);
    // Unlinks the oldest node with the key and frees the node, handing its
    // value back to the caller (for a key that changes); null when absent.
    V* Detach(int32_t key);
    // The oldest node holding exactly {key, value}, or null.
    Node* FindValue(int32_t key, const V* value) const;
    // Unlinks that node and frees it; the value stays the caller's. False
    // when there is no such node.
    bool DetachValue(int32_t key, const V* value);

    int32_t BucketCount() const { return buckets == nullptr ? 0 : mask + 1; }
    Bucket& BucketOf(int32_t key) const { return buckets[key & mask]; }

    // Calls fn(node) for every node, bucket by bucket, oldest first. The next
    // link is read before the call, so fn may detach or remove the node it is
    // given; it must leave every other node in place.
    template <typename Fn> void ForEach(Fn fn) const
    {
        for (int32_t b = 0; b < BucketCount(); ++b)
        {
            for (Node* node = buckets[b].first; node != nullptr;)
            {
                Node* next = node->next;
                fn(node);
                node = next;
            }
        }
    }

  private:
    void Unlink(Node* node);
};

// ---- Implementation --------------------------------------------------------

template <typename V, typename D> bool CChainedHash<V, D>::Init(int32_t bucketCount)
{
    int32_t size = 1;
    while (size < bucketCount && size < kChainedHashMaxBuckets)
        size <<= 1;
    buckets = static_cast<Bucket*>(ZK_ALLOC_ZEROED(static_cast<size_t>(size) * sizeof(Bucket)));
    mask = buckets == nullptr ? 0 : size - 1;
    count = 0;
    return buckets != nullptr;
}

template <typename V, typename D> void CChainedHash<V, D>::Unlink(Node* node)
{
    Bucket& bucket = BucketOf(node->key);
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        bucket.first = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        bucket.last = node->previous;
    node->previous = node->next = nullptr;
    --count;
}

template <typename V, typename D> typename CChainedHash<V, D>::Node* CChainedHash<V, D>::Add(int32_t key, V* value)
{
    if (buckets == nullptr)
        return nullptr;
    auto* node = static_cast<Node*>(ZK_ALLOC_ZEROED(sizeof(Node)));
    if (node == nullptr)
        return nullptr;
    node->key = key;
    node->value = value;
    Bucket& bucket = BucketOf(key);
    node->previous = bucket.last;
    if (bucket.last != nullptr)
        bucket.last->next = node;
    else
        bucket.first = node;
    bucket.last = node;
    ++count;
    return node;
}

template <typename V, typename D> typename CChainedHash<V, D>::Node* CChainedHash<V, D>::FindNode(int32_t key) const
{
    if (buckets == nullptr)
        return nullptr;
    for (Node* node = BucketOf(key).first; node != nullptr; node = node->next)
    {
        if (node->key == key)
            return node;
    }
    return nullptr;
}

template <typename V, typename D> V* CChainedHash<V, D>::Find(int32_t key) const
{
    Node* node = FindNode(key);
    return node == nullptr ? nullptr : node->value;
}

template <typename V, typename D> bool CChainedHash<V, D>::Remove(int32_t key)
{
    Node* node = FindNode(key);
    if (node == nullptr)
        return false;
    // Unlinked first, so a value whose destructor consults the table no
    // longer finds itself there.
    Unlink(node);
    D::Delete(node->value);
    ZK_FREE(node);
    return true;
}

template <typename V, typename D> V* CChainedHash<V, D>::Detach(int32_t key)
{
    Node* node = FindNode(key);
    if (node == nullptr)
        return nullptr;
    Unlink(node);
    V* value = node->value;
    ZK_FREE(node);
    return value;
}

template <typename V, typename D>
typename CChainedHash<V, D>::Node* CChainedHash<V, D>::FindValue(int32_t key, const V* value) const
{
    if (buckets == nullptr)
        return nullptr;
    for (Node* node = BucketOf(key).first; node != nullptr; node = node->next)
    {
        if (node->key == key && node->value == value)
            return node;
    }
    return nullptr;
}

template <typename V, typename D> bool CChainedHash<V, D>::DetachValue(int32_t key, const V* value)
{
    Node* node = FindValue(key, value);
    if (node == nullptr)
        return false;
    Unlink(node);
    ZK_FREE(node);
    return true;
}

template <typename V, typename D> void CChainedHash<V, D>::DeleteAll()
{
    for (int32_t b = 0; b < BucketCount(); ++b)
    {
        // Always take the current head: a value's destructor may remove
        // other entries of the table.
        while (Node* node = buckets[b].first)
        {
            Unlink(node);
            D::Delete(node->value);
            ZK_FREE(node);
        }
    }
}

template <typename V, typename D> void CChainedHash<V, D>::Destroy()
{
    DeleteAll();
    if (buckets != nullptr)
        ZK_FREE(buckets);
    buckets = nullptr;
    mask = 0;
    count = 0;
}
