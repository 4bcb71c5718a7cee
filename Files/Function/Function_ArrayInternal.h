// Shared pieces of the array built-ins' source files.
#pragma once

#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"

#include <cstdint>

namespace arraybuiltins
{

constexpr const char* kImmutableResize = "Unable to resize an immutable array";

// The slot an array reference argument names: the value itself, or the slot
// a pointer value points to.
RValue* ResolveRef(RValue* value);
bool IsArrayKind(const RValue* value);
// The array object of an array value, or null (also for an array value
// without an object behind it).
RefDynamicArrayOfRValue* ArrayOf(const RValue* value);
bool IsImmutable(const RefDynamicArrayOfRValue* array);
// Releases an element's reference and leaves it undefined.
void ClearElement(RValue* element);
// Sets the block to exactly `length` elements; new ones read as the real 0.
// False when the block cannot be made.
bool ResizeStorage(RefDynamicArrayOfRValue* array, int64_t length);
// Element store through the element writer; false (the index error record
// filled) when the index was refused.
bool StoreElement(RValue* arrayValue, const RValue* value, int32_t index);

// The current owner token set to `owner` for a scope, restored on every exit.
class OwnerScope
{
  public:
    explicit OwnerScope(int64_t owner) : m_saved(g_ArrayOwnerToken) { g_ArrayOwnerToken = owner; }
    ~OwnerScope() { g_ArrayOwnerToken = m_saved; }
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

  private:
    int64_t m_saved;
};

} // namespace arraybuiltins
