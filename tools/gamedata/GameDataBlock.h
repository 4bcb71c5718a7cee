// One chunk's data under construction: little-endian bytes plus references
// whose values are only known once every chunk has its place in the file
// (string offsets, offsets of records in this or other chunks, texture-page
// entries). The writer lays out all blocks, then fills the references in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class GameDataRefKind : uint8_t
{
    String,           // file offset of the text's first character (0 for none)
    StringTable,      // file offset of the text's length word (STRG's table)
    Label,            // file offset of a label
    RelativeLabel,    // label's file offset minus this word's file offset
    TexturePageEntry, // file offset of a named texture-page entry
};

struct GameDataRef
{
    uint32_t at; // position of the 32-bit word inside the block
    GameDataRefKind kind;
    std::string target;  // text, label or entry name
    std::string context; // who refers, for error messages
    bool none;           // a String reference to no text: stays 0
};

struct GameDataLabel
{
    std::string name;
    uint32_t at;
};

class CGameDataBlock
{
  public:
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }
    const std::vector<GameDataRef>& Refs() const { return m_refs; }
    const std::vector<GameDataLabel>& Labels() const { return m_labels; }

    void U8(uint8_t value);
    void U16(uint16_t value);
    void I16(int16_t value) { U16(static_cast<uint16_t>(value)); }
    void U32(uint32_t value);
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void F32(float value);
    void U64(uint64_t value);
    void Append(const std::vector<uint8_t>& bytes);
    void Zeros(uint32_t count);
    // Pads with zeros to a multiple of `alignment` (relative to the block's
    // start, which the writer places on a 4-byte boundary).
    void Align(uint32_t alignment);
    // Overwrites a word already written.
    void PutU32(uint32_t at, uint32_t value);

    // A 32-bit reference to a string (nullopt: 0), interned in the pool.
    void String(const std::optional<std::string>& text, const std::string& context = "");
    void StringTableRef(const std::string& text);
    // Names the current position; labels are global across the file, and
    // those beginning with '~' belong to the writer's own chunk encoders.
    void Label(const std::string& name);
    void LabelRef(const std::string& label, const std::string& context = "");
    void RelativeLabelRef(const std::string& label, const std::string& context = "");
    void EntryRef(const std::string& entryName, const std::string& context);

  private:
    void Ref(GameDataRefKind kind, const std::string& target, const std::string& context, bool none);

    std::vector<uint8_t> m_bytes;
    std::vector<GameDataRef> m_refs;
    std::vector<GameDataLabel> m_labels;
};
