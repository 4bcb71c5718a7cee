// The free indices of a handle table: a bitmap with summary levels.
#include "Platform/FreeIndexSet.h"

#include "Platform/Assert.h"

#include <cstddef>

namespace
{
constexpr int kWordShift = 6; // 64 bits a word
constexpr int64_t kWordMask = 63;

int64_t WordsFor(int64_t bits)
{
    return (bits + kWordMask) >> kWordShift;
}

uint64_t Bit(int64_t index)
{
    return uint64_t{1} << (index & kWordMask);
}
} // namespace

void FreeIndexSet::AddLevel(int64_t words)
{
    m_levels.emplace_back(static_cast<size_t>(words), 0);
    if (m_levels.size() == 1)
        return;
    std::vector<uint64_t>& top = m_levels.back();
    const std::vector<uint64_t>& below = m_levels[m_levels.size() - 2];
    for (size_t word = 0; word < below.size(); ++word)
        if (below[word] != 0)
            top[word >> kWordShift] |= Bit(static_cast<int64_t>(word));
}

void FreeIndexSet::Grow(int64_t size, bool free)
{
    if (size <= m_size)
        return;
    const int64_t old = m_size;
    // Resizing adds zero words, which agree with the levels above them
    // (a new word holds nothing yet); a level added on top is worked out
    // from the one below it.
    int64_t words = WordsFor(size);
    for (size_t level = 0;; ++level)
    {
        if (level < m_levels.size())
            m_levels[level].resize(static_cast<size_t>(words), 0);
        else
            AddLevel(words);
        if (words == 1)
            break;
        words = WordsFor(words);
    }
    ZK_ASSERT(m_levels.size() <= kFreeIndexSetMaxLevels);
    m_size = size;
    if (free)
        for (int64_t index = old; index < size; ++index)
            Mark(index, true);
}

int64_t FreeIndexSet::Lowest() const
{
    int64_t index = 0;
    for (size_t level = m_levels.size(); level-- > 0;)
    {
        const uint64_t word = m_levels[level][static_cast<size_t>(index)];
        ++m_visited;
        if (word == 0)
            return kFreeIndexNone; // only the top word can be 0 here
        index = (index << kWordShift) + __builtin_ctzll(word);
    }
    return m_levels.empty() ? kFreeIndexNone : index;
}

void FreeIndexSet::Mark(int64_t index, bool free)
{
    if (index < 0 || index >= m_size)
        return;
    for (std::vector<uint64_t>& level : m_levels)
    {
        uint64_t& word = level[static_cast<size_t>(index >> kWordShift)];
        ++m_visited;
        const uint64_t before = word;
        word = free ? before | Bit(index) : before & ~Bit(index);
        // The level above changes only when this word turns empty or stops
        // being empty.
        if ((before == 0) == (word == 0))
            return;
        index >>= kWordShift;
    }
}

bool FreeIndexSet::IsFree(int64_t index) const
{
    if (index < 0 || index >= m_size)
        return false;
    return (m_levels[0][static_cast<size_t>(index >> kWordShift)] & Bit(index)) != 0;
}
