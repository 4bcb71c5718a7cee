// The engine side of the kit's global state: the current skeleton instance,
// the error sink, the pending atlas pages of a sprite record and the hooks
// the kit calls (allocation, page textures, errors).
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonPages.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace
{

CInstance* s_CurrentInstance = nullptr;

char s_LastError[kSkeletonErrorTextSize] = {};
int32_t s_ErrorCount = 0;

// The page records of the sprite record being loaded; the arrays keep their
// capacity between records.
struct PendingPages
{
    std::vector<SkeletonPendingPage> pages;
    size_t next = 0;
    bool on = false;
};
PendingPages s_Pending;

// Set while a resource makes or disposes its atlas: only then do pages
// delete their textures (an atlas made otherwise borrows them).
bool s_PagesOwned = false;

void* KitAlloc(size_t size)
{
    // The engine allocator answers 0 bytes with null, which the kit reads as
    // a failure.
    return MemoryManager_Alloc(size != 0 ? size : 1, __FILE__, __LINE__, false);
}

void* KitRealloc(void* block, size_t size)
{
    return MemoryManager_Realloc(block, size != 0 ? size : 1, "Files/Sprite/Sprite_Main", __LINE__);
}

void KitFree(void* block)
{
    MemoryManager_Free(block);
}

// The whole file from the save area when it is there, else from the bundle.
char* ReadAreaFile(const char* name, int* length)
{
    *length = 0;
    int size = 0;
    char* bytes =
        LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : LoadSave_ReadBundleFile(name, &size);
    if (bytes == nullptr)
        return nullptr;
    *length = size > 0 ? size : 0;
    return bytes;
}

void PageFromPending(SkelAtlasPage* page)
{
    const SkeletonPendingPage& record = s_Pending.pages[s_Pending.next];
    page->width = int32_t(record.width);
    page->height = int32_t(record.height);
    page->texture = Texture_CreateFromPixels(0, 0, record.bytes, record.byteSize);
    // Extra pages reuse the last record.
    s_Pending.next = std::min(s_Pending.next + 1, s_Pending.pages.size() - 1);
}

void PageFromFile(SkelAtlasPage* page, const char* path)
{
    int length = 0;
    char* bytes = ReadAreaFile(path, &length);
    if (bytes == nullptr)
        return;
    int width = 0;
    int height = 0;
    uint8_t* pixels = length > 0 ? PNG_Decode(bytes, length, &width, &height, false) : nullptr;
    if (pixels != nullptr && width > 0 && height > 0)
    {
        page->width = width;
        page->height = height;
        page->texture = Texture_CreateFromPixels(width, height, pixels, uint32_t(width) * uint32_t(height) * 4u);
    }
    PNG_Free();
    ZK_FREE(bytes);
}

void CreatePageTexture(SkelAtlasPage* page, const char* path)
{
    if (page == nullptr)
        return;
    if (s_Pending.on && !s_Pending.pages.empty())
        PageFromPending(page);
    else if (path != nullptr)
        PageFromFile(page, path);
}

void DisposePageTexture(SkelAtlasPage* page)
{
    if (s_PagesOwned && page != nullptr && page->texture >= 0)
    {
        Texture_Delete(page->texture);
        page->texture = -1;
    }
}

} // namespace

CInstance* Skeleton_CurrentInstance()
{
    return s_CurrentInstance;
}

void Skeleton_SetCurrentInstance(CInstance* instance)
{
    s_CurrentInstance = instance;
}

void Skeleton_ReportError(const char* text)
{
    const char* shown = text != nullptr ? text : "";
    g_pConsole->Output("Spine Error:%s\n", shown);
    Skeleton_SetLastError(shown);
    s_ErrorCount++;
}

void Skeleton_SetLastError(const char* text)
{
    strncpy(s_LastError, text != nullptr ? text : "", sizeof s_LastError - 1);
    s_LastError[sizeof s_LastError - 1] = '\0';
}

int32_t Skeleton_ErrorCount()
{
    return s_ErrorCount;
}

const char* Skeleton_LastError()
{
    return s_LastError;
}

void Skeleton_ResetErrors()
{
    s_ErrorCount = 0;
    s_LastError[0] = '\0';
}

void Skeleton_InstallKitHooks()
{
    SkelKit_SetAllocator(KitAlloc, KitRealloc, KitFree);
    SkelKit_SetPageHooks(CreatePageTexture, DisposePageTexture);
    SkelKit_SetErrorHook(Skeleton_ReportError);
}

void SkeletonPages_Set(const SkeletonPendingPage* pages, size_t count)
{
    s_Pending.pages.assign(pages, pages + count);
    s_Pending.next = 0;
    s_Pending.on = count > 0;
}

void SkeletonPages_Off()
{
    s_Pending.pages.clear();
    s_Pending.next = 0;
    s_Pending.on = false;
}

void SkeletonPages_SetOwned(bool on)
{
    s_PagesOwned = on;
}

char* SkeletonPages_ReadAreaFile(const char* name, int* length)
{
    return ReadAreaFile(name, length);
}
