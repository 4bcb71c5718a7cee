// The NeuQuant learning, the sorted colour map and its green index. Network
// entries hold blue, green, red as doubles; the colour map holds them as
// rounded integers after learning.
#include "Files/Gif/GifQuantiser.h"

#include <cfloat>
#include <cmath>

namespace
{

constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;
constexpr int kPosition = 3;

// Reserved entries: 0 black, 1 white, 2 the background; learning never moves
// them, and a pixel equal to one of them teaches nothing.
constexpr int kReserved = 3;
constexpr int kBackgroundEntry = 2;
constexpr int kFreeEntries = kGifQuantiserColours - kReserved; // 253
constexpr int kHighestPosition = kGifQuantiserColours - 1;
constexpr double kWhite = 255.0;

constexpr int kCycles = 100;
constexpr int kSampleFactor = 30;
constexpr int kInitialRadius = 32;
constexpr int kRadiusBiasShift = 6;
constexpr int kInitialBiasedRadius = kInitialRadius << kRadiusBiasShift; // 2048
constexpr int kRadiusDecrement = 30;
constexpr int kAlphaBiasShift = 10;
constexpr int kInitialAlpha = 1 << kAlphaBiasShift; // 1024
constexpr int kAlphaDecrement = 30 + (kSampleFactor - 1) / 3;
constexpr double kGamma = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = kBeta * kGamma;

// Sampling steps: primes near 500, the first that does not divide the pixel
// count (503 when all three do).
constexpr int64_t kPrimes[] = {499, 491, 487};
constexpr int64_t kLastPrime = 503;

// The nearest-colour search starts above any possible distance (3 x 255).
constexpr int kSearchStartDistance = 1000;

constexpr int kBytesPerPixel = 4;

int64_t SamplingStep(int64_t count)
{
    for (int64_t prime : kPrimes)
    {
        if (count % prime != 0)
            return prime;
    }
    return kLastPrime;
}

// A radius of 1 or less moves no neighbours.
int RadiusOf(int biasedRadius)
{
    const int radius = biasedRadius >> kRadiusBiasShift;
    return radius <= 1 ? 0 : radius;
}

int Component(double value)
{
    const int x = int(0.5 + value);
    return x < 0 ? 0 : (x > 255 ? 255 : x);
}

} // namespace

GifQuantiser::GifQuantiser(const uint8_t* rgba, int64_t count)
{
    SetUpNetwork();
    Learn(rgba, count);
    BuildMap();
}

void GifQuantiser::SetUpNetwork()
{
    for (int i = 0; i < kGifQuantiserColours; ++i)
    {
        double level = 0.0;
        if (i == 1)
            level = kWhite;
        else if (i >= kReserved)
            level = double(i - kReserved) * kWhite / double(kFreeEntries);
        m_Network[i][kBlue] = m_Network[i][kGreen] = m_Network[i][kRed] = level;
        m_Frequency[i] = 1.0 / kGifQuantiserColours;
        m_Bias[i] = 0.0;
    }
}

// Frequencies and biases are updated for every free entry; the result is the
// entry with the smallest biased distance (the first wins ties).
int GifQuantiser::Contest(const double pixel[3])
{
    double bestDistance = FLT_MAX;
    double bestBiased = FLT_MAX;
    int best = -1;
    int bestBiasedEntry = -1;
    for (int i = kReserved; i < kGifQuantiserColours; ++i)
    {
        const double* n = m_Network[i];
        const double distance = std::fabs(n[kBlue] - pixel[kBlue]) + std::fabs(n[kGreen] - pixel[kGreen]) +
                                std::fabs(n[kRed] - pixel[kRed]);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
        const double biased = distance - m_Bias[i];
        if (biased < bestBiased)
        {
            bestBiased = biased;
            bestBiasedEntry = i;
        }
        m_Frequency[i] -= kBeta * m_Frequency[i];
        m_Bias[i] += kBetaGamma * m_Frequency[i];
    }
    m_Frequency[best] += kBeta;
    m_Bias[best] -= kBetaGamma;
    return bestBiasedEntry;
}

void GifQuantiser::Move(int entry, double amount, const double pixel[3])
{
    for (int c = 0; c < 3; ++c)
        m_Network[entry][c] -= amount * (m_Network[entry][c] - pixel[c]);
}

// Entries within the radius move by amount x (r^2 - m^2) / r^2 at distance m;
// the reserved entries never move.
void GifQuantiser::MoveNeighbours(int winner, int radius, double amount, const double pixel[3])
{
    const int high = winner + radius < kGifQuantiserColours ? winner + radius : kGifQuantiserColours;
    const int low = winner - radius > kReserved - 1 ? winner - radius : kReserved - 1;
    const double square = double(radius) * double(radius);
    for (int m = 1; winner + m < high || winner - m > low; ++m)
    {
        const double moved = amount * (square - double(m) * double(m)) / square;
        if (winner + m < high)
            Move(winner + m, moved, pixel);
        if (winner - m > low)
            Move(winner - m, moved, pixel);
    }
}

void GifQuantiser::Learn(const uint8_t* rgba, int64_t count)
{
    const int64_t samples = count / kSampleFactor;
    // Frames under 3000 pixels have fewer than 100 samples; they decay after
    // every sample.
    int64_t decayInterval = samples / kCycles;
    if (decayInterval == 0)
        decayInterval = 1;
    const int64_t step = SamplingStep(count);
    int alpha = kInitialAlpha;
    int biasedRadius = kInitialBiasedRadius;
    int radius = RadiusOf(biasedRadius);
    int64_t position = 0;
    for (int64_t i = 0; i < samples;)
    {
        const uint8_t* p = rgba + position * kBytesPerPixel;
        const double pixel[3] = {double(p[2]), double(p[1]), double(p[0])};
        if (i == 0)
        {
            for (int c = 0; c < 3; ++c)
                m_Network[kBackgroundEntry][c] = pixel[c];
        }
        int reserved = -1;
        for (int r = 0; r < kReserved && reserved < 0; ++r)
        {
            const double* n = m_Network[r];
            if (n[kBlue] == pixel[kBlue] && n[kGreen] == pixel[kGreen] && n[kRed] == pixel[kRed])
                reserved = r;
        }
        if (reserved < 0)
        {
            const int winner = Contest(pixel);
            const double amount = double(alpha) / double(kInitialAlpha);
            Move(winner, amount, pixel);
            if (radius > 0)
                MoveNeighbours(winner, radius, amount, pixel);
        }
        position += step;
        if (position >= count)
            position -= count;
        ++i;
        if (i % decayInterval == 0)
        {
            alpha -= alpha / kAlphaDecrement;
            biasedRadius -= biasedRadius / kRadiusDecrement;
            radius = RadiusOf(biasedRadius);
        }
    }
}

// Rounds the network into the map, sorts it by green (selection sort, the
// first smallest wins) and builds the index: each green value points at the
// middle of its run of entries, values between runs at the next run's start.
void GifQuantiser::BuildMap()
{
    for (int i = 0; i < kGifQuantiserColours; ++i)
    {
        for (int c = 0; c < 3; ++c)
            m_Map[i][c] = Component(m_Network[i][c]);
        m_Map[i][kPosition] = i;
    }
    int previous = 0;
    int runStart = 0;
    for (int i = 0; i < kGifQuantiserColours; ++i)
    {
        int smallest = i;
        for (int j = i + 1; j < kGifQuantiserColours; ++j)
        {
            if (m_Map[j][kGreen] < m_Map[smallest][kGreen])
                smallest = j;
        }
        if (smallest != i)
        {
            for (int c = 0; c < 4; ++c)
            {
                const int t = m_Map[i][c];
                m_Map[i][c] = m_Map[smallest][c];
                m_Map[smallest][c] = t;
            }
        }
        const int green = m_Map[i][kGreen];
        if (green != previous)
        {
            m_GreenIndex[previous] = (runStart + i) / 2;
            for (int g = previous + 1; g < green; ++g)
                m_GreenIndex[g] = i;
            previous = green;
            runStart = i;
        }
    }
    m_GreenIndex[previous] = (runStart + kHighestPosition) / 2;
    for (int g = previous + 1; g < kGifQuantiserColours; ++g)
        m_GreenIndex[g] = kHighestPosition;
}

void GifQuantiser::ColourAt(int i, uint8_t rgb[3]) const
{
    rgb[0] = uint8_t(m_Map[i][kRed]);
    rgb[1] = uint8_t(m_Map[i][kGreen]);
    rgb[2] = uint8_t(m_Map[i][kBlue]);
}

// Walks up and down from the green index at once (upward first in each
// round); a side stops once its green difference alone reaches the best
// distance.
int GifQuantiser::Find(int red, int green, int blue) const
{
    int bestDistance = kSearchStartDistance;
    int best = kHighestPosition;
    int up = m_GreenIndex[green];
    int down = up - 1;
    auto consider = [&](int i, int greenDistance)
    {
        const int* p = m_Map[i];
        int distance = greenDistance + std::abs(p[kBlue] - blue);
        if (distance >= bestDistance)
            return;
        distance += std::abs(p[kRed] - red);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    };
    while (up < kGifQuantiserColours || down >= 0)
    {
        if (up < kGifQuantiserColours)
        {
            const int d = m_Map[up][kGreen] - green;
            if (d >= bestDistance)
                up = kGifQuantiserColours;
            else
                consider(up++, std::abs(d));
        }
        if (down >= 0)
        {
            const int d = green - m_Map[down][kGreen];
            if (d >= bestDistance)
                down = -1;
            else
                consider(down--, std::abs(d));
        }
    }
    return best;
}
