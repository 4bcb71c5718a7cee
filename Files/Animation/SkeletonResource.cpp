// CSkeletonResource: a skeleton sprite's skeleton data and atlas, built from
// a sprite record's skeleton body or from ".json" and ".atlas" files.
//
// Texts in the game data: the skeleton text and the atlas text of a sprite
// record are stored as they are (the byte-by-byte keystream is the identity),
// so the loader reads them in place and never writes into the game data;
// the game-data writer stores them the same way.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonPages.h"
#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

namespace
{

// Builds a skeleton resource in a fixed order: the atlas first, then the JSON reader made on that
// atlas, then the skeleton data read through it. The input is either one block of memory, whose
// page images are handed over as pending pages, or a pair of files. A load that fails part way
// keeps what it has made in the members, where IsValid tells it from a full one and the destructor
// releases it.
constexpr uint32_t kPageRecordHeader = 12; // width, height, byte size

// The atlas of the text, its pages owning their textures: an atlas that
// fails gives back every texture it made.
SkelAtlas* CreateAtlas(const char* text, size_t length, const char* directory, void* owner)
{
    // The switch is shared by all pages, not held per atlas, so it goes off again right after the
    // call; left on, a page disposed elsewhere would delete its texture too.
    SkeletonPages_SetOwned(true);
    SkelAtlas* atlas = SkelAtlas_Create(text, length, directory, owner);
    SkeletonPages_SetOwned(false);
    return atlas;
}

uint32_t ReadU32(const uint8_t* at)
{
    // Puts the value together lowest byte first, so the bytes 0, 2, 0, 0 give 512 on any host, and
    // the address needs no alignment. The casts come before the shifts so that a top byte of 128
    // or more is not shifted into a signed int's sign bit.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Frees a block of the file layer when the scope ends.
struct FileBlock
{
    // Copying a block would free the same bytes twice, so each stays a local of the function that
    // reads the file.
    char* bytes = nullptr;
    int length = 0;
    ~FileBlock() { ZK_FREE(bytes); }
};

} // namespace

CSkeletonResource::CSkeletonResource() = default;

CSkeletonResource::~CSkeletonResource()
{
    // Released in the reverse of the order they were made: the data before the reader it came
    // through, and the reader before its atlas.
    SkelSkeletonData_Dispose(data);
    SkelJson_Dispose(json);
    SkelClipper_Dispose(clipper);
    SkeletonPages_SetOwned(true);
    SkelAtlas_Dispose(atlas);
    SkeletonPages_SetOwned(false);
}

bool CSkeletonResource::IsValid() const
{
    return json != nullptr && data != nullptr && atlas != nullptr;
}

// The texts lie at `data`, the skeleton first; the pending pages are set.
bool CSkeletonResource::LoadTexts(const uint8_t* bytes, uint32_t skeletonLength, uint32_t atlasLength)
{
    const char* skeletonText = reinterpret_cast<const char*>(bytes);
    // The lengths alone part the two texts: with a skeleton length of 100, the atlas text starts
    // at byte 100.
    const char* atlasText = skeletonText + skeletonLength;
    atlas = CreateAtlas(atlasText, atlasLength, "", this);
    // Comes before the null check so that a failed atlas does not leave records set that point
    // into the caller's bytes.
    SkeletonPages_Off();
    if (atlas == nullptr)
        return false;
    json = SkelJson_Create(atlas);
    if (json == nullptr)
        return false;
    data = SkelJson_ReadData(json, skeletonText, skeletonLength);
    return IsValid();
}

bool CSkeletonResource::LoadFromData(const uint8_t* bytes, uint32_t available, uint32_t skeletonLength,
                                     uint32_t atlasLength, uint32_t byteSize, uint32_t width, uint32_t height)
{
    // Added in 64 bits, because two lengths of 3,000,000,000 would wrap to 1,705,032,704 in 32
    // bits and could pass the test below.
    const uint64_t texts = uint64_t(skeletonLength) + atlasLength;
    if (bytes == nullptr || texts + byteSize > available)
    {
        Skeleton_ReportError("skeleton body: the texts and the page image run past the data");
        return false;
    }
    const SkeletonPendingPage page = {width, height, byteSize, bytes + texts};
    // The local record may go out of scope since Set copies it, but the image bytes stay borrowed
    // and must outlive the atlas creation.
    SkeletonPages_Set(&page, 1);
    return LoadTexts(bytes, skeletonLength, atlasLength);
}

bool CSkeletonResource::LoadFromDataPages(const uint8_t* bytes, uint32_t available, uint32_t skeletonLength,
                                          uint32_t atlasLength, uint32_t pageCount)
{
    uint64_t at = uint64_t(skeletonLength) + atlasLength;
    if (bytes == nullptr || at > available)
    {
        Skeleton_ReportError("skeleton body: the texts run past the data");
        return false;
    }
    // Bounds the count before the vector is sized by it. With 30 bytes left there is room for two
    // 12-byte headers, so a count of 3 is refused here without a large allocation.
    if (pageCount > (available - at) / kPageRecordHeader)
    {
        Skeleton_ReportError("skeleton body: the page count runs past the data");
        return false;
    }
    std::vector<SkeletonPendingPage> pages(pageCount);
    for (uint32_t i = 0; i < pageCount; i++)
    {
        // The test above counted headers alone; the images between them use up bytes too, so each
        // header is checked again.
        if (at + kPageRecordHeader > available)
        {
            Skeleton_ReportError(("skeleton body: page " + std::to_string(i) + " runs past the data").c_str());
            return false;
        }
        pages[i].width = ReadU32(bytes + at);
        pages[i].height = ReadU32(bytes + at + 4);
        pages[i].byteSize = ReadU32(bytes + at + 8);
        at += kPageRecordHeader;
        // Compared with what is left after the header; the check above keeps at within available,
        // so the subtraction cannot wrap.
        if (pages[i].byteSize > available - at)
        {
            Skeleton_ReportError(("skeleton body: page " + std::to_string(i) + " image runs past the data").c_str());
            return false;
        }
        pages[i].bytes = bytes + at;
        at += pages[i].byteSize;
    }
    // Reached only when all records fit, so a bad one leaves no pending pages behind.
    SkeletonPages_Set(pages.data(), pages.size());
    return LoadTexts(bytes, skeletonLength, atlasLength);
}

bool CSkeletonResource::LoadFromFile(const char* path)
{
    if (path == nullptr)
        return false;
    const std::string text = path;
    const size_t slash = text.find_last_of("/\\");
    // The directory keeps its slash: "a/hero.json" gives "a/" and "hero". The dot is searched for
    // in the name alone, so one in a directory does no harm, and just the last extension goes:
    // "hero.v2.json" gives "hero.v2".
    const std::string directory = slash == std::string::npos ? "" : text.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    SkeletonPages_Off();
    return LoadFromFiles(name.c_str(), directory.c_str());
}

bool CSkeletonResource::LoadFromFiles(const char* name, const char* directory)
{
    // An atlas left by an earlier failed load also refuses the call, as storing a new one over it
    // would lose the old.
    if (name == nullptr || directory == nullptr || IsValid() || atlas != nullptr)
        return false;
    const std::string base = std::string(directory) + name;
    FileBlock atlasFile;
    FileBlock skeletonFile;
    atlasFile.bytes = SkeletonPages_ReadAreaFile((base + ".atlas").c_str(), &atlasFile.length);
    skeletonFile.bytes = SkeletonPages_ReadAreaFile((base + ".json").c_str(), &skeletonFile.length);
    // Both files must be present before anything is made, so a missing one leaves the members
    // untouched.
    if (atlasFile.bytes == nullptr || skeletonFile.bytes == nullptr)
        return false;

    atlas = CreateAtlas(atlasFile.bytes, size_t(atlasFile.length), directory, this);
    if (atlas == nullptr)
        return false;
    if (!atlas->regions.empty())
        g_pConsole->Output("First region name: %s, x: %d, y: %d\n", atlas->regions[0]->name.c_str(),
                           atlas->regions[0]->x, atlas->regions[0]->y);
    if (!atlas->pages.empty())
        g_pConsole->Output("First page name: %s, size: %d, %d\n", atlas->pages[0]->name.c_str(), atlas->pages[0]->width,
                           atlas->pages[0]->height);
    json = SkelJson_Create(atlas);
    if (json == nullptr)
        return false;
    data = SkelJson_ReadData(json, skeletonFile.bytes, size_t(skeletonFile.length));
    if (data == nullptr)
    {
        g_pConsole->Output("Error: %s\n", SkelJson_Error(json));
        return false;
    }
    g_pConsole->Output("Default skin name: %s\n", data->defaultSkin != nullptr ? data->defaultSkin->name.c_str() : "");
    return IsValid();
}

int32_t CSkeletonResource::GetAtlasPageCount() const
{
    return atlas != nullptr ? int32_t(atlas->pages.size()) : 0;
}

int32_t CSkeletonResource::GetAtlasPageTexture(int32_t page) const
{
    if (atlas == nullptr || atlas->pages.empty())
        return -1;
    // A page outside the range falls back to the first: with three pages, both -1 and 3 give page
    // 0's texture.
    if (page <= 0 || size_t(page) >= atlas->pages.size())
        return atlas->pages[0]->texture;
    return atlas->pages[size_t(page)]->texture;
}
