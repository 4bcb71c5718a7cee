// Nine-slice geometry: the 4 x 4 grid of a drawn size, the quads of each
// region by its tile mode, cut to the frame's crop rectangle, and the
// triangles they become.
#include "Files/Sprite/NineSliceInternal.h"

#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int32_t kQuadVertices = 6;

// One axis of the grid: source and destination lines 0..3.
struct Axis
{
    float source[4];
    float dest[4];
};

// The columns (or rows) for a drawn extent `size`, borders `low`, `high`
// and the frame extent `full`. Below the low border the first column takes
// `size` pixels of it; below both borders the last column takes the first
// pixels of the high border; otherwise the middle stretches.
Axis SplitAxis(float size, float low, float high, float full)
{
    float drawnLow = low;
    float drawnHigh = high;
    if (size < low)
    {
        drawnLow = size;
        drawnHigh = 0.0f;
    }
    else if (size < low + high)
    {
        drawnHigh = size - low;
    }
    const float middle = full - low - high;
    return Axis{{0.0f, drawnLow, drawnLow + middle, drawnLow + middle + drawnHigh},
                {0.0f, drawnLow, size - drawnHigh, size}};
}

// A source span (s0 -> s1, reversed for a flipped tile) drawn over the
// destination span d0..d1.
struct Span
{
    float s0, s1;
    float d0, d1;
};

// Cuts the span to the source range [low, high]; false when nothing is left.
bool CutSpan(Span* span, float low, float high)
{
    const float ds = span->s1 - span->s0;
    if (ds == 0.0f)
        return false;
    const float ta = (low - span->s0) / ds;
    const float tb = (high - span->s0) / ds;
    const float t0 = std::max(0.0f, std::min(ta, tb));
    const float t1 = std::min(1.0f, std::max(ta, tb));
    if (!(t0 < t1))
        return false;
    const float dd = span->d1 - span->d0;
    *span = Span{span->s0 + ds * t0, span->s0 + ds * t1, span->d0 + dd * t0, span->d0 + dd * t1};
    return true;
}

// Builds one region's quads into the geometry.
class RegionBuilder
{
  public:
    RegionBuilder(NineSliceGeometry* geometry, const NineSliceFrameSource& source, float xSign, float ySign)
        : m_geometry(geometry), m_source(source), m_xSign(xSign), m_ySign(ySign)
    {
    }

    void Region(int32_t mode, Span x, Span y)
    {
        if (mode == kNineSliceHidden)
            return;
        const float sw = x.s1 - x.s0;
        const float sh = y.s1 - y.s0;
        if (!(sw > 0.0f) || !(sh > 0.0f) || !(x.d1 - x.d0 > 0.0f) || !(y.d1 - y.d0 > 0.0f))
            return;
        if (x.s1 <= m_source.cropX || x.s0 >= m_source.cropX + m_source.cropWidth || y.s1 <= m_source.cropY ||
            y.s0 >= m_source.cropY + m_source.cropHeight)
            return;
        if (mode < kNineSliceStretch || mode > kNineSliceHidden)
            mode = kNineSliceStretch;
        if (mode == kNineSliceStretch || !Tiles(mode, x, y))
            Quad(x, y);
    }

  private:
    // Columns or rows of tiles over a span: one for a single copy, else as
    // many as start inside it.
    static double TileCount(int32_t mode, const Span& span)
    {
        if (mode == kNineSliceSingle)
            return 1.0;
        return std::ceil(double(span.d1 - span.d0) / double(span.s1 - span.s0));
    }

    // The tile `i` of a span, cut at the span's end; flipped on odd tiles
    // when mirroring.
    static Span Tile(const Span& span, int64_t i, bool mirror)
    {
        const float size = span.s1 - span.s0;
        const float d0 = span.d0 + size * float(i);
        const float d1 = std::min(d0 + size, span.d1);
        const float kept = (d1 - d0) / size;
        if (mirror && (i & 1) != 0)
            return Span{span.s1, span.s1 - size * kept, d0, d1};
        return Span{span.s0, span.s0 + size * kept, d0, d1};
    }

    // False when the region needs too many tiles (it is stretched instead).
    bool Tiles(int32_t mode, const Span& x, const Span& y)
    {
        const double columns = TileCount(mode, x);
        const double rows = TileCount(mode, y);
        if (!(columns * rows <= double(kNineSliceMaxTilesPerRegion)))
            return false;
        const bool mirror = mode == kNineSliceMirror;
        for (int64_t row = 0; row < int64_t(rows); row++)
        {
            const Span tileY = Tile(y, row, mirror);
            for (int64_t column = 0; column < int64_t(columns); column++)
                Quad(Tile(x, column, mirror), tileY);
        }
        return true;
    }

    NineSlicePoint TexCoord(float sx, float sy) const
    {
        const NineSliceFrameSource& s = m_source;
        return {(s.pageX + (sx - s.cropX) * s.pageScaleX) * s.texelWidth,
                (s.pageY + (sy - s.cropY) * s.pageScaleY) * s.texelHeight};
    }

    // The quad cut to the crop rectangle, as two triangles.
    void Quad(Span x, Span y)
    {
        const NineSliceFrameSource& s = m_source;
        if (!CutSpan(&x, s.cropX, s.cropX + s.cropWidth) || !CutSpan(&y, s.cropY, s.cropY + s.cropHeight))
            return;
        const NineSlicePoint position[4] = {{x.d0 * m_xSign, y.d0 * m_ySign},
                                            {x.d1 * m_xSign, y.d0 * m_ySign},
                                            {x.d0 * m_xSign, y.d1 * m_ySign},
                                            {x.d1 * m_xSign, y.d1 * m_ySign}};
        const NineSlicePoint texCoord[4] = {TexCoord(x.s0, y.s0), TexCoord(x.s1, y.s0), TexCoord(x.s0, y.s1),
                                            TexCoord(x.s1, y.s1)};
        // Top-left, top-right, bottom-left; bottom-left, top-right,
        // bottom-right. One mirrored axis swaps each triangle's first and
        // third vertices so both keep their facing.
        static constexpr int32_t kOrder[kQuadVertices] = {0, 1, 2, 2, 1, 3};
        static constexpr int32_t kMirroredOrder[kQuadVertices] = {2, 1, 0, 3, 1, 2};
        const bool oneMirrored = (m_xSign < 0.0f) != (m_ySign < 0.0f);
        const int32_t* order = oneMirrored ? kMirroredOrder : kOrder;
        for (int32_t i = 0; i < kQuadVertices; i++)
            m_geometry->AddVertex(position[order[i]], texCoord[order[i]]);
    }

    NineSliceGeometry* m_geometry;
    const NineSliceFrameSource& m_source;
    float m_xSign;
    float m_ySign;
};

} // namespace

// ---- NineSliceGeometry ------------------------------------------------------------------------

void NineSliceGeometry::AddVertex(NineSlicePoint position, NineSlicePoint texCoord)
{
    if (count >= capacity)
    {
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        positions = static_cast<NineSlicePoint*>(ZK_REALLOC(positions, size_t(grown) * sizeof(NineSlicePoint)));
        texCoords = static_cast<NineSlicePoint*>(ZK_REALLOC(texCoords, size_t(grown) * sizeof(NineSlicePoint)));
        capacity = grown;
    }
    positions[count] = position;
    texCoords[count] = texCoord;
    count++;
}

void NineSliceGeometry::Reset()
{
    *this = NineSliceGeometry{};
    dirty = true;
}

void NineSliceGeometry::Free()
{
    ZK_FREE(positions);
    ZK_FREE(texCoords);
    positions = nullptr;
    texCoords = nullptr;
    capacity = 0;
    count = 0;
}

// ---- Building -------------------------------------------------------------------------------

void NineSlice_BuildInto(NineSliceGeometry* geometry, const CNineSliceData& settings, const CSprite* sprite,
                         int32_t frame, float width, float height)
{
    geometry->width = width;
    geometry->height = height;
    geometry->frame = frame;
    geometry->spriteIndex = sprite->index;
    geometry->dirty = false;
    geometry->count = 0;
    geometry->xOrigin = 0.0f;
    geometry->yOrigin = 0.0f;
    NineSliceFrameSource source;
    if (!NineSlice_FrameSource(sprite, frame, &source) || !std::isfinite(width) || !std::isfinite(height))
        return;
    const float xSign = width < 0.0f ? -1.0f : 1.0f;
    const float ySign = height < 0.0f ? -1.0f : 1.0f;
    const float w = std::fabs(width);
    const float h = std::fabs(height);
    const float frameWidth = float(sprite->width);
    const float frameHeight = float(sprite->height);
    if (frameWidth > 0.0f)
        geometry->xOrigin = float(sprite->xOrigin) * (w / frameWidth) * xSign;
    if (frameHeight > 0.0f)
        geometry->yOrigin = float(sprite->yOrigin) * (h / frameHeight) * ySign;

    const Axis columns = SplitAxis(w, float(settings.left), float(settings.right), frameWidth);
    const Axis rows = SplitAxis(h, float(settings.top), float(settings.bottom), frameHeight);
    const int32_t* m = settings.tileModes;
    const int32_t modes[3][3] = {{kNineSliceStretch, m[kNineSliceTopEdge], kNineSliceStretch},
                                 {m[kNineSliceLeftEdge], m[kNineSliceCentre], m[kNineSliceRightEdge]},
                                 {kNineSliceStretch, m[kNineSliceBottomEdge], kNineSliceStretch}};
    RegionBuilder builder(geometry, source, xSign, ySign);
    for (int32_t row = 0; row < 3; row++)
    {
        const Span y{rows.source[row], rows.source[row + 1], rows.dest[row], rows.dest[row + 1]};
        for (int32_t column = 0; column < 3; column++)
        {
            const Span x{columns.source[column], columns.source[column + 1], columns.dest[column],
                         columns.dest[column + 1]};
            builder.Region(modes[row][column], x, y);
        }
    }
}
