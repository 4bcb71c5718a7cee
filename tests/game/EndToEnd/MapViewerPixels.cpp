/*
 * Turns an X image into one 0xRRGGBB value per pixel. MapViewer_ImageRgb derives a shift and a
 * maximum from each colour mask once, then picks one of three routes for the whole image.
 * Host-order 32-bit words with the usual masks are only masked; other host-order words are split
 * by Level and joined by Rgb; every other image first gets its pixel values from XGetPixel.
 */
#include "game/EndToEnd/MapViewerPixels.h"

#include <X11/Xutil.h>

#include <cstring>

namespace
{

constexpr unsigned long kChannelMax = 255;
constexpr int kRedShift = 16;
constexpr int kGreenShift = 8;
constexpr int kWordBits = 32;
// The usual 24-bit layout: a pixel value already is 0xRRGGBB.
constexpr unsigned long kRedMask = 0xff0000;
constexpr unsigned long kGreenMask = 0x00ff00;
constexpr unsigned long kBlueMask = 0x0000ff;
constexpr uint32_t kRgbMask = 0xffffff;

// Where one channel lies in a pixel value.
struct Channel
{
    unsigned long mask = 0;
    int shift = 0;
    unsigned long maximum = 0; // mask >> shift
};

// Counts the zero bits below the mask: 0x07e0 gives shift 5 and maximum 63. A zero mask must leave
// early, since the loop would find no set bit to stop at.
Channel ChannelOf(unsigned long mask)
{
    Channel channel{mask, 0, 0};
    if (mask == 0)
        return channel;
    while (((mask >> channel.shift) & 1UL) == 0)
        ++channel.shift;
    channel.maximum = mask >> channel.shift;
    return channel;
}

// Scales by value * 255 / maximum, rounding down: 20 of 31 becomes 164. A channel without a mask
// reads as 0, which also keeps the division from meeting a zero maximum.
uint32_t Level(const Channel& channel, unsigned long pixel)
{
    if (channel.maximum == 0)
        return 0;
    const unsigned long value = (pixel & channel.mask) >> channel.shift;
    return static_cast<uint32_t>(channel.maximum == kChannelMax ? value : value * kChannelMax / channel.maximum);
}

struct Layout
{
    Channel red;
    Channel green;
    Channel blue;
};

uint32_t Rgb(const Layout& layout, unsigned long pixel)
{
    return Level(layout.red, pixel) << kRedShift | Level(layout.green, pixel) << kGreenShift |
           Level(layout.blue, pixel);
}

// 32-bit pixels in this machine's byte order are read straight from the
// rows; every other layout goes through XGetPixel.
bool ReadsWords(const XImage& image)
{
    const int hostOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
    return image.format == ZPixmap && image.bits_per_pixel == kWordBits && image.byte_order == hostOrder;
}

bool IsRgb(const XImage& image)
{
    return image.red_mask == kRedMask && image.green_mask == kGreenMask && image.blue_mask == kBlueMask;
}

} // namespace

std::vector<uint32_t> MapViewer_ImageRgb(XImage& image)
{
    const Layout layout{ChannelOf(image.red_mask), ChannelOf(image.green_mask), ChannelOf(image.blue_mask)};
    const size_t width = image.width > 0 ? static_cast<size_t>(image.width) : 0;
    const size_t height = image.height > 0 ? static_cast<size_t>(image.height) : 0;
    std::vector<uint32_t> rgb(width * height);
    uint32_t* out = rgb.data();
    const bool words = ReadsWords(image);
    const bool rgbWords = words && IsRgb(image);
    for (size_t y = 0; y < height; ++y)
    {
        // Rows start bytes_per_line apart, which may exceed the pixels' own bytes, so the padding
        // is never read as pixels.
        const char* row = image.data + y * static_cast<size_t>(image.bytes_per_line);
        for (size_t x = 0; x < width; ++x, ++out)
        {
            uint32_t word = 0;
            if (words)
                std::memcpy(&word, row + x * sizeof(word), sizeof(word));
            if (rgbWords)
            {
                *out = word & kRgbMask;
                continue;
            }
            const unsigned long pixel = words ? word : XGetPixel(&image, static_cast<int>(x), static_cast<int>(y));
            *out = Rgb(layout, pixel);
        }
    }
    return rgb;
}
