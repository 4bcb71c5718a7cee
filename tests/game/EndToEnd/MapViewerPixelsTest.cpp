// Screenshot pixels: X images of the usual pixel layouts turn into the same
// 0xRRGGBB values, whether read straight from 32-bit rows or through
// XGetPixel; narrow channels widen to 0..255; row padding is skipped.
#include <gtest/gtest.h>

#include "game/EndToEnd/MapViewerPixels.h"

#include <X11/Xutil.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace
{

constexpr int kWidth = 3;
constexpr int kHeight = 2;
// Rows padded to whole 32-bit units, with a spare unit after each row that
// the conversion must skip.
constexpr int kRowPad = 32;
constexpr int kSpareBytes = 4;
constexpr int kBitsPerByte = 8;

struct PixelLayout
{
    const char* label;
    int depth;
    int bitsPerPixel;
    int byteOrder;
    unsigned long red;
    unsigned long green;
    unsigned long blue;
    // kWidth x kHeight pixel values and what each must become.
    unsigned long pixels[kWidth * kHeight];
    uint32_t rgb[kWidth * kHeight];
};

// Test names in listings show the row's label.
void PrintTo(const PixelLayout& row, std::ostream* out)
{
    *out << row.label;
}

const PixelLayout kLayouts[] = {
    {"Rgb888Host",
     24,
     32,
     LSBFirst,
     0xff0000,
     0x00ff00,
     0x0000ff,
     {0x000000, 0xffffff, 0x123456, 0xff0000, 0x00ff00, 0x0000ff},
     {0x000000, 0xffffff, 0x123456, 0xff0000, 0x00ff00, 0x0000ff}},
    {"Rgb888OtherOrder",
     24,
     32,
     MSBFirst,
     0xff0000,
     0x00ff00,
     0x0000ff,
     {0x000000, 0xffffff, 0x123456, 0xff0000, 0x00ff00, 0x0000ff},
     {0x000000, 0xffffff, 0x123456, 0xff0000, 0x00ff00, 0x0000ff}},
    {"Bgr888",
     24,
     32,
     LSBFirst,
     0x0000ff,
     0x00ff00,
     0xff0000,
     {0x000000, 0xffffff, 0x563412, 0x0000ff, 0x00ff00, 0xff0000},
     {0x000000, 0xffffff, 0x123456, 0xff0000, 0x00ff00, 0x0000ff}},
    // 5-6-5: 31 and 63 are full; 16 of 31 is 131, 32 of 63 is 129, 1 of 31 is 8.
    {"Rgb565",
     16,
     16,
     LSBFirst,
     0xf800,
     0x07e0,
     0x001f,
     {0x0000, 0xffff, 0x8000 | 0x0400 | 0x0001, 0xf800, 0x07e0, 0x001f},
     {0x000000, 0xffffff, 0x838108, 0xff0000, 0x00ff00, 0x0000ff}},
};

class MapViewerPixels : public testing::TestWithParam<PixelLayout>
{
};

TEST_P(MapViewerPixels, EveryLayoutGivesTheSameRgb)
{
    const PixelLayout& layout = GetParam();
    const int bytesPerLine =
        (kWidth * layout.bitsPerPixel + kRowPad - 1) / kRowPad * kRowPad / kBitsPerByte + kSpareBytes;
    std::vector<char> data(static_cast<size_t>(bytesPerLine * kHeight), 0x5a);
    XImage image{};
    image.width = kWidth;
    image.height = kHeight;
    image.format = ZPixmap;
    image.data = data.data();
    image.byte_order = layout.byteOrder;
    image.bitmap_unit = layout.bitsPerPixel;
    image.bitmap_bit_order = layout.byteOrder;
    image.bitmap_pad = kRowPad;
    image.depth = layout.depth;
    image.bits_per_pixel = layout.bitsPerPixel;
    image.bytes_per_line = bytesPerLine;
    image.red_mask = layout.red;
    image.green_mask = layout.green;
    image.blue_mask = layout.blue;
    ASSERT_NE(XInitImage(&image), 0);
    for (int i = 0; i < kWidth * kHeight; ++i)
        XPutPixel(&image, i % kWidth, i / kWidth, layout.pixels[i]);
    const std::vector<uint32_t> rgb = MapViewer_ImageRgb(image);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(kWidth * kHeight));
    for (int i = 0; i < kWidth * kHeight; ++i)
        EXPECT_EQ(rgb[static_cast<size_t>(i)], layout.rgb[i]) << "pixel " << i % kWidth << ", " << i / kWidth;
}

INSTANTIATE_TEST_SUITE_P(Layouts, MapViewerPixels, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<PixelLayout>& info) { return info.param.label; });

} // namespace
