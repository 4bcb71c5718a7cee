// Instance tracks: the object instances a sequence instance makes, drives,
// hides and lets go, by the track path of each key; and the track-tree walk
// that spawning and the object list share.
#include "SequenceTracksTestSupport.h"

#include "Files/Run/InstanceCommands.h"
#include "Files/Sprite/Sprite.h"

#include <cmath>

namespace seqtest
{
namespace
{

using InstanceTracksTest = TracksTest;

constexpr int32_t kObj1 = 1;
constexpr int32_t kObj2 = 2;
constexpr int32_t kObj5 = 5;
constexpr int32_t kObj7 = 7;

// An entry belongs to a track path that includes the sequence key passed on the way, not to the
// inner track alone. One inner key reached through two outer keys therefore makes two object
// instances.
TEST_F(InstanceTracksTest, ANestedSequenceUsedByTwoKeysGivesTwoEntriesAndTwoDrivenInstances)
{
    CSequence* inner = NewSequence(10.0f);
    AddObjectKey(AddTrack(inner, kTrackTypeInstance), 0.0f, 10.0f, kObj1);
    CSequence* outer = NewSequence(60.0f);
    CSequenceBaseTrack* nested = AddTrack(outer, kTrackTypeSequence);
    AddSequenceKey(nested, 0.0f, 10.0f, inner);
    AddSequenceKey(nested, 20.0f, 10.0f, inner);

    Spawn(outer);

    EXPECT_EQ(m_instance->instanceMap.map.count, 2);
    const std::vector<CInstance*> made = LiveOf(kObj1);
    ASSERT_EQ(made.size(), 2u);
    for (const CInstance* instance : made)
        EXPECT_TRUE(DrivenBy(instance, m_instance));
    // Each push on the path stack during the walk must be matched by a pop. A leftover entry would
    // change the paths of later walks, and those would miss the entries already made.
    EXPECT_EQ(TrackPathStack_Depth(), 0);

    // A second spawn finds both keys made.
    Spawn(outer);
    EXPECT_EQ(LiveOf(kObj1).size(), 2u);

    // Evaluation finds each key's instance by the same path.
    EvaluateAt(outer, 5.0f, 4.0f, 1.0f);
    // The nested sequence's track is evaluated as a child of the outer track's node, so the
    // instance id appears on the first child. Head 5 lies in the first outer key, 0 to 10.
    ASSERT_NE(Top()->firstChild, nullptr);
    EXPECT_EQ(Top()->firstChild->asset1.index, made[0]->id);
    EvaluateAt(outer, 25.0f, 24.0f, 1.0f);
    // Head 25 lies in the second outer key, 20 to 30. It reaches the same inner track, yet finds
    // the other instance, because the path holds a different outer key.
    EXPECT_EQ(Top()->firstChild->asset1.index, made[1]->id);
}

// A spawn with an override does two things at once: it makes the instances of keys the override
// does not match, and for matching keys it only records the replacement. The next spawn makes what
// was recorded.
TEST_F(InstanceTracksTest, OverridingAnObjectBeforeTheFirstStepMakesTheReplacementAtTheFirstSpawn)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObj5);
    AddObjectKey(track, 10.0f, 10.0f, kObj1);

    Spawn(sequence, kObj5, kObj7);
    EXPECT_EQ(LiveOf(kObj1).size(), 1u) << "the key of another object is made by the override";
    EXPECT_TRUE(LiveOf(kObj5).empty());
    EXPECT_TRUE(LiveOf(kObj7).empty()) << "object 7 is only recorded";

    Spawn(sequence);
    // The plain spawn fills only the entry still without an instance: object 7 appears in place of
    // object 5, and object 1 is not made a second time.
    ASSERT_EQ(LiveOf(kObj7).size(), 1u);
    EXPECT_TRUE(DrivenBy(LiveOf(kObj7)[0], m_instance));
    EXPECT_EQ(LiveOf(kObj1).size(), 1u);
    EXPECT_TRUE(LiveOf(kObj5).empty());
}

// An override that comes after the first spawn has to clear away what the sequence made earlier,
// so that the following spawn can fill the same entries with the new object.
TEST_F(InstanceTracksTest, OverridingEveryKeyDestroysTheInstancesTheSequenceMade)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObj1);
    AddObjectKey(track, 10.0f, 10.0f, kObj2);
    Spawn(sequence);
    ASSERT_EQ(LiveOf(kObj1).size(), 1u);
    CInstance* first = LiveOf(kObj1)[0];

    // Here -3 in the object's place matches both keys, although they name different objects.
    Spawn(sequence, -3, kObj5);
    // The pointer taken before the override can still be read: destroying marks the instance with
    // a flag, and it is the flag that is checked.
    EXPECT_NE(first->instanceFlags & kInstanceFlagDestroyed, 0u);
    EXPECT_TRUE(LiveOf(kObj2).empty());
    Spawn(sequence);
    // Both keys now yield object 5, one instance for each entry, since entries go by path and not
    // by object.
    EXPECT_EQ(LiveOf(kObj5).size(), 2u);
}

// The map keeps apart instances the sequence made and instances handed to it. Both are driven and
// hidden alike, but on destruction the made ones go and the given one is only let go.
TEST_F(InstanceTracksTest, AnOverridingInstanceIsDrivenButOutlivesTheSequenceInstance)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObj5);
    AddObjectKey(track, 10.0f, 10.0f, kObj2);
    CInstance* given = Command_InstanceCreateDepth(kObj1, 0, nullptr, 0.0f, 0.0f);
    ASSERT_NE(given, nullptr);
    // The override value may be an object or an existing instance, and the number decides which:
    // ids from this base upwards are instances. A smaller id would be taken for an object to
    // create.
    ASSERT_GE(given->id, kTargetInstanceIdBase);

    // The first spawn records the given instance for the key of object 5, and the second puts it
    // to use, the same two stages as when an object is the replacement.
    Spawn(sequence, kObj5, given->id);
    Spawn(sequence);
    EvaluateAt(sequence, 2.0f, 1.0f, 1.0f);
    ASSERT_EQ(LiveOf(kObj2).size(), 1u);
    CInstance* made = LiveOf(kObj2)[0];
    EXPECT_TRUE(DrivenBy(given, m_instance));
    EXPECT_TRUE(Visible(given));
    EXPECT_FALSE(Visible(made)) << "its key is not active";
    EXPECT_EQ(Top()->asset1.index, given->id);

    g_SequenceManager.DestroyInstance(m_instance);
    // Letting go clears the back pointer too. Otherwise the surviving instance would still refer
    // to a sequence instance that is gone.
    EXPECT_EQ(given->instanceFlags & kInstanceFlagDestroyed, 0u);
    EXPECT_FALSE(DrivenBy(given, m_instance));
    EXPECT_EQ(given->sequenceInstance, nullptr);
    EXPECT_NE(made->instanceFlags & kInstanceFlagDestroyed, 0u);
}

// Each evaluation settles the visibility of the instances of all the track's keys, not just the
// active one, so passing from one key to the next hides the old instance and shows the new one.
TEST_F(InstanceTracksTest, TheActiveKeysInstanceFollowsTheNodeAndTheOthersAreHidden)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObj1);
    AddObjectKey(track, 10.0f, 10.0f, kObj2);
    // The position and scale keys run from 0 to 20, across both object keys, so the second
    // instance receives the same values when its turn comes.
    AddReal(track, kParamPosition, {{0.0f, 20.0f, {10.0f, 20.0f}}});
    AddReal(track, kParamScale, {{0.0f, 20.0f, {2.0f, 3.0f}}});
    Spawn(sequence);
    CInstance* first = LiveOf(kObj1)[0];
    CInstance* second = LiveOf(kObj2)[0];

    EvaluateAt(sequence, 2.0f, 1.0f, 1.0f);
    EXPECT_TRUE(Visible(first));
    EXPECT_FALSE(Visible(second));
    EXPECT_FLOAT_EQ(first->x, 10.0f);
    EXPECT_FLOAT_EQ(first->y, 20.0f);
    EXPECT_FLOAT_EQ(first->imageXScale, 2.0f);
    EXPECT_FLOAT_EQ(first->imageYScale, 3.0f);
    // A scale of 2 by 3 rules out plain drawing, so the flag has to be cleared when the scale is
    // written. If it stayed set, the instance would still be marked as drawn without its
    // transform.
    EXPECT_EQ(first->instanceFlags & kInstanceFlagPlainDrawing, 0u);
    EXPECT_EQ(Top()->asset1.index, first->id);

    EvaluateAt(sequence, 12.0f, 2.0f, 1.0f);
    EXPECT_FALSE(Visible(first));
    EXPECT_TRUE(Visible(second));
    EXPECT_FLOAT_EQ(second->x, 10.0f);
    EXPECT_EQ(Top()->asset1.index, second->id);

    EvaluateAt(sequence, 30.0f, 12.0f, 1.0f);
    // Both object keys end by 20, so head 30 has none active and the node reports -4 instead of
    // the last instance's id.
    EXPECT_EQ(Top()->asset1.index, -4) << "no key is active";
}

// A mirrored matrix can be split in two ways, as a flip in x with another angle or as a flip in y.
// The node's own rotation settles which: with 30 degrees and scale 1 by -1, the split that keeps
// 30 puts the minus on y.
TEST_F(InstanceTracksTest, AMirroredWorldMatrixTurnsTheAngleOrFlipsTheYScale)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObj1);
    AddReal(track, kParamScale, {{0.0f, 10.0f, {1.0f, -1.0f}}});
    AddReal(track, kParamRotation, {{0.0f, 10.0f, {30.0f}}});
    Spawn(sequence);
    CInstance* instance = LiveOf(kObj1)[0];

    EvaluateAt(sequence, 2.0f, 1.0f, 1.0f);
    // The decomposed angle matches the node's: the y scale takes the sign.
    EXPECT_NEAR(instance->imageAngle, 30.0f, 1e-3f);
    // The values come back out of a matrix, so they are compared with a small tolerance and not
    // exactly.
    EXPECT_NEAR(instance->imageXScale, 1.0f, 1e-5f);
    EXPECT_NEAR(instance->imageYScale, -1.0f, 1e-5f);
}

// The key's colour word carries both results: the low three bytes become the blend and the top
// byte the alpha, so 00 on top gives alpha 0. Red and blue are both full, so the blend reads the
// same in either byte order.
TEST_F(InstanceTracksTest, ColourMultiplyGivesTheBlendAndAlphaUnderAWhiteElement)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObj1);
    AddColour(track, kParamColourMultiply, 0.0f, 10.0f, 0x00FF00FFu); // red, blue, alpha 0
    Spawn(sequence);
    CInstance* instance = LiveOf(kObj1)[0];

    EvaluateAt(sequence, 2.0f, 1.0f, 1.0f);
    EXPECT_EQ(instance->imageBlend, 0xFF00FFu);
    EXPECT_FLOAT_EQ(instance->imageAlpha, 0.0f);
    EXPECT_EQ(instance->instanceFlags & kInstanceFlagPlainDrawing, 0u);
}

// The sequence shown by an element of the current room.
class InstanceTracksOnElementTest : public TracksTest
{
  protected:
    // Links the sequence instance and the element both ways, since the evaluation needs the
    // element's colour, alpha, change word and layer. Play must come first, because it provides
    // m_instance, whose id the element stores. Call this before Spawn.
    SequenceElement* Show(CSequence* sequence, float layerX = 0.0f)
    {
        Play(sequence);
        CRoomLayers* room = Room_CurrentLayers();
        CLayerRecord* layer = RoomLayers_CreateLayer(room, 0, "seq");
        layer->xOffset = layerX;
        SequenceElement* element = RoomLayers_NewSequenceElement();
        const int32_t id = RoomLayers_AddElement(room, layer, element, false);
        element->sequence = sequence->id;
        element->sequenceInstance = m_instance->id;
        m_instance->elementID = id;
        return element;
    }
};

TEST_F(InstanceTracksOnElementTest, TheElementsColourAlphaWordAndLayerOffsetReachTheInstance)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObj1);
    SequenceElement* element = Show(sequence, 5.0f);
    // Red sits in the lowest byte of the element's colour, as it does in the instance's blend, so
    // 0xFF0000FF arrives as 0x0000FF. The alpha comes from the element's separate field, here 0.5.
    element->colour = 0xFF0000FFu; // red only
    element->alpha = 0.5f;
    Spawn(sequence);
    CInstance* instance = LiveOf(kObj1)[0];
    // Moved well away from the origin, so that the write of position 0 can be seen. The expected x
    // is 0 and not 5: the offset is a reason to write the position but is not added to it.
    instance->SetPosition(99.0f, 99.0f);

    EvaluateAt(sequence, 2.0f, 1.0f, 1.0f);
    EXPECT_EQ(instance->imageBlend, 0x0000FFu);
    EXPECT_FLOAT_EQ(instance->imageAlpha, 0.5f);
    // The node sets no position, but the layer is offset: the instance goes
    // to the node's world position (the root matrix here is the identity).
    EXPECT_FLOAT_EQ(instance->x, 0.0f);
    EXPECT_FLOAT_EQ(instance->imageAngle, 0.0f);
}

// Position and blend are written only when there is cause to, so values set by other code survive.
// The rotation track is cause for the angle alone.
TEST_F(InstanceTracksOnElementTest, WithoutChangesAWhiteOpaqueElementLeavesTheInstanceAlone)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObj1);
    AddReal(track, kParamRotation, {{0.0f, 10.0f, {45.0f}}});
    SequenceElement* element = Show(sequence);
    Spawn(sequence);
    CInstance* instance = LiveOf(kObj1)[0];
    instance->SetPosition(99.0f, 98.0f);
    // Neither white nor the element's colour, so a blend written without need would show.
    instance->imageBlend = 0x123456u;

    EvaluateAt(sequence, 2.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(instance->x, 99.0f) << "no position bit anywhere";
    EXPECT_EQ(instance->imageBlend, 0x123456u);
    EXPECT_NEAR(instance->imageAngle, 45.0f, 1e-3f);

    // The change word of the element counts as cause for a position write, even with no position
    // track and no layer offset. The instance then jumps from 99 to the node's 0.
    element->changed = kSequenceChangedPosition;
    EvaluateAt(sequence, 3.0f, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(instance->x, 0.0f) << "the element's word moves it";
}

// An instance whose sprite plays a sequence of four one-frame images.
class InstanceTracksSpriteTest : public TracksTest
{
  protected:
    // The base set-up runs first, since NewSequence belongs to it. Image n is shown by a key of
    // length 1 at frame n, so a position on the sprite's sequence and an image index are the same
    // number.
    void SetUp() override
    {
        TracksTest::SetUp();
        Sprite_Init();
        m_sprite = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->frameCount = 4;
        CSequence* frames = NewSequence(4.0f);
        // Looping is what brings an image position beyond the last frame back: 5 on length 4
        // becomes 1.
        frames->loopmode = kLoopModeLoop;
        CSequenceBaseTrack* track = AddTrack(frames, kTrackTypeSpriteFrames);
        for (int32_t image = 0; image < 4; ++image)
        {
            auto* key = static_cast<CSpriteFramesTrackKey*>(TrackKey_New(kTrackTypeSpriteFrames));
            key->imageIndex = image;
            AddKey(track, float(image), 1.0f, key);
        }
        sprite->sequence = frames;
    }

    void TearDown() override
    {
        // The pointer has to be dropped before the sprites are reset and before the base clears
        // up, or the sprite would still hold a sequence that belongs to another table.
        Sprite_Get(m_sprite)->sequence = nullptr; // the table's sequence, not the sprite's
        Sprite_Init();
        TracksTest::TearDown();
    }

    int32_t m_sprite = -1;
};

// The image position is the speed summed up from the start of the key to the head, not added step
// by step. With a single evaluation from 1.5 to 2.5, adding one step would give only 2.
TEST_F(InstanceTracksSpriteTest, TheIntegratedImageSpeedPicksTheSpriteSequencesFrame)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 20.0f, kObj1);
    AddReal(track, kParamImageSpeed, {{0.0f, 20.0f, {2.0f}}});
    Spawn(sequence);
    CInstance* instance = LiveOf(kObj1)[0];
    // The sprite is set after the spawn, because the instance does not exist before it.
    instance->SetSpriteIndex(m_sprite);

    // 2 images per frame from frame 0: 2.5 frames in, image 5, wrapped on
    // the four-frame sequence to 1.
    EvaluateAt(sequence, 2.5f, 1.5f, 1.0f);
    EXPECT_FLOAT_EQ(instance->imageSpeed, 2.0f);
    EXPECT_FLOAT_EQ(instance->imageIndex, 1.0f);
}

TEST_F(InstanceTracksSpriteTest, AnAnimatedImageIndexIsTakenAsItIs)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 20.0f, kObj1);
    AddReal(track, kParamImageIndex, {{0.0f, 20.0f, {3.0f}}});
    Spawn(sequence);
    CInstance* instance = LiveOf(kObj1)[0];
    instance->SetSpriteIndex(m_sprite);
    // A speed that no track would produce here, so it stays 0.25 unless the evaluation writes to
    // it without a speed track.
    instance->imageSpeed = 0.25f;

    EvaluateAt(sequence, 2.5f, 1.5f, 1.0f);
    EXPECT_FLOAT_EQ(instance->imageIndex, 3.0f);
    EXPECT_FLOAT_EQ(instance->imageSpeed, 0.25f) << "no speed track";

    AddReal(track, kParamImageSpeed, {{0.0f, 20.0f, {2.0f}}});
    EvaluateAt(sequence, 3.5f, 2.5f, 1.0f);
    EXPECT_FLOAT_EQ(instance->imageIndex, 3.0f) << "the index track wins over the speed";
    EXPECT_FLOAT_EQ(instance->imageSpeed, 2.0f);
}

// Pausing cuts the link but destroys nothing. The map still knows the instance, so the evaluation
// after Resume takes it up again with no new spawn.
TEST_F(InstanceTracksTest, PauseReleasesTheInstancesAndTheNextEvaluationDrivesThemAgain)
{
    CSequence* sequence = NewSequence();
    AddObjectKey(AddTrack(sequence, kTrackTypeInstance), 0.0f, 10.0f, kObj1);
    Spawn(sequence);
    CInstance* instance = LiveOf(kObj1)[0];

    m_instance->Pause();
    EXPECT_TRUE(m_instance->paused);
    EXPECT_FALSE(DrivenBy(instance, m_instance));
    EXPECT_EQ(instance->sequenceInstance, nullptr);
    m_instance->Resume();
    EXPECT_FALSE(m_instance->paused);
    EvaluateAt(sequence, 2.0f, 1.0f, 1.0f);
    EXPECT_TRUE(DrivenBy(instance, m_instance));
}

TEST_F(InstanceTracksTest, SpawningOnALayerPutsTheInstancesThere)
{
    CSequence* sequence = NewSequence();
    AddObjectKey(AddTrack(sequence, kTrackTypeInstance), 0.0f, 10.0f, kObj1);
    CLayerRecord* layer = RoomLayers_CreateLayer(Room_CurrentLayers(), 50, "things");
    ASSERT_NE(layer, nullptr);

    // The two -1 arguments mean no override, so only the target layer differs from a plain spawn.
    Spawn(sequence, -1, -1, layer->id);
    ASSERT_EQ(LiveOf(kObj1).size(), 1u);
    EXPECT_EQ(LiveOf(kObj1)[0]->layerId, layer->id);
}

// An event can destroy the very sequence instance whose tracks are being walked. The spawning must
// notice this after each creation, stop before the next key and clean up the instance just made,
// which no longer has an owner.
TEST_F(InstanceTracksTest, ACreateEventThatDestroysTheSequenceInstanceEndsTheSpawning)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObjectWithCreate);
    AddObjectKey(track, 10.0f, 10.0f, kObjectWithCreate);
    Play(sequence);
    int creates = 0;
    // The event body needs the pointer before spawning starts, which is why Play is called on its
    // own above.
    CSequenceInstance* playing = m_instance;
    eventtest::Units().bodies[commandtest::kUnitCreate] = [&](CInstance*, CInstance*)
    {
        ++creates;
        g_SequenceManager.DestroyInstance(playing);
    };

    Spawn(sequence);
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(g_SequenceManager.GetInstance(playing->id), nullptr);
    EXPECT_TRUE(LiveOf(kObjectWithCreate).empty()) << "the instance made for a gone sequence is destroyed";
    // Breaking off in the middle of the walk must still pop the path entries pushed so far.
    EXPECT_EQ(TrackPathStack_Depth(), 0);
}

// The destroy event calls back into the destruction already under way. The nested call must not
// run events a second time, so two instances give a count of exactly 2.
TEST_F(InstanceTracksTest, ADestroyEventThatDestroysTheSequenceInstanceAgainRunsOncePerInstance)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObjectWithDestroy);
    AddObjectKey(track, 10.0f, 10.0f, kObjectWithDestroy);
    Spawn(sequence);
    ASSERT_EQ(LiveOf(kObjectWithDestroy).size(), 2u);
    int destroys = 0;
    CSequenceInstance* playing = m_instance;
    eventtest::Units().bodies[commandtest::kUnitDestroy] = [&](CInstance*, CInstance*)
    {
        ++destroys;
        g_SequenceManager.DestroyInstance(playing);
    };

    g_SequenceManager.DestroyInstance(playing);
    EXPECT_EQ(destroys, 2);
    EXPECT_TRUE(LiveOf(kObjectWithDestroy).empty());
    EXPECT_EQ(g_SequenceManager.GetInstance(playing->id), nullptr);
    // An entry that has been dealt with holds -1, so a later pass over the map finds no id to
    // destroy again.
    for (auto& entry : playing->instanceMap.map)
        EXPECT_EQ(entry.value.instanceId, -1);
}

// The nesting is both direct, a within a, and indirect, a within b within a. A sequence already on
// the current way down is not entered again; without that check the walk would never end.
TEST_F(InstanceTracksTest, ASelfNestingSequenceIsWalkedOnce)
{
    CSequence* a = NewSequence(20.0f);
    CSequence* b = NewSequence(20.0f);
    AddObjectKey(AddTrack(a, kTrackTypeInstance), 0.0f, 10.0f, kObj1);
    AddSequenceKey(AddTrack(a, kTrackTypeSequence), 0.0f, 10.0f, a);
    AddSequenceKey(AddTrack(a, kTrackTypeSequence), 0.0f, 10.0f, b);
    AddObjectKey(AddTrack(b, kTrackTypeInstance), 0.0f, 10.0f, kObj2);
    AddSequenceKey(AddTrack(b, kTrackTypeSequence), 0.0f, 10.0f, a);

    std::vector<int32_t> objects;
    a->GetObjects(&objects);
    // Tracks added last are walked first: a meets the key to b, which gives object 2, then skips
    // the key to itself, and reaches its own object 1 last.
    EXPECT_EQ(objects, (std::vector<int32_t>{kObj2, kObj1}));
    Spawn(a);
    EXPECT_EQ(LiveOf(kObj1).size(), 1u);
    EXPECT_EQ(LiveOf(kObj2).size(), 1u);
    EvaluateAt(a, 2.0f, 1.0f, 1.0f);
    EXPECT_EQ(TrackPathStack_Depth(), 0);
}

TEST_F(InstanceTracksTest, GetObjectsListsDistinctObjectsInWalkOrder)
{
    CSequence* nested = NewSequence(10.0f);
    AddObjectKey(AddTrack(nested, kTrackTypeInstance), 0.0f, 5.0f, kObj1);
    AddObjectKey(AddTrack(nested, kTrackTypeInstance), 0.0f, 5.0f, 2);

    CSequence* sequence = NewSequence();
    // Tracks go to the front: added last, walked first.
    auto* clip = AddTrack<CSequenceClipMaskTrack>(sequence, kTrackTypeClipMask);
    // Mask and subject are made on their own and handed to the clip track. They are not in the
    // sequence's track list, so the walk reaches them only through the clip track.
    CSequenceBaseTrack* mask = SequenceTrack_New(kTrackTypeInstance);
    AddObjectKey(mask, 0.0f, 5.0f, 4);
    clip->SetMaskTrack(mask);
    CSequenceBaseTrack* subject = SequenceTrack_New(kTrackTypeGroup);
    AddObjectKey(AddSubTrack(subject, kTrackTypeInstance), 0.0f, 5.0f, 6);
    clip->SetSubjectTrack(subject);
    AddSequenceKey(AddTrack(sequence, kTrackTypeSequence), 0.0f, 10.0f, nested);
    CSequenceBaseTrack* first = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(first, 0.0f, 5.0f, 3);
    AddObjectKey(first, 5.0f, 5.0f, kObj1);
    AddObjectKey(first, 9.0f, 5.0f, 3);
    // A key without an object, marked -1, must not show up in the list.
    AddObjectKey(first, 20.0f, 5.0f, -1);
    AddObjectKey(AddSubTrack(first, kTrackTypeInstance), 0.0f, 5.0f, kObj5);

    // The 99 shows that the list is emptied first and not appended to.
    std::vector<int32_t> objects{99};
    sequence->GetObjects(&objects);
    // The first track gives 3 and 1, drops the repeated 3 and the -1, then its sub-track gives 5.
    // The nested sequence adds 2, its object 1 being known already, and the clip track adds 4 and
    // 6.
    EXPECT_EQ(objects, (std::vector<int32_t>{3, kObj1, kObj5, 2, 4, 6}));
    EXPECT_EQ(TrackPathStack_Depth(), 0);
}

TEST_F(InstanceTracksTest, TheWiringHandsTheTrackEvaluationsToTheInstance)
{
    const SequenceEvalServices& services = SequenceEval_Services();
    ASSERT_NE(services.evaluateInstanceTrack, nullptr);
    ASSERT_NE(services.evaluateAudioTrack, nullptr);
    // The wiring fills the whole table.
    EXPECT_NE(services.wrapHeadPosition, nullptr);
    EXPECT_NE(services.frameRate, nullptr);

    // The evaluation reaches the instance, which drives its object instance.
    CSequence* sequence = NewSequence(10.0f);
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    AddObjectKey(track, 0.0f, 10.0f, kObj1);
    Spawn(sequence);
    EvaluateAt(sequence, 1.0f, 0.0f, 1.0f);
    ASSERT_EQ(LiveOf(kObj1).size(), 1u);
    TrackEvalNode* node = Top();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->asset1.index, LiveOf(kObj1)[0]->id);

    // Without an instance nothing is driven: the node keeps what it holds.
    node->asset1.index = 77;
    node->asset2.index = 78;
    Matrix world;
    Matrix_BuildIdentity(&world);
    // The first member, the sequence instance, is null while the sequence, track and node are
    // real, so the null instance alone must stop both services.
    const SequenceTrackEvalCall call{nullptr, sequence, track, node, 1.0f, 0.0f, 1.0f, &world};
    services.evaluateInstanceTrack(call);
    services.evaluateAudioTrack(call);
    EXPECT_EQ(node->asset1.index, 77);
    EXPECT_EQ(node->asset2.index, 78);
}

} // namespace
} // namespace seqtest
