// Skeleton resources for the sprite layer: the skeleton body of a sprite
// record, ".json" files, atlas pages by sprite index, and the error count
// the runner checks after loading.
#include "Files/Animation/SkeletonServices.h"

#include <cstdio>
#include <cstring>

#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonPages.h"
#include "Files/Base/Console.h"
#include "Files/Runner/GameData.h"
#include "Files/Sprite/Sprite.h"

namespace
{

// Connects sprite records and files to CSkeletonResource. For a record it reads the version word,
// picks the header layout that goes with it and passes the rest of the image to the matching
// loader; for a file it keeps the resource only if valid. The page queries go from a sprite index
// through SkeletonSprite to the sprite's resource.
constexpr uint32_t kWord = 4;
// Words after the version word: versions 0 and 1, then 2 and 3.
constexpr uint32_t kOnePageHeaderWords = 6;
constexpr uint32_t kPagesHeaderWords = 4;
constexpr uint32_t kLastOnePageVersion = 1;
constexpr uint32_t kLastVersion = 3;
constexpr int kBannerWidth = 77;

void PrintBanner()
{
    // Room for the 77 marks, a newline and the terminating zero: 79 bytes.
    char line[kBannerWidth + 2];
    memset(line, '!', kBannerWidth);
    line[kBannerWidth] = '\n';
    line[kBannerWidth + 1] = '\0';
    g_pConsole->Output("%s", line);
    g_pConsole->Output("%s", line);
}

// The loader's notice of an invalid resource; it replaces the last error
// text without counting another error.
void ReportInvalid(const char* name)
{
    char message[kSkeletonErrorTextSize];
    // The new text quotes the last error, so it is built in a local buffer before that error is
    // replaced. snprintf cuts a long one to fit.
    snprintf(message, sizeof message, "Spine Error Detected: %s - %s\n", name != nullptr ? name : "",
             Skeleton_LastError());
    Skeleton_SetLastError(message);
    PrintBanner();
    g_pConsole->Output("%s", message);
    PrintBanner();
}

bool LoadBody(CSkeletonResource* resource, GameDataReader* reader, uint32_t at, uint32_t version)
{
    // Versions 0 and 1 have six words, so their texts start 24 bytes past at; versions 2 and 3
    // have four, so 16 bytes.
    const uint32_t words = version <= kLastOnePageVersion ? kOnePageHeaderWords : kPagesHeaderWords;
    // Must come first: the reads below and the subtraction from imageSize rely on the header lying
    // inside the image.
    if (!GameDataReader_CheckAt(reader, at, uint64_t(words) * kWord))
        return false;
    uint32_t header[kOnePageHeaderWords] = {};
    for (uint32_t i = 0; i < words; i++)
        header[i] = GameDataReader_U32At(reader, at + i * kWord);
    const uint32_t start = at + words * kWord;
    const uint32_t available = reader->imageSize - start;
    const uint8_t* bytes = reader->image + start;
    // header[0] is a word that is not read.
    if (version <= kLastOnePageVersion)
        return resource->LoadFromData(bytes, available, header[1], header[2], header[3], header[4], header[5]);
    return resource->LoadFromDataPages(bytes, available, header[1], header[2], header[3]);
}

CSprite* SkeletonSprite(int32_t index)
{
    // Gives null both for a missing sprite and for one of another type, so the page queries need a
    // single test.
    CSprite* sprite = Sprite_Get(index);
    return sprite != nullptr && sprite->spriteType == kSpriteTypeSkeleton ? sprite : nullptr;
}

} // namespace

CSkeletonResource* Skeleton_LoadSpriteBody(CSprite* /*sprite*/, GameDataReader* reader, uint32_t at,
                                           const char* recordName)
{
    if (reader == nullptr || !GameDataReader_CheckAt(reader, at, kWord))
        return nullptr;
    const uint32_t version = GameDataReader_U32At(reader, at);
    auto* resource = new CSkeletonResource();
    // The order of the tests matters. A version above 3 skips loading and keeps an empty resource,
    // which is then reported as invalid. A body whose contents are bad is kept as well; only a
    // failed reader deletes the resource.
    if (version <= kLastVersion && !LoadBody(resource, reader, at + kWord, version) && reader->failed)
    {
        delete resource;
        return nullptr;
    }
    if (!resource->IsValid())
        ReportInvalid(recordName);
    return resource;
}

void Skeleton_FreeResource(CSkeletonResource* resource)
{
    delete resource;
}

CSkeletonResource* Skeleton_LoadResourceFile(const char* name)
{
    auto* resource = new CSkeletonResource();
    // A null name fails in LoadFromFile, so it ends in the same delete and null result.
    if (resource->LoadFromFile(name) && resource->IsValid())
        return resource;
    delete resource;
    return nullptr;
}

int32_t Skeleton_SpriteAtlasPageCount(int32_t index)
{
    const CSprite* sprite = SkeletonSprite(index);
    return sprite != nullptr && sprite->skeleton != nullptr ? sprite->skeleton->GetAtlasPageCount() : 0;
}

int32_t Skeleton_SpriteAtlasPageTexture(int32_t index, int32_t page)
{
    const CSprite* sprite = SkeletonSprite(index);
    return sprite != nullptr && sprite->skeleton != nullptr ? sprite->skeleton->GetAtlasPageTexture(page) : -1;
}

int32_t Skeleton_StartupErrorCount(const char** lastError)
{
    // The caller may pass null when it wants the count alone.
    if (lastError != nullptr)
        *lastError = Skeleton_LastError();
    return Skeleton_ErrorCount();
}
