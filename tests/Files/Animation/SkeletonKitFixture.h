// The skeleton kit's test fixture: an atlas of two solid regions on one
// page, and a skeleton whose root sits at the skeleton's position with a
// child "arm" at (50, 0), length 40, that an animation turns from 0 to 90
// degrees over one second; two regions, a clipping polygon, a bounding box,
// and the event "footstep" at 0.5 s and 1 s. Every test starts from the
// kit's defaults (no hooks, y up, no errors) and leaves them so.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Animation/SkeletonKit.h"

namespace skelkit_test
{

inline const char* const kAtlas = R"(
fixture.png
size: 64,32
format: RGBA8888
filter: Linear,Linear
repeat: none
red
  rotate: false
  xy: 0, 0
  size: 16, 16
  orig: 16, 16
  offset: 0, 0
  index: -1
blue
  rotate: false
  xy: 16, 8
  size: 16, 16
  index: -1
)";

// Slots in draw order: the red body on the root, a clipping polygon that
// ends at the hand, the blue hand on the arm (additive) and the arm's box.
inline const char* const kSkeleton = R"({
  "skeleton": {"hash": "fixture", "spine": "3.8", "width": 100, "height": 100},
  "bones": [
    {"name": "root"},
    {"name": "arm", "parent": "root", "length": 40, "x": 50}
  ],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "red"},
    {"name": "clip", "bone": "root", "attachment": "clipper"},
    {"name": "hand", "bone": "arm", "attachment": "blue", "blend": "additive", "color": "ff800033", "dark": "102030"},
    {"name": "box", "bone": "arm", "attachment": "hitbox"}
  ],
  "skins": {
    "default": {
      "body": {"red": {"width": 16, "height": 16}},
      "clip": {"clipper": {"type": "clipping", "end": "hand", "vertexCount": 4,
                           "vertices": [-100, -100, -90, -100, -90, -90, -100, -90]}},
      "hand": {"blue": {"x": 20, "width": 16, "height": 16}},
      "box": {"hitbox": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, -5, 40, -5, 40, 5, 0, 5]}}
    },
    "alt": {
      "hand": {"blue": {"path": "red", "x": 20, "width": 16, "height": 16}}
    }
  },
  "events": {"footstep": {"int": 3, "float": 0.5}},
  "animations": {
    "swing": {
      "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
      "events": [{"time": 0.5, "name": "footstep"}, {"time": 1, "name": "footstep", "int": 7, "string": "right"}]
    },
    "hold0": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}]}}},
    "hold60": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 60}]}}}
  }
})";

// Builds the fixture's atlas and data, and puts the kit back to its
// defaults around each test.
class KitTest : public ::testing::Test
{
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        SkelSkeletonData_Dispose(data);
        SkelAtlas_Dispose(atlas);
        Reset();
    }

    static void Reset()
    {
        SkelKit_SetAllocator(nullptr, nullptr, nullptr);
        SkelKit_SetPageHooks(nullptr, nullptr);
        SkelKit_SetErrorHook(nullptr);
        SkelKit_SetYDown(false);
        SkelKit_ResetErrors();
    }

    // Loads the fixture (or other texts); fails the test when it does not load.
    void Load(const char* skeletonText = kSkeleton, const char* atlasText = kAtlas)
    {
        atlas = SkelAtlas_Create(atlasText, strlen(atlasText), "", nullptr);
        ASSERT_NE(atlas, nullptr) << SkelKit_LastError();
        SkelJsonReader* reader = SkelJson_Create(atlas);
        data = SkelJson_ReadData(reader, skeletonText, strlen(skeletonText));
        SkelJson_Dispose(reader);
        ASSERT_NE(data, nullptr) << SkelKit_LastError();
    }

    SkelAtlas* atlas = nullptr;
    SkelSkeletonData* data = nullptr;
};

// A skeleton of the fixture's data, disposed with the scope.
struct SkeletonScope
{
    explicit SkeletonScope(const SkelSkeletonData* data) : skeleton(SkelSkeleton_Create(data)) {}
    ~SkeletonScope() { SkelSkeleton_Dispose(skeleton); }
    SkelSkeleton* skeleton;
};

} // namespace skelkit_test
