#include "Files/Code/StructText.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <vector>

namespace
{

constexpr const char kUndefinedText[] = "undefined";
constexpr const char kAddUndefinedMessage[] = "unable to add undefined to a string";

// A growable text in the engine allocator, freed on every exit.
struct GrowableText
{
    char* text = nullptr;
    int length = 0;
    int capacity = 0;

    explicit GrowableText(int initialCapacity)
    {
        text = static_cast<char*>(ZK_ALLOC(size_t(initialCapacity)));
        if (text != nullptr)
        {
            capacity = initialCapacity;
            text[0] = '\0';
        }
    }
    GrowableText(const GrowableText&) = delete;
    GrowableText& operator=(const GrowableText&) = delete;
    ~GrowableText() { ZK_FREE(text); }

    // Grows to 3/2 of the capacity, or of the needed length when more.
    bool Reserve(int needed)
    {
        if (needed <= capacity)
            return true;
        int64_t grown = int64_t(capacity) * 3 / 2;
        if (grown < int64_t(needed) * 3 / 2)
            grown = int64_t(needed) * 3 / 2;
        auto* block = static_cast<char*>(ZK_REALLOC(text, size_t(grown)));
        if (block == nullptr)
            return false;
        text = block;
        capacity = int(grown);
        return true;
    }

    void Append(const char* more, int moreLength)
    {
        if (!Reserve(length + moreLength + 1))
            return;
        memcpy(text + length, more, size_t(moreLength));
        length += moreLength;
        text[length] = '\0';
    }

    void Append(const char* more) { Append(more, int(strlen(more))); }
};

// A value read for its text, released on every exit.
struct ReadValue
{
    RValue value = RValue_MakeUndefined();
    ReadValue() = default;
    ReadValue(const ReadValue&) = delete;
    ReadValue& operator=(const ReadValue&) = delete;
    ~ReadValue()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
};

void AppendMemberValue(GrowableText* out, GrowableText* scratch, ZkObjectBase* self, RValue* cell)
{
    if (RValue_Kind(cell) == kRValueUndefined)
    {
        out->Append(kUndefinedText);
        return;
    }
    if (RValue_Kind(cell) == kRValueObject && VisitedSet_Contains(cell->ptr))
    {
        out->Append(kRecursiveStructText);
        return;
    }
    // The whole value through the slot read, so a property answers through
    // its getter.
    ReadValue read;
    Variable_GetSlot(&read.value, cell, self, kArrayWholeValueIndex, false, false);
    if (RValue_Kind(&read.value) == kRValueUndefined)
    {
        RaiseRuntimeError("%s", kAddUndefinedMessage);
        return;
    }
    scratch->length = 0;
    if (scratch->text != nullptr)
        scratch->text[0] = '\0';
    RValue_ToText(&scratch->length, &scratch->text, &scratch->capacity, &read.value);
    if (scratch->text != nullptr)
        out->Append(scratch->text, scratch->length);
}

} // namespace

void Struct_ToString(RValue& result, CInstance* self, CInstance* /*other*/, int32_t /*argc*/, RValue* /*args*/)
{
    // The call path hands any struct over as its self, not only instances.
    auto* object = reinterpret_cast<ZkObjectBase*>(self);
    GrowableText text(kStructTextInitialCapacity);
    GrowableText scratch(kStructMemberTextInitialCapacity);
    text.Append("{ ");
    if (object != nullptr && object->members != nullptr)
    {
        // The ids in the map's order, taken first: a getter or a "toString"
        // a member's text runs may add members and rehash the map.
        std::vector<int32_t> ids;
        ids.reserve(size_t(object->members->count));
        for (auto& entry : *object->members)
            ids.push_back(entry.key);
        bool first = true;
        for (int32_t id : ids)
        {
            RValue* cell = object->members != nullptr ? object->FindMember(id) : nullptr;
            if (cell == nullptr || RValue_Kind(cell) == kRValueUnset)
                continue;
            if (!first)
                text.Append(", ");
            first = false;
            const char* name = Variable_GetName(nullptr, nullptr, id);
            text.Append(name != nullptr ? name : "");
            text.Append(" : ");
            AppendMemberValue(&text, &scratch, object, cell);
        }
    }
    text.Append(" }");
    RValue_SetString(&result, text.text != nullptr ? text.text : "");
}

void* Value_Identity(void* pointer)
{
    return pointer;
}
