// The GIF writer's colour quantiser: a NeuQuant neural net in its
// floating-point form with three reserved colours (black, white and the
// background, which is the first pixel sampled). It learns one pass over a
// sample of a frame's pixels and gives a map of 256 colours sorted by green,
// with a green index for the nearest-colour search.
#pragma once

#include <cstdint>

// Fewer pixels than this are refused: the sampling step (up to 503 pixels)
// must stay inside the frame.
constexpr int64_t kGifQuantiserMinPixels = 503;
constexpr int kGifQuantiserColours = 256;

class GifQuantiser
{
  public:
    // Learns from `count` RGBA pixels (count >= kGifQuantiserMinPixels) and
    // builds the sorted colour map and its index.
    GifQuantiser(const uint8_t* rgba, int64_t count);

    // Entry i of the sorted map as red, green, blue.
    void ColourAt(int i, uint8_t rgb[3]) const;
    // The sorted position of the entry nearest to the colour.
    int Find(int red, int green, int blue) const;

  private:
    void SetUpNetwork();
    void Learn(const uint8_t* rgba, int64_t count);
    int Contest(const double pixel[3]);
    void Move(int entry, double amount, const double pixel[3]);
    void MoveNeighbours(int winner, int radius, double amount, const double pixel[3]);
    void BuildMap();

    double m_Network[kGifQuantiserColours][3]; // blue, green, red
    double m_Frequency[kGifQuantiserColours];
    double m_Bias[kGifQuantiserColours];
    int m_Map[kGifQuantiserColours][4]; // blue, green, red, position before sorting
    int m_GreenIndex[kGifQuantiserColours];
};
