// The shader table: records made from the SHDR chunk, found by handle or name.
#include "Files/Shader/Shader.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/SharedString.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Platform/MemoryManager.h"

namespace
{

// The records and their count. The array grows one slot per record and is
// kept (and reused) when the records are freed for a new load.
struct ShaderTable
{
    Shader** items;
    int32_t count;
    int32_t capacity;
};
ShaderTable s_table = {};

constexpr const char* kInvalidShaderFormat =
    "Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n";

// The two owned blocks are reached through the record, so they go first. A record without
// attributes, or without an error, passes null to ZK_FREE here.
void FreeRecord(Shader* shader)
{
    if (shader == nullptr)
        return;
    ZK_FREE(shader->attributeNames);
    ZK_FREE(shader->errorText);
    ZK_FREE(shader);
}

// Makes sure one more slot exists. After a load of five records is freed, count is 0 and capacity
// still 5, so the next five calls return at once without touching the allocator.
bool GrowTable()
{
    if (s_table.count < s_table.capacity)
        return true;
    const int32_t capacity = s_table.capacity + 1;
    void* items = ZK_REALLOC(s_table.items, sizeof(Shader*) * static_cast<size_t>(capacity));
    if (items == nullptr)
        return false;
    // The table changes only once the new block is known to exist, so a failed growth leaves
    // count, items and capacity consistent with each other.
    s_table.items = static_cast<Shader**>(items);
    s_table.capacity = capacity;
    return true;
}

} // namespace

ShaderSelection g_ShaderSelection = {nullptr, nullptr, false, 0};

void Shader_FreeRecords()
{
    for (int32_t i = 0; i < s_table.count; i++)
    {
        FreeRecord(s_table.items[i]);
        s_table.items[i] = nullptr;
    }
    s_table.count = 0;
    // Nothing may keep pointing at a freed record.
    g_ShaderSelection = {nullptr, nullptr, false, 0};
}

// Builds the whole record before publishing it in the table, so each failure can return null with
// the count unchanged. Room is secured first, which means the store at the end cannot fail.
Shader* Shader_Add(const ShaderDescription& description)
{
    // A negative count would become a huge size when cast to size_t below, so it is refused before
    // anything is allocated.
    if (description.attributeCount < 0 || !GrowTable())
        return nullptr;
    auto* shader = static_cast<Shader*>(ZK_ALLOC_ZEROED(sizeof(Shader)));
    if (shader == nullptr)
        return nullptr;
    if (description.attributeCount > 0)
    {
        const size_t bytes = sizeof(const char*) * static_cast<size_t>(description.attributeCount);
        shader->attributeNames = static_cast<const char**>(ZK_ALLOC_ZEROED(bytes));
        if (shader->attributeNames == nullptr)
        {
            ZK_FREE(shader);
            return nullptr;
        }
        // The array is copied because LoadEntry frees its own right after the call; the strings
        // themselves are shared.
        for (int32_t i = 0; i < description.attributeCount; i++)
            shader->attributeNames[i] = description.attributeNames[i];
    }
    shader->index = s_table.count;
    shader->name = description.name;
    shader->type = description.type;
    for (int i = 0; i < kShaderSourceCount; i++)
        shader->sources[i] = description.sources[i];
    for (int i = 0; i < kShaderBlobCount; i++)
        shader->blobs[i] = description.blobs[i];
    for (int i = 0; i < kShaderBlobSizeCount; i++)
        shader->blobSizes[i] = description.blobSizes[i];
    shader->attributeCount = description.attributeCount;
    // Zeroed memory is not enough for these fields: 0 is a valid program index, stage and uniform
    // handle, so "absent" must be written as -1.
    shader->programHandle = kShaderNone;
    shader->baseTextureStage = kShaderNone;
    shader->uniformMatrices = kShaderNone;
    shader->uniformLightsDirection = kShaderNone;
    shader->uniformLightsPosRange = kShaderNone;
    shader->uniformLightsColour = kShaderNone;
    shader->uniformAmbientColour = kShaderNone;
    shader->uniformLightingEnabled = kShaderNone;
    // The slot used is the old count, the same number stored in index above: the third record gets
    // handle 2.
    s_table.items[s_table.count++] = shader;
    return shader;
}

// The range check goes by count, not capacity, so slots kept for reuse after a free are out of
// reach.
Shader* Shader_Get(int32_t index)
{
    if (index < 0 || index >= s_table.count)
        return nullptr;
    return s_table.items[index];
}

bool Shader_Exists(int32_t index)
{
    return Shader_Get(index) != nullptr;
}

int32_t Shader_Count()
{
    return s_table.count;
}

const char* Shader_GetName(int32_t index)
{
    const Shader* shader = Shader_Get(index);
    if (shader == nullptr || shader->name == nullptr)
        return kShaderUndefinedName;
    return shader->name;
}

// A linear, case-sensitive search. The loop position can be returned as the handle because records
// are only appended.
int32_t Shader_FindByName(const char* name)
{
    if (name == nullptr)
        return kShaderNone;
    for (int32_t i = 0; i < s_table.count; i++)
    {
        const Shader* shader = s_table.items[i];
        if (shader != nullptr && shader->name != nullptr && strcmp(shader->name, name) == 0)
            return i;
    }
    return kShaderNone;
}

// Clears the pending mark before trying, so a shader that fails is not tried again by
// Shader_CompileAll.
void Shader_Compile(Shader* shader)
{
    if (shader == nullptr)
        return;
    shader->compilePending = 0;
    if (Shader_CompileProgram(shader))
        return;
    if (shader->errorText == nullptr)
    {
        g_pConsole->Output(kInvalidShaderFormat, shader->name != nullptr ? shader->name : "");
        // The text is duplicated rather than pointed at, because FreeRecord later releases
        // errorText with ZK_FREE, which a literal must not reach.
        shader->errorText = String_Duplicate(kShaderInvalidText);
    }
}

// Visits only records LoadEntry marked while shaders were unsupported. A second call finds the
// marks cleared and compiles nothing.
void Shader_CompileAll()
{
    for (int32_t i = 0; i < s_table.count; i++)
    {
        Shader* shader = s_table.items[i];
        if (shader != nullptr && shader->compilePending != 0)
            Shader_Compile(shader);
    }
}

// The records must go first, since freeing them walks the array. Resetting the table afterwards
// gives GrowTable a null pointer and zero capacity to start from.
void Shader_FreeAll()
{
    Shader_FreeRecords();
    ZK_FREE(s_table.items);
    s_table = {};
}
