// Particle systems on the layers of a live room: creation, depth changes
// after the phase, moving to a layer and following layers across rooms.
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleSystemLayer.h"
#include "tests/Files/Room/LayerTestSupport.h"

// Runs particle systems against two sets of room layers: the base fixture's m_room, which starts
// as the current room, and m_next, reached through a room index. The layer services find both
// through these globals, so reassigning the current one is what changes the room. Tests create a
// system, change its depth or layer, and compare a text dump of the layers with the expected one.
// A depth change shows in the dump after ParticleSystems_ApplyDepthChanges, while a layer change
// shows at once.
CRoomLayers* g_ParticleCurrentRoom = nullptr;
CRoomLayers* g_ParticleOtherRoom = nullptr;
// The one index that the roomAt service below resolves; for other indexes it returns null.
constexpr int32_t kOtherRoomIndex = 7;

class ParticleSystemLayerTest : public LayerTest
{
  protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        ASSERT_TRUE(RoomLayers_InitState(&m_next));
        g_ParticleCurrentRoom = &m_room;
        g_ParticleOtherRoom = &m_next;
        LayerServices services{};
        services.currentRoom = []() { return g_ParticleCurrentRoom; };
        services.roomAt = [](int32_t index) { return index == kOtherRoomIndex ? g_ParticleOtherRoom : nullptr; };
        RoomLayers_SetServices(&services);
    }

    // Some tests leave the target room or the layer system switch changed, and a failed ASSERT can
    // leave a test early, so both are put back here and not in the tests.
    void TearDown() override
    {
        LayerTargetRoom = -1;
        RoomLayers_ForceLayerSystem(1);
        // Particle systems can have elements on the layers of either room, so they are reset while
        // both rooms still exist.
        Particles_Reset();
        RoomLayers_TermState(&m_next);
        LayerTest::TearDown();
    }

    // The room change as the game loop runs it, with `next` becoming current.
    void ChangeRoom(CRoomLayers* next)
    {
        // The order matters: the end step runs while the old room is still current, and the start
        // step must already find the new one.
        ParticleSystems_RoomEnd();
        g_ParticleCurrentRoom = next;
        ParticleSystems_RoomStart();
    }

    // "depth[m]: p ..." per layer of that room, as Dump shows the current one.
    static std::string DumpOf(const CRoomLayers* room)
    {
        std::string text;
        for (const CLayerRecord* l = room->first; l != nullptr; l = l->next)
        {
            text += std::to_string(l->depth) + (l->managed ? "m" : "") + ":";
            // Another kind of element prints as a question mark, so a stray one makes the
            // comparison fail. A layer without elements still prints its line, such as "30:".
            for (const LayerElement* e = l->elements.first; e != nullptr; e = e->next)
                text += e->kind == kLayerElementParticle ? " p" : " ?";
            text += "\n";
        }
        return text;
    }

    CRoomLayers m_next{};
};

TEST_F(ParticleSystemLayerTest, NewSystemSitsOnManagedLayerAtDepthZero)
{
    // Passing -1 names no layer, so the system gets a managed one. The second argument is the
    // persistence that decides whether it outlives a room change.
    int32_t s = ParticleSystem_Create(-1, true);
    ASSERT_TRUE(ParticleSystem_Exists(s));
    EXPECT_EQ(Dump(), "0m: p\n");
    CLayerRecord* layer = RoomLayers_FindLayerAtDepth(&m_room, 0, true);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(ParticleSystem_GetLayer(s), layer->id);
    EXPECT_EQ(static_cast<ParticleElement*>(layer->elements.first)->system, s);
}

TEST_F(ParticleSystemLayerTest, DepthChangeMovesTheSystemOnlyWhenThePhaseEnds)
{
    int32_t s = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(s, -40.0f);
    // A second change before the phase ends replaces the first: one change is pending, and -40 is
    // not seen in any dump.
    ParticleSystem_SetDepth(s, -100.5f);
    EXPECT_EQ(ParticleSystems_PendingDepthChanges(), 1);
    EXPECT_EQ(Dump(), "0m: p\n");
    ParticleSystems_ApplyDepthChanges();
    // The layer depth is a whole number: -100.5 ends at -100, where rounding down would give -101.
    EXPECT_EQ(Dump(), "-100m: p\n");
    EXPECT_EQ(ParticleSystems_PendingDepthChanges(), 0);
}

TEST_F(ParticleSystemLayerTest, WithLayerSystemOffNoElementIsMadeOrMoved)
{
    // Switched off before the creation, since a system made earlier would already have its element
    // on a layer.
    RoomLayers_ForceLayerSystem(0);
    int32_t s = ParticleSystem_Create(-1, true);
    ASSERT_TRUE(ParticleSystem_Exists(s));
    ParticleSystem_SetDepth(s, -100.0f);
    ParticleSystems_ApplyDepthChanges();
    EXPECT_EQ(Dump(), "");
    EXPECT_EQ(ParticleSystem_GetLayer(s), -1);
}

TEST_F(ParticleSystemLayerTest, SystemOnAGivenLayerTakesItsDepth)
{
    CLayerRecord* fx = RoomLayers_CreateLayer(&m_room, 50, "FX");
    int32_t s = ParticleSystem_Create(fx->id, false);
    ASSERT_TRUE(ParticleSystem_Exists(s));
    EXPECT_EQ(ParticleSystem_GetLayer(s), fx->id);
    EXPECT_EQ(ParticleSystem_Get(s)->depth, 50.0f);
    // An id without a layer makes creation fail with -1, and the count of one below shows that the
    // failed call leaves no system behind.
    EXPECT_EQ(ParticleSystem_Create(fx->id + 100, false), -1);
    EXPECT_EQ(ParticleSystems_CountInUse(), 1);
    EXPECT_EQ(Dump(), "50: p\n");
}

TEST_F(ParticleSystemLayerTest, SystemOnALayerOfAnotherRoomGoesToAManagedLayerHere)
{
    CLayerRecord* there = RoomLayers_CreateLayer(&m_next, 30, "FX");
    // The id is now looked up in the other room. The layer there exists but stays empty, and the
    // system lands at depth 0 here, not at that layer's 30.
    LayerTargetRoom = kOtherRoomIndex;
    int32_t s = ParticleSystem_Create(there->id, false);
    ASSERT_TRUE(ParticleSystem_Exists(s));
    EXPECT_EQ(Dump(), "0m: p\n");
    EXPECT_EQ(DumpOf(&m_next), "30:\n");
}

TEST_F(ParticleSystemLayerTest, ClearWithLayerResetReturnsToDepthZero)
{
    CLayerRecord* fx = RoomLayers_CreateLayer(&m_room, 50, "FX");
    int32_t s = ParticleSystem_Create(fx->id, true);
    ParticleSystem_Clear(s, true);
    // The layer at 50 stays although it is now empty, because it is not a managed one.
    EXPECT_EQ(Dump(), "0m: p\n50:\n");
    EXPECT_EQ(ParticleSystem_Get(s)->depth, 0.0f);
}

TEST_F(ParticleSystemLayerTest, DestroyRemovesTheElementAndItsManagedLayer)
{
    int32_t s = ParticleSystem_Create(-1, true);
    ParticleSystem_Destroy(s);
    EXPECT_FALSE(ParticleSystem_Exists(s));
    // The managed layer goes with its last element, so not even an empty "0m:" line is left.
    EXPECT_EQ(Dump(), "");
}

// A missing layer or one of another room used to leave the system on no
// layer at all (updated but never drawn) until the next room start.
TEST_F(ParticleSystemLayerTest, SetLayerToAnUnreachableLayerKeepsTheSystemOnAManagedLayer)
{
    struct Case
    {
        const char* what;
        int32_t targetRoom;
    };
    const Case cases[] = {{"missing layer", -1}, {"layer of another room", kOtherRoomIndex}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CLayerRecord* there = RoomLayers_CreateLayer(&m_next, 30, c.what);
        int32_t s = ParticleSystem_Create(-1, true);
        // Moved away from zero first, so that the expected -20 can be told from both the default
        // depth 0 and the unreachable layer's 30.
        ParticleSystem_SetDepth(s, -20.0f);
        ParticleSystems_ApplyDepthChanges();
        LayerTargetRoom = c.targetRoom;
        // With no target room the id is made unknown by adding 1000; otherwise it is a real id
        // that belongs to the other room.
        ParticleSystem_SetLayer(s, c.targetRoom == -1 ? there->id + 1000 : there->id);
        // Set back before the checks, and so that the next round creates its system with no target
        // room.
        LayerTargetRoom = -1;
        EXPECT_EQ(Dump(), "-20m: p\n");
        EXPECT_NE(ParticleSystem_GetLayer(s), -1);
        ParticleSystem_Destroy(s);
    }
}

TEST_F(ParticleSystemLayerTest, SetLayerMovesTheSystemAndTakesTheLayerDepth)
{
    CLayerRecord* fx = RoomLayers_CreateLayer(&m_room, 70, "FX");
    int32_t s = ParticleSystem_Create(-1, true);
    ParticleSystem_SetLayer(s, fx->id);
    // The managed layer at depth 0 is gone as soon as the system leaves it, and no pending depth
    // change has to be applied.
    EXPECT_EQ(Dump(), "70: p\n");
    EXPECT_EQ(ParticleSystem_GetLayer(s), fx->id);
    EXPECT_EQ(ParticleSystem_Get(s)->depth, 70.0f);
}

TEST_F(ParticleSystemLayerTest, PersistentSystemFollowsItsLayerNameIntoTheNextRoom)
{
    struct Case
    {
        const char* what;
        const char* nextLayer;  // null: the next room has no layer
        const char* expected;
    };
    // With a match, the system takes the depth of the layer it finds, 10. Without one, a layer of
    // the same name appears at the old depth, 50; it prints without the "m", so it is not a
    // managed layer.
    const Case cases[] = {
        {"next room has the name in other case", "fx", "10: p\n"},
        {"next room lacks the name", nullptr, "50: p\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The round before left layers in both rooms and m_next as the current room, so each round
        // empties both and makes m_room current again.
        RoomLayers_FreeAll(&m_room);
        ASSERT_TRUE(RoomLayers_ResetMaps(&m_room));
        RoomLayers_FreeAll(&m_next);
        ASSERT_TRUE(RoomLayers_ResetMaps(&m_next));
        g_ParticleCurrentRoom = &m_room;
        if (c.nextLayer != nullptr)
            RoomLayers_CreateLayer(&m_next, 10, c.nextLayer);
        CLayerRecord* fx = RoomLayers_CreateLayer(&m_room, 50, "FX");
        int32_t s = ParticleSystem_Create(fx->id, true);
        ChangeRoom(&m_next);
        ASSERT_TRUE(ParticleSystem_Exists(s));
        EXPECT_EQ(DumpOf(&m_next), c.expected);
        CLayerRecord* layer = RoomLayers_FindLayer(&m_next, ParticleSystem_GetLayer(s));
        ASSERT_NE(layer, nullptr);
        EXPECT_STRCASEEQ(layer->name, "FX");
        // Dump still shows m_room, the room that was left: its layer stays, but the system's
        // element is gone.
        EXPECT_EQ(Dump(), "50:\n");
        // Destroyed before the next round frees the layer that it sits on.
        ParticleSystem_Destroy(s);
    }
}

TEST_F(ParticleSystemLayerTest, PersistentSystemOnAManagedLayerLandsAtItsDepth)
{
    int32_t s = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(s, 25.0f);
    ParticleSystems_ApplyDepthChanges();
    ChangeRoom(&m_next);
    // A managed layer is followed by depth and not by name, so the system gets a new managed layer
    // at 25, and the old one goes.
    EXPECT_EQ(DumpOf(&m_next), "25m: p\n");
    EXPECT_EQ(Dump(), "");
}

TEST_F(ParticleSystemLayerTest, NonPersistentSystemIsGoneAfterTheRoomChange)
{
    CLayerRecord* fx = RoomLayers_CreateLayer(&m_room, 50, "FX");
    int32_t s = ParticleSystem_Create(fx->id, false);
    ChangeRoom(&m_next);
    EXPECT_FALSE(ParticleSystem_Exists(s));
    // No layer is made in the next room for a system that does not survive, while its old layer
    // stays behind empty.
    EXPECT_EQ(DumpOf(&m_next), "");
    EXPECT_EQ(Dump(), "50:\n");
}
