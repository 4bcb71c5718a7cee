// The R-tree: structure after inserts and splits, removal with re-insertion
// and root collapse, inclusive overlap, the line search, search stopping,
// the node pool, and agreement with brute force over random operations.
#include "Files/Object/RTree.h"
#include "Files/Object/SpatialIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using Tree = RTree<int32_t, float, float, 6, 2>;
using Rect = Tree::Rect;

static_assert(std::is_same_v<InstanceTree, RTree<CInstance*, float, float, 6, 2>>);

bool Collect(int32_t data, void* user)
{
    static_cast<std::vector<int32_t>*>(user)->push_back(data);
    return true;
}

std::vector<int32_t> Found(const Tree& tree, const Rect& query)
{
    std::vector<int32_t> found;
    int32_t counter = 0;
    EXPECT_TRUE(tree.Search(query, &counter, Collect, &found));
    EXPECT_EQ(counter, int32_t(found.size()));
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<int32_t> FoundOnLine(const Tree& tree, float x0, float y0, float dx, float dy)
{
    std::vector<int32_t> found;
    int32_t counter = 0;
    EXPECT_TRUE(tree.SearchLine(x0, y0, dx, dy, &counter, Collect, &found));
    EXPECT_EQ(counter, int32_t(found.size()));
    std::sort(found.begin(), found.end());
    return found;
}

// Checks the invariants of every node below `node` and returns the number of
// nodes there: fill between 2 and 6 (the root excepted), levels one apart,
// every branch rectangle covering its child's branches.
int32_t CheckNode(const Tree::Node* node, bool isRoot)
{
    if (!isRoot)
    {
        EXPECT_GE(node->count, Tree::kMinNodes);
    }
    EXPECT_LE(node->count, Tree::kMaxNodes);
    if (node->level == 0)
        return 1;
    if (isRoot)
    {
        EXPECT_GE(node->count, 2) << "an internal root keeps at least two children";
    }
    int32_t nodes = 1;
    for (int32_t i = 0; i < node->count; ++i)
    {
        const Tree::Node* child = node->branch[i].child;
        EXPECT_EQ(child->level, node->level - 1);
        const Rect cover = Tree::NodeCover(child);
        const Rect& rect = node->branch[i].rect;
        EXPECT_LE(rect.minX, cover.minX);
        EXPECT_LE(rect.minY, cover.minY);
        EXPECT_GE(rect.maxX, cover.maxX);
        EXPECT_GE(rect.maxY, cover.maxY);
        nodes += CheckNode(child, false);
    }
    return nodes;
}

void CheckTree(const Tree& tree)
{
    EXPECT_EQ(CheckNode(tree.Root(), true), tree.NodesInUse()) << "every node in use is reachable";
    EXPECT_STREQ(tree.Validate(), nullptr) << "the tree's own check agrees";
}

// Boxes 10 apart along the x axis, 5 wide and 5 high.
Rect InLine(int32_t i)
{
    return Rect{10.0f * float(i), 0.0f, 10.0f * float(i) + 5.0f, 5.0f};
}

std::vector<int32_t> Data(const Tree::Node* node)
{
    std::vector<int32_t> data;
    for (int32_t i = 0; i < node->count; ++i)
        data.push_back(node->branch[i].data);
    return data;
}

TEST(RTreeTest, NewTreeIsAnEmptyLeafAndFindsNothing)
{
    Tree tree(4);
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(tree.NodesInUse(), 1);
    EXPECT_TRUE(Found(tree, Rect{-1e9f, -1e9f, 1e9f, 1e9f}).empty());
    EXPECT_FALSE(tree.Remove(Rect{0, 0, 1, 1}, 7, true));
}

// The seventh entry splits the root: seeds are the two farthest boxes, the
// nearer boxes follow their seed, and the new root (level 1) holds the old
// leaf and the new one.
TEST(RTreeTest, SeventhInsertAlongALineSplitsTheRootIntoTwoLeaves)
{
    Tree tree(16);
    for (int32_t i = 0; i < 6; ++i)
        tree.Insert(InLine(i), i);
    EXPECT_EQ(tree.RootLevel(), 0);
    tree.Insert(InLine(6), 6);

    ASSERT_EQ(tree.RootLevel(), 1);
    const Tree::Node* root = tree.Root();
    ASSERT_EQ(root->count, 2);
    EXPECT_EQ(Data(root->branch[0].child), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Data(root->branch[1].child), (std::vector<int32_t>{4, 5, 6}));
    const Rect& left = root->branch[0].rect;
    const Rect& right = root->branch[1].rect;
    EXPECT_EQ((std::vector<float>{left.minX, left.minY, left.maxX, left.maxY}),
              (std::vector<float>{0.0f, 0.0f, 35.0f, 5.0f}));
    EXPECT_EQ((std::vector<float>{right.minX, right.minY, right.maxX, right.maxY}),
              (std::vector<float>{40.0f, 0.0f, 65.0f, 5.0f}));
    EXPECT_EQ(tree.NodesInUse(), 3);
    CheckTree(tree);
    EXPECT_EQ(Found(tree, Rect{0, 0, 65, 5}), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
}

// Emptying a leaf below the minimum re-inserts its last entry elsewhere and
// frees it; the root left with one child is replaced by that child.
TEST(RTreeTest, UnderfullLeafIsReinsertedAndALoneChildBecomesTheRoot)
{
    Tree tree(16);
    for (int32_t i = 0; i < 7; ++i)
        tree.Insert(InLine(i), i);
    ASSERT_EQ(tree.NodesInUse(), 3);

    EXPECT_TRUE(tree.Remove(InLine(4), 4, false));
    EXPECT_EQ(tree.RootLevel(), 1) << "two entries are still enough";
    CheckTree(tree);

    EXPECT_TRUE(tree.Remove(InLine(5), 5, false));
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(tree.NodesInUse(), 1);
    EXPECT_EQ(Data(tree.Root()), (std::vector<int32_t>{0, 1, 2, 3, 6}));
    EXPECT_EQ(Found(tree, InLine(6)), (std::vector<int32_t>{6}));
    CheckTree(tree);
}

TEST(RTreeTest, FreedNodesAreRecycledBeforeNewPages)
{
    Tree tree(4);
    for (int32_t round = 0; round < 20; ++round)
    {
        for (int32_t i = 0; i < 7; ++i)
            tree.Insert(InLine(i), i);
        for (int32_t i = 0; i < 7; ++i)
            ASSERT_TRUE(tree.Remove(InLine(i), i, false));
    }
    EXPECT_EQ(tree.NodesInUse(), 1);
    EXPECT_EQ(tree.PageCount(), 1) << "three nodes at a time never need a second page of four";

    for (int32_t i = 0; i < 100; ++i)
        tree.Insert(InLine(i), i);
    EXPECT_GT(tree.PageCount(), 1);
    CheckTree(tree);
}

TEST(RTreeTest, OverlapIsInclusive)
{
    Tree tree(16);
    tree.Insert(Rect{0, 0, 10, 10}, 1);
    tree.Insert(Rect{20, 20, 30, 30}, 2);
    tree.Insert(Rect{5, 5, 5, 5}, 3); // a point

    struct Case
    {
        Rect query;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {{10, 0, 15, 10}, {1}},     // shares the right edge
        {{-5, 10, 0, 15}, {1}},     // touches a corner only
        {{10.001f, 0, 15, 10}, {}}, // just beyond the edge
        {{10, 10, 20, 20}, {1, 2}}, // touches both at their corners
        {{5, 5, 5, 5}, {1, 3}},     // a point query on a point entry
        {{11, 11, 19, 19}, {}},     // between the boxes
        {{-100, -100, 100, 100}, {1, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Found(tree, c.query), c.expected)
            << c.query.minX << "," << c.query.minY << " " << c.query.maxX << "," << c.query.maxY;
}

bool StopAtFirst(int32_t data, void* user)
{
    static_cast<std::vector<int32_t>*>(user)->push_back(data);
    return false;
}

TEST(RTreeTest, CallbackReturningFalseStopsTheWholeSearch)
{
    Tree tree(16);
    for (int32_t i = 0; i < 20; ++i)
        tree.Insert(InLine(i), i);
    ASSERT_GT(tree.RootLevel(), 0);

    std::vector<int32_t> seen;
    int32_t counter = 0;
    EXPECT_FALSE(tree.Search(Rect{0, 0, 1000, 5}, &counter, StopAtFirst, &seen));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(counter, 1);

    seen.clear();
    counter = 0;
    EXPECT_FALSE(tree.SearchLine(0, 2, 1000, 0, &counter, StopAtFirst, &seen));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(counter, 1);

    // Without a callback the search only counts.
    counter = 0;
    EXPECT_TRUE(tree.Search(Rect{0, 0, 1000, 5}, &counter, nullptr, nullptr));
    EXPECT_EQ(counter, 20);
}

// A removal by a rectangle that no longer matches the entry finds it only
// with the fallback, which walks the whole tree.
TEST(RTreeTest, RemoveByStaleRectangleNeedsTheFallback)
{
    Tree tree(16);
    for (int32_t i = 0; i < 30; ++i)
        tree.Insert(InLine(i), i);
    const Rect stale{5000, 5000, 5001, 5001};

    EXPECT_FALSE(tree.Remove(stale, 17, false));
    EXPECT_EQ(Found(tree, InLine(17)), (std::vector<int32_t>{17}));
    EXPECT_TRUE(tree.Remove(stale, 17, true));
    EXPECT_TRUE(Found(tree, InLine(17)).empty());
    EXPECT_FALSE(tree.Remove(stale, 17, true)) << "already gone";
    CheckTree(tree);
}

// An entry whose rectangle is NaN compares with nothing; the fallback still
// finds it, so nothing is left pointing at removed data.
TEST(RTreeTest, FallbackFindsAnEntryWithANaNRectangle)
{
    Tree tree(16);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t i = 0; i < 10; ++i)
        tree.Insert(InLine(i), i);
    tree.Insert(Rect{nan, nan, nan, nan}, 99);
    for (int32_t i = 10; i < 20; ++i)
        tree.Insert(InLine(i), i);
    EXPECT_STREQ(tree.Validate(), nullptr) << "a NaN rectangle is neither inside nor outside";

    EXPECT_TRUE(tree.Remove(Rect{nan, nan, nan, nan}, 99, true));
    int32_t total = 0;
    tree.Search(Rect{-1e9f, -1e9f, 1e9f, 1e9f}, &total, nullptr, nullptr);
    EXPECT_EQ(total, 20);
}

TEST(RTreeTest, LineSearchCasesAgainstOneBox)
{
    // The box spans pixels 10..20 by 10..20: up to, not including, 21.
    struct Case
    {
        const char* what;
        float x0, y0, dx, dy;
        bool found;
    };
    const Case cases[] = {
        {"horizontal through", 0, 15, 40, 0, true},
        {"horizontal above", 0, 9, 40, 0, false},
        {"horizontal on the last pixel row", 0, 20.5f, 40, 0, true},
        {"horizontal below the last row", 0, 21, 40, 0, false},
        {"vertical through", 15, 0, 0, 40, true},
        {"vertical in the last pixel column", 20.5f, 0, 0, 40, true},
        {"vertical right of the box", 21, 0, 0, 40, false},
        {"ends before the box", 0, 15, 9.9f, 0, false},
        {"ends on the left edge", 0, 15, 10, 0, true},
        {"diagonal through", 0, 0, 30, 30, true},
        {"diagonal passing above", 0, -10, 40, 20, false},
        {"steep line through the top edge only", 12, 0, 1, 12, true},
        {"rising diagonal through", 0, 30, 30, -30, true},
        {"starts inside", 15, 15, 100, 100, true},
        {"a point inside", 15, 15, 0, 0, true},
    };
    Tree tree(16);
    tree.Insert(Rect{10, 10, 20, 20}, 1);
    for (const Case& c : cases)
        EXPECT_EQ(!FoundOnLine(tree, c.x0, c.y0, c.dx, c.dy).empty(), c.found) << c.what;
}

// ---- Agreement with brute force ----

struct Model
{
    std::map<int32_t, Rect> entries;
};

std::vector<int32_t> BruteBox(const Model& model, const Rect& query)
{
    std::vector<int32_t> found;
    for (const auto& [data, rect] : model.entries)
        if (!(rect.minX > query.maxX || query.minX > rect.maxX || rect.minY > query.maxY || query.minY > rect.maxY))
            found.push_back(data);
    return found;
}

std::vector<int32_t> BruteLine(const Model& model, float x0, float y0, float dx, float dy)
{
    std::vector<int32_t> found;
    for (const auto& [data, rect] : model.entries)
        if (Tree::LineCrosses(rect, x0, y0, x0 + dx, y0 + dy))
            found.push_back(data);
    return found;
}

// Whether the segment meets the rectangle's columns minX..maxX at a height
// in minY..maxY + 1 (exclusive), sampled densely: an independent check of
// the line test on segments that clearly cross or clearly miss.
bool SampledCrossing(const Rect& r, float x0, float y0, float dx, float dy)
{
    constexpr int32_t kSamples = 4000;
    for (int32_t s = 0; s <= kSamples; ++s)
    {
        const float t = float(s) / float(kSamples);
        const float x = x0 + dx * t;
        const float y = y0 + dy * t;
        if (x >= r.minX && x <= r.maxX && y >= r.minY && y < r.maxY + 1)
            return true;
    }
    return false;
}

// Each rule of the tree's own check, broken on a tree of three levels and
// put back: the check names the rule, and passes again once mended.
TEST(RTreeTest, ValidateNamesTheRuleABrokenTreeBreaks)
{
    Tree tree(16);
    for (int32_t i = 0; i < 40; ++i)
        tree.Insert(InLine(i), i);
    ASSERT_EQ(tree.RootLevel(), 2);
    ASSERT_STREQ(tree.Validate(), nullptr);
    // The nodes belong to the tree's pool; the check only reads them.
    auto* root = const_cast<Tree::Node*>(tree.Root());
    Tree::Node* inner = root->branch[0].child;
    Tree::Node* leaf = inner->branch[0].child;
    ASSERT_GT(inner->count, Tree::kMinNodes) << "one child can go without the node falling under the minimum";
    struct Break
    {
        const char* name;
        int32_t* field;
        int32_t brokenValue;
        const char* rule;
    };
    const Break breaks[] = {
        {"leaf over full", &leaf->count, Tree::kMaxNodes + 1, "more branches than a node has room for"},
        {"leaf under the minimum", &leaf->count, Tree::kMinNodes - 1, "fewer than the minimum"},
        {"root with one child", &root->count, 1, "fewer than two children"},
        {"inner node dropping a child", &inner->count, inner->count - 1, "not reachable from the root"},
        {"leaf at the wrong level", &leaf->level, 1, "not one level below its parent"},
        {"negative level", &root->level, -1, "level is outside the tree's height"},
    };
    for (const Break& b : breaks)
    {
        SCOPED_TRACE(b.name);
        const int32_t kept = *b.field;
        *b.field = b.brokenValue;
        const char* broken = tree.Validate();
        ASSERT_NE(broken, nullptr);
        EXPECT_NE(std::string(broken).find(b.rule), std::string::npos) << broken;
        *b.field = kept;
        ASSERT_STREQ(tree.Validate(), nullptr) << "mended";
    }

    SCOPED_TRACE("branch rectangle shrunk");
    const Rect kept = inner->branch[0].rect;
    inner->branch[0].rect.maxX = kept.minX;
    const char* broken = tree.Validate();
    ASSERT_NE(broken, nullptr);
    EXPECT_NE(std::string(broken).find("does not cover its child's branches"), std::string::npos) << broken;
    inner->branch[0].rect = kept;
    EXPECT_STREQ(tree.Validate(), nullptr) << "mended";
}

TEST(RTreeTest, AgreesWithBruteForceOverRandomOperations)
{
    std::mt19937 random(20261214u);
    std::uniform_int_distribution<int32_t> coordinate(0, 999);
    std::uniform_int_distribution<int32_t> extent(0, 60);
    std::uniform_int_distribution<int32_t> percent(0, 99);

    auto randomRect = [&]()
    {
        const float x = float(coordinate(random));
        const float y = float(coordinate(random));
        return Rect{x, y, x + float(extent(random)), y + float(extent(random))};
    };

    Tree tree(kSpatialIndexPageSize);
    Model model;
    int32_t nextData = 0;
    int32_t queries = 0;
    for (int32_t step = 0; step < 6000; ++step)
    {
        const int32_t roll = percent(random);
        if (roll < 45 || model.entries.size() < 10)
        {
            const Rect rect = randomRect();
            tree.Insert(rect, nextData);
            model.entries[nextData++] = rect;
        }
        else if (roll < 75)
        {
            auto it = model.entries.begin();
            std::advance(it, std::uniform_int_distribution<size_t>(0, model.entries.size() - 1)(random));
            // Every third removal names a stale rectangle and relies on the
            // fallback.
            const bool stale = percent(random) < 33;
            const Rect by = stale ? randomRect() : it->second;
            ASSERT_TRUE(tree.Remove(by, it->first, true)) << "step " << step;
            model.entries.erase(it);
        }
        else if (roll < 88)
        {
            const Rect query = randomRect();
            ASSERT_EQ(Found(tree, query), BruteBox(model, query)) << "step " << step;
            ++queries;
        }
        else
        {
            const float x0 = float(coordinate(random));
            const float y0 = float(coordinate(random));
            const float dx = float(std::uniform_int_distribution<int32_t>(0, 400)(random));
            const float dy = float(std::uniform_int_distribution<int32_t>(-400, 400)(random));
            ASSERT_EQ(FoundOnLine(tree, x0, y0, dx, dy), BruteLine(model, x0, y0, dx, dy)) << "step " << step;
            ++queries;
        }
        if (step % 500 == 0)
            CheckTree(tree);
    }
    CheckTree(tree);
    EXPECT_GT(queries, 1000);
    EXPECT_GT(tree.RootLevel(), 1);

    // Removing everything that is left brings back an empty leaf root.
    for (const auto& [data, rect] : model.entries)
        ASSERT_TRUE(tree.Remove(rect, data, false));
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_EQ(tree.NodesInUse(), 1);
}

// The line test itself against dense sampling, on random segments and boxes
// whose answer is not decided by a hair.
TEST(RTreeTest, LineTestAgreesWithSampling)
{
    std::mt19937 random(7u);
    std::uniform_int_distribution<int32_t> coordinate(0, 200);
    std::uniform_int_distribution<int32_t> extent(0, 40);
    int32_t crossing = 0;
    for (int32_t n = 0; n < 3000; ++n)
    {
        const float x = float(coordinate(random));
        const float y = float(coordinate(random));
        const Rect r{x, y, x + float(extent(random)), y + float(extent(random))};
        // Half-pixel starts keep the segment off the pixel edges.
        const float x0 = float(coordinate(random)) + 0.5f;
        const float y0 = float(coordinate(random)) + 0.5f;
        const float dx = float(std::uniform_int_distribution<int32_t>(0, 150)(random));
        const float dy = float(std::uniform_int_distribution<int32_t>(-150, 150)(random));
        // A start inside the last pixel column is measured from the
        // column's left edge backwards; sampling does not model that.
        if (x0 > r.maxX && x0 < r.maxX + 1)
            continue;
        const bool sampled = SampledCrossing(r, x0, y0, dx, dy);
        // Only the cases that sampling decides with a margin: the segment
        // also crosses (or also misses) the box grown or shrunk by 0.05.
        const Rect grown{r.minX - 0.05f, r.minY - 0.05f, r.maxX + 0.05f, r.maxY + 0.05f};
        const Rect shrunk{r.minX + 0.05f, r.minY + 0.05f, r.maxX - 0.05f, r.maxY - 0.05f};
        if (SampledCrossing(grown, x0, y0, dx, dy) != SampledCrossing(shrunk, x0, y0, dx, dy))
            continue;
        EXPECT_EQ(Tree::LineCrosses(r, x0, y0, x0 + dx, y0 + dy), sampled)
            << r.minX << "," << r.minY << "-" << r.maxX << "," << r.maxY << " from " << x0 << "," << y0 << " by " << dx
            << "," << dy;
        crossing += sampled ? 1 : 0;
    }
    EXPECT_GT(crossing, 100);
}
} // namespace
