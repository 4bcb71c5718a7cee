// The font table: slot index = font handle. Slots of deleted fonts stay
// empty; handles are never reused.
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Font/Font.h"
#include "Files/Font/FontInternal.h"
#include "Platform/MemoryManager.h"

bool (*g_pFontCornerIdsEnabled)() = nullptr;

namespace
{

// Two parallel arrays indexed by handle. Slots from count up to capacity are spare; a slot below
// count with a null font is empty. The table owns both the fonts and the name strings.
struct FontTable
{
    CFontVL** fonts;
    char** names;
    int32_t count;
    int32_t capacity;
};
FontTable s_Fonts = {};
// Fonts added at run time grow the table by this many slots.
constexpr int32_t kTableGrowth = 5;
// Ample for "__newfont", at most 11 characters of a 32-bit number and the terminator, 21 bytes in
// all.
constexpr size_t kNewNameSize = 32;

// True for empty slots as well; Font_IsValid is the test for a live font.
bool InRange(int32_t handle)
{
    return handle >= 0 && handle < s_Fonts.count;
}

// The new tail of both arrays is zero.
bool Grow()
{
    const size_t capacity = size_t(s_Fonts.capacity + kTableGrowth);
    void* fonts = s_Fonts.fonts;
    void* names = s_Fonts.names;
    if (MemoryManager_ReallocInPlace(fonts, sizeof(CFontVL*) * capacity, __FILE__, __LINE__) == nullptr)
        return false;
    // Stored at once, because the old address may be gone even if growing the names fails. In that
    // case the capacity keeps its old value, which both arrays still satisfy.
    s_Fonts.fonts = static_cast<CFontVL**>(fonts);
    if (MemoryManager_ReallocInPlace(names, sizeof(char*) * capacity, __FILE__, __LINE__) == nullptr)
        return false;
    s_Fonts.names = static_cast<char**>(names);
    s_Fonts.capacity = int32_t(capacity);
    return true;
}

// Empty slots need no test, since deleting null does nothing. Clearing the record at the end makes
// a second call harmless.
void FreeSlots()
{
    for (int32_t i = 0; i < s_Fonts.count; ++i)
    {
        delete s_Fonts.fonts[i];
        ZK_FREE(s_Fonts.names[i]);
    }
    ZK_FREE(s_Fonts.fonts);
    ZK_FREE(s_Fonts.names);
    s_Fonts = {};
}

} // namespace

// Leaves no spare slots, so the first font appended afterwards makes the table grow.
void FontTable_Resize(int32_t count)
{
    FreeSlots();
    if (count <= 0)
        return;
    s_Fonts.fonts = static_cast<CFontVL**>(ZK_ALLOC_ZEROED(sizeof(CFontVL*) * size_t(count)));
    s_Fonts.names = static_cast<char**>(ZK_ALLOC_ZEROED(sizeof(char*) * size_t(count)));
    s_Fonts.count = count;
    s_Fonts.capacity = count;
}

// Neither tests the handle nor frees what the slot held, so it is meant for a fresh slot after
// FontTable_Resize.
void FontTable_Set(int32_t handle, CFontVL* font, char* name)
{
    s_Fonts.fonts[handle] = font;
    s_Fonts.names[handle] = name;
}

int32_t FontTable_Append(CFontVL* font)
{
    // With 12 slots all in use the capacity becomes 17; the new font gets handle 12 and the next
    // four fit without growing.
    if (s_Fonts.count >= s_Fonts.capacity && !Grow())
    {
        delete font;
        return -1;
    }
    const int32_t handle = s_Fonts.count++;
    char name[kNewNameSize];
    snprintf(name, sizeof(name), "__newfont%d", handle);
    s_Fonts.fonts[handle] = font;
    s_Fonts.names[handle] = MemoryManager_CopyText(name);
    return handle;
}

// The handle must already be inside the table, and the font must not be the one in the slot, since
// that one is deleted first.
void FontTable_Replace(int32_t handle, CFontVL* font)
{
    delete s_Fonts.fonts[handle];
    s_Fonts.fonts[handle] = font;
}

void Font_Reset()
{
    // The service is optional. An error from it is only printed, and the table is emptied all the
    // same.
    if (Font_RuntimeServices().initLibrary != nullptr)
    {
        const int error = Font_RuntimeServices().initLibrary();
        if (error != 0)
            g_pConsole->Output("Error while initialising FreeType %d\n", error);
    }
    FreeSlots();
}

CFontVL* Font_Get(int32_t handle)
{
    return InRange(handle) ? s_Fonts.fonts[handle] : nullptr;
}

bool Font_IsValid(int32_t handle)
{
    return Font_Get(handle) != nullptr;
}

const char* Font_GetName(int32_t handle)
{
    if (!Font_IsValid(handle) || s_Fonts.names[handle] == nullptr)
        return kFontUndefinedName;
    return s_Fonts.names[handle];
}

// Case matters, and when names repeat the lowest handle wins.
int32_t Font_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < s_Fonts.count; ++i)
        if (s_Fonts.fonts[i] != nullptr && s_Fonts.names[i] != nullptr && strcmp(s_Fonts.names[i], name) == 0)
            return i;
    return -1;
}

// Counts empty slots too, which makes it the upper bound for handles; Font_CountLoaded gives the
// live fonts.
int32_t Font_Count()
{
    return s_Fonts.count;
}

int32_t Font_CountLoaded()
{
    int32_t loaded = 0;
    for (int32_t i = 0; i < s_Fonts.count; ++i)
        if (s_Fonts.fonts[i] != nullptr)
            ++loaded;
    return loaded;
}

bool Font_Delete(int32_t handle)
{
    if (!Font_IsValid(handle))
        return false;
    delete s_Fonts.fonts[handle];
    ZK_FREE(s_Fonts.names[handle]);
    // Both pointers must be cleared, or FreeSlots would release them a second time. The count
    // stays, so other handles keep their meaning and this one is not given out by
    // FontTable_Append.
    s_Fonts.fonts[handle] = nullptr;
    s_Fonts.names[handle] = nullptr;
    return true;
}

void Font_FreeAllTextures()
{
    for (int32_t i = 0; i < s_Fonts.count; ++i)
        if (s_Fonts.fonts[i] != nullptr)
            s_Fonts.fonts[i]->FreeTexture();
}

void Font_Shutdown()
{
    // Has to come first, because Font_Reset destroys the fonts this walks over.
    Font_FreeAllTextures();
    Font_Reset();
}
