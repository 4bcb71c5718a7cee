// The skeleton JSON reader: the fixture's bones, slots, skins, attachments,
// events and animations; curves; weighted meshes; and a table of texts
// that each fail with one error naming the key at fault.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;

// Feeds skeleton JSON to the reader and checks what comes out, both as plain data and as it
// behaves once a skeleton is posed from it. Each text is read over an atlas, because attachments
// are resolved to atlas regions while reading, and the result is either skeleton data or null with
// an error. The tests then look into that data, or build a skeleton on it, apply an animation or
// compute world vertices, and compare with values worked out by hand. Atlas and data are held by
// the base fixture, which disposes them after the test, so a skeleton or reader made in a test has
// to be disposed before the test ends.
class SkeletonKitJson : public KitTest
{
};

// Reads the standard fixture text and checks indices, links and defaults. Links are compared as
// pointers: a bone's parent, a slot's bone and a clip's end slot must be the very objects held by
// the data, not equal copies.
TEST_F(SkeletonKitJson, ReadsBonesSlotsAndSkins)
{
    Load();
    ASSERT_EQ(data->bones.size(), 2u);
    const SkelBoneData* arm = SkelSkeletonData_FindBone(data, "arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->index, 1);
    EXPECT_EQ(arm->parent, data->bones[0].get());
    EXPECT_FLOAT_EQ(arm->length, 40);
    EXPECT_FLOAT_EQ(arm->x, 50);
    // The text gives the arm no scale, so 1 is the reader's default; a default of 0 would collapse
    // whatever hangs on the bone.
    EXPECT_FLOAT_EQ(arm->scaleX, 1);
    EXPECT_EQ(data->bones[0]->parent, nullptr);

    ASSERT_EQ(data->slots.size(), 4u);
    const SkelSlotData* hand = SkelSkeletonData_FindSlot(data, "hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->index, 2);
    EXPECT_EQ(hand->bone, arm);
    EXPECT_EQ(hand->blend, SkelBlend::Additive);
    // The slot's colour is "ff800033", two hex digits per channel in the order r, g, b, a: g is
    // 0x80 = 128 and a is 0x33 = 51, and 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(hand->color.g, 128.0f / 255);
    EXPECT_FLOAT_EQ(hand->color.a, 0.2f);
    EXPECT_TRUE(hand->hasDark);
    // The dark colour "102030" has no alpha digits; its last pair, 0x30 = 48, is blue. The flag
    // checked above tells a slot with a dark colour from one without, as the body slot shows
    // below.
    EXPECT_FLOAT_EQ(hand->dark.b, 48.0f / 255);
    EXPECT_EQ(hand->attachmentName, "blue");
    EXPECT_EQ(data->slots[0]->blend, SkelBlend::Normal);
    EXPECT_FALSE(data->slots[0]->hasDark);

    ASSERT_EQ(data->skins.size(), 2u);
    ASSERT_NE(data->defaultSkin, nullptr);
    EXPECT_EQ(data->defaultSkin->name, "default");
    // Skins are looked up by slot index and key, here slot 2 ("hand"). The result is a base
    // pointer, so the type is asserted before any member of the region type is read.
    auto* blue = static_cast<SkelRegionAttachment*>(SkelSkin_GetAttachment(data->defaultSkin, 2, "blue"));
    ASSERT_NE(blue, nullptr);
    ASSERT_EQ(blue->type, SkelAttachmentType::Region);
    // The attachment points at the atlas's own region rather than holding a copy, so the atlas has
    // to outlive the data; the fixture's teardown disposes the data first.
    EXPECT_EQ(blue->region, SkelAtlas_FindRegion(atlas, "blue"));
    EXPECT_FLOAT_EQ(blue->offset[0], 12); // 20 - 16 / 2
    auto* alt =
        static_cast<SkelRegionAttachment*>(SkelSkin_GetAttachment(SkelSkeletonData_FindSkin(data, "alt"), 2, "blue"));
    ASSERT_NE(alt, nullptr);
    // The alt skin reuses the key "blue" but gives "path": "red". The path alone picks the region,
    // while the name stays the key, so changing skins can change the picture without changing what
    // the slot asks for.
    EXPECT_EQ(alt->path, "red");
    EXPECT_EQ(alt->name, "blue");
    EXPECT_EQ(alt->region, SkelAtlas_FindRegion(atlas, "red"));

    auto* clip = static_cast<SkelClippingAttachment*>(SkelSkin_GetAttachment(data->defaultSkin, 1, "clipper"));
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->type, SkelAttachmentType::Clipping);
    EXPECT_EQ(clip->endSlot, hand);
    // The length counts floats, not vertices: 4 vertices of x and y make 8. The empty bone list
    // checked next marks the vertices as plain, all following the slot's bone.
    EXPECT_EQ(clip->worldVerticesLength, 8);
    EXPECT_TRUE(clip->bones.empty());
    EXPECT_EQ(SkelSkin_GetAttachment(data->defaultSkin, 3, "hitbox")->type, SkelAttachmentType::BoundingBox);
}

// Checks how event keys inherit from the event's definition and how an animation gets its duration
// and its timelines.
TEST_F(SkeletonKitJson, ReadsEventsAndAnimations)
{
    Load();
    ASSERT_EQ(data->events.size(), 1u);
    const SkelEventData* footstep = SkelSkeletonData_FindEvent(data, "footstep");
    ASSERT_NE(footstep, nullptr);
    EXPECT_EQ(footstep->intValue, 3);
    EXPECT_FLOAT_EQ(footstep->floatValue, 0.5f);
    EXPECT_FALSE(footstep->hasString);

    ASSERT_EQ(data->animations.size(), 3u);
    const SkelAnimation* swing = SkelSkeletonData_FindAnimation(data, "swing");
    ASSERT_NE(swing, nullptr);
    // The duration is the time of the last key: "swing" ends with keys at 1 s, and "hold60",
    // checked at the end, has a single key at 0 and so lasts 0 s.
    EXPECT_FLOAT_EQ(swing->duration, 1);
    ASSERT_EQ(swing->timelines.size(), 2u);
    // The bone timeline comes before the event timeline, and its index is the bone's place in the
    // data (1, the arm). The event timeline's type is asserted before the cast below relies on it.
    EXPECT_EQ(swing->timelines[0]->type, SkelTimelineType::Rotate);
    EXPECT_EQ(swing->timelines[0]->index, 1);
    ASSERT_EQ(swing->timelines[1]->type, SkelTimelineType::Event);
    const auto* events = static_cast<const SkelEventTimeline*>(swing->timelines[1].get());
    ASSERT_EQ(events->events.size(), 2u);
    EXPECT_FLOAT_EQ(events->times[0], 0.5f);
    EXPECT_EQ(events->events[0]->data, footstep);
    EXPECT_EQ(events->events[0]->intValue, 3); // the data's value
    EXPECT_FALSE(events->events[0]->hasString);
    // The second key brings its own int and string, which replace the definition's 3 and absent
    // string for that key only; the first key, which has neither, falls back on the definition.
    EXPECT_EQ(events->events[1]->intValue, 7);
    EXPECT_EQ(events->events[1]->stringValue, "right");
    EXPECT_FLOAT_EQ(SkelSkeletonData_FindAnimation(data, "hold60")->duration, 0);
}

// Covers skins written as an array of named objects rather than as an object keyed by name, and
// vertices weighted over several bones. A weighted vertex is a bone count followed by bone index,
// x, y and weight for each bone, so the 19 numbers split into 5 + 9 + 5 for three vertices.
TEST_F(SkeletonKitJson, SkinsAsAnArrayAndAWeightedMesh)
{
    // The mesh's first vertex follows the root, its second is shared half
    // and half between root and arm, its third follows the arm.
    const char* text = R"({
      "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}],
      "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
      "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "path": "red",
        "uvs": [0, 0, 1, 0, 0.5, 1], "triangles": [0, 1, 2], "hull": 3,
        "vertices": [1, 0, 1, 2, 1, 2, 0, 0, 4, 0.5, 1, 2, 0, 0.5, 1, 1, 0, 3, 1]}}}}]
    })";
    Load(text);
    ASSERT_NE(data->defaultSkin, nullptr);
    auto* mesh = static_cast<SkelMeshAttachment*>(SkelSkin_GetAttachment(data->defaultSkin, 0, "m"));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->type, SkelAttachmentType::Mesh);
    // Three vertices of x and y, although the text lists 19 numbers: the length describes the
    // computed output, not the stored weights.
    EXPECT_EQ(mesh->worldVerticesLength, 6);
    EXPECT_EQ(mesh->hullLength, 3);
    EXPECT_EQ(mesh->triangles.size(), 3u);
    // uvs over the red region (0..0.25, 0..0.5 of the page)
    EXPECT_FLOAT_EQ(mesh->uvs[2], 0.25f);
    // The text's uvs run from 0 to 1 within the region and are stored as page coordinates. Red
    // covers 16 x 16 of a 64 x 32 page, so u = 1 becomes 16 / 64 = 0.25 and v = 1 becomes 16 / 32
    // = 0.5.
    EXPECT_FLOAT_EQ(mesh->uvs[5], 0.5f);

    // The scope disposes the skeleton when the test body ends, before the fixture's teardown
    // disposes the data the skeleton was made from.
    skelkit_test::SkeletonScope scope(data);
    scope.skeleton->x = 100;
    // The world transforms must be updated after moving the skeleton and before computing
    // vertices; otherwise the bones would not yet stand at 100 and 110.
    SkelSkeleton_UpdateWorldTransform(scope.skeleton);
    float world[6] = {};
    ASSERT_TRUE(SkelVertex_ComputeWorldVertices(mesh, &scope.skeleton->slots[0], 0, 6, world));
    // The shared vertex is the weighted sum of both bones' placings: x = 0.5 * (100 + 0) + 0.5 *
    // (110 + 2) = 106 and y = 0.5 * 4 + 0.5 * 0 = 2.
    const float expected[6] = {101, 2, 106, 2, 110, 3}; // root at 100, arm at 110
    for (int i = 0; i < 6; i++)
        EXPECT_FLOAT_EQ(world[i], expected[i]) << i;
    // A range past the vertices is refused.
    EXPECT_FALSE(SkelVertex_ComputeWorldVertices(mesh, &scope.skeleton->slots[0], 2, 6, world));
}

// "l" (read before its parent) and alt's "m" take the shape of the
// default skin's weighted mesh "m" over the blue region (page u 0.25..0.5,
// v 0.25..0.75): uv (0, 0), (1, 0), (0.5, 1) land on (0.25, 0.25),
// (0.5, 0.25), (0.375, 0.75); the world vertices are the parent's.
TEST_F(SkeletonKitJson, LinkedMeshesTakeTheParentShapeOverTheirOwnRegion)
{
    // "l" stands before "m" so that its parent is not yet read when "l" is met, which makes the
    // reader link meshes after the skins. The alt mesh has no path, so its name "blue" picks the
    // region, and it names the skin its parent is in.
    const char* text = R"({
      "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}],
      "slots": [{"name": "s", "bone": "root", "attachment": "l"}],
      "skins": {
        "default": {"s": {
          "l": {"type": "linkedmesh", "path": "blue", "parent": "m", "color": "ff000080"},
          "m": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 0.5, 1], "triangles": [0, 1, 2], "hull": 3,
                "vertices": [1, 0, 1, 2, 1, 2, 0, 0, 4, 0.5, 1, 2, 0, 0.5, 1, 1, 0, 3, 1]}}},
        "alt": {"s": {"m": {"type": "linkedmesh", "name": "blue", "skin": "default", "parent": "m", "deform": false}}}
      }
    })";
    Load(text);
    const auto* parent = static_cast<SkelMeshAttachment*>(SkelSkin_GetAttachment(data->defaultSkin, 0, "m"));
    const SkelSkin* alt = SkelSkeletonData_FindSkin(data, "alt");
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(alt, nullptr);
    // By default a linked mesh follows the deform keys of its parent, so its deform attachment is
    // the parent; "deform": false cuts that tie and leaves null. The shape is shared in both
    // cases.
    const struct
    {
        const SkelSkin* skin;
        const char* name;
        const SkelVertexAttachment* deformAttachment;
    } cases[] = {{data->defaultSkin, "l", parent}, {alt, "m", nullptr}};
    skelkit_test::SkeletonScope scope(data);
    scope.skeleton->x = 100;
    SkelSkeleton_UpdateWorldTransform(scope.skeleton);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SkelAttachment* attachment = SkelSkin_GetAttachment(c.skin, 0, c.name);
        ASSERT_NE(attachment, nullptr);
        ASSERT_EQ(attachment->type, SkelAttachmentType::Mesh);
        const auto* linked = static_cast<const SkelMeshAttachment*>(attachment);
        EXPECT_EQ(linked->parentMesh, parent);
        EXPECT_EQ(linked->deformAttachment, c.deformAttachment);
        EXPECT_EQ(linked->region, SkelAtlas_FindRegion(atlas, "blue"));
        EXPECT_EQ(linked->worldVerticesLength, 6);
        EXPECT_EQ(linked->hullLength, 3);
        // The vectors are compared by content, so the test holds whether the linked mesh copies
        // the triangles or not.
        EXPECT_EQ(linked->triangles, parent->triangles);
        ASSERT_EQ(linked->uvs.size(), 6u);
        const float uvs[6] = {0.25f, 0.25f, 0.5f, 0.25f, 0.375f, 0.75f};
        for (int i = 0; i < 6; i++)
            EXPECT_FLOAT_EQ(linked->uvs[i], uvs[i]) << i;
        float world[6] = {};
        // The slot shows "l", yet the alt mesh is computed through the same slot: here the slot
        // supplies the skeleton's bones, and the mesh passed in decides the shape.
        ASSERT_TRUE(SkelVertex_ComputeWorldVertices(linked, &scope.skeleton->slots[0], 0, 6, world));
        const float expected[6] = {101, 2, 106, 2, 110, 3}; // root at 100, arm at 110
        for (int i = 0; i < 6; i++)
            EXPECT_FLOAT_EQ(world[i], expected[i]) << i;
    }
    const auto* l = static_cast<SkelMeshAttachment*>(SkelSkin_GetAttachment(data->defaultSkin, 0, "l"));
    EXPECT_FLOAT_EQ(l->color.a, 128.0f / 255);
    EXPECT_EQ(l->path, "blue");
    EXPECT_EQ(parent->parentMesh, nullptr);
    // The validator has to accept linked meshes as well, including one whose deform attachment is
    // null.
    EXPECT_EQ(SkelSkeletonData_Validate(data), nullptr);
}

// A skin entry with a "name" is named by it, and found by its key: the
// slot's setup attachment and the attachment keys name keys. Without a
// "path", the name also picks the region.
TEST_F(SkeletonKitJson, AttachmentsAreNamedByTheirNameAndFoundByTheirKey)
{
    // Three entries tell key, name and region apart: "front" differs in all three, "back" has no
    // path and so takes its region from its name "red", and "box" shows that the rule covers
    // attachments without a region.
    Load(R"({
      "bones": [{"name": "root"}],
      "slots": [{"name": "s", "bone": "root", "attachment": "front"}],
      "skins": {"default": {"s": {
        "front": {"name": "goblin/front", "path": "blue", "width": 16, "height": 16},
        "back": {"name": "red", "width": 16, "height": 16},
        "box": {"type": "boundingbox", "name": "goblin/box", "vertexCount": 3, "vertices": [0, 0, 1, 0, 0, 1]}
      }}},
      "animations": {"turn": {"slots": {"s": {"attachment": [{"time": 0.5, "name": "back"}]}}}}
    })");
    const struct
    {
        const char* key;
        const char* name;
        const char* region; // null: not a region
    } cases[] = {{"front", "goblin/front", "blue"}, {"back", "red", "red"}, {"box", "goblin/box", nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        const SkelAttachment* attachment = SkelSkin_GetAttachment(data->defaultSkin, 0, c.key);
        ASSERT_NE(attachment, nullptr);
        EXPECT_EQ(attachment->name, c.name);
        if (c.region != nullptr)
        {
            EXPECT_EQ(static_cast<const SkelRegionAttachment*>(attachment)->region,
                      SkelAtlas_FindRegion(atlas, c.region));
        }
    }
    // A name that is not also a key finds nothing. A lookup that fell back on names would let two
    // entries with the same name stand in for each other.
    EXPECT_EQ(SkelSkin_GetAttachment(data->defaultSkin, 0, "goblin/front"), nullptr);

    skelkit_test::SkeletonScope scope(data);
    // The slot is held by reference, so the checks after the animation see its new attachment
    // without another lookup.
    const SkelSlot& slot = scope.skeleton->slots[0];
    ASSERT_NE(slot.attachment, nullptr);
    EXPECT_EQ(slot.attachment->name, "goblin/front");
    // Time 1 is past the key at 0.5, so the keyed attachment shows. The key says "back", which is
    // the skin key, and the attachment it leads to is named "red".
    SkelAnimation_Apply(data->animations[0].get(), scope.skeleton, 1, 1);
    ASSERT_NE(slot.attachment, nullptr);
    EXPECT_EQ(slot.attachment->name, "red");
}

// Each key's curve shapes the stretch from that key to the next, so this one timeline holds a
// stepped stretch and two Bezier ones, the two Bezier curves written in the two forms the reader
// takes: an array of four numbers, or "curve" as the first number with "c2" to "c4" beside it.
TEST_F(SkeletonKitJson, CurvesLinearSteppedAndBezier)
{
    const char* text = R"({
      "bones": [{"name": "root"}],
      "animations": {"a": {"bones": {"root": {
        "translate": [{"time": 0, "x": 0, "curve": "stepped"}, {"time": 1, "x": 10, "curve": [0.5, 0, 0.5, 1]},
                      {"time": 2, "x": 20, "curve": 0.25, "c2": 0, "c3": 0.75, "c4": 1}, {"time": 3, "x": 30}]
      }}}}
    })";
    Load(text);
    const auto* t = static_cast<const SkelCurveTimeline*>(data->animations[0]->timelines[0].get());
    // There is one curve per key, the last included; that key has no "curve" and stays linear.
    ASSERT_EQ(t->curves.size(), 4u);
    EXPECT_EQ(t->curves[0].kind, SkelCurveKind::Stepped);
    EXPECT_EQ(t->curves[1].kind, SkelCurveKind::Bezier);
    EXPECT_EQ(t->curves[2].kind, SkelCurveKind::Bezier);
    // In the second form "c3" is the x of the second control point, so a mix-up of the order of
    // c2, c3 and c4 would show here.
    EXPECT_FLOAT_EQ(t->curves[2].cx2, 0.75f);
    EXPECT_EQ(t->curves[3].kind, SkelCurveKind::Linear);

    skelkit_test::SkeletonScope scope(data);
    // The root's setup x is 0, so the keyed value is the bone's x. At 0.5 the stepped key still
    // holds 0; both Bezier curves are symmetric, so halfway they give 15 and 25; 3.5 lies past the
    // last key and keeps its 30.
    const struct
    {
        float time, x;
    } cases[] = {{0.5f, 0},  {1.0f, 10}, {1.5f, 15}, {1.25f, 10 + 10 * SkelCurve_Apply(t->curves[1], 0.25f)},
                 {2.5f, 25}, {3.5f, 30}};
    for (const auto& c : cases)
    {
        // Each pose is applied in full to the same skeleton, so the times need not rise: 1.25
        // follows 1.5, and nothing of the earlier pose may remain.
        SkelAnimation_Apply(data->animations[0].get(), scope.skeleton, c.time, 1);
        EXPECT_NEAR(scope.skeleton->bones[0].x, c.x, 1e-4) << c.time;
    }
    // The symmetric ease is slow at the ends and fast in the middle.
    EXPECT_LT(SkelCurve_Apply(t->curves[1], 0.25f), 0.2f);
    // With control points (0.5, 0) and (0.5, 1) the curve mirrors itself around (0.5, 0.5). At
    // 0.25 the exact curve is at about 0.106, and at 0.75 at about 0.894, which the looser bounds
    // around this line leave room for.
    EXPECT_NEAR(SkelCurve_Apply(t->curves[1], 0.5f), 0.5f, 1e-4);
    EXPECT_GT(SkelCurve_Apply(t->curves[1], 0.75f), 0.8f);
}

// Key angles are added to the setup rotation of 5. From 350 to 10 the short way is +20, not -340,
// so halfway the angle is 360 and the bone is at 365; the long way would give 185. The last key
// writes "value" instead of "angle", and both are read: halfway from 10 to 100 is 55, plus 5 makes
// 60.
TEST_F(SkeletonKitJson, RotateKeysTurnTheShortWay)
{
    const char* text = R"({
      "bones": [{"name": "root", "rotation": 5}],
      "animations": {"a": {"bones": {"root": {"rotate": [{"time": 0, "angle": 350}, {"time": 1, "angle": 10},
                                                         {"time": 2, "value": 100}]}}}}
    })";
    Load(text);
    skelkit_test::SkeletonScope scope(data);
    const struct
    {
        float time, rotation;
    } cases[] = {{0, 355}, {0.5f, 365}, {1, 15}, {1.5f, 60}};
    for (const auto& c : cases)
    {
        SkelAnimation_Apply(data->animations[0].get(), scope.skeleton, c.time, 1);
        // Whole turns apart are the same pose.
        EXPECT_NEAR(std::remainder(scope.skeleton->bones[0].rotation - c.rotation, 360.0f), 0, 1e-3) << c.time;
    }
}

// One text that must fail to load, and how its error must begin.
struct BadSkeleton
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores, as GoogleTest demands.
    const char* name;
    const char* text;
    // Compared as a prefix: a bare key path leaves the wording after it open, while an entry that
    // goes on past the colon pins the message too.
    const char* key; // the error names it
};

// Each text should break one rule and keep the others, since one error is expected. The texts are
// read over the standard atlas, which has only "red" and "blue", so "green" is missing. In
// "WeightedVertexMissingBone" the first vertex (1, 0, 0, 0, 1) is good, and the second names bone
// 5 where only bone 0 exists; "WeightedVerticesTooShort" stops after that first vertex although it
// declares two. "TriangleIndexPastVertices" uses index 3 with vertices 0 to 2.
const BadSkeleton kBadSkeletons[] = {
    {"BrokenJson", R"({"bones": [{"name": "root"})", "json"},
    {"TextAfterDocument", R"({} x)", "json"},
    {"NotAnObject", R"([1, 2])", "json"},
    {"UnknownParent", R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "hip"}]})", "bones[1].parent"},
    {"ParentAfterChild", R"({"bones": [{"name": "arm", "parent": "root"}, {"name": "root"}]})", "bones[0].parent"},
    {"BoneWithoutName", R"({"bones": [{"x": 1}]})", "bones[0].name"},
    {"BoneNotNumber", R"({"bones": [{"name": "root", "x": "far"}]})", "bones[0].x"},
    {"SlotUnknownBone", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "arm"}]})", "slots[0].bone"},
    {"SlotBadColour", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "color": "fff"}]})",
     "slots[0].color"},
    {"SlotBadBlend", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "blend": "burn"}]})",
     "slots[0].blend"},
    {"SkinUnknownSlot", R"({"bones": [{"name": "root"}], "skins": {"default": {"nope": {}}}})", "skins.default.nope"},
    {"RegionMissingFromAtlas",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"green": {}}}}})",
     "skins.default.s.green.path"},
    {"SetupAttachmentInNoSkin",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "ghost"}],
         "skins": {"default": {"s": {"red": {}}}}})",
     "slots[0].attachment: attachment \"ghost\" is in no skin of slot \"s\""},
    {"KeyedAttachmentInNoSkin",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "animations": {"a": {"slots": {"s": {"attachment": [{"time": 0, "name": "ghost"}]}}}}})",
     "animations.a.slots.s.attachment[0].name: attachment \"ghost\""},
    {"UnsupportedAttachment",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"p": {"type": "skinnedmesh"}}}}})",
     "skins.default.s.p.type"},
    {"LinkedMeshWithoutParent",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"l": {"type": "linkedmesh", "path": "red"}}}}})",
     "skins.default.s.l.parent: missing"},
    {"LinkedMeshUnknownSkin",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"l": {"type": "linkedmesh", "path": "red", "skin": "nope", "parent": "m"}}}}})",
     "skins.default.s.l.skin: linked mesh \"l\": parent \"m\": no skin \"nope\""},
    {"LinkedMeshWithoutDefaultSkin",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"alt": {"s": {"l": {"type": "linkedmesh", "path": "red", "parent": "m"}}}}})",
     "skins.alt.s.l.skin: linked mesh \"l\": parent \"m\": no skin \"default\""},
    {"LinkedMeshParentMissing",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"l": {"type": "linkedmesh", "path": "red", "parent": "gone"}}}}})",
     "skins.default.s.l.parent: linked mesh \"l\": parent \"gone\" is not in slot \"s\" of skin \"default\""},
    {"LinkedMeshParentInAnotherSlot",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}, {"name": "t", "bone": "root"}],
         "skins": {"default": {"s": {"l": {"type": "linkedmesh", "path": "red", "parent": "m"}},
           "t": {"m": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
             "vertices": [0, 0, 1, 0, 1, 1]}}}}})",
     "skins.default.s.l.parent: linked mesh \"l\": parent \"m\" is not in slot \"s\" of skin \"default\""},
    {"LinkedMeshParentNotMesh",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"red": {}, "l": {"type": "linkedmesh", "path": "blue", "parent": "red"}}}}})",
     "skins.default.s.l.parent: linked mesh \"l\": parent \"red\" is not a mesh"},
    {"LinkedMeshParentLinked",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"l": {"type": "linkedmesh", "path": "blue", "parent": "k"},
           "k": {"type": "linkedmesh", "path": "red", "parent": "m"},
           "m": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
             "vertices": [0, 0, 1, 0, 1, 1]}}}}})",
     "skins.default.s.l.parent: linked mesh \"l\": parent \"k\" is not a mesh"},
    {"TriangleIndexPastVertices",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"m": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 1, 1],
           "triangles": [0, 1, 3], "vertices": [0, 0, 1, 0, 1, 1]}}}}})",
     "skins.default.s.m.triangles"},
    {"WeightedVertexMissingBone",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertexCount": 2,
           "vertices": [1, 0, 0, 0, 1, 1, 5, 1, 1, 1]}}}}})",
     "skins.default.s.b.vertices"},
    {"WeightedVerticesTooShort",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertexCount": 2, "vertices": [1, 0, 0, 0, 1]}}}}})",
     "skins.default.s.b.vertices"},
    {"ClippingUnknownEnd",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"c": {"type": "clipping", "end": "x", "vertexCount": 3,
           "vertices": [0, 0, 1, 0, 0, 1]}}}}})",
     "skins.default.s.c.end"},
    {"BoxWithoutVertexCount",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"b": {"type": "boundingbox", "vertices": []}}}}})",
     "skins.default.s.b.vertexCount"},
    {"PathLengthsNeitherPerCurveNorPerPoint",
     R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
         "skins": {"default": {"s": {"p": {"type": "path", "vertexCount": 6,
           "vertices": [0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0], "lengths": [1, 2, 3]}}}}})",
     "skins.default.s.p.lengths: 3 lengths for 1 curves of 2 points"},
    {"AnimationUnknownBone", R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"leg": {}}}}})",
     "animations.a.bones.leg"},
    {"AnimationUnknownSlot", R"({"bones": [{"name": "root"}], "animations": {"a": {"slots": {"s": {}}}}})",
     "animations.a.slots.s"},
    {"KeysOutOfOrder",
     R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": [
         {"time": 1, "angle": 0}, {"time": 0.5, "angle": 1}]}}}}})",
     "animations.a.bones.root.rotate[1].time"},
    {"UnknownCurve",
     R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": [
         {"time": 0, "curve": "wobbly"}]}}}}})",
     "animations.a.bones.root.rotate[0].curve"},
    {"UnknownEvent", R"({"bones": [{"name": "root"}], "animations": {"a": {"events": [{"time": 0, "name": "x"}]}}})",
     "animations.a.events[0].name"},
    {"EventIntNotInteger", R"({"events": {"e": {"int": 1.5}}})", "events.e.int"},
};

// Adds the table's entry as a parameter to the usual fixture, so each bad text runs as its own
// test with the kit's errors reset before it.
class SkeletonKitBadJson : public KitTest, public ::testing::WithParamInterface<BadSkeleton>
{
};

// Runs for each table entry: the read must return null, report once, and leave the reader usable.
TEST_P(SkeletonKitBadJson, FailsWithOneErrorNamingTheKey)
{
    // The fixture's Load is not used, since it fails the test when the skeleton does not load.
    // Storing the atlas in the member still leaves its disposal to the teardown.
    atlas = SkelAtlas_Create(skelkit_test::kAtlas, strlen(skelkit_test::kAtlas), "", nullptr);
    ASSERT_NE(atlas, nullptr);
    SkelJsonReader* reader = SkelJson_Create(atlas);
    const BadSkeleton& bad = GetParam();
    EXPECT_EQ(SkelJson_ReadData(reader, bad.text, strlen(bad.text)), nullptr);
    // Exactly one: a fault must not set off follow-up errors, and creating the atlas must not have
    // added any.
    EXPECT_EQ(SkelKit_ErrorCount(), 1);
    // Compares only the key's length, so the message may go on after it; a mismatch prints the
    // whole message.
    EXPECT_EQ(strncmp(SkelJson_Error(reader), bad.key, strlen(bad.key)), 0) << SkelJson_Error(reader);
    EXPECT_STREQ(SkelJson_Error(reader), SkelKit_LastError());
    // The reader is good for another text, which clears its error.
    const char* good = R"({"bones": [{"name": "root"}]})";
    // The same reader is used on purpose, to show that a failed read leaves nothing behind that
    // spoils the next. The checks that follow do not stop the test, so both the data and the
    // reader are still disposed.
    SkelSkeletonData* read = SkelJson_ReadData(reader, good, strlen(good));
    EXPECT_NE(read, nullptr);
    EXPECT_STREQ(SkelJson_Error(reader), "");
    SkelSkeletonData_Dispose(read);
    SkelJson_Dispose(reader);
}

// The lambda names each case after its entry instead of its position, as in
// "Texts/SkeletonKitBadJson.FailsWithOneErrorNamingTheKey/BrokenJson", so adding or moving rows
// does not rename the other cases.
INSTANTIATE_TEST_SUITE_P(Texts, SkeletonKitBadJson, ::testing::ValuesIn(kBadSkeletons),
                         [](const ::testing::TestParamInfo<BadSkeleton>& info)
                         { return std::string(info.param.name); });

// Starts from data that validates, then breaks one rule at a time and repairs it before the next,
// so that each message can only come from the latest change. The last check proves that the
// repairs were complete.
TEST_F(SkeletonKitJson, ValidatorFindsBrokenRules)
{
    Load();
    EXPECT_EQ(SkelSkeletonData_Validate(data), nullptr);
    const SkelBoneData* parent = data->bones[1]->parent;
    // A bone that is its own parent breaks the rule that parents come first, which is what lets a
    // single pass over the bones meet each parent before its children.
    data->bones[1]->parent = data->bones[1].get();
    EXPECT_STREQ(SkelSkeletonData_Validate(data), "a bone's parent comes before it, in the same data");
    data->bones[1]->parent = const_cast<SkelBoneData*>(parent);
    // The data has two bones, 0 and 1, so 2 is the first index out of range. The timeline belongs
    // to the arm, hence the 1 put back below.
    data->animations[0]->timelines[0]->index = 2;
    EXPECT_STREQ(SkelSkeletonData_Validate(data), "timelines name bones and slots of the data");
    data->animations[0]->timelines[0]->index = 1;
    auto* box = static_cast<SkelVertexAttachment*>(SkelSkin_GetAttachment(data->defaultSkin, 3, "hitbox"));
    // The box's four plain vertices need 8 reals, and removing one leaves 7. The removed value was
    // 5, the last y in the text, which is what is pushed back afterwards.
    box->vertices.pop_back();
    EXPECT_STREQ(SkelSkeletonData_Validate(data), "plain vertices hold two reals per vertex");
    box->vertices.push_back(5);
    EXPECT_EQ(SkelSkeletonData_Validate(data), nullptr);
}

TEST_F(SkeletonKitJson, ErrorHookSeesEachError)
{
    // Static, so that the lambda below can use it without a capture and still serve as a plain
    // hook; cleared because it would keep its text if the test were repeated in one process.
    static std::string seen;
    seen.clear();
    // The hook stays set until the fixture's reset in the teardown removes it.
    SkelKit_SetErrorHook([](const char* text) { seen += text; });
    atlas = SkelAtlas_Create(skelkit_test::kAtlas, strlen(skelkit_test::kAtlas), "", nullptr);
    SkelJsonReader* reader = SkelJson_Create(atlas);
    EXPECT_EQ(SkelJson_ReadData(reader, "{", 1), nullptr);
    // A null text of length 0 is reported as an error like any other, which brings the count to
    // two.
    EXPECT_EQ(SkelJson_ReadData(reader, nullptr, 0), nullptr);
    SkelJson_Dispose(reader);
    EXPECT_EQ(SkelKit_ErrorCount(), 2);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the collected text begins with "json", the first error's key.
    EXPECT_EQ(seen.rfind("json", 0), 0u) << seen;
    // The reset clears both the count and the last message.
    SkelKit_ResetErrors();
    EXPECT_EQ(SkelKit_ErrorCount(), 0);
    EXPECT_STREQ(SkelKit_LastError(), "");
}

} // namespace
