// FONT: {count, record offsets (0 for an empty slot)}, then each record
// followed by its glyph records.
#include "tools/gamedata/GameDataFontEncode.h"

#include <cmath>
#include <cstdint>

namespace
{

// Writes fonts as a slot table followed by each font's record, its glyph table and its glyphs, all
// joined by index-based labels. The format version picks between two record layouts, which differ
// in how the size is stored and in whether the ascender fields exist. CheckFont runs before each
// record is written and only appends errors; encoding continues after a failed check, so the
// caller has to look at the error list before using the block.
const std::string kLabelPrefix = std::string(kGameDataInternalLabel) + "FONT.";
constexpr uint32_t kCharsetShift = 16;
constexpr uint32_t kAntialiasShift = 24;
constexpr uint8_t kMaxAntialias = 254; // stored as level + 1 in one byte

std::string RecordLabel(size_t index)
{
    return kLabelPrefix + "record." + std::to_string(index);
}

std::string GlyphLabel(size_t index, size_t glyph)
{
    return kLabelPrefix + "glyph." + std::to_string(index) + "." + std::to_string(glyph);
}

std::string Context(const GameDataFont& font, size_t index)
{
    return "FONT " + std::to_string(index) + (font.name ? " \"" + *font.name + "\"" : std::string());
}

uint32_t PackedRange(const GameDataFont& font)
{
    // Shifting the level up by one leaves 0 free to mean that none was given. First 32, charset 1
    // and level 2 pack to 0x03010020.
    const uint32_t antialias = font.antialias ? uint32_t(*font.antialias) + 1 : 0;
    return uint32_t(font.first) | (uint32_t(font.charset) << kCharsetShift) | (antialias << kAntialiasShift);
}

void CheckFont(const GameDataFont& font, bool legacy, const std::string& context, std::vector<std::string>& errors)
{
    // Level 255 would become 256, which no longer fits the top byte; the shift would drop it and
    // leave 0, the same as no level.
    if (font.antialias && *font.antialias > kMaxAntialias)
        errors.push_back(context + ": antialias level " + std::to_string(*font.antialias) + " does not fit");
    // The older record has no place for these fields, so a nonzero value is reported here instead
    // of being lost silently.
    if (legacy && (font.ascenderOffset != 0 || font.ascender != 0))
        errors.push_back(context + ": the ascender fields need header format 17 or more");
    if (legacy && std::trunc(font.size) != font.size)
        errors.push_back(context + ": the older record holds an integer size");
    // Starts at 1 to compare each glyph with the one before it, so fonts with no glyph or one
    // glyph pass. Equal codes fail too, which rules out duplicates.
    for (size_t g = 1; g < font.glyphs.size(); g++)
        if (font.glyphs[g].code <= font.glyphs[g - 1].code)
            errors.push_back(context + ": glyph codes must ascend (glyph " + std::to_string(g) + ")");
    // The pair count is stored as a signed 16-bit value, so 32767 is the most it can hold.
    for (const GameDataFontGlyph& glyph : font.glyphs)
        if (glyph.kerning.size() > size_t(INT16_MAX))
            errors.push_back(context + ": glyph " + std::to_string(glyph.code) + " has more kerning pairs than fit");
    for (const GameDataFontGlyph& glyph : font.glyphs)
        for (size_t k = 1; k < glyph.kerning.size(); k++)
            if (glyph.kerning[k].code <= glyph.kerning[k - 1].code)
                errors.push_back(context + ": kerning codes of glyph " + std::to_string(glyph.code) + " must ascend");
}

void EncodeRecord(CGameDataBlock& block, const GameDataFont& font, size_t index, bool legacy,
                  std::vector<std::string>& errors)
{
    const std::string context = Context(font, index);
    CheckFont(font, legacy, context, errors);
    block.Label(RecordLabel(index));
    block.String(font.name, context);
    block.String(font.family, context);
    if (legacy)
        block.I32(static_cast<int32_t>(font.size));
    else
        block.F32(font.size);
    block.I32(font.bold ? 1 : 0);
    block.I32(font.italic ? 1 : 0);
    block.U32(PackedRange(font));
    block.I32(font.last);
    // The atlas is referred to by name; an empty name writes 0 in its place.
    if (font.atlas.empty())
        block.U32(0);
    else
        block.EntryRef(font.atlas, context);
    block.F32(font.xScale);
    block.F32(font.yScale);
    if (!legacy)
    {
        block.I32(font.ascenderOffset);
        block.I32(font.ascender);
    }
    block.U32(static_cast<uint32_t>(font.glyphs.size()));
    for (size_t g = 0; g < font.glyphs.size(); g++)
        block.LabelRef(GlyphLabel(index, g), context);
    for (size_t g = 0; g < font.glyphs.size(); g++)
    {
        const GameDataFontGlyph& glyph = font.glyphs[g];
        block.Label(GlyphLabel(index, g));
        // Eight 16-bit values make 16 bytes and each kerning pair adds 4, so glyph records stay a
        // multiple of 4 without padding: 2 pairs give 24.
        block.U16(glyph.code);
        block.I16(glyph.x);
        block.I16(glyph.y);
        block.I16(glyph.width);
        block.I16(glyph.height);
        block.I16(glyph.shift);
        block.I16(glyph.offset);
        block.I16(static_cast<int16_t>(glyph.kerning.size()));
        for (const GameDataFontKerning& pair : glyph.kerning)
        {
            block.U16(pair.code);
            block.I16(pair.amount);
        }
    }
}

} // namespace

CGameDataBlock GameDataEncode_Fonts(const GameDataFonts& fonts, uint8_t formatVersion, std::vector<std::string>& errors)
{
    const bool legacy = formatVersion <= kGameDataFontLegacyFormat;
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(fonts.size()));
    for (size_t i = 0; i < fonts.size(); i++)
    {
        if (fonts[i])
            block.LabelRef(RecordLabel(i), "FONT");
        else
            block.U32(0);
    }
    for (size_t i = 0; i < fonts.size(); i++)
        if (fonts[i])
            EncodeRecord(block, *fonts[i], i, legacy, errors);
    return block;
}
