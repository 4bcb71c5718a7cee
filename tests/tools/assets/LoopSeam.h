// Measures of how smoothly a looped sound runs from its last sample into its
// first, shared by the tests of the synthesised music and of its Ogg files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

constexpr int64_t kLoopSeamWindow = 256;  // samples each side of the seam that set the local scale
constexpr double kLoopSeamOrdinary = 0.9; // quantile of the neighbours' bends

// The sample at `i` of the loop, counted around it (negative from the end).
inline int32_t LoopSeam_At(const std::vector<int16_t>& s, int64_t i)
{
    int64_t n = static_cast<int64_t>(s.size());
    return s[static_cast<size_t>(((i % n) + n) % n)];
}

// How far the sample after `i` strays from the straight line through `i - 1`
// and `i`: small for a smooth wave, large at a click.
inline int32_t LoopSeam_Bend(const std::vector<int16_t>& s, int64_t i)
{
    return std::abs(LoopSeam_At(s, i + 1) - 2 * LoopSeam_At(s, i) + LoopSeam_At(s, i - 1));
}

// The bends of the samples near the seam, but not across it, in rising order.
inline std::vector<int32_t> LoopSeam_NeighbourBends(const std::vector<int16_t>& s)
{
    std::vector<int32_t> bends;
    for (int64_t i = -kLoopSeamWindow; i < kLoopSeamWindow; ++i)
        if (i < -2 || i > 1)
            bends.push_back(LoopSeam_Bend(s, i));
    std::sort(bends.begin(), bends.end());
    return bends;
}

// An ordinary bend among the seam's neighbours: the seam must bend no more.
inline int32_t LoopSeam_OrdinaryBend(const std::vector<int32_t>& sortedBends)
{
    return sortedBends[static_cast<size_t>(kLoopSeamOrdinary * static_cast<double>(sortedBends.size() - 1))];
}
