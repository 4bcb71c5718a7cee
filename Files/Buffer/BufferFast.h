// The fast buffer (type 3): a byte stream whose typed write, read, peek and
// poke handle only buffer_u8, never align, never grow and never wrap. Every
// other operation is the base buffer's with type 3, which treats it as fixed.
#pragma once

#include "Files/Buffer/IBuffer.h"

class Buffer_Fast : public IBuffer
{
  public:
    // The alignment is kept (and reported) but never used.
    Buffer_Fast(int size, int alignment);
    ~Buffer_Fast() override;

    // kBufferNotOffered for any data type but u8, kBufferNoRoom at or past
    // the size; else stores the low 8 bits of the value's int32 conversion.
    int Write(int type, const RValue* value) override;
    // The result is the real 0 unless a byte is read, then that byte (0..255)
    // as a real; a failed read answers kBufferNotOffered or kBufferNoRoom.
    int Read(int type, RValue* result) override;
    // The byte at 0 <= offset < size as a real, else the real 0.
    void Peek(int offset, int type, RValue* result) override;
    // Stores a u8 at 0 <= offset < size; anything else is ignored.
    void Poke(int offset, int type, const RValue* value) override;
};
// interface settled
