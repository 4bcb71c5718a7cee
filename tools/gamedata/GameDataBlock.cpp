/*
 * Appends values to a byte buffer, lowest byte first, and notes where references and labels fall
 * in it. The wider writers build on the 32-bit one, and every kind of reference goes through one
 * helper that leaves a zero word for the writer to fill in. Positions are relative to the block.
 */
#include "tools/gamedata/GameDataBlock.h"

#include <cstring>

void CGameDataBlock::U8(uint8_t value)
{
    m_bytes.push_back(value);
}

void CGameDataBlock::U16(uint16_t value)
{
    m_bytes.push_back(static_cast<uint8_t>(value));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void CGameDataBlock::U32(uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void CGameDataBlock::F32(float value)
{
    uint32_t bits = 0;
    static_assert(sizeof(bits) == sizeof(value));
    std::memcpy(&bits, &value, sizeof(bits));
    U32(bits);
}

void CGameDataBlock::U64(uint64_t value)
{
    U32(static_cast<uint32_t>(value));
    U32(static_cast<uint32_t>(value >> 32));
}

void CGameDataBlock::Append(const std::vector<uint8_t>& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void CGameDataBlock::Zeros(uint32_t count)
{
    m_bytes.insert(m_bytes.end(), count, 0);
}

void CGameDataBlock::Align(uint32_t alignment)
{
    while (m_bytes.size() % alignment != 0)
        m_bytes.push_back(0);
}

// The word must already exist: `at()` throws when a byte lies past the end instead of growing the
// buffer.
void CGameDataBlock::PutU32(uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        m_bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// The position has to be taken before the zero word is appended, or it would point just past the
// word to be filled in.
void CGameDataBlock::Ref(GameDataRefKind kind, const std::string& target, const std::string& context, bool none)
{
    m_refs.push_back({Size(), kind, target, context, none});
    U32(0);
}

// Missing text and empty text both give an empty target; only the `none` flag tells them apart.
void CGameDataBlock::String(const std::optional<std::string>& text, const std::string& context)
{
    Ref(GameDataRefKind::String, text.value_or(""), context, !text.has_value());
}

void CGameDataBlock::StringTableRef(const std::string& text)
{
    Ref(GameDataRefKind::StringTable, text, "STRG", false);
}

void CGameDataBlock::Label(const std::string& name)
{
    m_labels.push_back({name, Size()});
}

void CGameDataBlock::LabelRef(const std::string& label, const std::string& context)
{
    Ref(GameDataRefKind::Label, label, context, false);
}

// With the label at file offset 120 and this word at 100, the stored value is 20.
void CGameDataBlock::RelativeLabelRef(const std::string& label, const std::string& context)
{
    Ref(GameDataRefKind::RelativeLabel, label, context, false);
}

void CGameDataBlock::EntryRef(const std::string& entryName, const std::string& context)
{
    Ref(GameDataRefKind::TexturePageEntry, entryName, context, false);
}
