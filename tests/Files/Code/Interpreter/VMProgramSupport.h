// A small world for checking and listing byte code: built-ins (id 5 is
// "show_debug_message"), three scripts, three built-in variable rows, a
// string table of two texts, and buffers over exact-size copies of words, so
// that a read past a unit's end is a sanitizer report.
#pragma once

#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variables.h"
#include "VMTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vmtest
{

constexpr int32_t kProgramBuiltinCount = 6;
constexpr int32_t kProgramScriptCount = 3;
constexpr int32_t kProgramBuiltinRowCount = 3;
constexpr const char* kProgramStrings[] = {"hello", "50% off"};

// A buffer over bytes it does not own; what a run prepared goes with it.
struct BorrowedBuffer : VMBuffer
{
    using VMBuffer::VMBuffer;
    ~BorrowedBuffer() override
    {
        FreePrepared();
        code = nullptr;
    }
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
        m_buffers.clear();
        VM_PreparedCodeMap_Free();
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

// A game-data image holding version-15 code entries, each with its own
// byte code, installed as the code chunk the code records bind to.
struct CodeImage
{
    // Offset 0 means "none", so nothing is placed there.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
    std::vector<uint32_t> entries;
    std::vector<uint32_t> codeAt;
    uint32_t offsets = 0;

    uint32_t Here() const { return uint32_t(bytes.size()); }
    uint32_t Word(uint32_t word)
    {
        const uint32_t at = Here();
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(word >> (8 * i)));
        return at;
    }
    void Entry(const std::string& name, const std::vector<uint32_t>& code)
    {
        const uint32_t nameAt = Here();
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.resize(bytes.size() + 4 - bytes.size() % 4, 0);
        entries.push_back(Word(nameAt));
        Word(uint32_t(code.size() * 4));
        Word(0); // locals and argument word
        const uint32_t field = Word(8);
        Word(0); // start position
        codeAt.push_back(field + 8);
        for (uint32_t word : code)
            Word(word);
    }
    void Install()
    {
        offsets = Here();
        for (uint32_t entry : entries)
            Word(entry);
        const CodeChunkView view = {bytes.data(), int64_t(bytes.size()), bytes.data() + offsets,
                                    int32_t(entries.size()), kCodeEntryVersionWithOffsets};
        CodeData_SetChunk(&view);
    }
    void Plant(int entry, int32_t position, uint32_t word)
    {
        std::memcpy(bytes.data() + codeAt[size_t(entry)] + position, &word, sizeof(word));
    }
};

// While it lives, code records bind to the image through plain buffers that
// never free the image's bytes.
class CodeImageScope
{
  public:
    explicit CodeImageScope(CodeImage* image)
    {
        s_image = image;
        VM_Services().inImage = InImage;
        Code_Services() = CodeServices{};
        Code_Services().newBuffer = NewBuffer;
        Code_Services().deleteBuffer = DeleteBuffer;
    }
    ~CodeImageScope()
    {
        CodeData_SetChunk(nullptr);
        Code_Services() = CodeServices{};
        VM_Services().inImage = nullptr;
        s_image = nullptr;
    }
    CodeImageScope(const CodeImageScope&) = delete;
    CodeImageScope& operator=(const CodeImageScope&) = delete;

  private:
    static bool InImage(const void* pointer)
    {
        const auto* at = static_cast<const uint8_t*>(pointer);
        return s_image != nullptr && at >= s_image->bytes.data() && at < s_image->bytes.data() + s_image->bytes.size();
    }
    static VMBuffer* NewBuffer(int32_t length, int32_t locals, int32_t argumentWord, const uint8_t* code)
    {
        auto* bytes = const_cast<uint8_t*>(code);
        if (!InImage(code))
        {
            // Bytes from elsewhere (a line table) are the buffer's own copy.
            bytes = new uint8_t[size_t(length > 0 ? length : 1)];
            std::memcpy(bytes, code, size_t(length > 0 ? length : 0));
        }
        return new VMBuffer(length, locals, argumentWord, bytes);
    }
    static void DeleteBuffer(VMBuffer* buffer) { delete buffer; }

    static inline CodeImage* s_image = nullptr;
};

} // namespace vmtest
