// The skeleton kit's test fixture: an atlas of two solid regions on one
// page, and a skeleton whose root sits at the skeleton's position with a
// child "arm" at (50, 0), length 40, that an animation turns from 0 to 90
// degrees over one second; two regions, a clipping polygon, a bounding box,
// and the event "footstep" at 0.5 s and 1 s. Every test starts from the
// kit's defaults (no hooks, y up, no errors) and leaves them so. Tests that
// pose one text after another, or play animations on a state, build on
// PosedKitTest and KitStateTest.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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

// The rig: a constrained skeleton on the same page, using every kind of
// constraint, timeline and attachment the kit reads. The region "turned"
// covers the page's 16 x 32 pixels at (0, 0) a quarter turn
// counter-clockwise: 32 x 16 upright, red on its right half.
inline const char* const kRigAtlas = R"(
fixture.png
size: 64,32
filter: Nearest,Nearest
repeat: none
turned
  rotate: true
  xy: 0, 0
  size: 32, 16
red
  rotate: 90
  xy: 0, 0
  size: 16, 16
blue
  xy: 16, 8
  size: 16, 16
)";

// In y-up data: a two-bone IK (30 and 30, bent counter-clockwise) whose
// "fingertip" (30 along "lower") reaches "goal" at (30, 30); "follower"
// (rotation 0) takes half of "spin"'s 90 degrees through a transform
// constraint; "rider" rides a straight path from (-60, -40) to (60, -40),
// its position keyed from 0.25 to 0.75 over the one-second "rig"
// animation; "leaning" is sheared; "hand" shows a point at the fingertip.
// "under" (blue) and "over" (red) overlap at (-60, 60) .. (-50, 70); the
// animation's draw order puts "under" on top from time 0. The mesh "flag"
// is deformed, the bounding box "reach" lies along "lower".
inline const char* const kRigSkeleton = R"({
  "skeleton": {"hash": "rig", "spine": "3.8", "width": 200, "height": 200},
  "bones": [
    {"name": "root"},
    {"name": "upper", "parent": "root", "length": 30, "rotation": -40},
    {"name": "lower", "parent": "upper", "length": 30, "x": 30, "rotation": 70},
    {"name": "fingertip", "parent": "lower", "x": 30},
    {"name": "goal", "parent": "root", "x": 30, "y": 30},
    {"name": "spin", "parent": "root", "x": -40, "rotation": 90},
    {"name": "follower", "parent": "root", "x": -40, "y": -20, "length": 10},
    {"name": "rider", "parent": "root", "length": 10},
    {"name": "leaning", "parent": "root", "y": -70, "shearX": 20, "shearY": -10, "transform": "noScale"}
  ],
  "slots": [
    {"name": "track", "bone": "root", "attachment": "line"},
    {"name": "under", "bone": "root", "attachment": "blue"},
    {"name": "over", "bone": "root", "attachment": "red"},
    {"name": "plate", "bone": "root", "attachment": "turned"},
    {"name": "flag", "bone": "leaning", "attachment": "flag"},
    {"name": "hand", "bone": "lower", "attachment": "tip"},
    {"name": "box", "bone": "lower", "attachment": "reach"}
  ],
  "ik": [{"name": "limb", "bones": ["upper", "lower"], "target": "goal"}],
  "transform": [{"name": "copy", "bones": ["follower"], "target": "spin", "rotateMix": 0.5, "translateMix": 0,
                 "scaleMix": 0, "shearMix": 0}],
  "path": [{"name": "ride", "bones": ["rider"], "target": "track", "position": 0.25}],
  "skins": {"default": {
    "track": {"line": {"type": "path", "vertexCount": 6,
                       "vertices": [-70, -40, -60, -40, -20, -40, 20, -40, 60, -40, 70, -40], "lengths": [120]}},
    "under": {"blue": {"x": -60, "y": 60, "width": 16, "height": 16}},
    "over": {"red": {"x": -50, "y": 70, "width": 16, "height": 16}},
    "plate": {"turned": {"y": 60, "width": 32, "height": 16}},
    "flag": {"flag": {"type": "mesh", "path": "blue", "uvs": [0, 1, 1, 1, 1, 0, 0, 0],
                      "triangles": [0, 1, 2, 2, 3, 0], "hull": 4, "vertices": [0, 0, 10, 0, 10, 10, 0, 10]}},
    "hand": {"tip": {"type": "point", "x": 30, "rotation": 0}},
    "box": {"reach": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, -3, 30, -3, 30, 3, 0, 3]}}
  }},
  "animations": {
    "rig": {
      "bones": {"leaning": {"shear": [{"time": 0}, {"time": 1, "x": 10}]}},
      "deform": {"default": {"flag": {"flag": [{"time": 0}, {"time": 1, "offset": 4, "vertices": [4, 4]}]}}},
      "drawOrder": [{"time": 0, "offsets": [{"slot": "under", "offset": 1}]}],
      "ik": {"limb": [{"time": 0, "mix": 1}]},
      "transform": {"copy": [{"time": 0, "rotateMix": 0.5}]},
      "path": {"ride": {"position": [{"time": 0, "position": 0.25}, {"time": 1, "position": 0.75}]}}
    }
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
        data = ReadData(skeletonText);
        ASSERT_NE(data, nullptr) << SkelKit_LastError();
    }

    // Skeleton data read from the text over the loaded atlas (null when it
    // does not load); the caller disposes it.
    SkelSkeletonData* ReadData(const char* skeletonText) const
    {
        SkelJsonReader* reader = SkelJson_Create(atlas);
        SkelSkeletonData* read = SkelJson_ReadData(reader, skeletonText, strlen(skeletonText));
        SkelJson_Dispose(reader);
        return read;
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

// A test that loads one skeleton text after another, each posed (y up) by
// its setup pose and constraints.
class PosedKitTest : public KitTest
{
  protected:
    // Loads the text, poses a skeleton of it and keeps it.
    SkelSkeleton* Pose(const std::string& text)
    {
        Load(text.c_str());
        if (data == nullptr)
            return nullptr;
        scope = std::make_unique<SkeletonScope>(data);
        SkelSkeleton_UpdateWorldTransform(scope->skeleton);
        return scope->skeleton;
    }
    // Drops the posed skeleton and its data, for the next case.
    void Unload()
    {
        scope.reset();
        SkelSkeletonData_Dispose(data);
        SkelAtlas_Dispose(atlas);
        data = nullptr, atlas = nullptr;
    }
    void TearDown() override
    {
        Unload();
        KitTest::TearDown();
    }

    std::unique_ptr<SkeletonScope> scope;
};

// A test that plays animations of one skeleton text on an animation state
// over a mix table.
class KitStateTest : public KitTest
{
  protected:
    // Loads the text and makes the skeleton, the mix table and the state.
    void Start(const char* skeletonText = kSkeleton)
    {
        Load(skeletonText);
        skeleton = SkelSkeleton_Create(data);
        mixes = SkelMixTable_Create(data);
        state = SkelAnimationState_Create(mixes);
    }
    void TearDown() override
    {
        SkelAnimationState_Dispose(state);
        SkelMixTable_Dispose(mixes);
        SkelSkeleton_Dispose(skeleton);
        KitTest::TearDown();
    }

    void Step(float delta)
    {
        SkelAnimationState_Update(state, delta);
        SkelAnimationState_Apply(state, skeleton);
    }
    // The rotation of bone 1 ("arm" in the fixtures that move it).
    float ArmRotation() const { return skeleton->bones[1].rotation; }

    SkelSkeleton* skeleton = nullptr;
    SkelMixTable* mixes = nullptr;
    SkelAnimationState* state = nullptr;
};

} // namespace skelkit_test
