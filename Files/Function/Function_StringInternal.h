// Shared pieces of the string built-ins: a growable output text in the engine
// allocator and the character walks every built-in of the family uses.
#pragma once

#include "Files/Code/RValue.h"

#include <cstddef>
#include <cstdint>
#include <locale.h>

namespace stringfn
{

// An output text under construction. The block always holds a terminator
// after `length` bytes; a failed allocation leaves `failed` set and every
// later append does nothing. The destructor frees the block, so a runtime
// error raised while building leaks nothing.
class TextOut
{
  public:
    explicit TextOut(size_t initialCapacity);
    ~TextOut();
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    void AppendBytes(const char* bytes, size_t count);
    // Appends `cp` through the encoder (1 to 4 bytes).
    void AppendChar(int32_t cp);
    const char* Text() const;
    size_t Length() const { return m_length; }
    bool Failed() const { return m_failed; }
    // Stores the text as the result string (the empty string when building
    // failed).
    void StoreInto(RValue& result) const;

  private:
    // Makes room for `extra` more bytes and the terminator: the block grows by
    // half of its size, or to one and a half times the size needed.
    bool Reserve(size_t extra);

    char* m_text = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    bool m_failed = false;
};

// Start of character `index` (counted from 0) of `text`, or its terminator
// when the text has no more characters.
const char* CharStart(const char* text, int64_t index);

// The calling thread prints numbers in the "C" locale while this lives, so a
// decimal point never depends on the process or thread locale.
class CNumericScope
{
  public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

  private:
    locale_t m_previous;
};

// Sets the result to a copy of `text`.
void SetResultText(RValue& result, const char* text);

} // namespace stringfn
