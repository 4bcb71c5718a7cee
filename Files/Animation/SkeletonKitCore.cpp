// The kit's allocation hooks, global switches, error sink, file reader and
// colours.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Animation/SkeletonKit.h"

namespace
{

// Holds the kit's process-wide state and the functions that read and change it: allocator hooks,
// texture hooks, the y direction and the last error. Memory requests go through SkelKit_Alloc,
// SkelKit_Realloc and SkelKit_Free, which fall back to the C library one by one where a hook is
// null. Failures go to SkelKit_ReportError, which stores the text, counts it and then calls the
// error hook. SkelKit_ReadFile builds on both.
struct KitGlobals
{
    SkelAllocFn alloc = nullptr;
    SkelReallocFn realloc = nullptr;
    SkelFreeFn free = nullptr;
    SkelPageTextureFn createTexture = nullptr;
    SkelPageDisposeFn disposeTexture = nullptr;
    SkelErrorFn errorHook = nullptr;
    bool yDown = false;
    char lastError[kSkelErrorTextMax] = {};
    int32_t errorCount = 0;
};

KitGlobals g_kit;

float Clamp01(float value)
{
    return value < 0 ? 0 : (value > 1 ? 1 : value);
}

} // namespace

// Set the three together and before the first allocation: a block carries no record of its
// allocator, so switching later would free it through the wrong one.
void SkelKit_SetAllocator(SkelAllocFn allocFn, SkelReallocFn reallocFn, SkelFreeFn freeFn)
{
    g_kit.alloc = allocFn;
    g_kit.realloc = reallocFn;
    g_kit.free = freeFn;
}

void* SkelKit_Alloc(size_t size)
{
    // Asking for one byte instead of none lets a null result mean failure alone.
    if (size == 0)
        size = 1;
    return g_kit.alloc != nullptr ? g_kit.alloc(size) : malloc(size);
}

void* SkelKit_Realloc(void* block, size_t size)
{
    // A C library realloc to size zero may free the block, so the request is raised to one byte.
    if (size == 0)
        size = 1;
    return g_kit.realloc != nullptr ? g_kit.realloc(block, size) : realloc(block, size);
}

void SkelKit_Free(void* block)
{
    if (block == nullptr)
        return;
    if (g_kit.free != nullptr)
        g_kit.free(block);
    else
        free(block);
}

void SkelKit_SetPageHooks(SkelPageTextureFn createTexture, SkelPageDisposeFn disposeTexture)
{
    g_kit.createTexture = createTexture;
    g_kit.disposeTexture = disposeTexture;
}

SkelPageTextureFn SkelKit_PageTextureHook()
{
    return g_kit.createTexture;
}
SkelPageDisposeFn SkelKit_PageDisposeHook()
{
    return g_kit.disposeTexture;
}

void SkelKit_SetYDown(bool yDown)
{
    g_kit.yDown = yDown;
}
bool SkelKit_IsYDown()
{
    return g_kit.yDown;
}

// Points into the shared buffer, so the text changes with the next report or reset.
const char* SkelKit_LastError()
{
    return g_kit.lastError;
}
int32_t SkelKit_ErrorCount()
{
    return g_kit.errorCount;
}

void SkelKit_ResetErrors()
{
    g_kit.lastError[0] = '\0';
    g_kit.errorCount = 0;
}

void SkelKit_SetErrorHook(SkelErrorFn hook)
{
    g_kit.errorHook = hook;
}

void SkelKit_ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Text that does not fit is cut off and still terminated. It is written before the hook runs,
    // so the hook can already read it.
    vsnprintf(g_kit.lastError, sizeof g_kit.lastError, format, args);
    va_end(args);
    if (g_kit.errorCount < INT32_MAX)
        g_kit.errorCount++;
    if (g_kit.errorHook != nullptr)
        g_kit.errorHook(g_kit.lastError);
}

// Returns the file's bytes plus a terminating zero, to be released with SkelKit_Free, or null
// after reporting an error. An empty file is a success: an empty string with length 0.
char* SkelKit_ReadFile(const char* path, int32_t* length)
{
    if (length != nullptr)
        *length = 0;
    FILE* file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
    {
        SkelKit_ReportError("cannot open \"%s\"", path != nullptr ? path : "");
        return nullptr;
    }
    char* bytes = nullptr;
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    // Staying below INT32_MAX lets the length fit the int32_t result and leaves room for the
    // terminator.
    if (size >= 0 && size < INT32_MAX && fseek(file, 0, SEEK_SET) == 0)
        bytes = static_cast<char*>(SkelKit_Alloc(static_cast<size_t>(size) + 1));
    if (bytes != nullptr && fread(bytes, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size))
    {
        SkelKit_Free(bytes);
        bytes = nullptr;
    }
    fclose(file);
    // A failed seek, allocation or short read all end up here as null, after the file has been
    // closed.
    if (bytes == nullptr)
    {
        SkelKit_ReportError("cannot read \"%s\"", path);
        return nullptr;
    }
    bytes[size] = '\0';
    if (length != nullptr)
        *length = static_cast<int32_t>(size);
    return bytes;
}

void SkelColor_Set(SkelColor* colour, float r, float g, float b, float a)
{
    colour->r = r;
    colour->g = g;
    colour->b = b;
    colour->a = a;
}

void SkelColor_Clamp(SkelColor* colour)
{
    SkelColor_Set(colour, Clamp01(colour->r), Clamp01(colour->g), Clamp01(colour->b), Clamp01(colour->a));
}
