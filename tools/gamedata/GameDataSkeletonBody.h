// The body of a skeleton sprite (type 2) in a SPRT record: the skeleton
// format version, then the skeleton text, the atlas text and the atlas
// pages as encoded images (PNG).
//
// Versions 0 and 1: {version, 0, skeleton length, atlas length, page byte
// size, page width, page height, skeleton text, atlas text, page bytes}
// with exactly one page. Versions 2 and 3: {version, 0, skeleton length,
// atlas length, page count, skeleton text, atlas text, then per page
// {width, height, byte size, bytes}}. The texts are stored as they are: the
// runner reads them with the identity keystream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameDataSkeletonPage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes; // an encoded image
};

struct GameDataSkeletonBody
{
    uint32_t version = 3;
    std::string skeletonText;
    std::string atlasText;
    std::vector<GameDataSkeletonPage> pages;
};

// The body's bytes (not padded); mistakes (a version above 3, versions 0
// and 1 without exactly one page) are added to `errors` under `context`.
std::vector<uint8_t> GameDataEncode_SkeletonBody(const GameDataSkeletonBody& body, const std::string& context,
                                                 std::vector<std::string>& errors);
