// The format table: ids to formats in 128 chained buckets, with a one-entry
// cache of the format last found.
#include "Files/Buffer/VertexFormat.h"

#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/MemoryManager.h"

namespace
{

// The id is kept beside the format pointer so that walking a chain does not have to touch the
// formats. VertexFormat_Register allocates a node and VertexFormat_Delete frees it.
struct Node
{
    Node* pPrevious;
    Node* pNext;
    int32_t id;
    VertexFormat* pFormat;
};

struct Bucket
{
    Node* pHead;
    Node* pTail;
};

Bucket s_Buckets[kVertexFormatBuckets] = {};
int s_Count = 0;
int32_t s_Sequence = 0;
// Always null or a format of the table: deleting a format clears it first.
VertexFormat* s_Cache = nullptr;

Bucket& BucketOf(int32_t id)
{
    // The mask equals a remainder only while the bucket count is a power of two: 130 & 127 is 2.
    return s_Buckets[static_cast<uint32_t>(id) & (kVertexFormatBuckets - 1)];
}

Node* NodeOf(int32_t id)
{
    for (Node* node = BucketOf(id).pHead; node != nullptr; node = node->pNext)
    {
        if (node->id == id)
            return node;
    }
    return nullptr;
}

// Each line picks either the neighbour's link or the bucket's own end, so taking out a lone node
// leaves both ends null.
void Unlink(Bucket& bucket, Node* node)
{
    (node->pPrevious != nullptr ? node->pPrevious->pNext : bucket.pHead) = node->pNext;
    (node->pNext != nullptr ? node->pNext->pPrevious : bucket.pTail) = node->pPrevious;
}

} // namespace

int32_t VertexFormat_Register(VertexFormat* format)
{
    format->id = kVertexFormatIdBit | s_Sequence++;
    Bucket& bucket = BucketOf(format->id);
    auto* node = static_cast<Node*>(ZK_ALLOC(sizeof(Node)));
    *node = {bucket.pTail, nullptr, format->id, format};
    (bucket.pTail != nullptr ? bucket.pTail->pNext : bucket.pHead) = node;
    bucket.pTail = node;
    ++s_Count;
    return format->id;
}

VertexFormat* VertexFormat_FindUncached(int id)
{
    Node* node = NodeOf(id);
    return node != nullptr ? node->pFormat : nullptr;
}

VertexFormat* VertexFormat_Find(int id)
{
    // A miss is stored as null, which never matches here, so asking again for an unknown id
    // searches the bucket again.
    if (s_Cache != nullptr && s_Cache->id == id)
        return s_Cache;
    s_Cache = VertexFormat_FindUncached(id);
    return s_Cache;
}

bool VertexFormat_Exists(int id)
{
    return VertexFormat_Find(id) != nullptr;
}

const VertexFormat* VertexFormat_Cached()
{
    return s_Cache;
}

void VertexFormat_Delete(VertexFormat* format)
{
    if (s_Cache == format)
        s_Cache = nullptr;
    Node* node = NodeOf(format->id);
    // A record that is not in the table is still freed, but the chains and the count are left
    // alone.
    if (node != nullptr && node->pFormat == format)
    {
        Unlink(BucketOf(format->id), node);
        ZK_FREE(node);
        --s_Count;
    }
    ZK_FREE(format->pElements);
    ZK_FREE(format);
}

void VertexFormat_DeleteAll()
{
    VertexBatch_Flush();
    s_Cache = nullptr;
    for (Bucket& bucket : s_Buckets)
    {
        // VertexFormat_Delete takes the head off its bucket, which is what ends this loop. It
        // finds the node by the format's id, so that id must not change after registration.
        while (bucket.pHead != nullptr)
        {
            Node* node = bucket.pHead;
            VertexFormat_FreeGLDescription(node->pFormat);
            VertexFormat_Delete(node->pFormat);
        }
    }
}

int VertexFormat_Count()
{
    return s_Count;
}
