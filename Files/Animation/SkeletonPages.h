// What the resource loader hands the kit's page hooks: the page records of a
// sprite record (pending pages), and whether a resource is being destroyed.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// The size of the last skeleton error text, with its terminating zero.
constexpr size_t kSkeletonErrorTextSize = 1024;

struct SkeletonPendingPage
{
    uint32_t width;
    uint32_t height;
    uint32_t byteSize;
    const uint8_t* bytes; // encoded image data, borrowed until SkeletonPages_Off
};

// The pages of the next atlas take their size and texture from these records
// in order (extra pages reuse the last); copies the records.
void SkeletonPages_Set(const SkeletonPendingPage* pages, size_t count);
// Pages read their image files from the page directory again.
void SkeletonPages_Off();
// While on, a disposed page deletes its texture: a resource turns it on
// while it makes its atlas (a failed atlas gives back the textures it made)
// and while it disposes it.
void SkeletonPages_SetOwned(bool on);
// Replaces the last error text without counting an error.
void Skeleton_SetLastError(const char* text);
// The whole file from the save area when it exists there, else from the
// bundle; null when neither holds it. Freed with ZK_FREE.
char* SkeletonPages_ReadAreaFile(const char* name, int* length);
