// A byte builder for the code chunks' tests: an image whose offsets count from
// its start (the first bytes stay unused, so 0 never names anything), chunk
// descriptors over parts of it, and the fixture that makes it the loaded image
// and forgets everything the loaders recorded afterwards (the built-ins and
// built-in variables a test registered among it).
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Variables.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace codechunks
{

constexpr uint32_t kImageLead = 8;

class ImageBuilder
{
  public:
    ImageBuilder() : m_bytes(kImageLead, 0) {}

    uint32_t Here() const { return uint32_t(m_bytes.size()); }

    uint32_t Word(uint32_t value)
    {
        const uint32_t at = Here();
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(value >> (8 * i)));
        return at;
    }

    uint32_t Words(std::initializer_list<uint32_t> values)
    {
        const uint32_t at = Here();
        for (uint32_t value : values)
            Word(value);
        return at;
    }

    // A NUL-terminated text; returns the offset of its first character.
    uint32_t Text(const char* text)
    {
        const uint32_t at = Here();
        m_bytes.insert(m_bytes.end(), text, text + std::strlen(text) + 1);
        return at;
    }

    // A string-table entry {length, text, NUL}; returns the entry's offset.
    uint32_t Entry(const char* text)
    {
        const uint32_t at = Word(uint32_t(std::strlen(text)));
        Text(text);
        Align();
        return at;
    }

    void Align()
    {
        while (m_bytes.size() % 4 != 0)
            m_bytes.push_back(0);
    }

    void Put(uint32_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = uint8_t(value >> (8 * i));
    }

    uint32_t At(uint32_t at) const
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(m_bytes[at + i]) << (8 * i);
        return value;
    }

    static GameDataChunk Chunk(const char* tag, uint32_t start, uint32_t end)
    {
        GameDataChunk chunk = {};
        std::strncpy(chunk.tag, tag, 4);
        chunk.dataOffset = start;
        chunk.length = end - start;
        return chunk;
    }

    std::vector<uint8_t>& Bytes() { return m_bytes; }

  private:
    std::vector<uint8_t> m_bytes;
};

// Makes a builder's bytes the loaded image for the test (the builder must not
// grow afterwards) and clears the loaders' records at the end.
class CodeChunkTest : public ::testing::Test
{
  protected:
    void Load(ImageBuilder& image)
    {
        g_GameDataImage.base = image.Bytes().data();
        g_GameDataImage.size = uint32_t(image.Bytes().size());
    }

    void TearDown() override
    {
        GameDataCode_Free();
        g_GameDataImage = {nullptr, 0};
        Builtin_FreeAll();
        BuiltinVariable_FreeAll();
    }
};

} // namespace codechunks
