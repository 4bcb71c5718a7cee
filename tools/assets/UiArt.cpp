/*
 * Paints the pictures of the user interface pixel by pixel: title, buttons, arrow, name box and
 * the framed overlay. Each drawing function starts from a new image, decides for every pixel which
 * shape covers it, and writes through small clipping helpers. Lettering and most icons are first
 * collected in a Mask, so that shadows and outlines can be worked out from neighbouring pixels.
 * The order of the passes matters, because Put replaces what lies below and only Blend mixes with
 * it. The table at the end ties each sprite's name and size to the function that draws it.
 */
#include "tools/assets/UiArt.h"

#include "tools/assets/PixelFont.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace
{

// ---- Palette (R, G, B) -----------------------------------------------------------------

constexpr uint32_t kOutline = AssetImage_Pack(26, 28, 44);
constexpr uint32_t kIcon = AssetImage_Pack(244, 240, 222);
constexpr uint32_t kIconShadow = AssetImage_Pack(20, 24, 40);
constexpr uint32_t kMuteRed = AssetImage_Pack(220, 56, 48);
constexpr uint32_t kTan = AssetImage_Pack(214, 180, 120);
constexpr uint32_t kMarker = AssetImage_Pack(200, 44, 40);
constexpr uint32_t kGoldLight = AssetImage_Pack(255, 231, 150);
constexpr uint32_t kGoldDark = AssetImage_Pack(222, 136, 40);
constexpr uint32_t kLetterOutline = AssetImage_Pack(40, 22, 14);
// Half-transparent, so it has to go through Blend; Put would store the alpha itself and leave the
// panel see-through there. The same holds for kStitch.
constexpr uint32_t kLetterShadow = AssetImage_Pack(10, 8, 20, 170);
constexpr uint32_t kPanelBorder = AssetImage_Pack(250, 226, 170);
constexpr uint32_t kStitch = AssetImage_Pack(250, 240, 210, 150);

// Muted cloth colours of the title's patchwork.
constexpr uint32_t kPatchColours[] = {
    AssetImage_Pack(58, 82, 110), AssetImage_Pack(92, 64, 96),  AssetImage_Pack(54, 96, 78),
    AssetImage_Pack(112, 74, 58), AssetImage_Pack(66, 70, 120), AssetImage_Pack(96, 94, 60),
    AssetImage_Pack(48, 88, 104), AssetImage_Pack(104, 60, 72),
};
// Serves as the modulus for picking a patch colour, so adding or removing a colour rearranges the
// whole patchwork.
constexpr int32_t kPatchColourCount = int32_t(sizeof(kPatchColours) / sizeof(kPatchColours[0]));

// ---- Pixel helpers ----------------------------------------------------------------------

bool Inside(const AssetImage& image, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// Does no bounds check: the coordinates must already be inside the image, as Put and Blend make
// sure with Inside.
uint32_t& At(AssetImage& image, int32_t x, int32_t y)
{
    return image.rgba[size_t(y) * size_t(image.width) + size_t(x)];
}

// Replaces the pixel, alpha included, and ignores positions outside the image, so shapes may
// overhang the border.
void Put(AssetImage& image, int32_t x, int32_t y, uint32_t colour)
{
    if (Inside(image, x, y))
        At(image, x, y) = colour;
}

// The right and bottom ends are exclusive, so x1 - x0 is the width, and an empty or reversed range
// paints nothing.
void FillRect(AssetImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            Put(image, x, y, colour);
}

// Gives `a` at t = 0 and `b` at t = range, with alpha mixed like the colours; range must not be
// zero. Going from 255 to 222 at t = 7 of 28 gives (255 * 21 + 222 * 7) / 28 = 246, rounded down.
uint32_t Lerp(uint32_t a, uint32_t b, int32_t t, int32_t range)
{
    auto mix = [&](uint32_t ca, uint32_t cb)
    { return uint32_t((int32_t(ca) * (range - t) + int32_t(cb) * t) / range); };
    return AssetImage_Pack(mix(AssetImage_Red(a), AssetImage_Red(b)), mix(AssetImage_Green(a), AssetImage_Green(b)),
                           mix(AssetImage_Blue(a), AssetImage_Blue(b)), mix(AssetImage_Alpha(a), AssetImage_Alpha(b)));
}

// Scales the colour channels and leaves alpha alone: 200 at 75 percent becomes 150. The clamp
// keeps a percentage above 100 from spilling into the next channel.
uint32_t Shade(uint32_t colour, int32_t percent)
{
    auto scale = [&](uint32_t c) { return uint32_t(std::clamp(int32_t(c) * percent / 100, 0, 255)); };
    return AssetImage_Pack(scale(AssetImage_Red(colour)), scale(AssetImage_Green(colour)),
                           scale(AssetImage_Blue(colour)), AssetImage_Alpha(colour));
}

// Source-over of `colour` (its own alpha) onto the pixel.
void Blend(AssetImage& image, int32_t x, int32_t y, uint32_t colour)
{
    if (!Inside(image, x, y))
        return;
    const uint32_t sa = AssetImage_Alpha(colour);
    const uint32_t dst = At(image, x, y);
    const uint32_t da = AssetImage_Alpha(dst);
    // Over an opaque pixel this comes to 255 again, so blending never makes the panel transparent.
    // Two fully transparent pixels give 0, which has to leave before the division below.
    const uint32_t outA = sa + da * (255 - sa) / 255;
    if (outA == 0)
        return;
    // Each colour is weighted by its alpha and then divided by the result's alpha. A stitch with
    // red 250 and alpha 150 over an opaque red of 58 gives (37500 + 6090) / 255 = 170.
    auto channel = [&](uint32_t s, uint32_t d) { return (s * sa + d * da * (255 - sa) / 255) / outA; };
    At(image, x, y) = AssetImage_Pack(channel(AssetImage_Red(colour), AssetImage_Red(dst)),
                                      channel(AssetImage_Green(colour), AssetImage_Green(dst)),
                                      channel(AssetImage_Blue(colour), AssetImage_Blue(dst)), outA);
}

// A rounded rectangle [x0, x1) x [y0, y1) with corner radius r: true for the
// pixels it covers.
bool InRoundRect(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r)
{
    if (x < x0 || y < y0 || x >= x1 || y >= y1)
        return false;
    // Finds the nearest point of the rectangle drawn in by r on all sides. Beside a straight edge
    // one of the two distances is 0, so only corner pixels can fail the circle test. The clamp
    // needs both sides to be at least 2 * r + 1 long.
    const int32_t cx = std::clamp(x, x0 + r, x1 - 1 - r);
    const int32_t cy = std::clamp(y, y0 + r, y1 - 1 - r);
    const int32_t dx = x - cx;
    const int32_t dy = y - cy;
    // The extra r / 2 fills out the small arcs. With r = 4 the limit is 18, so pixel (1, 1), at 9
    // + 9, is just covered, while (0, 0), at 16 + 16, is not.
    return dx * dx + dy * dy <= r * r + r / 2;
}

// Thick line by stepping along the longer axis.
void Line(AssetImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness, uint32_t colour)
{
    // One step per pixel of the longer axis leaves no gaps, whatever the slope. When both ends are
    // the same point, steps is 0, and the tests below avoid dividing by it.
    const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int32_t i = 0; i <= steps; ++i)
    {
        const int32_t x = steps == 0 ? x0 : x0 + (x1 - x0) * i / steps;
        const int32_t y = steps == 0 ? y0 : y0 + (y1 - y0) * i / steps;
        // The block extends right and down from the point, so a thicker line grows to that side
        // and is not centred on its path.
        FillRect(image, x, y, x + thickness, y + thickness, colour);
    }
}

// ---- Masks: icons are drawn as shapes, then given a shadow ------------------------------

struct Mask
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> on;

    Mask(int32_t w, int32_t h) : width(w), height(h), on(size_t(w) * size_t(h), 0) {}
    // Positions outside the mask count as empty. The outline and shadow tests depend on this,
    // since they look at neighbours beyond the border.
    bool Get(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && on[size_t(y) * size_t(width) + size_t(x)] != 0;
    }
    void Set(int32_t x, int32_t y)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            on[size_t(y) * size_t(width) + size_t(x)] = 1;
    }
    void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                Set(x, y);
    }
};

// The mask of the text in the font at `scale`, its top-left at (x, y).
void TextMask(Mask& mask, const PixelFont& font, int32_t x, int32_t y, std::string_view text, int32_t scale)
{
    // The scratch image has the mask's size, so the text coordinates mean the same in both. Pixels
    // are only ever added, and whatever the mask already held stays.
    AssetImage scratch = AssetImage_Make(mask.width, mask.height);
    PixelFont_DrawText(font, scratch, x, y, text, scale, AssetImage_Pack(255, 255, 255));
    for (int32_t py = 0; py < mask.height; ++py)
        for (int32_t px = 0; px < mask.width; ++px)
            if (AssetImage_Alpha(At(scratch, px, py)) != 0)
                mask.Set(px, py);
}

// True for the mask grown by one pixel in all eight directions, the mask's own pixels included.
// Callers that want only the outline must exclude those or paint over them.
bool NearMask(const Mask& mask, int32_t x, int32_t y)
{
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            if (mask.Get(x + dx, y + dy))
                return true;
    return false;
}

// Paints the mask with `colour` over a one-pixel drop shadow.
void PaintIcon(AssetImage& image, const Mask& mask, uint32_t colour)
{
    // A pixel is shadow when its upper-left neighbour is covered and it is not, so the shadow
    // falls to the lower right.
    for (int32_t y = 0; y < mask.height; ++y)
        for (int32_t x = 0; x < mask.width; ++x)
            if (mask.Get(x - 1, y - 1) && !mask.Get(x, y))
                Put(image, x, y, kIconShadow);
    for (int32_t y = 0; y < mask.height; ++y)
        for (int32_t x = 0; x < mask.width; ++x)
            if (mask.Get(x, y))
                Put(image, x, y, colour);
}

// ---- Title ------------------------------------------------------------------------------

constexpr int32_t kTitlePatch = 16;
constexpr int32_t kTitleCorner = 6;
constexpr int32_t kTitleBorder = 2;
constexpr std::string_view kTitleLine1 = "PATCHWORK";
constexpr std::string_view kTitleLine2 = "MAP";
constexpr std::string_view kTitleTagline = "a map of many hands";
constexpr int32_t kTitleLetterScale = 4;
constexpr int32_t kTitleLine1Top = 6;
constexpr int32_t kTitleLine2Top = 40;
constexpr int32_t kTitleTaglineTop = 77;

// A small integer hash, so the patchwork's colours are fixed everywhere.
uint32_t Hash2(uint32_t a, uint32_t b)
{
    // Unsigned multiplication wraps the same way on every machine. The shifts bring high bits
    // down, which matters because the remainder by eight colours uses only the lowest three bits.
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Works in two passes: cloth and stitches first, then the border ring, which covers the stitches
// that fall on the outer two pixels. Pixels beyond the rounded corners are never written.
void DrawPatchwork(AssetImage& image)
{
    for (int32_t y = 0; y < image.height; ++y)
    {
        for (int32_t x = 0; x < image.width; ++x)
        {
            if (!InRoundRect(x, y, 0, 0, image.width, image.height, kTitleCorner))
                continue;
            const int32_t px = x / kTitlePatch;
            const int32_t py = y / kTitlePatch;
            // The hash takes the patch's position and not the pixel's, so all 16 x 16 pixels of a
            // patch get one colour. Neighbouring patches can still come out alike.
            uint32_t colour = kPatchColours[Hash2(uint32_t(px), uint32_t(py)) % kPatchColourCount];
            // A soft weave: every other thread a shade darker.
            if (((x + y) & 3) == 0)
                colour = Shade(colour, 88);
            Put(image, x, y, colour);
            // Dashed stitches one pixel inside every seam.
            const int32_t ix = x % kTitlePatch;
            const int32_t iy = y % kTitlePatch;
            // Columns 1 and 14 of a patch carry the upright stitches. Halving y makes each dash
            // two pixels long with a gap of two: rows 0 and 1 are stitched, rows 2 and 3 are not.
            const bool seamX = (ix == 1 || ix == kTitlePatch - 2) && ((y / 2) & 1) == 0;
            const bool seamY = (iy == 1 || iy == kTitlePatch - 2) && ((x / 2) & 1) == 0;
            if (seamX || seamY)
                Blend(image, x, y, kStitch);
        }
    }
    // Border ring.
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (InRoundRect(x, y, 0, 0, image.width, image.height, kTitleCorner) &&
                !InRoundRect(x, y, kTitleBorder, kTitleBorder, image.width - kTitleBorder, image.height - kTitleBorder,
                             kTitleCorner - kTitleBorder))
                Put(image, x, y, kPanelBorder);
}

// Big lettering: drop shadow, a dark outline and a gold gradient from the
// top of the capitals to their foot.
void DrawLettering(AssetImage& image, const PixelFont& font, std::string_view text, int32_t top, int32_t scale)
{
    Mask mask(image.width, image.height);
    const int32_t width = PixelFont_TextWidth(font, text) * scale;
    // The measured width leaves out the gap after the last letter, so the ink itself is centred
    // and not the ink plus a blank column.
    TextMask(mask, font, (image.width - width) / 2, top, text, scale);
    constexpr int32_t kShadowOffset = 3;
    // Tests the grown mask moved 3 pixels right and down, so the shadow is cast by the letters
    // with their outline. Each pixel is blended at most once, so overlapping shadows do not get
    // darker.
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (NearMask(mask, x - kShadowOffset, y - kShadowOffset))
                Blend(image, x, y, kLetterShadow);
    // Fills the letters as well as their outline; the gold pass below has to follow, to paint the
    // letters back over it.
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (NearMask(mask, x, y))
                Put(image, x, y, kLetterOutline);
    const int32_t capTop = top + scale;
    const int32_t capHeight = (kPixelFontBaselineRow)*scale;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (mask.Get(x, y))
            {
                const int32_t t = std::clamp(y - capTop, 0, capHeight);
                uint32_t colour = Lerp(kGoldLight, kGoldDark, t, capHeight);
                // A bright bevel on the top row of each letter pixel block.
                if (!mask.Get(x, y - 1))
                    colour = Lerp(colour, AssetImage_Pack(255, 255, 255), 1, 2);
                Put(image, x, y, colour);
            }
}

void DrawTagline(AssetImage& image, const PixelFont& font)
{
    const int32_t width = PixelFont_TextWidth(font, kTitleTagline);
    const int32_t x = (image.width - width) / 2;
    Mask mask(image.width, image.height);
    TextMask(mask, font, x, kTitleTaglineTop, kTitleTagline, 1);
    // Here only the ring around the letters is painted, because the text is drawn over the
    // patchwork afterwards. Both steps must use the same x and top, or the outline would not fit.
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t px = 0; px < image.width; ++px)
            if (NearMask(mask, px, y) && !mask.Get(px, y))
                Put(image, px, y, kOutline);
    PixelFont_DrawText(font, image, x, kTitleTaglineTop, kTitleTagline, 1, kIcon);
}

// ---- Buttons ----------------------------------------------------------------------------

constexpr int32_t kButtonCorner = 4;
constexpr uint32_t kButtonTop = AssetImage_Pack(98, 132, 178);
constexpr uint32_t kButtonBottom = AssetImage_Pack(46, 66, 104);
constexpr uint32_t kButtonMutedTop = AssetImage_Pack(120, 120, 130);
constexpr uint32_t kButtonMutedBottom = AssetImage_Pack(62, 62, 74);

AssetImage ButtonFace(int32_t size, uint32_t top, uint32_t bottom)
{
    AssetImage image = AssetImage_Make(size, size);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            if (!InRoundRect(x, y, 0, 0, size, size, kButtonCorner))
                continue;
            // The inner shape is one pixel smaller on each side with a radius one less, so what
            // remains is an outline that follows the rounded corners.
            const bool edge = !InRoundRect(x, y, 1, 1, size - 1, size - 1, kButtonCorner - 1);
            uint32_t colour = Lerp(top, bottom, y, size - 1);
            // Rows 0 and size - 1 belong to the outline, so the light falls on rows 1 and 2 and
            // the shade on rows size - 3 and size - 2.
            if (!edge && y <= 2)
                colour = Lerp(colour, AssetImage_Pack(255, 255, 255), 1, 3); // bevel light
            else if (!edge && y >= size - 3)
                colour = Shade(colour, 75); // bevel shade
            Put(image, x, y, edge ? kOutline : colour);
        }
    return image;
}

void IconFullscreen(Mask& m)
{
    // Four corner brackets around a 12 x 12 square.
    constexpr int32_t a = 6, b = 18, arm = 5, t = 2;
    // Each bracket is a 5 x 2 bar and a 2 x 5 bar that share their corner. The square spans 6 to
    // 17, so a gap of two pixels, 11 and 12, stays open in the middle of each side.
    m.Rect(a, a, a + arm, a + t);
    m.Rect(a, a, a + t, a + arm);
    m.Rect(b - arm, a, b, a + t);
    m.Rect(b - t, a, b, a + arm);
    m.Rect(a, b - t, a + arm, b);
    m.Rect(a, b - arm, a + t, b);
    m.Rect(b - arm, b - t, b, b);
    m.Rect(b - t, b - arm, b, b);
}

void IconInfo(Mask& m)
{
    // Rows 8 and 9 stay empty to part the dot from the stem. The other pieces may overlap, since a
    // mask only records covered or not.
    m.Rect(10, 5, 14, 8);   // dot
    m.Rect(9, 10, 14, 12);  // serif
    m.Rect(11, 10, 14, 18); // stem
    m.Rect(9, 17, 16, 19);  // foot
}

void IconMusic(Mask& m)
{
    // Two beamed quavers.
    m.Rect(9, 6, 11, 16);
    m.Rect(16, 5, 18, 15);
    m.Rect(9, 5, 18, 7);
    m.Rect(9, 7, 18, 8);
    // Each note head is a wide rectangle crossed by a tall one, which gives a 5 x 5 blob without
    // its corners. The right head sits one row higher, as its stem does.
    m.Rect(5, 15, 10, 18);
    m.Rect(6, 14, 9, 19);
    m.Rect(12, 14, 17, 17);
    m.Rect(13, 13, 16, 18);
}

// Paints straight onto the button face, because a mask carries only one colour; for the same
// reason it lays down its own shadow.
void DrawTv(AssetImage& image)
{
    // Antennae, cabinet, screen with scanlines, and a knob.
    Line(image, 12, 7, 8, 3, 1, kIcon);
    Line(image, 12, 7, 16, 3, 1, kIcon);
    // Reaches one pixel further right and down than the cabinet painted next, so just that strip
    // remains visible as shadow.
    FillRect(image, 4, 8, 21, 20, kIconShadow);
    FillRect(image, 4, 7, 20, 19, kIcon);
    FillRect(image, 6, 9, 16, 17, AssetImage_Pack(40, 60, 70));
    // Lightens rows 9, 11, 13 and 15 and leaves the darker rows between them.
    for (int32_t y = 9; y < 17; y += 2)
        FillRect(image, 6, y, 16, y + 1, AssetImage_Pack(90, 190, 170));
    FillRect(image, 17, 10, 19, 12, kMarker);
    FillRect(image, 17, 13, 19, 15, kOutline);
}

void DrawFoldedMap(AssetImage& image)
{
    // Three panels, the middle one set back, a dotted path and a red cross.
    constexpr int32_t left = 5, panel = 5, top = 6, bottom = 18;
    // Goes down to row 19 so that some shadow still shows below the middle panel, which ends at
    // row 18, one row lower than its neighbours.
    FillRect(image, left + 1, top + 1, left + 3 * panel + 1, bottom + 2, kIconShadow);
    for (int32_t i = 0; i < 3; ++i)
    {
        const int32_t x0 = left + i * panel;
        const int32_t lift = (i == 1) ? 1 : 0;
        FillRect(image, x0, top + lift, x0 + panel, bottom + lift, i == 1 ? kTan : kIcon);
    }
    const int32_t path[][2] = {{7, 16}, {9, 14}, {11, 13}, {13, 11}};
    for (const auto& p : path)
        Put(image, p[0], p[1], AssetImage_Pack(110, 80, 50));
    Line(image, 14, 8, 17, 11, 1, kMarker);
    Line(image, 17, 8, 14, 11, 1, kMarker);
}

// Icons of one colour fill the mask and share the shadow painting at the end. The two icons of
// several colours paint the image themselves and return from within the switch.
AssetImage MakeButton(UiButtonIcon icon)
{
    const bool muted = icon == UiButtonIcon::MusicOff;
    AssetImage image =
        ButtonFace(kUiButtonSize, muted ? kButtonMutedTop : kButtonTop, muted ? kButtonMutedBottom : kButtonBottom);
    Mask mask(kUiButtonSize, kUiButtonSize);
    switch (icon)
    {
    case UiButtonIcon::Fullscreen:
        IconFullscreen(mask);
        break;
    case UiButtonIcon::Info:
        IconInfo(mask);
        break;
    case UiButtonIcon::MusicOn:
    case UiButtonIcon::MusicOff:
        IconMusic(mask);
        break;
    case UiButtonIcon::Filter:
        DrawTv(image);
        return image;
    case UiButtonIcon::MapArt:
        DrawFoldedMap(image);
        return image;
    }
    PaintIcon(image, mask, muted ? Shade(kIcon, 80) : kIcon);
    if (muted)
    {
        // The dark line lies one pixel lower and goes first, so the red stroke covers all but its
        // lower rim and stands out from the icon.
        Line(image, 4, 5, 18, 19, 2, kOutline);
        Line(image, 4, 4, 18, 18, 2, kMuteRed);
    }
    return image;
}

// ---- Entry button, arrow ------------------------------------------------------------------

// Twice the signed area test of the triangle (a, b, c) against point p, in
// half-pixel units so pixel centres are exact.
bool InTriangle(int32_t px, int32_t py, const int32_t t[3][2])
{
    // Pixel centres become odd numbers and the corners, which are given on pixel borders, even
    // ones, so no fractions are needed.
    const int32_t x = 2 * px + 1;
    const int32_t y = 2 * py + 1;
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 3; ++i)
    {
        const int32_t ax = 2 * t[i][0], ay = 2 * t[i][1];
        const int32_t bx = 2 * t[(i + 1) % 3][0], by = 2 * t[(i + 1) % 3][1];
        // The sign tells on which side of the edge the point lies. For the corners (4, 5), (12,
        // 5), (8, 12), pixel (8, 5) gives 16, 90 and 118 and is inside, while pixel (4, 11) gives
        // 208, 106 and -90 and is outside.
        const int64_t cross = int64_t(bx - ax) * (y - ay) - int64_t(by - ay) * (x - ax);
        negative |= cross < 0;
        positive |= cross > 0;
    }
    // Only mixed signs mean outside, so the corners may be listed in either direction and a point
    // exactly on an edge counts as inside.
    return !(negative && positive);
}

constexpr uint32_t kEntryTop = AssetImage_Pack(252, 214, 110);
constexpr uint32_t kEntryBottom = AssetImage_Pack(200, 124, 40);

// ---- Overlay -----------------------------------------------------------------------------

constexpr int32_t kBezel = 6;
constexpr uint32_t kOverlayShade = AssetImage_Pack(12, 13, 24);
constexpr int32_t kOverlayAlphaNear = 150;
constexpr int32_t kOverlayAlphaFar = 225;
constexpr uint32_t kBezelOuter = AssetImage_Pack(24, 22, 30);
constexpr uint32_t kBezelMid = AssetImage_Pack(176, 136, 84);
constexpr uint32_t kBezelLight = AssetImage_Pack(236, 204, 140);

bool InHole(int32_t x, int32_t y)
{
    return x >= kUiOverlayHoleLeft && x < kUiOverlayHoleRight && y >= kUiOverlayHoleTop && y < kUiOverlayHoleBottom;
}

// Distance (in pixels, chessboard) from the hole's edge; 0 inside.
int32_t DistanceFromHole(int32_t x, int32_t y)
{
    // The hole's right end is exclusive, hence the - 1: the first column on either side of the
    // hole gets distance 1, and columns across the hole get 0.
    const int32_t dx = std::max({kUiOverlayHoleLeft - x, x - (kUiOverlayHoleRight - 1), 0});
    const int32_t dy = std::max({kUiOverlayHoleTop - y, y - (kUiOverlayHoleBottom - 1), 0});
    return std::max(dx, dy);
}

// Colours the frame by ring, from d = 1 next to the hole to d = 6 outside. The first and last
// rings are dark borders.
uint32_t BezelColour(int32_t d, int32_t x, int32_t y)
{
    if (d == 1 || d == kBezel)
        return kBezelOuter;
    // Light catches the upper-left faces, so the frame reads as raised.
    const bool lit = y < kUiOverlayHoleTop || x < kUiOverlayHoleLeft;
    // Above and to the left of the hole, ring 2 is light and ring 5 dark; on the other sides they
    // swap. One condition is enough for `lit`, so the upper-right and lower-left corners count as
    // lit.
    if (d == 2)
        return lit ? kBezelLight : Shade(kBezelMid, 70);
    if (d == kBezel - 1)
        return lit ? Shade(kBezelMid, 70) : kBezelLight;
    return kBezelMid;
}

} // namespace

AssetImage UiArt_Title()
{
    AssetImage image = AssetImage_Make(kUiTitleWidth, kUiTitleHeight);
    // Has to come first, since the lettering's shadow is blended with the cloth below it.
    DrawPatchwork(image);
    const PixelFont font = PixelFont_Make();
    DrawLettering(image, font, kTitleLine1, kTitleLine1Top, kTitleLetterScale);
    DrawLettering(image, font, kTitleLine2, kTitleLine2Top, kTitleLetterScale);
    DrawTagline(image, font);
    return image;
}

AssetImage UiArt_Button(UiButtonIcon icon)
{
    return MakeButton(icon);
}

AssetImage UiArt_EntryButton()
{
    constexpr int32_t size = kUiEntryButtonSize;
    AssetImage image = AssetImage_Make(size, size);
    // Disc of radius 7.5 about the centre (7.5, 7.5), measured in half pixels.
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            // Twice the distance from the image's centre to the pixel's centre. It runs from 1 -
            // size to size - 1, so the disc is symmetric for even and odd sizes.
            const int32_t dx = 2 * x + 1 - size;
            const int32_t dy = 2 * y + 1 - size;
            const int32_t r2 = dx * dx + dy * dy;
            if (r2 > size * size)
                continue;
            // The outline starts 3 half pixels inside the rim, which makes it about one and a half
            // pixels wide.
            const bool edge = r2 > (size - 3) * (size - 3);
            Put(image, x, y, edge ? kOutline : Lerp(kEntryTop, kEntryBottom, y, size - 1));
        }
    const int32_t down[3][2] = {{4, 5}, {12, 5}, {8, 12}};
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            if (InTriangle(x, y, down))
                Put(image, x, y, kOutline);
    return image;
}

AssetImage UiArt_Arrow()
{
    AssetImage image = AssetImage_Make(kUiArrowWidth, kUiArrowHeight);
    // The tip is at the left, halfway down, and the flat side is at x = 12, so the arrow points
    // left.
    const int32_t tri[3][2] = {{0, 12}, {12, 0}, {12, 24}};
    Mask mask(kUiArrowWidth, kUiArrowHeight);
    for (int32_t y = 0; y < kUiArrowHeight; ++y)
        for (int32_t x = 0; x < kUiArrowWidth; ++x)
            if (InTriangle(x, y, tri))
                mask.Set(x, y);
    for (int32_t y = 0; y < kUiArrowHeight; ++y)
        for (int32_t x = 0; x < kUiArrowWidth; ++x)
        {
            if (!mask.Get(x, y))
                continue;
            // A covered pixel belongs to the outline when one of its four direct neighbours is
            // uncovered. Beyond the image nothing is covered, so a side that touches the border
            // gets its outline too.
            const bool edge = !mask.Get(x - 1, y) || !mask.Get(x + 1, y) || !mask.Get(x, y - 1) || !mask.Get(x, y + 1);
            uint32_t colour = Lerp(kGoldLight, kGoldDark, y, kUiArrowHeight - 1);
            // The pixel above is covered, or this would be an edge. An uncovered pixel two rows up
            // therefore means this one lies right under the outline, which keeps the highlight one
            // pixel thick.
            if (y < kUiArrowHeight / 2 && !edge && !mask.Get(x, y - 2))
                colour = Lerp(colour, AssetImage_Pack(255, 255, 255), 1, 2); // upper face highlight
            Put(image, x, y, edge ? kOutline : colour);
        }
    return image;
}

AssetImage UiArt_NameBox()
{
    constexpr int32_t kCorner = 5;
    // The image holds nothing to mix with, so these alpha values are stored unchanged with Put and
    // take effect when the picture is drawn over something else.
    constexpr uint32_t kStrip = AssetImage_Pack(8, 10, 20, 72);
    constexpr uint32_t kStripEdge = AssetImage_Pack(220, 220, 240, 56);
    AssetImage image = AssetImage_Make(kUiNameBoxWidth, kUiNameBoxHeight);
    for (int32_t y = 0; y < kUiNameBoxHeight; ++y)
        for (int32_t x = 0; x < kUiNameBoxWidth; ++x)
        {
            if (!InRoundRect(x, y, 0, 0, kUiNameBoxWidth, kUiNameBoxHeight, kCorner))
                continue;
            const bool edge = !InRoundRect(x, y, 1, 1, kUiNameBoxWidth - 1, kUiNameBoxHeight - 1, kCorner - 1);
            Put(image, x, y, edge ? kStripEdge : kStrip);
        }
    return image;
}

AssetImage UiArt_Overlay()
{
    AssetImage image = AssetImage_Make(kUiOverlayWidth, kUiOverlayHeight);
    // Farthest distance from the hole, to grade the shade outwards.
    const int32_t far = std::max({kUiOverlayHoleLeft, kUiOverlayWidth - kUiOverlayHoleRight, kUiOverlayHoleTop,
                                  kUiOverlayHeight - kUiOverlayHoleBottom});
    for (int32_t y = 0; y < kUiOverlayHeight; ++y)
        for (int32_t x = 0; x < kUiOverlayWidth; ++x)
        {
            // Pixels in the hole are left as created, so what lies behind the overlay can show
            // there.
            if (InHole(x, y))
                continue;
            const int32_t d = DistanceFromHole(x, y);
            if (d <= kBezel)
            {
                Put(image, x, y, BezelColour(d, x, y));
                continue;
            }
            // Fades from 150 just outside the frame towards 225. If far were 100, a pixel at
            // distance 56 would get 150 + 75 * 50 / 100 = 187. The distance never exceeds far, so
            // 225 is not quite reached, and far is above 6 whenever this line runs.
            const int32_t alpha = kOverlayAlphaNear + (kOverlayAlphaFar - kOverlayAlphaNear) * (d - kBezel) / far;
            uint32_t colour = kOverlayShade;
            // Faint diagonal hatching keeps the surround from reading as flat.
            if (((x + y) % 6) == 0)
                colour = Shade(AssetImage_Pack(40, 42, 66), 100);
            // Swaps only the top byte, which holds the alpha, and keeps the three colour bytes.
            Put(image, x, y, (colour & 0x00FFFFFFu) | (uint32_t(std::min(alpha, 255)) << 24));
        }
    return image;
}

namespace
{
// The sprite table stores functions that take no argument, like UiArt_Title, so every button icon
// needs a small wrapper of its own.
AssetImage ButtonFullscreen()
{
    return UiArt_Button(UiButtonIcon::Fullscreen);
}
AssetImage ButtonFilter()
{
    return UiArt_Button(UiButtonIcon::Filter);
}
AssetImage ButtonInfo()
{
    return UiArt_Button(UiButtonIcon::Info);
}
AssetImage ButtonMapArt()
{
    return UiArt_Button(UiButtonIcon::MapArt);
}
AssetImage ButtonMusicOn()
{
    return UiArt_Button(UiButtonIcon::MusicOn);
}
AssetImage ButtonMusicOff()
{
    return UiArt_Button(UiButtonIcon::MusicOff);
}
constexpr int32_t kButtonHalf = kUiButtonSize / 2;
} // namespace

// Sizes come from the same constants the drawing functions use, so the two stay in step. The pair
// after each size is half of it for the title, buttons and arrow, and zero for the name box and
// overlay. The leading numbers have gaps and are not row positions. Fewer rows than
// kUiArtSpriteCount would still compile and leave zeroed entries at the end.
const UiArtSprite kUiArtSprites[kUiArtSpriteCount] = {
    {2, "spr_title", kUiTitleWidth, kUiTitleHeight, kUiTitleWidth / 2, kUiTitleHeight / 2, UiArt_Title},
    {3, "spr_namebox", kUiNameBoxWidth, kUiNameBoxHeight, 0, 0, UiArt_NameBox},
    {4, "spr_btn_fullscreen", kUiButtonSize, kUiButtonSize, kButtonHalf, kButtonHalf, ButtonFullscreen},
    {5, "spr_btn_filter", kUiButtonSize, kUiButtonSize, kButtonHalf, kButtonHalf, ButtonFilter},
    {6, "spr_btn_info", kUiButtonSize, kUiButtonSize, kButtonHalf, kButtonHalf, ButtonInfo},
    {7, "spr_btn_mapchange", kUiButtonSize, kUiButtonSize, kButtonHalf, kButtonHalf, ButtonMapArt},
    {9, "spr_btn_entry", kUiEntryButtonSize, kUiEntryButtonSize, kUiEntryButtonSize / 2, kUiEntryButtonSize / 2,
     UiArt_EntryButton},
    {10, "spr_arrow", kUiArrowWidth, kUiArrowHeight, kUiArrowWidth / 2, kUiArrowHeight / 2, UiArt_Arrow},
    {16, "spr_btn_music_on", kUiButtonSize, kUiButtonSize, kButtonHalf, kButtonHalf, ButtonMusicOn},
    {26, "spr_overlay", kUiOverlayWidth, kUiOverlayHeight, 0, 0, UiArt_Overlay},
    {35, "spr_btn_music_off", kUiButtonSize, kUiButtonSize, kButtonHalf, kButtonHalf, ButtonMusicOff},
};
