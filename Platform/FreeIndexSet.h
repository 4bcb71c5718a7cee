// Which indices of a handle table are free, with the lowest free one found
// in a few steps however large the table and however its slots were freed.
//
// The set keeps one bit per index (set: free) in 64-bit words, and above
// them a level of summary words whose bit k says that word k of the level
// below has a bit set, up to a level of one word. Finding the lowest free
// index reads one word per level, and marking an index reads and writes at
// most one word per level: at most kFreeIndexSetMaxLevels words for tables
// of up to 2^32 indices (tables here have at most INT32_MAX). WordsVisited
// counts the words these read, which is how the tests see that the work
// stays bounded. Not thread-safe: the owning table guards it with its lock.
#pragma once

#include <cstdint>
#include <vector>

constexpr int64_t kFreeIndexNone = -1;
constexpr int kFreeIndexSetMaxLevels = 6; // 64^6 > 2^32

class FreeIndexSet
{
  public:
    int64_t Size() const { return m_size; }
    // Adds the indices from Size() up to `size` - 1, each free or not as
    // `free` says; a size at or below Size() changes nothing.
    void Grow(int64_t size, bool free);
    // The lowest free index, or kFreeIndexNone.
    int64_t Lowest() const;
    // Marks an index below Size() free or taken; others are ignored.
    void Mark(int64_t index, bool free);
    bool IsFree(int64_t index) const;
    int Levels() const { return static_cast<int>(m_levels.size()); }
    uint64_t WordsVisited() const { return m_visited; }

  private:
    // A level of `words` words on top, worked out from the one below it.
    void AddLevel(int64_t words);

    // m_levels[0] holds a bit per index; each word of m_levels[k + 1] holds
    // a bit per word of m_levels[k], set when that word is not 0.
    std::vector<std::vector<uint64_t>> m_levels;
    int64_t m_size = 0;
    mutable uint64_t m_visited = 0;
};
