// A two-dimensional R-tree of data items keyed by axis-aligned rectangles.
//
// Nodes hold between TMINNODES and TMAXNODES branches (the root may hold
// fewer); leaves are level 0 and levels grow toward the root. Overlap tests
// are inclusive: a rectangle that only touches another overlaps it. Nodes
// come from pages of a fixed number of nodes, recycled through a free list
// (a free node's first word links to the next free node); the pages are
// freed only with the tree.
//
// Main thread only; nothing here takes a lock.
#pragma once

#include "Platform/MemoryManager.h"

#include <cstdint>
#include <cstring>
#include <new>

// Deepest path a remove can shorten in one go. With at least two branches per
// non-root node, 2^64 entries would not reach it.
constexpr int32_t kRTreeMaxHeight = 64;

template <class DATATYPE, class ELEMTYPE, class ELEMTYPEREAL, int TMAXNODES, int TMINNODES> class RTree
{
    static_assert(TMINNODES >= 1 && TMINNODES * 2 <= TMAXNODES, "minimum fill must allow a split");

  public:
    static constexpr int32_t kMaxNodes = TMAXNODES;
    static constexpr int32_t kMinNodes = TMINNODES;

    struct Rect
    {
        ELEMTYPE minX;
        ELEMTYPE minY;
        ELEMTYPE maxX;
        ELEMTYPE maxY;
    };

    struct Node;

    // Internal nodes use `child`, leaves use `data`.
    struct Branch
    {
        Rect rect;
        Node* child;
        DATATYPE data;
    };

    struct Node
    {
        int32_t count;
        int32_t level;
        Branch branch[TMAXNODES];
    };

    // Returning false stops the whole search.
    using Callback = bool (*)(DATATYPE data, void* user);

    explicit RTree(int32_t pageSize) : m_pageSize(pageSize > 0 ? pageSize : 1)
    {
        m_root = AllocNode();
        m_root->level = 0;
    }

    virtual ~RTree()
    {
        for (int32_t i = 0; i < m_pageCount; ++i)
            ZK_FREE(m_pages[i]);
        ZK_FREE(m_pages);
    }

    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void Insert(const Rect& rect, DATATYPE data)
    {
        Branch branch{};
        branch.rect = rect;
        branch.data = data;
        InsertAtLevel(branch, 0);
    }

    // Removes the leaf entry holding `data`, looking only under branches that
    // overlap `rect`; with `fallback`, a miss there is followed by a walk of
    // the whole tree. True when the entry was found.
    bool Remove(const Rect& rect, DATATYPE data, bool fallback)
    {
        if (RemoveEntry(rect, data, false))
            return true;
        // The whole-tree walk ignores rectangles, so even an entry whose
        // rectangle compares with nothing (NaN) is found.
        return fallback && RemoveEntry(rect, data, true);
    }

    // Visits every leaf entry overlapping `rect`, depth-first in branch
    // order; each visit increments *counter and calls the callback (when
    // given). False when a callback stopped the search.
    bool Search(const Rect& rect, int32_t* counter, Callback callback, void* user) const
    {
        return SearchNode(m_root, rect, counter, callback, user);
    }

    static bool SearchNode(const Node* node, const Rect& rect, int32_t* counter, Callback callback, void* user)
    {
        for (int32_t i = 0; i < node->count; ++i)
        {
            const Branch& branch = node->branch[i];
            if (!Overlap(rect, branch.rect))
                continue;
            if (node->level > 0)
            {
                if (!SearchNode(branch.child, rect, counter, callback, user))
                    return false;
                continue;
            }
            if (counter != nullptr)
                ++*counter;
            if (callback != nullptr && !callback(branch.data, user))
                return false;
        }
        return true;
    }

    // Visits the leaf entries whose rectangles the segment from (x0, y0)
    // with extent (dx, dy), dx >= 0, crosses (see LineCrosses).
    bool SearchLine(ELEMTYPE x0, ELEMTYPE y0, ELEMTYPE dx, ELEMTYPE dy, int32_t* counter, Callback callback,
                    void* user) const
    {
        return SearchLineNode(m_root, x0, y0, x0 + dx, y0 + dy, counter, callback, user);
    }

    // The segment test of the line search. A rectangle spans whole pixels:
    // it reaches up to, not including, max + 1. The segment is clipped to the
    // rectangle's x range before its y values are compared.
    static bool LineCrosses(const Rect& r, ELEMTYPE x0, ELEMTYPE y0, ELEMTYPE x1, ELEMTYPE y1)
    {
        if (x0 >= r.maxX + 1 || x1 < r.minX)
            return false;
        const ELEMTYPE yLow = y0 < y1 ? y0 : y1;
        const ELEMTYPE yHigh = y0 < y1 ? y1 : y0;
        if (yLow >= r.maxY + 1 || r.minY > yHigh)
            return false;
        ELEMTYPE startX = x0;
        ELEMTYPE startY = y0;
        ELEMTYPE endY = y1;
        // x0 < minX <= x1 here, so x1 - x0 > 0.
        if (x0 < r.minX)
        {
            startY = y0 + (r.minX - x0) * (y1 - y0) / (x1 - x0);
            startX = r.minX;
        }
        // A vertical segment has nothing to clip (and no slope to divide by).
        if (r.maxX < x1 && x1 > startX)
            endY = startY + (r.maxX - startX) * (y1 - startY) / (x1 - startX);
        if (startY < r.minY && endY < r.minY)
            return false;
        if (startY >= r.maxY + 1 && endY >= r.maxY + 1)
            return false;
        return true;
    }

    static bool Overlap(const Rect& a, const Rect& b)
    {
        return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
    }

    static ELEMTYPEREAL Area(const Rect& r)
    {
        return (ELEMTYPEREAL)(r.maxX - r.minX) * (ELEMTYPEREAL)(r.maxY - r.minY);
    }

    static Rect Combine(const Rect& a, const Rect& b)
    {
        Rect r;
        r.minX = a.minX < b.minX ? a.minX : b.minX;
        r.minY = a.minY < b.minY ? a.minY : b.minY;
        r.maxX = a.maxX > b.maxX ? a.maxX : b.maxX;
        r.maxY = a.maxY > b.maxY ? a.maxY : b.maxY;
        return r;
    }

    // The union of a node's branch rectangles (a zero rectangle when empty).
    static Rect NodeCover(const Node* node)
    {
        Rect cover{};
        for (int32_t i = 0; i < node->count; ++i)
            cover = i == 0 ? node->branch[0].rect : Combine(cover, node->branch[i].rect);
        return cover;
    }

    // Null when the tree keeps its rules, else the first rule found broken:
    // every node holds at most TMAXNODES branches and, below the root, at
    // least TMINNODES; an internal root holds at least two; children sit one
    // level below their parent and leaves at level 0; every branch rectangle
    // covers its child's branches; and every node in use is reachable from
    // the root. Walks the whole tree.
    const char* Validate() const
    {
        int32_t reached = 0;
        if (const char* broken = ValidateNode(m_root, true, &reached))
            return broken;
        if (reached != m_nodesInUse)
            return "an R-tree node in use is not reachable from the root";
        return nullptr;
    }

    const Node* Root() const { return m_root; }
    // The tree's height above the leaves (0 for a single leaf).
    int32_t RootLevel() const { return m_root->level; }
    // Nodes handed out and not yet freed.
    int32_t NodesInUse() const { return m_nodesInUse; }
    int32_t PageCount() const { return m_pageCount; }

  private:
    // No edge of `inner` lies outside `outer`. A coordinate that compares
    // with nothing (NaN) can be neither inside nor outside, and passes.
    static bool Covers(const Rect& outer, const Rect& inner)
    {
        return !(inner.minX < outer.minX) && !(inner.minY < outer.minY) && !(inner.maxX > outer.maxX) &&
               !(inner.maxY > outer.maxY);
    }

    static const char* ValidateNode(const Node* node, bool isRoot, int32_t* reached)
    {
        ++*reached;
        if (node->count < 0 || node->count > TMAXNODES)
            return "an R-tree node holds more branches than a node has room for";
        if (node->level < 0 || node->level >= kRTreeMaxHeight)
            return "an R-tree node's level is outside the tree's height";
        if (!isRoot && node->count < TMINNODES)
            return "an R-tree node below the root holds fewer than the minimum of branches";
        if (node->level == 0)
            return nullptr;
        if (isRoot && node->count < 2)
            return "an internal R-tree root holds fewer than two children";
        for (int32_t i = 0; i < node->count; ++i)
        {
            const Node* child = node->branch[i].child;
            if (child == nullptr || child->level != node->level - 1)
                return "an R-tree child is not one level below its parent";
            // The child first: its count must hold before its cover is read.
            if (const char* broken = ValidateNode(child, false, reached))
                return broken;
            if (!Covers(node->branch[i].rect, NodeCover(child)))
                return "an R-tree branch rectangle does not cover its child's branches";
        }
        return nullptr;
    }

    // ---- Node pool ----

    Node* AllocNode()
    {
        Node* node = nullptr;
        if (m_freeList != nullptr)
        {
            node = m_freeList;
            std::memcpy(&m_freeList, static_cast<void*>(node), sizeof(Node*));
        }
        else
        {
            if (m_pageCount == 0 || m_pageUsed >= m_pageSize)
                AddPage();
            node = m_pages[m_pageCount - 1] + m_pageUsed;
            ++m_pageUsed;
        }
        ++m_nodesInUse;
        node = new (node) Node{};
        node->count = 0;
        node->level = -1;
        return node;
    }

    void FreeNode(Node* node)
    {
        std::memcpy(static_cast<void*>(node), &m_freeList, sizeof(Node*));
        m_freeList = node;
        --m_nodesInUse;
    }

    void AddPage()
    {
        Node** pages = static_cast<Node**>(ZK_REALLOC(m_pages, sizeof(Node*) * size_t(m_pageCount + 1)));
        m_pages = pages;
        m_pages[m_pageCount] = static_cast<Node*>(ZK_ALLOC(sizeof(Node) * size_t(m_pageSize)));
        ++m_pageCount;
        m_pageUsed = 0;
    }

    // ---- Insertion ----

    void InsertAtLevel(const Branch& branch, int32_t level)
    {
        Node* newNode = nullptr;
        if (!InsertRecursive(branch, m_root, &newNode, level))
            return;
        Node* newRoot = AllocNode();
        newRoot->level = m_root->level + 1;
        Branch left{};
        left.rect = NodeCover(m_root);
        left.child = m_root;
        Branch right{};
        right.rect = NodeCover(newNode);
        right.child = newNode;
        AddBranch(left, newRoot, nullptr);
        AddBranch(right, newRoot, nullptr);
        m_root = newRoot;
    }

    // True when `node` split; the new sibling is stored in *newNode.
    bool InsertRecursive(const Branch& branch, Node* node, Node** newNode, int32_t level)
    {
        if (node->level <= level)
            return AddBranch(branch, node, newNode);
        const int32_t chosen = PickBranch(branch.rect, node);
        Node* child = node->branch[chosen].child;
        Node* sibling = nullptr;
        if (!InsertRecursive(branch, child, &sibling, level))
        {
            node->branch[chosen].rect = Combine(branch.rect, node->branch[chosen].rect);
            return false;
        }
        node->branch[chosen].rect = NodeCover(child);
        Branch added{};
        added.rect = NodeCover(sibling);
        added.child = sibling;
        return AddBranch(added, node, newNode);
    }

    // The branch needing the least area enlargement; ties: smaller area, then
    // the earlier branch.
    static int32_t PickBranch(const Rect& rect, const Node* node)
    {
        int32_t best = 0;
        ELEMTYPEREAL bestIncrease = 0;
        ELEMTYPEREAL bestArea = 0;
        for (int32_t i = 0; i < node->count; ++i)
        {
            const Rect& current = node->branch[i].rect;
            const ELEMTYPEREAL area = Area(current);
            const ELEMTYPEREAL increase = Area(Combine(rect, current)) - area;
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea))
            {
                best = i;
                bestIncrease = increase;
                bestArea = area;
            }
        }
        return best;
    }

    // Appends the branch; a full node is split instead (true, the new node in
    // *newNode).
    bool AddBranch(const Branch& branch, Node* node, Node** newNode)
    {
        if (node->count < TMAXNODES)
        {
            node->branch[node->count++] = branch;
            return false;
        }
        SplitNode(node, branch, newNode);
        return true;
    }

    // ---- Node split ----

    static constexpr int32_t kSplitTotal = TMAXNODES + 1;
    // A group that reaches this many entries takes no more by preference.
    static constexpr int32_t kSplitGroupLimit = kSplitTotal - TMINNODES;

    struct SplitState
    {
        Branch branches[kSplitTotal];
        int32_t group[kSplitTotal]; // -1 unassigned
        int32_t count[2];
        Rect cover[2];
    };

    void SplitNode(Node* node, const Branch& extra, Node** newNode)
    {
        SplitState split{};
        for (int32_t i = 0; i < TMAXNODES; ++i)
            split.branches[i] = node->branch[i];
        split.branches[TMAXNODES] = extra;
        for (int32_t& group : split.group)
            group = -1;

        PickSeeds(&split);
        AssignByPreference(&split);
        AssignRemainder(&split);

        const int32_t level = node->level;
        node->count = 0;
        Node* sibling = AllocNode();
        sibling->level = level;
        for (int32_t i = 0; i < kSplitTotal; ++i)
            AddBranch(split.branches[i], split.group[i] == 0 ? node : sibling, nullptr);
        *newNode = sibling;
    }

    static void Classify(SplitState* split, int32_t index, int32_t group)
    {
        split->group[index] = group;
        const Rect& rect = split->branches[index].rect;
        split->cover[group] = split->count[group] == 0 ? rect : Combine(split->cover[group], rect);
        ++split->count[group];
    }

    static void PickSeeds(SplitState* split)
    {
        int32_t seed0 = 0;
        int32_t seed1 = 1;
        ELEMTYPEREAL worst = 0;
        bool first = true;
        for (int32_t i = 0; i < kSplitTotal - 1; ++i)
        {
            for (int32_t j = i + 1; j < kSplitTotal; ++j)
            {
                const Rect& a = split->branches[i].rect;
                const Rect& b = split->branches[j].rect;
                const ELEMTYPEREAL waste = Area(Combine(a, b)) - Area(a) - Area(b);
                if (first || waste > worst)
                {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                    first = false;
                }
            }
        }
        Classify(split, seed0, 0);
        Classify(split, seed1, 1);
    }

    static void AssignByPreference(SplitState* split)
    {
        while (split->count[0] + split->count[1] < kSplitTotal && split->count[0] < kSplitGroupLimit &&
               split->count[1] < kSplitGroupLimit)
        {
            int32_t chosen = -1;
            int32_t chosenGroup = 0;
            ELEMTYPEREAL biggest = 0;
            const ELEMTYPEREAL area0 = Area(split->cover[0]);
            const ELEMTYPEREAL area1 = Area(split->cover[1]);
            for (int32_t i = 0; i < kSplitTotal; ++i)
            {
                if (split->group[i] != -1)
                    continue;
                const Rect& rect = split->branches[i].rect;
                const ELEMTYPEREAL growth0 = Area(Combine(split->cover[0], rect)) - area0;
                const ELEMTYPEREAL growth1 = Area(Combine(split->cover[1], rect)) - area1;
                ELEMTYPEREAL difference = growth1 - growth0;
                const int32_t group = difference >= 0 ? 0 : 1;
                if (difference < 0)
                    difference = -difference;
                if (chosen == -1 || difference > biggest ||
                    (difference == biggest && split->count[group] < split->count[chosenGroup]))
                {
                    chosen = i;
                    chosenGroup = group;
                    biggest = difference;
                }
            }
            Classify(split, chosen, chosenGroup);
        }
    }

    static void AssignRemainder(SplitState* split)
    {
        if (split->count[0] + split->count[1] >= kSplitTotal)
            return;
        const int32_t group = split->count[0] >= kSplitGroupLimit ? 1 : 0;
        for (int32_t i = 0; i < kSplitTotal; ++i)
            if (split->group[i] == -1)
                Classify(split, i, group);
    }

    // ---- Removal ----

    struct ReinsertList
    {
        Node* nodes[kRTreeMaxHeight];
        int32_t count;
    };

    bool RemoveEntry(const Rect& rect, DATATYPE data, bool everywhere)
    {
        ReinsertList reinsert{};
        if (!RemoveRecursive(rect, data, m_root, &reinsert, everywhere))
            return false;
        for (int32_t n = 0; n < reinsert.count; ++n)
        {
            Node* node = reinsert.nodes[n];
            for (int32_t i = 0; i < node->count; ++i)
                InsertAtLevel(node->branch[i], node->level);
            FreeNode(node);
        }
        if (m_root->level > 0 && m_root->count == 1)
        {
            Node* child = m_root->branch[0].child;
            FreeNode(m_root);
            m_root = child;
        }
        return true;
    }

    bool RemoveRecursive(const Rect& rect, DATATYPE data, Node* node, ReinsertList* reinsert, bool everywhere)
    {
        if (node->level == 0)
        {
            for (int32_t i = 0; i < node->count; ++i)
            {
                if (node->branch[i].data == data)
                {
                    DisconnectBranch(node, i);
                    return true;
                }
            }
            return false;
        }
        for (int32_t i = 0; i < node->count; ++i)
        {
            if (!everywhere && !Overlap(rect, node->branch[i].rect))
                continue;
            Node* child = node->branch[i].child;
            if (!RemoveRecursive(rect, data, child, reinsert, everywhere))
                continue;
            if (child->count >= TMINNODES)
            {
                node->branch[i].rect = NodeCover(child);
            }
            else
            {
                reinsert->nodes[reinsert->count++] = child;
                DisconnectBranch(node, i);
            }
            return true;
        }
        return false;
    }

    // The last branch moves into the freed slot.
    static void DisconnectBranch(Node* node, int32_t index)
    {
        node->branch[index] = node->branch[node->count - 1];
        --node->count;
    }

    // ---- Line search ----

    static bool SearchLineNode(const Node* node, ELEMTYPE x0, ELEMTYPE y0, ELEMTYPE x1, ELEMTYPE y1, int32_t* counter,
                               Callback callback, void* user)
    {
        for (int32_t i = 0; i < node->count; ++i)
        {
            const Branch& branch = node->branch[i];
            if (!LineCrosses(branch.rect, x0, y0, x1, y1))
                continue;
            if (node->level > 0)
            {
                if (!SearchLineNode(branch.child, x0, y0, x1, y1, counter, callback, user))
                    return false;
                continue;
            }
            if (counter != nullptr)
                ++*counter;
            if (callback != nullptr && !callback(branch.data, user))
                return false;
        }
        return true;
    }

    int32_t m_pageSize;
    Node** m_pages = nullptr;
    int32_t m_pageCount = 0;
    int32_t m_pageUsed = 0;
    Node* m_freeList = nullptr;
    int32_t m_nodesInUse = 0;
    Node* m_root = nullptr;
};

// interface settled
