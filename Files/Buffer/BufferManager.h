// The process-wide buffer table: scripts and subsystems name a buffer by its
// slot index. The table grows (32 slots, then doubling) and never shrinks; the
// lowest free slot is always handed out first, found in a few steps however
// many buffers exist (Platform/FreeIndexSet.h). Reserving and emptying a slot
// are guarded by the "Buffer_Alloc" mutex; reading and filling slots happen on
// the main thread or under g_pBufferMutex.
#pragma once

#include "Files/Buffer/IBuffer.h"

#include <cstdint>

// Slots made by the first growth; every later growth doubles the capacity.
constexpr int32_t kBufferTableFirstCapacity = 32;
// Alignments buffer_create accepts.
constexpr int32_t kBufferCreateMinAlignment = 1;
constexpr int32_t kBufferCreateMaxAlignment = kBufferMaxAlignment;
// The index answered when no buffer could be made.
constexpr int32_t kBufferNoIndex = -1;

// Marks the first free slot taken (growing the table when none is free) and
// returns its index; -1 when the table cannot grow.
int32_t Buffer_ReserveSlot();
// A new buffer of that size, type (0..4) and alignment in a new slot. An
// unknown type raises a runtime error and leaves no slot taken; the answer
// is then -1.
int32_t Buffer_Create(int size, int type, int alignment);
// A new buffer over `memory` (type 3: a fast buffer holding a copy of it,
// the position after the bytes; other types: the memory itself, owned as
// `owns` says, position 0). The used size is `size`.
int32_t Buffer_CreateFromMemory(void* memory, int size, bool owns, int type, int alignment);
// A new fixed buffer (alignment 1) whose bytes are the `size` bytes at
// `offset` in `block`, a block of the engine allocator that the buffer takes
// and frees; read from its start, all of it used. -1 when no slot can be had
// (the block is then not taken).
int32_t Buffer_CreateOverBlock(void* block, int offset, int size);
// The buffer in the slot; null for an index outside the table, an empty
// slot or one still being filled.
IBuffer* Buffer_Get(int32_t index);
// Destroys the buffer in the slot (if any) and empties it. The index must be
// one the caller made; the in-use count is not checked.
void Buffer_Delete(int32_t index);
// Destroys every buffer and empties every slot (shutdown).
void Buffer_DeleteAll();
// The number of slots holding a buffer; the capacity through *capacity
// (which may be null).
int32_t Buffer_CountLive(int32_t* capacity);
// IBuffer::WriteBytes (u8) on the indexed buffer; an index naming no buffer
// raises "Illegal Buffer Index %d" and answers -1.
int Buffer_WriteBytesAt(int32_t index, const void* bytes, int length);
// IBuffer::Write on the indexed buffer; same error for a bad index.
int Buffer_WriteValue(int32_t index, int type, const RValue* value);

// Creates the "Buffer_Alloc" mutex that guards slot reservation.
void Buffer_CreateMutexes();
// Creates the "g_pBufferMutex" and "Buffer_Alloc" mutexes, then registers
// the buffer built-ins.
void Buffer_RegisterBuiltins();
// interface settled
