// The skeleton sprite fixture the engine's tests and the skeleton test game
// share: the kit fixture's skeleton and atlas texts (SkeletonKitFixture.h)
// and their atlas page "fixture.png", made as a PNG by libpng: 64 x 32
// pixels, transparent but for the region "red" (opaque red at (0, 0),
// 16 x 16) and the region "blue" (opaque blue at (16, 8), 16 x 16).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr int32_t kSkeletonFixturePageWidth = 64;
constexpr int32_t kSkeletonFixturePageHeight = 32;
constexpr const char* kSkeletonFixturePageName = "fixture.png";
// Pixel words 0xAABBGGRR of the two regions.
constexpr uint32_t kSkeletonFixtureRed = 0xFF0000FFu;
constexpr uint32_t kSkeletonFixtureBlue = 0xFFFF0000u;

const char* SkeletonFixture_SkeletonText();
const char* SkeletonFixture_AtlasText();
// The constrained rig on the same page (kRigSkeleton, kRigAtlas).
const char* SkeletonFixture_RigSkeletonText();
const char* SkeletonFixture_RigAtlasText();

// The page's pixel words, rows from the top.
std::vector<uint32_t> SkeletonFixture_PagePixels();
// The page encoded as PNG (empty when the encoder fails).
std::vector<uint8_t> SkeletonFixture_PagePng();

// The files of a ".json" skeleton named `name`: <name>.json, <name>.atlas
// and the page, each as (file name, bytes), for a directory of their own.
std::vector<std::pair<std::string, std::string>> SkeletonFixture_Files(const std::string& name);
