// The triangulation's claim queue beside a std::deque kept to the same
// bound: the same claims come out in the same order and the same are lost
// (pushed while `bound` claims wait), over a table of shapes (no bound, a
// bound under the first size, a bound reached while full with pushes and
// takes in turn, a queue cleared or filled to its bound with its claims
// round the array's end) and over long walks that hover near the bound; and
// a queue held near its bound moves a few claims for each claim pushed.
#include "Files/Physics/PhysicsClaimQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace claim_queue_test
{

// The queue and its model side by side. Claim n carries n, n + 1, n + 2 and
// n + 3 in its four fields.
class QueueAndModel
{
  public:
    QueueAndModel(int64_t bound, size_t firstSize)
        : m_queue(bound, firstSize), m_bound(bound < 0 ? SIZE_MAX : size_t(bound))
    {
    }

    void Push(int32_t count)
    {
        for (int32_t k = 0; k < count; ++k)
        {
            const int32_t n = m_next++;
            m_queue.Push(n, n + 1, n + 2, n + 3);
            if (m_model.size() < m_bound)
                m_model.push_back(n);
            ++m_pushed;
        }
        ExpectSameEmptiness();
    }

    void Take(int32_t count)
    {
        for (int32_t k = 0; k < count && !m_model.empty() && TakeOne(); ++k)
        {
        }
        ExpectSameEmptiness();
    }

    void Drain()
    {
        while (!m_model.empty() && TakeOne())
        {
        }
        ExpectSameEmptiness();
    }

    void Clear()
    {
        m_queue.Clear();
        m_model.clear();
        ExpectSameEmptiness();
    }

    size_t Waiting() const { return m_model.size(); }
    size_t Pushed() const { return m_pushed; }
    size_t Moved() const { return m_queue.ClaimsMoved(); }

  private:
    // False, the claims left as they are, when the queue says it is empty.
    bool TakeOne()
    {
        if (m_queue.Empty())
        {
            ADD_FAILURE() << "claim " << m_model.front() << " is still waiting";
            return false;
        }
        const PhysicsCellClaim& claim = m_queue.Front();
        const int32_t n = m_model.front();
        EXPECT_EQ(claim.x, n);
        EXPECT_EQ(claim.y, n + 1);
        EXPECT_EQ(claim.cell, n + 2);
        EXPECT_EQ(claim.owner, n + 3);
        m_queue.Pop();
        m_model.pop_front();
        return true;
    }

    void ExpectSameEmptiness() { EXPECT_EQ(m_queue.Empty(), m_model.empty()) << m_model.size() << " waiting"; }

    PhysicsClaimQueue m_queue;
    size_t m_bound;
    std::deque<int32_t> m_model;
    int32_t m_next = 0;
    size_t m_pushed = 0;
};

enum class Op
{
    Push,  // count claims
    Take,  // count claims, or as many as wait
    Turns, // count times one pushed, then one taken
    Clear,
    Drain,
};

struct Step
{
    Op op;
    int32_t count;
};

struct Shape
{
    const char* name;
    int64_t bound;
    size_t firstSize;
    std::vector<Step> steps;
};

void RunStep(QueueAndModel* queue, const Step& step)
{
    switch (step.op)
    {
    case Op::Push:
        queue->Push(step.count);
        break;
    case Op::Take:
        queue->Take(step.count);
        break;
    case Op::Turns:
        for (int32_t k = 0; k < step.count; ++k)
        {
            queue->Push(1);
            queue->Take(1);
        }
        break;
    case Op::Clear:
        queue->Clear();
        break;
    case Op::Drain:
        queue->Drain();
        break;
    }
}

TEST(ClaimQueue, GivesTheModelsClaimsInOrderAndLosesTheSameOnEveryShape)
{
    const Shape shapes[] = {
        {"no bound, grown from one claim",
         -1,
         1,
         {{Op::Push, 100}, {Op::Take, 30}, {Op::Push, 200}, {Op::Take, 250}, {Op::Push, 5}, {Op::Drain, 0}}},
        {"bound under the first size",
         10,
         64,
         {{Op::Push, 25}, {Op::Take, 3}, {Op::Push, 5}, {Op::Drain, 0}, {Op::Push, 12}, {Op::Drain, 0}}},
        {"bound reached while full, pushes and takes in turn",
         8,
         2,
         {{Op::Push, 8},
          {Op::Turns, 20},
          {Op::Push, 3},
          {Op::Take, 5},
          {Op::Push, 10},
          {Op::Turns, 13},
          {Op::Take, 2},
          {Op::Turns, 7},
          {Op::Drain, 0}}},
        {"grown to the bound, then held just under it",
         12,
         3,
         {{Op::Push, 10},
          {Op::Take, 9},
          {Op::Push, 11},
          {Op::Turns, 30},
          {Op::Push, 4},
          {Op::Turns, 17},
          {Op::Drain, 0}}},
        {"cleared with its claims round the array's end",
         6,
         6,
         {{Op::Push, 6},
          {Op::Take, 2},
          {Op::Push, 1},
          {Op::Clear, 0},
          {Op::Push, 9},
          {Op::Take, 1},
          {Op::Push, 2},
          {Op::Drain, 0}}},
        {"filled to the bound round the array's end",
         5,
         5,
         {{Op::Push, 5},
          {Op::Take, 2},
          {Op::Push, 2},
          {Op::Push, 1},
          {Op::Push, 1},
          {Op::Take, 3},
          {Op::Push, 3},
          {Op::Turns, 9},
          {Op::Drain, 0}}},
        {"bound of one", 1, 4, {{Op::Push, 3}, {Op::Turns, 5}, {Op::Take, 1}, {Op::Push, 2}, {Op::Drain, 0}}},
        {"bound of none", 0, 4, {{Op::Push, 3}, {Op::Turns, 2}, {Op::Drain, 0}}},
    };
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.name);
        QueueAndModel queue(shape.bound, shape.firstSize);
        for (size_t k = 0; k < shape.steps.size(); ++k)
        {
            SCOPED_TRACE("step " + std::to_string(k));
            RunStep(&queue, shape.steps[k]);
        }
    }
}

// Long walks of pushes and takes in runs of random length, pulled towards
// the bound (or, with none, towards a fixed number waiting), so that the
// queue fills, loses, wraps and empties many times.
TEST(ClaimQueue, GivesTheModelsClaimsInOrderOnWalksNearTheBound)
{
    struct Walk
    {
        int64_t bound;
        size_t firstSize;
    };
    const Walk walks[] = {{1, 1}, {2, 1}, {3, 8}, {7, 2}, {16, 16}, {100, 4}, {100, 100}, {-1, 1}};
    for (const Walk& walk : walks)
    {
        SCOPED_TRACE("bound " + std::to_string(walk.bound) + ", first size " + std::to_string(walk.firstSize));
        const size_t aim = walk.bound < 0 ? 50 : size_t(walk.bound);
        std::mt19937 random(uint32_t(walk.bound * 31 + int64_t(walk.firstSize)));
        QueueAndModel queue(walk.bound, walk.firstSize);
        for (int32_t k = 0; k < 4000 && !testing::Test::HasFailure(); ++k)
        {
            const int32_t run = int32_t(1 + random() % (aim / 2 + 2));
            if (queue.Waiting() + random() % (aim + 1) < aim + 1)
                queue.Push(run);
            else
                queue.Take(run);
        }
        queue.Drain();
    }
}

// A queue held near its bound that moved every claim waiting down the array
// for the slot or two it gained at the array's end would copy the whole
// queue for each claim pushed. Here the moves are at most two a claim: the
// doublings copy under the largest array, and a move down of n claims frees
// n slots for the pushes after it.
TEST(ClaimQueue, MovesAFewClaimsForEachPushedWhenHeldNearItsBound)
{
    struct Hold
    {
        const char* name;
        int64_t bound;
        size_t firstSize;
        size_t waiting;
    };
    const Hold holds[] = {
        {"at its bound from the start, one under it", 1000, 1000, 999},
        {"grown to its bound, one under it", 1000, 16, 999},
        {"at its bound from the start, full", 1000, 1000, 1000},
        {"at its bound from the start, half full", 1000, 1000, 500},
        {"no bound", -1, 16, 5000},
    };
    for (const Hold& hold : holds)
    {
        SCOPED_TRACE(hold.name);
        QueueAndModel queue(hold.bound, hold.firstSize);
        queue.Push(int32_t(hold.waiting));
        for (int32_t k = 0; k < 100'000 && !testing::Test::HasFailure(); ++k)
        {
            queue.Take(1);
            queue.Push(1);
        }
        EXPECT_EQ(queue.Waiting(), hold.waiting);
        EXPECT_LE(queue.Moved(), 2 * queue.Pushed());
        queue.Drain();
    }
}

} // namespace claim_queue_test
