// Shared fixture of the instance-track and audio-track tests: the evaluation
// fixture (sequences built from tracks and keys, an instance playing them)
// over a live room whose objects are made by the game-data writer (the
// instance-command fixture), with the evaluation services wired as the
// running game has them.
#pragma once

#include "SequenceEvaluateTestSupport.h"

#include "tests/Files/Run/InstanceCommandTestFixture.h"

#include "Files/Code/Instance.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/Wiring.h"

#include <string>
#include <vector>

namespace seqtest
{

// The room half: the instance-command fixture driven by the tracks fixture.
class TracksRoomPart final : public commandtest::CommandTest
{
  public:
    void TestBody() override {}
    // With layers, as the instance-command layer tests have them.
    void Up()
    {
        SetUp();
        RoomLayers_ForceLayerSystem(1);
        RoomLayers_InitPools();
    }
    void Down()
    {
        // The instances leave their layers before the pools go.
        InstanceIdMap_DeleteAll();
        Room_SetCurrent(nullptr, -1);
        delete m_room;
        m_room = nullptr;
        RoomLayers_FreePools();
        TearDown();
    }
    void Load(const GameDataObjects& objects) { LoadWith(objects, {}); }
    CRoomRecord* LiveRoom() const { return m_room; }
};

// Objects 0..7 ("obj0" ...); object 7 runs unit kUnitCreate on Create,
// object 6 unit kUnitDestroy on Destroy.
constexpr int32_t kTracksObjectCount = 8;
constexpr int32_t kObjectWithCreate = 7;
constexpr int32_t kObjectWithDestroy = 6;

class TracksTest : public EvaluateTest
{
  protected:
    void SetUp() override
    {
        EvaluateTest::SetUp();
        m_room.Up();
        GameDataObjects objects;
        for (int32_t i = 0; i < kTracksObjectCount; ++i)
        {
            const std::string name = "obj" + std::to_string(i);
            GameDataObject object = eventtest::Obj(name.c_str());
            if (i == kObjectWithCreate)
                object.events[kEventCreate] = {eventtest::On(0, commandtest::kUnitCreate)};
            if (i == kObjectWithDestroy)
                object.events[kEventDestroy] = {eventtest::On(0, commandtest::kUnitDestroy)};
            objects.push_back(object);
        }
        m_room.Load(objects);
        Wire_SequenceEvalServices();
    }

    void TearDown() override
    {
        m_room.Down();
        EvaluateTest::TearDown();
    }

    // Keys of instance and audio tracks.
    static void AddObjectKey(CSequenceBaseTrack* track, float frame, float length, int32_t object)
    {
        auto* key = static_cast<CInstanceTrackKey*>(TrackKey_New(kTrackTypeInstance));
        key->objectIndex = object;
        AddKey(track, frame, length, key);
    }

    // What the step does before the first evaluation.
    void Spawn(CSequence* sequence, int32_t replaceObject = -1, int32_t replacement = -1, int32_t layerId = -1)
    {
        if (m_instance == nullptr)
            Play(sequence);
        TrackPathScope scope(sequence);
        m_instance->SpawnTrackInstances(sequence->firstTrack, replaceObject, replacement, layerId);
        m_instance->CreateAudioEmitters(sequence->firstTrack);
    }

    // Evaluation as the step does it, in a direction of choice.
    void EvaluateAt(CSequence* sequence, float head, float lastHead, float direction)
    {
        Matrix root;
        Matrix_BuildIdentity(&root);
        TrackPathScope scope(sequence);
        m_instance->EvaluateTrack(sequence, head, lastHead, direction, &m_instance->activeTracks, nullptr, &root,
                                  nullptr, sequence->firstTrack, false);
    }

    // The room's instances of an object that are not marked destroyed, in
    // creation order.
    std::vector<CInstance*> LiveOf(int32_t object) const
    {
        std::vector<CInstance*> found;
        for (CInstance* i = m_room.LiveRoom()->activeFirst; i != nullptr; i = i->roomNext)
        {
            if (i->objectIndex == object && (i->instanceFlags & kInstanceFlagDestroyed) == 0)
                found.push_back(i);
        }
        return found;
    }

    bool DrivenBy(const CInstance* instance, const CSequenceInstance* owner) const
    {
        return instance->sequenceInstance == owner && (instance->instanceFlags & kInstanceFlagInSequence) != 0;
    }

    static bool Visible(const CInstance* instance) { return (instance->instanceFlags & kInstanceFlagVisible) != 0; }

    TracksRoomPart m_room;
};

} // namespace seqtest
