// Deform, draw-order, shear and constraint timelines, their crossfades,
// and point attachments. Expected values are the keys blended by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;
using skelkit_test::SkeletonScope;

constexpr float kTolerance = 0.02f;

class SkeletonKitTimeline : public KitTest
{
  protected:
    // Poses the skeleton at `time` of `name`, or halfway through a
    // crossfade from `from` (at its time 0) to `name`.
    void PoseAt(SkelSkeleton* skeleton, const char* name, float time, const char* from = nullptr)
    {
        SkelMixTable* mixes = SkelMixTable_Create(data);
        SkelAnimationState* state = SkelAnimationState_Create(mixes);
        if (from != nullptr)
        {
            ASSERT_TRUE(SkelMixTable_SetByName(mixes, from, name, 2 * time));
            ASSERT_NE(SkelAnimationState_SetAnimationByName(state, 0, from, false), nullptr);
            SkelAnimationState_Apply(state, skeleton); // an entry never applied is not mixed from
        }
        ASSERT_NE(SkelAnimationState_SetAnimationByName(state, 0, name, false), nullptr);
        SkelAnimationState_Update(state, time);
        SkelAnimationState_Apply(state, skeleton);
        SkelSkeleton_UpdateWorldTransform(skeleton);
        SkelAnimationState_Dispose(state);
        SkelMixTable_Dispose(mixes);
    }
};

// A square mesh (0, 0), (10, 0), (10, 10), (0, 10) on the root, plain or
// weighted to the root; "move" keys vertex 2 from no offset at 0 to
// (5, 5) at 1, "still" keys nothing of it.
std::string MeshSkeleton(bool weighted)
{
    const char* vertices =
        weighted ? "1, 0, 0, 0, 1, 1, 0, 10, 0, 1, 1, 0, 10, 10, 1, 1, 0, 0, 10, 1" : "0, 0, 10, 0, 10, 10, 0, 10";
    return std::string(R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
      "skins": {"default": {"s": {"m": {"type": "mesh", "path": "red", "uvs": [0, 1, 1, 1, 1, 0, 0, 0],
        "triangles": [0, 1, 2, 2, 3, 0], "hull": 4, "vertices": [)") +
           vertices + R"(]}}}},
      "animations": {
        "move": {"deform": {"default": {"s": {"m": [{"time": 0}, {"time": 1, "offset": 4, "vertices": [5, 5]}]}}}},
        "still": {"slots": {"s": {"color": [{"time": 0, "color": "ffffffff"}]}}}
      }})";
}

// Halfway through "move" vertex 2 has moved by (2.5, 2.5), at its end by
// (5, 5); halfway through a crossfade from "still" (which keys no deform)
// to "move" at its end, by half of (5, 5).
TEST_F(SkeletonKitTimeline, DeformMovesOneVertex)
{
    const struct
    {
        bool weighted;
        const char* from;
        float time, x2, y2;
    } cases[] = {
        {false, nullptr, 0.5f, 12.5f, 12.5f},
        {true, nullptr, 0.5f, 12.5f, 12.5f},
        {false, nullptr, 1, 15, 15},
        {true, "still", 1, 12.5f, 12.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "weighted " << c.weighted << " time " << c.time);
        const std::string text = MeshSkeleton(c.weighted);
        Load(text.c_str());
        ASSERT_NE(data, nullptr);
        {
            SkeletonScope scope(data);
            PoseAt(scope.skeleton, "move", c.time, c.from);
            const SkelSlot* slot = SkelSkeleton_FindSlot(scope.skeleton, "s");
            float world[8] = {};
            ASSERT_TRUE(SkelVertex_ComputeWorldVertices(static_cast<const SkelVertexAttachment*>(slot->attachment),
                                                        slot, 0, 8, world));
            const float expected[8] = {0, 0, 10, 0, c.x2, c.y2, 0, 10};
            for (int i = 0; i < 8; i++)
                EXPECT_NEAR(world[i], expected[i], kTolerance) << i;
            SkelSkeleton_SetSlotsToSetupPose(scope.skeleton);
            ASSERT_TRUE(SkelVertex_ComputeWorldVertices(static_cast<const SkelVertexAttachment*>(slot->attachment),
                                                        slot, 4, 2, world));
            EXPECT_NEAR(world[0], 10, kTolerance) << "the setup pose drops the offsets";
        }
        SkelSkeletonData_Dispose(data);
        SkelAtlas_Dispose(atlas);
        data = nullptr, atlas = nullptr;
    }
}

// The square mesh "m" with two linked meshes over the blue region: "l"
// takes m's deform keys, "n" ("deform": false) only its own. "move" keys
// m's vertex 2 to (5, 5) at 1 s, "own" keys n's alike. At 1 s a vertex
// that the keys move sits at (15, 15), one they do not at (10, 10).
TEST_F(SkeletonKitTimeline, DeformKeysOfTheParentMoveLinkedMeshesThatTakeThem)
{
    Load(R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
      "skins": {"default": {"s": {
        "m": {"type": "mesh", "path": "red", "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "triangles": [0, 1, 2, 2, 3, 0],
              "hull": 4, "vertices": [0, 0, 10, 0, 10, 10, 0, 10]},
        "l": {"type": "linkedmesh", "path": "blue", "parent": "m"},
        "n": {"type": "linkedmesh", "path": "blue", "parent": "m", "deform": false}}}},
      "animations": {
        "move": {"deform": {"default": {"s": {"m": [{"time": 0}, {"time": 1, "offset": 4, "vertices": [5, 5]}]}}}},
        "own": {"deform": {"default": {"s": {"n": [{"time": 0}, {"time": 1, "offset": 4, "vertices": [5, 5]}]}}}}
      }})");
    const struct
    {
        const char* attachment;
        const char* animation;
        float x2, y2;
    } cases[] = {
        {"m", "move", 15, 15}, {"l", "move", 15, 15}, {"n", "move", 10, 10},
        {"n", "own", 15, 15},  {"l", "own", 10, 10},  {"m", "own", 10, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.attachment << " under " << c.animation);
        SkeletonScope scope(data);
        ASSERT_TRUE(SkelSkeleton_SetAttachment(scope.skeleton, "s", c.attachment));
        PoseAt(scope.skeleton, c.animation, 1);
        const SkelSlot* slot = SkelSkeleton_FindSlot(scope.skeleton, "s");
        ASSERT_EQ(slot->attachment->name, c.attachment);
        float world[8] = {};
        ASSERT_TRUE(SkelVertex_ComputeWorldVertices(static_cast<const SkelVertexAttachment*>(slot->attachment), slot, 0,
                                                    8, world));
        const float expected[8] = {0, 0, 10, 0, c.x2, c.y2, 0, 10};
        for (int i = 0; i < 8; i++)
            EXPECT_NEAR(world[i], expected[i], kTolerance) << i;
    }
}

// One slot, two square meshes "x" and "y" (the square of MeshSkeleton),
// each with deform keys of its own for vertex 2: x's (5, 5), y's (1, 1).
// The slot shows x until 0.5 s, then y: each moves by its own keys.
TEST_F(SkeletonKitTimeline, EachAttachmentOfASlotTakesItsOwnDeformKeys)
{
    Load(R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "x"}],
      "skins": {"default": {"s": {
        "x": {"type": "mesh", "path": "red", "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "triangles": [0, 1, 2, 2, 3, 0],
              "vertices": [0, 0, 10, 0, 10, 10, 0, 10]},
        "y": {"type": "mesh", "path": "blue", "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "triangles": [0, 1, 2, 2, 3, 0],
              "vertices": [0, 0, 10, 0, 10, 10, 0, 10]}}}},
      "animations": {"swap": {
        "slots": {"s": {"attachment": [{"time": 0, "name": "x"}, {"time": 0.5, "name": "y"}]}},
        "deform": {"default": {"s": {"x": [{"time": 0, "offset": 4, "vertices": [5, 5]}],
                                     "y": [{"time": 0, "offset": 4, "vertices": [1, 1]}]}}}
      }}})");
    ASSERT_NE(data, nullptr);
    const struct
    {
        float time;
        const char* shown;
        float corner;
    } cases[] = {{0.25f, "x", 15}, {0.75f, "y", 11}, {0.25f, "x", 15}};
    SkeletonScope scope(data);
    for (const auto& c : cases)
    {
        PoseAt(scope.skeleton, "swap", c.time);
        const SkelSlot& slot = scope.skeleton->slots[0];
        ASSERT_NE(slot.attachment, nullptr);
        EXPECT_EQ(slot.attachment->name, c.shown) << c.time;
        float world[8] = {};
        ASSERT_TRUE(SkelVertex_ComputeWorldVertices(static_cast<const SkelVertexAttachment*>(slot.attachment), &slot, 0,
                                                    8, world));
        EXPECT_NEAR(world[4], c.corner, kTolerance) << c.time;
        EXPECT_NEAR(world[5], c.corner, kTolerance) << c.time;
    }
}

// One timeline of every kind, each with its one key at 0.5 s. Before the
// key every property shows its setup value; from the key on, the key's.
// Crossfading from "hold" (which keys t's x to 5 + 10 from 0 s) to "late"
// halfway, before late's key, blends hold's 15 with the setup 5: 10.
const char* const kLateKeys = R"({"bones": [{"name": "root"},
    {"name": "r", "parent": "root", "rotation": 10}, {"name": "t", "parent": "root", "x": 5, "y": 6},
    {"name": "s", "parent": "root", "scaleX": 2, "scaleY": 3}, {"name": "h", "parent": "root", "shearX": 4},
    {"name": "arm", "parent": "root", "length": 10}, {"name": "goal", "parent": "root", "y": 50},
    {"name": "aim", "parent": "root", "rotation": 90}, {"name": "b", "parent": "root", "rotation": 30},
    {"name": "rider", "parent": "root", "y": 40}],
  "slots": [{"name": "c", "bone": "root", "color": "ff0000ff"}, {"name": "a", "bone": "root", "attachment": "red"},
            {"name": "m", "bone": "root", "attachment": "m"}, {"name": "track", "bone": "root", "attachment": "line"}],
  "skins": {"default": {"a": {"red": {}, "blue": {}},
    "m": {"m": {"type": "mesh", "path": "red", "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "triangles": [0, 1, 2, 2, 3, 0],
                "vertices": [0, 0, 10, 0, 10, 10, 0, 10]}},
    "track": {"line": {"type": "path", "vertexCount": 6,
      "vertices": [-10, 0, 0, 0, 33.3333333, 0, 66.6666667, 0, 100, 0, 110, 0], "lengths": [100, 100]}}}},
  "ik": [{"name": "aim", "bones": ["arm"], "target": "goal"}],
  "transform": [{"name": "copy", "bones": ["b"], "target": "aim", "rotateMix": 0.5, "translateMix": 0,
                 "scaleMix": 0, "shearMix": 0}],
  "path": [{"name": "ride", "bones": ["rider"], "target": "track", "position": 0.25, "spacing": 2}],
  "animations": {
    "hold": {"bones": {"t": {"translate": [{"time": 0, "x": 10}]}}},
    "late": {
      "bones": {"r": {"rotate": [{"time": 0.5, "angle": 45}]}, "t": {"translate": [{"time": 0.5, "x": 1, "y": 1}]},
                "s": {"scale": [{"time": 0.5, "x": 2}]}, "h": {"shear": [{"time": 0.5, "x": 10}]}},
      "slots": {"c": {"color": [{"time": 0.5, "color": "00ff00ff"}]},
                "a": {"attachment": [{"time": 0.5, "name": "blue"}]}},
      "deform": {"default": {"m": {"m": [{"time": 0.5, "offset": 4, "vertices": [5, 5]}]}}},
      "drawOrder": [{"time": 0.5, "offsets": [{"slot": "c", "offset": 1}]}],
      "ik": {"aim": [{"time": 0.5, "mix": 0, "bendPositive": false}]},
      "transform": {"copy": [{"time": 0.5, "rotateMix": 1}]},
      "path": {"ride": {"position": [{"time": 0.5, "position": 0.75}], "spacing": [{"time": 0.5, "spacing": 7}],
                        "mix": [{"time": 0.5, "rotateMix": 0, "translateMix": 0.5}]}}
    }
  }})";

TEST_F(SkeletonKitTimeline, BeforeItsFirstKeyATimelineShowsTheSetupValue)
{
    Load(kLateKeys);
    ASSERT_NE(data, nullptr);
    using Read = float (*)(SkelSkeleton*);
    const struct
    {
        const char* property;
        Read read;
        float setup, keyed;
    } cases[] = {
        {"rotation", [](SkelSkeleton* s) { return s->bones[1].rotation; }, 10, 55},
        {"x", [](SkelSkeleton* s) { return s->bones[2].x; }, 5, 6},
        {"y", [](SkelSkeleton* s) { return s->bones[2].y; }, 6, 7},
        {"scaleX", [](SkelSkeleton* s) { return s->bones[3].scaleX; }, 2, 4},
        {"scaleY", [](SkelSkeleton* s) { return s->bones[3].scaleY; }, 3, 3},
        {"shearX", [](SkelSkeleton* s) { return s->bones[4].shearX; }, 4, 14},
        {"red", [](SkelSkeleton* s) { return s->slots[0].color.r; }, 1, 0},
        {"green", [](SkelSkeleton* s) { return s->slots[0].color.g; }, 0, 1},
        {"blue attachment", [](SkelSkeleton* s) { return s->slots[1].attachment->name == "blue" ? 1.0f : 0.0f; }, 0, 1},
        {"deform", [](SkelSkeleton* s) { return s->slots[2].deform.empty() ? 0.0f : s->slots[2].deform[4]; }, 0, 5},
        {"c drawn second", [](SkelSkeleton* s) { return s->drawOrder[1] == &s->slots[0] ? 1.0f : 0.0f; }, 0, 1},
        {"ik mix", [](SkelSkeleton* s) { return s->ikConstraints[0].mix; }, 1, 0},
        {"ik bend", [](SkelSkeleton* s) { return float(s->ikConstraints[0].bendDirection); }, 1, -1},
        {"transform mix", [](SkelSkeleton* s) { return s->transformConstraints[0].rotateMix; }, 0.5f, 1},
        {"path position", [](SkelSkeleton* s) { return s->pathConstraints[0].position; }, 0.25f, 0.75f},
        {"path spacing", [](SkelSkeleton* s) { return s->pathConstraints[0].spacing; }, 2, 7},
        {"path rotate mix", [](SkelSkeleton* s) { return s->pathConstraints[0].rotateMix; }, 1, 0},
        {"path translate mix", [](SkelSkeleton* s) { return s->pathConstraints[0].translateMix; }, 1, 0.5f},
    };
    const SkelAnimation* late = SkelSkeletonData_FindAnimation(data, "late");
    {
        SkeletonScope scope(data); // after the key, then back before it on the same skeleton
        for (float time : {0.75f, 0.25f})
        {
            SkelAnimation_Apply(late, scope.skeleton, time, 1);
            for (const auto& c : cases)
                EXPECT_NEAR(c.read(scope.skeleton), time < 0.5f ? c.setup : c.keyed, 1e-5) << c.property << " " << time;
        }
    }
    SkeletonScope scope(data);
    PoseAt(scope.skeleton, "late", 0.25f, "hold");
    EXPECT_NEAR(scope.skeleton->bones[2].x, 10, 1e-4);
    EXPECT_NEAR(scope.skeleton->bones[1].rotation, 10, 1e-4);
    EXPECT_EQ(scope.skeleton->slots[1].attachment->name, "red");
}

// A bezier key is read from ten straight segments of its curve. With its
// handles at x = 1/3 and 2/3 the curve's x is its parameter s, so the
// segments end at x = 0.1, 0.2 ...; with y handles 0 and 1 its y is
// 3 s^2 - 2 s^3: y(0.1) = 0.028, y(0.2) = 0.104, y(0.3) = 0.216. A key
// from 0 to 100 over one second reads, at 0.05 s, halfway along the first
// segment: 1.4 (the curve itself would give 0.725); at 0.25 s halfway
// between 10.4 and 21.6: 16 (the curve: 15.625); at 0.5 s, 50.
TEST_F(SkeletonKitTimeline, BezierKeysAreReadFromTenStraightSegments)
{
    Load(R"({"bones": [{"name": "root"}], "animations": {"ease": {"bones": {"root": {"translate": [
        {"time": 0, "curve": [0.3333333, 0, 0.6666667, 1]}, {"time": 1, "x": 100}]}}}}})");
    ASSERT_NE(data, nullptr);
    const struct
    {
        float time, x;
    } cases[] = {{0.05f, 1.4f}, {0.25f, 16}, {0.5f, 50}, {0.95f, 98.6f}, {1, 100}};
    for (const auto& c : cases)
    {
        SkeletonScope scope(data);
        SkelAnimation_Apply(data->animations[0].get(), scope.skeleton, c.time, 1);
        EXPECT_NEAR(scope.skeleton->bones[0].x, c.x, 1e-3) << c.time;
    }
}

// Slots a, b, c; at 0.5 s a moves one place on: b, a, c. Before the key
// the first key (no offsets) keeps the setup order.
TEST_F(SkeletonKitTimeline, DrawOrderSwapsTwoSlotsAtItsKey)
{
    Load(R"({"bones": [{"name": "root"}],
      "slots": [{"name": "a", "bone": "root"}, {"name": "b", "bone": "root"}, {"name": "c", "bone": "root"}],
      "animations": {"swap": {"drawOrder": [{"time": 0}, {"time": 0.5, "offsets": [{"slot": "a", "offset": 1}]}]}}})");
    ASSERT_NE(data, nullptr);
    const struct
    {
        float time;
        const char* order;
    } cases[] = {{0.25f, "abc"}, {0.5f, "bac"}, {0.75f, "bac"}};
    for (const auto& c : cases)
    {
        SkeletonScope scope(data);
        PoseAt(scope.skeleton, "swap", c.time);
        std::string order;
        for (const SkelSlot* slot : scope.skeleton->drawOrder)
            order += slot->data->name.c_str();
        EXPECT_EQ(order, c.order) << c.time;
        SkelSkeleton_SetSlotsToSetupPose(scope.skeleton);
        EXPECT_EQ(scope.skeleton->drawOrder[0]->data->name, "a");
    }
}

// Constraint values keyed from one value at 0 s to another at 1 s, read
// halfway: an IK mix from 1 to 0 turns a bone that aims straight up
// halfway (45 degrees); a transform constraint's rotate mix from 0 to 1
// turns "b" (30) halfway toward its target (90): 60; a path position from
// 0 to 1 puts the rider halfway along a 100-long straight path. A shear
// key turns the bone's x axis by half of 60.
TEST_F(SkeletonKitTimeline, ConstraintAndShearTimelinesBlendTheirKeys)
{
    Load(R"({"bones": [{"name": "root"},
        {"name": "arm", "parent": "root", "length": 10}, {"name": "goal", "parent": "root", "y": 50},
        {"name": "t", "parent": "root", "rotation": 90}, {"name": "b", "parent": "root", "rotation": 30},
        {"name": "rider", "parent": "root", "y": 40}, {"name": "sheared", "parent": "root"}],
      "slots": [{"name": "track", "bone": "root", "attachment": "line"}],
      "skins": {"default": {"track": {"line": {"type": "path", "vertexCount": 6,
        "vertices": [-10, 0, 0, 0, 33.3333333, 0, 66.6666667, 0, 100, 0, 110, 0], "lengths": [100]}}}},
      "ik": [{"name": "aim", "bones": ["arm"], "target": "goal"}],
      "transform": [{"name": "copy", "bones": ["b"], "target": "t", "translateMix": 0, "scaleMix": 0,
                     "shearMix": 0}],
      "path": [{"name": "ride", "bones": ["rider"], "target": "track"}],
      "animations": {"blend": {
        "ik": {"aim": [{"time": 0, "mix": 1}, {"time": 1, "mix": 0}]},
        "transform": {"copy": [{"time": 0, "rotateMix": 0}, {"time": 1, "rotateMix": 1}]},
        "path": {"ride": {"position": [{"time": 0}, {"time": 1, "position": 1}]}},
        "bones": {"sheared": {"shear": [{"time": 0}, {"time": 1, "x": 60}]}}
      }}})");
    ASSERT_NE(data, nullptr);
    SkeletonScope scope(data);
    PoseAt(scope.skeleton, "blend", 0.5f);
    SkelSkeleton* s = scope.skeleton;
    EXPECT_NEAR(s->ikConstraints[0].mix, 0.5f, 1e-5);
    EXPECT_NEAR(SkelBone_WorldRotationX(SkelSkeleton_FindBone(s, "arm")), 45, kTolerance);
    EXPECT_NEAR(s->transformConstraints[0].rotateMix, 0.5f, 1e-5);
    EXPECT_NEAR(SkelBone_WorldRotationX(SkelSkeleton_FindBone(s, "b")), 60, kTolerance);
    EXPECT_NEAR(s->pathConstraints[0].position, 0.5f, 1e-5);
    EXPECT_NEAR(SkelSkeleton_FindBone(s, "rider")->worldX, 50, kTolerance);
    EXPECT_NEAR(SkelSkeleton_FindBone(s, "rider")->worldY, 0, kTolerance);
    EXPECT_NEAR(SkelBone_WorldRotationX(SkelSkeleton_FindBone(s, "sheared")), 30, kTolerance);
    SkelSkeleton_SetBonesToSetupPose(s);
    EXPECT_EQ(s->ikConstraints[0].mix, 1) << "the setup pose puts the constraints back";
    EXPECT_EQ(s->pathConstraints[0].position, 0);
}

// A point at (10, 0) turned 90 on a bone at (5, 5) turned 90: the point
// lies 10 above the bone and points left (180).
TEST_F(SkeletonKitTimeline, PointAttachmentsGiveWorldPositionAndRotation)
{
    Load(R"({"bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 5, "y": 5, "rotation": 90}],
      "slots": [{"name": "s", "bone": "b", "attachment": "tip"}],
      "skins": {"default": {"s": {"tip": {"type": "point", "x": 10, "rotation": 90}}}}})");
    ASSERT_NE(data, nullptr);
    SkeletonScope scope(data);
    SkelSkeleton_UpdateWorldTransform(scope.skeleton);
    const SkelSlot* slot = SkelSkeleton_FindSlot(scope.skeleton, "s");
    ASSERT_NE(slot->attachment, nullptr);
    ASSERT_EQ(slot->attachment->type, SkelAttachmentType::Point);
    const auto* point = static_cast<const SkelPointAttachment*>(slot->attachment);
    float x = 0, y = 0;
    SkelPoint_ComputeWorldPosition(point, slot->bone, &x, &y);
    EXPECT_NEAR(x, 5, kTolerance);
    EXPECT_NEAR(y, 15, kTolerance);
    EXPECT_NEAR(std::fabs(SkelPoint_ComputeWorldRotation(point, slot->bone)), 180, kTolerance);
}

// Timelines that name what the skeleton does not have fail the read.
TEST_F(SkeletonKitTimeline, TimelinesNamingMissingThingsFailTheRead)
{
    const struct
    {
        const char* animation;
        const char* error;
    } cases[] = {
        {R"("deform": {"other": {"s": {"m": [{"time": 0}]}}})", "animations.a.deform.other: unknown skin \"other\""},
        {R"("deform": {"default": {"s": {"gone": [{"time": 0}]}}})",
         "animations.a.deform.default.s.gone: unknown attachment \"gone\""},
        {R"("deform": {"default": {"s": {"m": [{"time": 0, "offset": 7, "vertices": [1, 2]}]}}})",
         "animations.a.deform.default.s.m[0].vertices: 2 values from 7 do not fit 8"},
        {R"("drawOrder": [{"time": 0, "offsets": [{"slot": "nobody", "offset": 1}]}])",
         "animations.a.drawOrder[0].offsets[0].slot: unknown slot \"nobody\""},
        {R"("drawOrder": [{"time": 0, "offsets": [{"slot": "s", "offset": 3}]}])",
         "animations.a.drawOrder[0].offsets[0].offset: slot \"s\" moved outside the order"},
        {R"("ik": {"none": [{"time": 0}]})", "animations.a.ik.none: unknown IK constraint \"none\""},
        {R"("transform": {"none": [{"time": 0}]})",
         "animations.a.transform.none: unknown transform constraint \"none\""},
        {R"("path": {"none": {"position": [{"time": 0}]}})",
         "animations.a.path.none: unknown path constraint \"none\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.animation);
        std::string text = MeshSkeleton(false);
        text.replace(text.find(R"("move": {)"), strlen(R"("move": {)"),
                     std::string(R"("a": {)") + c.animation + R"(}, "move": {)");
        SkelAtlas* a = SkelAtlas_Create(skelkit_test::kAtlas, strlen(skelkit_test::kAtlas), "", nullptr);
        SkelJsonReader* reader = SkelJson_Create(a);
        SkelKit_ResetErrors();
        EXPECT_EQ(SkelJson_ReadData(reader, text.c_str(), text.size()), nullptr);
        EXPECT_STREQ(SkelJson_Error(reader), c.error);
        EXPECT_EQ(SkelKit_ErrorCount(), 1);
        SkelJson_Dispose(reader);
        SkelAtlas_Dispose(a);
    }
}

} // namespace
