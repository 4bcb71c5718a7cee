/*
 * Reads a FORM container into memory and answers bounds-checked little-endian reads at absolute
 * file offsets. Load walks the chunks and notes where the data of each one starts; Chunk and
 * ChunkLength look tags up in that table, and the offsets they give feed the typed reads, Text and
 * List. A read past the end returns 0 or an empty text and sets m_bad, so a caller can check once
 * after many reads. GameBuildFile_Built keeps one instance for the whole process.
 */
#include "tests/tools/gamebuild/GameBuildFile.h"

#include "tools/gamebuild/GameBuildSounds.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr uint32_t kHead = 8;
constexpr uint32_t kWord = 4;
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kPngWidthAt = 16; // inside IHDR, big-endian
constexpr uint32_t kPngHeightAt = 20;
constexpr uint32_t kPngHeadSize = 24;

uint32_t BigEndian(const uint8_t* at)
{
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}
} // namespace

bool GameBuildFile::Load(const std::string& path)
{
    m_chunks.clear();
    // FORM's own length counts the bytes after its 8-byte header, so a truncated file or one with
    // trailing bytes is refused.
    if (!GameBuild_ReadFile(path, m_bytes) || m_bytes.size() < kHead || std::memcmp(m_bytes.data(), "FORM", 4) != 0 ||
        U32(4) != m_bytes.size() - kHead)
        return false;
    uint32_t at = kHead;
    while (at < m_bytes.size())
    {
        // Checked before the length is read, and again with the length before at advances, so the
        // walk ends exactly at the file's end or returns false.
        if (!Fits(at, kHead))
            return false;
        const uint32_t length = U32(at + 4);
        if (!Fits(at + kHead, length))
            return false;
        m_chunks.push_back({std::string(reinterpret_cast<const char*>(&m_bytes[at]), 4), at + kHead, length});
        at += kHead + length;
    }
    return !m_bad;
}

bool GameBuildFile::Fits(uint32_t at, uint32_t size) const
{
    // Added in 64 bits: at 0xFFFFFFFC with size 8 would wrap to 4 in 32 bits and pass.
    return uint64_t(at) + size <= m_bytes.size();
}

uint32_t GameBuildFile::Chunk(const char* tag) const
{
    for (const ChunkInfo& chunk : m_chunks)
        if (chunk.tag == tag)
            return chunk.data;
    return 0;
}

uint32_t GameBuildFile::ChunkLength(const char* tag) const
{
    for (const ChunkInfo& chunk : m_chunks)
        if (chunk.tag == tag)
            return chunk.length;
    return 0;
}

uint32_t GameBuildFile::U32(uint32_t at) const
{
    if (!Fits(at, kWord))
    {
        m_bad = true;
        return 0;
    }
    const uint8_t* p = m_bytes.data() + at;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

int16_t GameBuildFile::I16(uint32_t at) const
{
    if (!Fits(at, 2))
    {
        m_bad = true;
        return 0;
    }
    return static_cast<int16_t>(uint16_t(m_bytes[at]) | (uint16_t(m_bytes[at + 1]) << 8));
}

float GameBuildFile::F32(uint32_t at) const
{
    const uint32_t bits = U32(at);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint8_t GameBuildFile::U8(uint32_t at) const
{
    if (!Fits(at, 1))
    {
        m_bad = true;
        return 0;
    }
    return m_bytes[at];
}

std::string GameBuildFile::Text(uint32_t at) const
{
    if (at == 0)
        return "";
    for (uint32_t end = at; end < m_bytes.size(); ++end)
        if (m_bytes[end] == 0)
            return std::string(reinterpret_cast<const char*>(&m_bytes[at]), end - at);
    m_bad = true;
    return "";
}

std::vector<uint32_t> GameBuildFile::List(uint32_t at) const
{
    std::vector<uint32_t> offsets;
    const uint32_t count = U32(at);
    // The count comes from the file, so its byte size is clamped: 0x40000000 * 4 would otherwise
    // wrap to 0 and pass the check.
    if (!Fits(at + kWord, count * uint64_t(kWord) > UINT32_MAX ? UINT32_MAX : count * kWord))
    {
        m_bad = true;
        return offsets;
    }
    for (uint32_t i = 0; i < count; ++i)
        offsets.push_back(U32(at + kWord + i * kWord));
    return offsets;
}

const GameBuildFile* GameBuildFile_Built()
{
    // Both statics are set on the first call, so a failed load is not tried again but is reported
    // on every call.
    static GameBuildFile file;
    static const bool loaded = file.Load(ZK_GAME_UNX);
    if (!loaded)
    {
        ADD_FAILURE() << "cannot read " << ZK_GAME_UNX << " as a game-data container";
        return nullptr;
    }
    return &file;
}

bool GameBuildFile_PngSize(const std::vector<uint8_t>& bytes, uint32_t at, uint32_t size, int32_t& width,
                           int32_t& height)
{
    if (size < kPngHeadSize || uint64_t(at) + size > bytes.size() ||
        std::memcmp(bytes.data() + at, kPngSignature, sizeof(kPngSignature)) != 0)
        return false;
    width = static_cast<int32_t>(BigEndian(bytes.data() + at + kPngWidthAt));
    height = static_cast<int32_t>(BigEndian(bytes.data() + at + kPngHeightAt));
    return true;
}
