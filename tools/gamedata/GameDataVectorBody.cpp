// Vector bodies: 32-bit little-endian words and floats, byte blocks padded
// to 4 (see GameDataVectorBody.h).
#include "tools/gamedata/GameDataVectorBody.h"

#include <cstring>

namespace
{

// Flattens a vector body into bytes: the JPEG tables, then the shape and bitmap items, then the
// timeline with its frames and masks. One Words writer is passed down through the free functions,
// each of which appends its part, so the order of the calls is the layout. The format version,
// settled once in GameDataEncode_VectorBody, decides which optional fields the shape and bitmap
// functions write. Nothing is validated or reported here.
constexpr uint32_t kExtendedBit = 0x80000000u;
constexpr uint32_t kFillFringeVersion = 5;
constexpr uint32_t kLineFringeVersion = 6;
constexpr uint32_t kTexturePageVersion = 8;

// Appends to a vector it does not own, which must outlive it.
class Words
{
  public:
    explicit Words(std::vector<uint8_t>* out) : m_out(out) {}
    void U32(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            m_out->push_back(uint8_t(value >> shift));
    }
    void I32(int32_t value) { U32(uint32_t(value)); }
    void F32(float value)
    {
        uint32_t bits = 0;
        // Copies the bit pattern, so the float is stored exactly and in the same byte order as the
        // integers.
        std::memcpy(&bits, &value, sizeof(bits));
        U32(bits);
    }
    void Count(size_t count) { U32(uint32_t(count)); }
    // Writes the values alone; where the length can vary, the caller writes the count first.
    template <typename T> void Floats(const T& values)
    {
        for (float value : values)
            F32(value);
    }
    void Indices(const std::vector<uint32_t>& values)
    {
        for (uint32_t value : values)
            U32(value);
    }
    void Bytes(const std::vector<uint8_t>& bytes) { m_out->insert(m_out->end(), bytes.begin(), bytes.end()); }
    // Measures from the start of the vector, so the alignment holds in the final file only if the
    // body itself is placed on a 4-byte boundary.
    void Pad()
    {
        while (m_out->size() % 4 != 0)
            m_out->push_back(0);
    }

  private:
    std::vector<uint8_t>* m_out;
};

// The kind word decides what follows: a colour for 1, a gradient for 2, a bitmap for 3. For other
// kinds the kind word stands alone.
void Fill(Words& w, const GameDataVectorFill& fill, uint32_t version)
{
    w.I32(fill.kind);
    if (fill.kind == 1)
        w.U32(fill.colour);
    else if (fill.kind == 2)
    {
        w.I32(fill.gradientType);
        // Only gradients gain this word, from version 8 on; it sits between the type and the
        // matrix, so the fields behind it move by 4 bytes.
        if (version >= kTexturePageVersion)
            w.I32(fill.entryIndex);
        w.Floats(fill.matrix);
        w.Floats(std::array<float, 3>{});
        w.Count(fill.gradient.size());
        for (const auto& [ratio, colour] : fill.gradient)
        {
            w.I32(ratio);
            w.U32(colour);
        }
    }
    else if (fill.kind == 3)
    {
        w.I32(fill.bitmapType);
        w.I32(fill.bitmapId);
        w.Floats(fill.matrix);
        w.Floats(std::array<float, 3>{});
    }
}

void Subshape(Words& w, const GameDataVectorSubshape& s, uint32_t version)
{
    w.U32(0);
    w.I32(s.fillStyle);
    w.I32(s.lineStyle);
    // Counts are in elements, not in stored values: 8 vertex floats make 4 points and 6 triangle
    // indices make 2 triangles. All counts come before the first array.
    w.Count(s.vertices.size() / 2);
    w.Count(s.edges.size() / 2);
    w.Count(s.triangles.size() / 3);
    w.Count(s.lineVertices.size() / 2);
    w.Count(s.lineTriangles.size() / 3);
    if (version >= kFillFringeVersion)
    {
        w.Count(s.fillFringeEdges.size() / 2);
        w.Count(s.fillFringeOffsets.size() / 2);
    }
    if (version >= kLineFringeVersion)
    {
        w.Count(s.lineFringeEdges.size() / 2);
        w.Count(s.lineFringeOffsets.size() / 2);
    }
    w.Floats(s.vertices);
    w.Indices(s.edges);
    w.Indices(s.triangles);
    w.Floats(s.lineVertices);
    w.Indices(s.lineTriangles);
    // These version tests must match the ones around the counts above, or the counts and arrays
    // would no longer agree. Version 5 adds the fill fringe and version 6 the line fringe as well.
    if (version >= kFillFringeVersion)
    {
        w.Indices(s.fillFringeEdges);
        w.Floats(s.fillFringeOffsets);
    }
    if (version >= kLineFringeVersion)
    {
        w.Indices(s.lineFringeEdges);
        w.Floats(s.lineFringeOffsets);
    }
}

void Shape(Words& w, const GameDataVectorItem& item, uint32_t version)
{
    w.Floats(item.bounds);
    w.Count(item.groups.size());
    for (const GameDataVectorStyleGroup& group : item.groups)
    {
        // The three counts precede all the lists of the group; the lists then follow in the same
        // order.
        w.Count(group.fills.size());
        w.Count(group.lineColours.size());
        w.Count(group.subshapes.size());
        for (const GameDataVectorFill& fill : group.fills)
            Fill(w, fill, version);
        w.Indices(group.lineColours);
        for (const GameDataVectorSubshape& s : group.subshapes)
            Subshape(w, s, version);
    }
}

void Bitmap(Words& w, const GameDataVectorItem& item, uint32_t version)
{
    // From version 8 a bitmap is just a reference to a texture page entry, and no pixel data is
    // written.
    if (version >= kTexturePageVersion)
    {
        w.Floats(std::array<float, 3>{});
        w.I32(item.entryIndex);
        return;
    }
    w.I32(item.imageType);
    w.I32(item.width);
    w.I32(item.height);
    w.Count(item.image.size());
    w.Count(item.alpha.size());
    w.Count(item.palette.size());
    w.Bytes(item.image);
    w.Bytes(item.alpha);
    w.Bytes(item.palette);
    // The three blocks run together and are padded once: 5, 2 and 0 bytes are followed by a single
    // zero byte.
    w.Pad();
}

void Entry(Words& w, const GameDataVectorEntry& e)
{
    w.I32(e.shown);
    w.I32(e.item);
    w.I32(e.depth);
    w.I32(e.clipDepth);
    for (int32_t value : e.multiply)
        w.I32(value);
    for (int32_t value : e.offset)
        w.I32(value);
    w.Floats(e.bounds);
    w.Floats(e.transform);
    w.Floats(std::array<float, 3>{});
}

void Timeline(Words& w, const GameDataVectorBody& body)
{
    w.I32(body.timelineHeader);
    w.Count(body.frames.size());
    w.Floats(body.bounds);
    // The mask count and the shared width and height come before the frames, but the mask bytes
    // come after them.
    w.Count(body.masks.size());
    w.I32(body.maskWidth);
    w.I32(body.maskHeight);
    for (const GameDataVectorFrame& frame : body.frames)
    {
        w.Count(frame.entries.size());
        w.Floats(frame.bounds);
        for (const GameDataVectorEntry& e : frame.entries)
            Entry(w, e);
    }
    for (const std::vector<uint8_t>& mask : body.masks)
    {
        // Each mask has its own length word, which leaves out the padding that follows.
        w.Count(mask.size());
        w.Bytes(mask);
        w.Pad();
    }
}

} // namespace

std::vector<uint8_t> GameDataEncode_VectorBody(const GameDataVectorBody& body)
{
    std::vector<uint8_t> out;
    Words w(&out);
    // A body that is not extended stores no version and is treated as 4, below each threshold, so
    // it has no fringes, no gradient entry index and embedded bitmaps.
    const uint32_t version = body.extended ? body.version : 4;
    // The top bit announces the version word and the rest is the table length: 10 bytes in an
    // extended body gives 0x8000000A. The length must therefore stay below 0x80000000.
    w.U32(uint32_t(body.jpegTables.size()) | (body.extended ? kExtendedBit : 0));
    if (body.extended)
        w.U32(body.version);
    w.Bytes(body.jpegTables);
    w.Pad();
    w.Count(body.items.size());
    for (const GameDataVectorItem& item : body.items)
    {
        w.I32(item.kind);
        w.I32(item.id);
        // Items of other kinds consist of their kind and id only.
        if (item.kind == 1)
            Shape(w, item, version);
        else if (item.kind == 2)
            Bitmap(w, item, version);
    }
    Timeline(w, body);
    return out;
}
