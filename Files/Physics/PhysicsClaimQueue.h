// The triangulation's queue of cell claims (PhysicsParticleTriangulation.cpp),
// apart so that its tests can count the claims it moves.
#pragma once

#include "Files/Physics/PhysicsParticlesInternal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The cell (x, y), at `cell` in the grid's order, claimed for the point
// `owner`.
struct PhysicsCellClaim
{
    int32_t x;
    int32_t y;
    int32_t cell;
    int32_t owner;
};

// First in, first out; at most `bound` claims waiting (no bound when
// negative): a claim pushed while `bound` claims wait is lost. One array,
// first of `firstSize` claims (at most `bound`): claims are taken from its
// front and added at its back. When the back reaches the array's end, the
// claims waiting move down to its start if they fill at most half of it (as
// many free slots as claims moved), else it doubles (up to `bound`); an
// array at the bound that they fill more than half of takes the claims after
// that from its start up to the front, and the front goes on there when it
// has reached the end. Each claim costs constant time, amortised; the claims
// pushed past the end take the slow way.
class PhysicsClaimQueue
{
  public:
    PhysicsClaimQueue(int64_t bound, size_t firstSize)
        : m_bound(bound < 0 ? SIZE_MAX : size_t(bound)), m_claims(std::min(m_bound, std::max<size_t>(1, firstSize)))
    {
    }

    void Push(int32_t x, int32_t y, int32_t cell, int32_t owner)
    {
        if (m_back == m_end) [[unlikely]]
            PushPastEnd({x, y, cell, owner});
        else
            *m_back++ = {x, y, cell, owner};
    }

    // False while a claim waits; Front and Pop only then. The front goes on
    // at the array's start here when it has taken the claims up to the end.
    bool Empty() { return m_front == m_back && !FrontToStart(); }

    void Clear()
    {
        m_front = m_claims.data();
        m_back = m_front;
        m_wrapped = false;
    }

    // The claim waiting longest; Pop drops it.
    const PhysicsCellClaim& Front() const { return *m_front; }

    void Pop() { ++m_front; }

    // Claims copied from one slot to another so far (to a larger array or
    // down to the start of this one).
    size_t ClaimsMoved() const { return m_moved; }

  private:
    // Wrapped: the claims run from the front to the back, which stays at
    // the array's end, and on from the array's start to m_startBack.
    size_t Waiting() const
    {
        const size_t atStart = m_wrapped ? size_t(m_startBack - m_claims.data()) : 0;
        return size_t(m_back - m_front) + atStart;
    }

    // Kept out of line so that Push stays small enough to inline into the
    // claims' loops.
    [[gnu::noinline]] void PushPastEnd(const PhysicsCellClaim& claim)
    {
        const size_t waiting = Waiting();
        if (waiting >= m_bound)
            return;
        if (!m_wrapped && 2 * waiting <= m_claims.size())
            MoveDown(waiting);
        else if (!m_wrapped && m_claims.size() < m_bound)
            Grow(waiting);
        else
            return PushAtStart(claim);
        *m_back++ = claim;
    }

    // The array at the bound, so that there is room before the front.
    void PushAtStart(const PhysicsCellClaim& claim)
    {
        if (!m_wrapped)
            m_startBack = m_claims.data();
        m_wrapped = true;
        *m_startBack++ = claim;
    }

    // True when, wrapped, the front went on at the start to claims there.
    bool FrontToStart()
    {
        if (!m_wrapped)
            return false;
        m_front = m_claims.data();
        m_back = m_startBack;
        m_wrapped = false;
        return m_front != m_back;
    }

    void Grow(size_t waiting)
    {
        PhysicsScratchVector<PhysicsCellClaim> claims(std::min(m_bound, 2 * m_claims.size()));
        std::copy(m_front, m_back, claims.data());
        m_claims.swap(claims);
        m_end = m_claims.data() + m_claims.size();
        Restart(waiting);
    }

    void MoveDown(size_t waiting)
    {
        std::copy(m_front, m_back, m_claims.data());
        Restart(waiting);
    }

    // The `waiting` claims at the array's start.
    void Restart(size_t waiting)
    {
        m_moved += waiting;
        m_front = m_claims.data();
        m_back = m_front + waiting;
    }

    size_t m_bound;
    PhysicsScratchVector<PhysicsCellClaim> m_claims;
    PhysicsCellClaim* m_front = m_claims.data();
    PhysicsCellClaim* m_back = m_front;
    PhysicsCellClaim* m_end = m_claims.data() + m_claims.size();
    bool m_wrapped = false;
    PhysicsCellClaim* m_startBack = nullptr;
    size_t m_moved = 0;
};
