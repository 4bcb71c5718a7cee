// The built "game.unx" read back for the checks: the file's bytes, its
// chunks and bounds-checked little-endian reads at file offsets. A read out
// of range answers 0 and marks the file bad, so a broken layout fails the
// test that reads it rather than reading outside the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GameBuildFile
{
  public:
    // Reads the whole file; false when it cannot be read or is no FORM
    // container whose chunks tile it exactly.
    bool Load(const std::string& path);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    bool Bad() const { return m_bad; }

    // File offset of the chunk's data (0 when the chunk is missing) and its
    // length.
    uint32_t Chunk(const char* tag) const;
    uint32_t ChunkLength(const char* tag) const;

    uint32_t U32(uint32_t at) const;
    int32_t I32(uint32_t at) const { return static_cast<int32_t>(U32(at)); }
    int16_t I16(uint32_t at) const;
    float F32(uint32_t at) const;
    uint8_t U8(uint32_t at) const;
    // The NUL-terminated text at a file offset; "" for 0 or a text without
    // its end inside the file (then marked bad).
    std::string Text(uint32_t at) const;
    // The offsets of a {count, offsets} list at `at`.
    std::vector<uint32_t> List(uint32_t at) const;

  private:
    struct ChunkInfo
    {
        std::string tag;
        uint32_t data;
        uint32_t length;
    };
    bool Fits(uint32_t at, uint32_t size) const;

    std::vector<uint8_t> m_bytes;
    std::vector<ChunkInfo> m_chunks;
    mutable bool m_bad = false;
};

// The loaded file of the build tree (loaded once per process); null with a
// test failure when it cannot be read.
const GameBuildFile* GameBuildFile_Built();

// A PNG's width and height from its header; false when it is none.
bool GameBuildFile_PngSize(const std::vector<uint8_t>& bytes, uint32_t at, uint32_t size, int32_t& width,
                           int32_t& height);
