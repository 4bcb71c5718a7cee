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
// front and added at its back; when the back reaches its end, the claims
// waiting move down to its start, or it doubles (up to `bound`) when they
// fill more than half of it.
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
            if (!Room())
                return;
        *m_back++ = {x, y, cell, owner};
    }

    bool Empty() const { return m_front == m_back; }

    void Clear()
    {
        m_front = m_claims.data();
        m_back = m_front;
    }

    // The claim waiting longest; Pop drops it.
    const PhysicsCellClaim& Front() const { return *m_front; }

    void Pop() { ++m_front; }

    // Claims copied from one slot to another so far (to a larger array or
    // down to the start of this one).
    size_t ClaimsMoved() const { return m_moved; }

  private:
    // False when the bound is reached; else room at the back for one more.
    // Kept out of line so that Push stays small enough to inline into the
    // claims' loops.
    [[gnu::noinline]] bool Room()
    {
        const size_t waiting = size_t(m_back - m_front);
        if (waiting >= m_bound)
            return false;
        if (2 * waiting > m_claims.size() && m_claims.size() < m_bound)
        {
            PhysicsScratchVector<PhysicsCellClaim> claims(std::min(m_bound, 2 * m_claims.size()));
            std::copy(m_front, m_back, claims.data());
            m_claims.swap(claims);
            m_end = m_claims.data() + m_claims.size();
        }
        else
            std::copy(m_front, m_back, m_claims.data());
        m_moved += waiting;
        m_front = m_claims.data();
        m_back = m_front + waiting;
        return true;
    }

    size_t m_bound;
    PhysicsScratchVector<PhysicsCellClaim> m_claims;
    PhysicsCellClaim* m_front = m_claims.data();
    PhysicsCellClaim* m_back = m_front;
    PhysicsCellClaim* m_end = m_claims.data() + m_claims.size();
    size_t m_moved = 0;
};
