// A small world for checking and listing byte code: built-ins (id 5 is
// "show_debug_message"), three scripts, three built-in variable rows, a
// string table of two texts, and buffers over exact-size copies of words, so
// that a read past a unit's end is a sanitizer report.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variables.h"
#include "VMTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace vmtest
{

constexpr int32_t kProgramBuiltinCount = 6;
constexpr int32_t kProgramScriptCount = 3;
constexpr int32_t kProgramBuiltinRowCount = 3;
constexpr const char* kProgramStrings[] = {"hello", "50% off"};

// A buffer over bytes it does not own.
struct BorrowedBuffer : VMBuffer
{
    using VMBuffer::VMBuffer;
    ~BorrowedBuffer() override { code = nullptr; }
};

inline void NoBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {}

class ProgramTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedServices = VM_Services();
        VM_Services() = VMServices{};
        // No game-data image: test buffers borrow their bytes instead.
        VM_Services().stringCount = []() { return int32_t(std::size(kProgramStrings)); };
        VM_Services().stringText = [](int32_t index, uint32_t* length) -> const char*
        {
            if (index < 0 || index >= int32_t(std::size(kProgramStrings)))
                return nullptr;
            *length = uint32_t(std::strlen(kProgramStrings[index]));
            return kProgramStrings[index];
        };
        Builtin_FreeAll();
        const char* const names[kProgramBuiltinCount] = {"abs", "sqrt", "floor", "ceil", "round", "show_debug_message"};
        for (const char* name : names)
            Builtin_Register(name, NoBuiltin, kBuiltinAnyArgCount, 0);
        BuiltinVariable_FreeAll();
        for (const char* name : {"x", "y", "depth"})
            BuiltinVariable_Add(name, nullptr, nullptr);
        const uint32_t chunk[] = {kProgramScriptCount, 0, 0, 0};
        ASSERT_TRUE(Script_Load(reinterpret_cast<const uint8_t*>(chunk), sizeof(chunk), nullptr, 0));
    }

    void TearDown() override
    {
        const uint32_t empty[] = {0};
        Script_Load(reinterpret_cast<const uint8_t*>(empty), sizeof(empty), nullptr, 0);
        BuiltinVariable_FreeAll();
        Builtin_FreeAll();
        VM_Services() = m_savedServices;
    }

    // A buffer over an exact-size copy of `words`, cut to `length` bytes when
    // that is given.
    const VMBuffer* Unit(const std::vector<uint32_t>& words, int32_t length = -1)
    {
        const size_t bytes = length >= 0 ? size_t(length) : words.size() * 4;
        auto block = std::make_unique<uint8_t[]>(bytes == 0 ? 1 : bytes);
        if (!words.empty())
            std::memcpy(block.get(), words.data(), std::min(bytes, words.size() * 4));
        m_buffers.push_back(std::make_unique<BorrowedBuffer>(int32_t(bytes), 0, 0, block.get()));
        m_blocks.push_back(std::move(block));
        return m_buffers.back().get();
    }

  private:
    VMServices m_savedServices = {};
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    std::vector<std::unique_ptr<BorrowedBuffer>> m_buffers;
};

// Operand words of the encoding.
inline uint32_t Bits(int32_t value)
{
    return uint32_t(value);
}
inline std::vector<uint32_t> DoubleWords(double value)
{
    uint32_t words[2];
    std::memcpy(words, &value, sizeof(value));
    return {words[0], words[1]};
}

} // namespace vmtest
