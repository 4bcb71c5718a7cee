// Skeleton sprite bodies for SPRT records.
#include "tools/gamedata/GameDataSkeletonBody.h"

namespace
{

// Turns a skeleton body into one flat run of little-endian bytes, in one of two layouts chosen by
// the version. Problems go to the caller's error list and encoding carries on, so the list has to
// be checked before the bytes are used. Both helpers only append, which makes the order of calls
// the order of fields.
constexpr uint32_t kLastOnePageVersion = 1;
constexpr uint32_t kLastVersion = 3;

void U32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

void Bytes(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

} // namespace

std::vector<uint8_t> GameDataEncode_SkeletonBody(const GameDataSkeletonBody& body, const std::string& context,
                                                 std::vector<std::string>& errors)
{
    std::vector<uint8_t> out;
    if (body.version > kLastVersion)
        errors.push_back(context + ": skeleton format version must be 0 to 3");
    // The test is on the upper bound alone, so a version above 3, once reported, is written in the
    // multi-page layout.
    const bool onePage = body.version <= kLastOnePageVersion;
    if (onePage && body.pages.size() != 1)
        errors.push_back(context + ": skeleton format versions 0 and 1 hold exactly one page");
    U32(out, body.version);
    U32(out, 0); // a word the runner does not read
    U32(out, uint32_t(body.skeletonText.size()));
    U32(out, uint32_t(body.atlasText.size()));
    if (onePage)
    {
        // An empty page list was reported above; the default page then supplies 0, 0, 0, so the
        // head keeps its seven words.
        const GameDataSkeletonPage page = body.pages.empty() ? GameDataSkeletonPage() : body.pages[0];
        U32(out, uint32_t(page.bytes.size()));
        U32(out, page.width);
        U32(out, page.height);
    }
    else
        U32(out, uint32_t(body.pages.size()));
    Bytes(out, body.skeletonText.data(), body.skeletonText.size());
    Bytes(out, body.atlasText.data(), body.atlasText.size());
    if (onePage)
    {
        if (!body.pages.empty())
            Bytes(out, body.pages[0].bytes.data(), body.pages[0].bytes.size());
        return out;
    }
    for (const GameDataSkeletonPage& page : body.pages)
    {
        U32(out, page.width);
        U32(out, page.height);
        U32(out, uint32_t(page.bytes.size()));
        Bytes(out, page.bytes.data(), page.bytes.size());
    }
    return out;
}
