// The atlas text reader and atlases made in code.
//
// The text is read line by line. A line after a blank line (or the first
// line) names a page; "key: value" lines belong to the region named last,
// or to the page before its first region; any other line names a region.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Files/Animation/SkeletonKitInternal.h"

namespace
{

// Parses atlas text into pages and regions, and also lets callers build an atlas piece by piece.
// SkelAtlas_Create feeds the text through ReadLine, which passes an AtlasReader along so that key
// lines land on the page or region opened last. The texture hook then runs over the pages, and
// texture coordinates come last because they divide by the page sizes. A parse error goes through
// Fail, whose false result travels back up and drops the half-built atlas. Pages and regions
// belong to the atlas, and the pointers handed out are borrowed from it.
constexpr int32_t kAtlasMaxValues = 4;
// In SkelAtlasFilter's order.
const char* const kFilterNames[] = {
    "Nearest",           "Linear", "MipMap", "MipMapNearestNearest", "MipMapLinearNearest", "MipMapNearestLinear",
    "MipMapLinearLinear"};

// A half-open range into the caller's text. It owns nothing and has no terminating zero, so it
// goes through Text before a C string function sees it.
struct AtlasLine
{
    const char* begin;
    const char* end;
};

// Counting '\r' as space lets text with CRLF line ends read the same as text with plain newlines.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// A line of nothing but spaces comes back with begin equal to end, which is how ReadLine
// recognises a blank line.
AtlasLine Trim(AtlasLine line)
{
    while (line.begin < line.end && IsSpace(*line.begin))
        line.begin++;
    while (line.end > line.begin && IsSpace(line.end[-1]))
        line.end--;
    return line;
}

SkelString Text(AtlasLine line)
{
    return SkelString(line.begin, static_cast<size_t>(line.end - line.begin));
}

// Reader state: where the text stands and what it builds.
struct AtlasReader
{
    SkelAtlas* atlas;
    int32_t lineNumber = 0;
    // Stays null until the first line is read. As that line always names a page, the key and
    // region code can use it unchecked.
    SkelAtlasPage* page = nullptr;
    SkelAtlasRegion* region = nullptr;
    // Set once the current region has had its "orig" key, so a later "size" does not overwrite the
    // original size.
    bool hasOrig = false;
    bool expectPage = true;
};

// Names the current region in the message, or the page if no region is open, or nothing before the
// first page. Always returns false, so a reader can report and give up in one statement.
bool Fail(const AtlasReader& reader, const char* key, const char* what)
{
    const char* owner = reader.region != nullptr ? reader.region->name.c_str()
                                                 : (reader.page != nullptr ? reader.page->name.c_str() : "");
    SkelKit_ReportError("atlas line %d, \"%s\" %s: %s", reader.lineNumber, owner, key, what);
    return false;
}

// Comma-separated integers: exactly `count` of them, each at least 0 unless
// `signedValues`.
bool ReadInts(const AtlasReader& reader, const SkelString& key, AtlasLine value, int32_t count, bool signedValues,
              int32_t* out)
{
    // strtol needs a terminated string, and the range runs on into the rest of the text.
    SkelString text = Text(value);
    const char* at = text.c_str();
    for (int32_t i = 0; i < count; i++)
    {
        char* end = nullptr;
        errno = 0;
        const long number = strtol(at, &end, 10);
        // Catches a value without digits, one too large for long, and one beyond half the int32
        // range. The halving keeps sums such as x + width in SetTextureCoordinates from
        // overflowing: 1073741823 twice is 2147483646, still within int32.
        if (end == at || errno != 0 || number > INT32_MAX / 2 || number < INT32_MIN / 2 ||
            (!signedValues && number < 0))
            return Fail(reader, key.c_str(), "bad number");
        out[i] = static_cast<int32_t>(number);
        while (IsSpace(*end))
            end++;
        if (i + 1 < count && *end != ',')
            return Fail(reader, key.c_str(), "too few values");
        // Steps over the comma between values but stays put after the last, so the check below
        // sees leftovers. "64, 32" with count 2 reads 64, skips the comma, reads 32 and ends on
        // the terminator; "64, 32, 1" stops at the second comma and fails.
        at = i + 1 < count ? end + 1 : end;
    }
    if (*at != '\0')
        return Fail(reader, key.c_str(), "too many values");
    return true;
}

bool IsWholeQuarterTurn(int32_t degrees)
{
    return degrees == 0 || degrees == kSkelQuarterTurn || degrees == kSkelHalfTurn || degrees == kSkelThreeQuarterTurn;
}

// "true" (a quarter turn) or "false", or the degrees: 0, 90, 180 or 270.
// A region turned 90 or 270 degrees lies sideways (`rotate` is set).
bool ReadRotate(AtlasReader& reader, const SkelString& value)
{
    int32_t degrees = -1;
    if (value == "true")
        degrees = kSkelQuarterTurn;
    else if (value == "false")
        degrees = 0;
    else if (!ReadInts(reader, "rotate", {value.data(), value.data() + value.size()}, 1, false, &degrees))
        return false;
    // Numeric input has to be one of the four listed angles, so 45 and 360 are both refused.
    if (!IsWholeQuarterTurn(degrees))
        return Fail(reader, "rotate", "only upright or quarter-turned regions are supported");
    reader.region->degrees = degrees;
    reader.region->rotate = degrees == kSkelQuarterTurn || degrees == kSkelThreeQuarterTurn;
    return true;
}

bool ReadFilter(const AtlasReader& reader, AtlasLine value)
{
    const SkelString text = Text(value);
    const size_t comma = text.find(',');
    // Without a comma, find gives npos: the first name is then the whole text and the second is
    // empty. An empty name matches no filter, so a single filter is reported as unknown.
    const SkelString names[2] = {
        Text(Trim({text.data(), text.data() + std::min(comma, text.size())})),
        comma == SkelString::npos ? SkelString() : Text(Trim({text.data() + comma + 1, text.data() + text.size()}))};
    SkelAtlasFilter filters[2] = {};
    for (int32_t i = 0; i < 2; i++)
    {
        size_t k = 0;
        while (k < std::size(kFilterNames) && names[i] != kFilterNames[k])
            k++;
        if (k == std::size(kFilterNames))
            return Fail(reader, "filter", "unknown filter");
        // The index in kFilterNames is used directly as the enum value, so the table and the enum
        // must change together. "Linear" is found at index 1 and becomes the filter with value 1.
        filters[i] = static_cast<SkelAtlasFilter>(k);
    }
    reader.page->minFilter = filters[0];
    reader.page->magFilter = filters[1];
    return true;
}

bool ReadRepeat(const AtlasReader& reader, AtlasLine value)
{
    const SkelString text = Text(value);
    if (text != "none" && text != "x" && text != "y" && text != "xy")
        return Fail(reader, "repeat", "not none, x, y or xy");
    // "none" contains neither letter, so it clamps both directions without a case of its own.
    const bool x = text.find('x') != SkelString::npos, y = text.find('y') != SkelString::npos;
    reader.page->uWrap = x ? SkelAtlasWrap::Repeat : SkelAtlasWrap::ClampToEdge;
    reader.page->vWrap = y ? SkelAtlasWrap::Repeat : SkelAtlasWrap::ClampToEdge;
    return true;
}

bool ReadRegionKey(AtlasReader& reader, const SkelString& key, AtlasLine value)
{
    SkelAtlasRegion* region = reader.region;
    int32_t v[kAtlasMaxValues] = {};
    if (key == "rotate")
        return ReadRotate(reader, Text(value));
    // An offset is the one pair that may be negative.
    const bool isOffset = key == "offset";
    if (key != "xy" && key != "size" && key != "orig" && !isOffset)
        return true; // index, split, pad and the rest are not used
    if (!ReadInts(reader, key, value, 2, isOffset, v))
        return false;
    if (key == "xy")
        region->x = v[0], region->y = v[1];
    else if (key == "size")
        region->width = v[0], region->height = v[1];
    else if (key == "orig")
        region->originalWidth = v[0], region->originalHeight = v[1], reader.hasOrig = true;
    else
        region->offsetX = v[0], region->offsetY = v[1];
    // Until "orig" is seen, the original size follows the packed size. "size: 30, 40" alone gives
    // an original of 30 by 40; with "orig: 50, 60" before or after it, the original stays 50 by
    // 60.
    if (!reader.hasOrig)
        region->originalWidth = region->width, region->originalHeight = region->height;
    return true;
}

// Splits at the first colon, so later colons stay in the value. Unknown keys succeed without
// effect, both here and in ReadRegionKey.
bool ReadKey(AtlasReader& reader, AtlasLine line, const char* colon)
{
    const SkelString key = Text(Trim({line.begin, colon}));
    const AtlasLine value = Trim({colon + 1, line.end});
    if (reader.region != nullptr)
        return ReadRegionKey(reader, key, value);
    if (key == "filter")
        return ReadFilter(reader, value);
    if (key == "repeat")
        return ReadRepeat(reader, value);
    if (key != "size")
        return true; // format and pma are the engine's choice
    int32_t v[2] = {};
    if (!ReadInts(reader, key, value, 2, false, v))
        return false;
    reader.page->width = v[0];
    reader.page->height = v[1];
    return true;
}

bool ReadLine(AtlasReader& reader, AtlasLine line)
{
    line = Trim(line);
    if (line.begin == line.end)
    {
        // Closing the region as well makes the keys after the next page name go to that page.
        // Several blank lines in a row do no more than one.
        reader.expectPage = true;
        reader.region = nullptr;
        return true;
    }
    // Tested before the colon search, so a page name may itself contain a colon.
    if (reader.expectPage)
    {
        reader.page = SkelKit_Append(reader.atlas->pages);
        reader.page->atlas = reader.atlas;
        reader.page->name = Text(line);
        reader.expectPage = false;
        return true;
    }
    const char* colon = static_cast<const char*>(memchr(line.begin, ':', static_cast<size_t>(line.end - line.begin)));
    if (colon != nullptr)
        return ReadKey(reader, line, colon);
    reader.region = SkelKit_Append(reader.atlas->regions);
    reader.region->page = reader.page;
    reader.region->name = Text(line);
    reader.hasOrig = false;
    return true;
}

bool ReadText(SkelAtlas* atlas, const char* text, size_t length)
{
    AtlasReader reader{atlas};
    const char* at = text;
    const char* end = text + length;
    while (at < end)
    {
        const char* lineEnd = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at)));
        // The last line need not end in a newline.
        if (lineEnd == nullptr)
            lineEnd = end;
        reader.lineNumber++;
        // A zero byte would end the C strings made from this line early and hide whatever follows
        // it, so the text is refused instead.
        if (memchr(at, '\0', static_cast<size_t>(lineEnd - at)) != nullptr)
            return Fail(reader, "text", "holds a zero byte");
        if (!ReadLine(reader, {at, lineEnd}))
            return false;
        at = lineEnd + 1;
    }
    return true;
}

// The path is the directory and page name joined as they stand. The directory must bring its own
// separator: "ui/" and "a.png" give "ui/a.png".
void CreateTextures(SkelAtlas* atlas, const char* directory)
{
    SkelPageTextureFn hook = SkelKit_PageTextureHook();
    if (hook == nullptr)
        return;
    for (auto& page : atlas->pages)
    {
        SkelString path(directory != nullptr ? directory : "");
        path += page->name;
        hook(page.get(), path.c_str());
    }
}

bool SetTextureCoordinates(SkelAtlas* atlas)
{
    for (auto& region : atlas->regions)
    {
        const SkelAtlasPage* page = region->page;
        // Guards the divisions below. The check goes through regions, so a page without regions
        // may lack a size.
        if (page->width <= 0 || page->height <= 0)
        {
            SkelKit_ReportError("atlas page \"%s\" size: missing or zero", page->name.c_str());
            return false;
        }
        const float w = static_cast<float>(page->width);
        const float h = static_cast<float>(page->height);
        region->u = static_cast<float>(region->x) / w;
        region->v = static_cast<float>(region->y) / h;
        // A region lying sideways covers height x width pixels of its page.
        const int32_t across = region->rotate ? region->height : region->width;
        // For a 32 by 16 region at (64, 32) lying sideways on a 256 by 128 page, across is 16 and
        // down is 32. That gives u 0.25, v 0.25, u2 80 / 256 = 0.3125 and v2 64 / 128 = 0.5.
        const int32_t down = region->rotate ? region->width : region->height;
        region->u2 = static_cast<float>(region->x + across) / w;
        region->v2 = static_cast<float>(region->y + down) / h;
    }
    return true;
}

} // namespace

// The hook runs while the pages still exist, as members are destroyed after this body. It also
// sees pages of an atlas that SkelAtlas_Create gave up on, which may never have reached the
// texture hook.
SkelAtlas::~SkelAtlas()
{
    SkelPageDisposeFn hook = SkelKit_PageDisposeHook();
    if (hook != nullptr)
        for (auto& page : pages)
            hook(page.get());
}

SkelAtlas* SkelAtlas_Create(const char* text, size_t length, const char* directory, void* rendererObject)
{
    if (text == nullptr)
    {
        SkelKit_ReportError("atlas text: missing");
        return nullptr;
    }
    return SkelKit_Guard(
        [&]() -> SkelAtlas*
        {
            // Holds the atlas until release() below, so each early return frees what was built so
            // far.
            SkelOwned<SkelAtlas> atlas(SkelNew<SkelAtlas>());
            atlas->rendererObject = rendererObject;
            if (!ReadText(atlas.get(), text, length))
                return nullptr;
            // Empty text, or text of blank lines alone, parses without error and is caught here.
            if (atlas->pages.empty())
            {
                SkelKit_ReportError("atlas pages: the text names no page");
                return nullptr;
            }
            CreateTextures(atlas.get(), directory);
            if (!SetTextureCoordinates(atlas.get()))
                return nullptr;
            return atlas.release();
        });
}

// Starts an atlas to be filled with SkelAtlas_AddPage and SkelAtlas_AddRegion. The caller owns it
// and ends it with SkelAtlas_Dispose.
SkelAtlas* SkelAtlas_CreateEmpty(void* rendererObject)
{
    return SkelKit_Guard(
        [&]() -> SkelAtlas*
        {
            SkelAtlas* atlas = SkelNew<SkelAtlas>();
            atlas->rendererObject = rendererObject;
            return atlas;
        });
}

void SkelAtlas_Dispose(SkelAtlas* atlas)
{
    SkelDelete(atlas);
}

// Stores the texture value as given and does not call the texture hook. A null name becomes an
// empty one.
SkelAtlasPage* SkelAtlas_AddPage(SkelAtlas* atlas, const char* name, int32_t width, int32_t height, int32_t texture)
{
    if (atlas == nullptr)
        return nullptr;
    return SkelKit_Guard(
        [&]() -> SkelAtlasPage*
        {
            SkelOwned<SkelAtlasPage> page(SkelNew<SkelAtlasPage>());
            page->atlas = atlas;
            page->name = name != nullptr ? name : "";
            page->width = width;
            page->height = height;
            page->texture = texture;
            atlas->pages.emplace_back(std::move(page));
            return atlas->pages.back().get();
        });
}

SkelAtlasRegion* SkelAtlas_AddRegion(SkelAtlas* atlas, SkelAtlasPage* page, const char* name, int32_t x, int32_t y,
                                     int32_t width, int32_t height, float u, float v, float u2, float v2)
{
    // A region may sit only on a page of the same atlas, since its page pointer lives no longer
    // than that atlas.
    if (atlas == nullptr || page == nullptr || page->atlas != atlas)
        return nullptr;
    return SkelKit_Guard(
        [&]() -> SkelAtlasRegion*
        {
            SkelOwned<SkelAtlasRegion> region(SkelNew<SkelAtlasRegion>());
            region->page = page;
            region->name = name != nullptr ? name : "";
            region->x = x, region->y = y;
            region->width = region->originalWidth = width;
            region->height = region->originalHeight = height;
            // Coordinates are taken from the caller unchanged; SetTextureCoordinates runs only for
            // atlases read from text.
            region->u = u, region->v = v, region->u2 = u2, region->v2 = v2;
            atlas->regions.emplace_back(std::move(region));
            return atlas->regions.back().get();
        });
}

// Searches in the order regions were added, so the earliest of several with the same name is
// returned. The match is exact, including case.
SkelAtlasRegion* SkelAtlas_FindRegion(const SkelAtlas* atlas, const char* name)
{
    if (atlas == nullptr || name == nullptr)
        return nullptr;
    for (const auto& region : atlas->regions)
        if (region->name == name)
            return region.get();
    return nullptr;
}
