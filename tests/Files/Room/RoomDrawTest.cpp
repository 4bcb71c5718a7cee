// The room drawer's order of events, without a GPU: which Draw-type events a
// frame raises and in which order, which instances receive them (by depth in
// a room without layers, by layer otherwise), the views they run under, the
// layer walk's shortcut while no layer has had a script, the effect hooks and
// layer scripts around a layer, and the depth merge of instances with
// particle systems.
#include "Files/Room/RoomDraw.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Room/RoomDrawInternal.h"
#include "Files/Room/RoomViews.h"
#include "Files/Run/GameState.h"
#include "Files/Run/Wiring.h"
#include "tests/Files/Room/RoomFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using roomtest::Obj;
using roomtest::On;

namespace
{

constexpr int32_t kDraw = 8;
constexpr int kRecorder = 0;   // records each run (every test object's events use it)
constexpr int kDeactivate = 1; // deactivates self
constexpr int32_t kEffectMarker = 7;

// The events a full drawer object has, in the order a frame raises them.
const std::vector<int32_t> kFrameOrder = {kRoomDrawEventPreDraw, kRoomDrawEventBegin,    kRoomDrawEventDraw,
                                          kRoomDrawEventEnd,     kRoomDrawEventPostDraw, kRoomDrawEventGUIBegin,
                                          kRoomDrawEventGUI,     kRoomDrawEventGUIEnd};

// What ran: "<event number>:<instance id>" per event, and the hooks.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

GameDataObject Drawer(const char* name, int32_t depth, const std::vector<int32_t>& events)
{
    GameDataObject object = Obj(name);
    object.depth = depth;
    for (int32_t number : events)
        object.events[kDraw].push_back(On(number, kRecorder));
    return object;
}

GameDataRoomLayer InstanceLayer(const char* name, int32_t id, int32_t depth, const std::vector<int32_t>& instances)
{
    GameDataRoomLayer layer;
    layer.name = std::string(name);
    layer.id = id;
    layer.type = kGameDataLayerInstances;
    layer.depth = depth;
    layer.instances = instances;
    return layer;
}

ZkObjectBase* s_Effect = nullptr;

ZkObjectBase* EffectOf(const RValue* value)
{
    return RValue_Kind(value) == kRValueReal && RValue_ToInt32(value) == kEffectMarker ? s_Effect : nullptr;
}

template <int Begin> void EffectMember(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    result = RValue_MakeUndefined();
    const EventContext context = Event_GetContext();
    Log().push_back(std::string(Begin ? "fx-begin " : "fx-end ") + std::to_string(argc == 1 ? ZkGI32(args, 0) : -99) +
                    " ctx " + std::to_string(context.object) + "/" + std::to_string(context.type) + "/" +
                    std::to_string(context.number));
}

float s_ParticleDepths[3] = {};
int s_ParticleCount = 0;

float ParticleMax()
{
    return s_ParticleCount > 0 ? s_ParticleDepths[0] : kRoomParticleDepthNone;
}

float ParticleBelow(float depth)
{
    for (int i = 0; i < s_ParticleCount; ++i)
        if (s_ParticleDepths[i] < depth)
            return s_ParticleDepths[i];
    return kRoomParticleDepthNone;
}

void ParticleDraw(float depth)
{
    Log().push_back("particles " + std::to_string(static_cast<int>(depth)) + " at " +
                    std::to_string(static_cast<int>(Gfx_GetDepth())));
}

class RoomDrawTest : public roomtest::RoomTest
{
  protected:
    void SetUp() override
    {
        RoomTest::SetUp();
        Log().clear();
        m_savedSurface = g_AppSurfaceSettings;
        g_AppSurfaceSettings.enabled = false;
        g_AppSurfaceSettings.enabledLastFrame = false;
        g_GameState.cursorSprite = -1;
        eventtest::Units().bodies[kRecorder] = [](CInstance* self, CInstance*)
        {
            const EventContext context = Event_GetContext();
            Log().push_back(std::to_string(context.number) + ":" + std::to_string(self->id));
            m_views.push_back(g_RoomCurrentView);
            m_depths.push_back(Gfx_GetDepth());
        };
        eventtest::Units().bodies[kDeactivate] = [](CInstance* self, CInstance*)
        {
            Log().push_back("deactivate " + std::to_string(self->id));
            self->instanceFlags |= kInstanceFlagDeactivated;
        };
        m_views.clear();
        m_depths.clear();
    }

    void TearDown() override
    {
        RoomDraw_SetServices(nullptr);
        ForcedDrawDepth = ForcedDrawDepthSetting{0, 0.0f};
        if (LayerScriptInstance != nullptr)
            m_seen.insert(LayerScriptInstance);
        LayerScriptInstance = nullptr;
        Room_SetCurrent(nullptr, -1);
        g_AppSurfaceSettings = m_savedSurface;
        RoomTest::TearDown();
        // The effect goes before the methods its members name, so that no
        // object is left behind that refers to a freed one.
        if (s_Effect != nullptr)
            GC_FreeObject(s_Effect, false);
        s_Effect = nullptr;
        delete m_function[0];
        delete m_function[1];
        if (m_names)
        {
            ObjectMembers_SetModelServices(nullptr);
            ObjectMembers_SetVariableNameServices(nullptr);
            Variable_FreeTables();
            Variable_SetByteCodeVersionFlag(false);
        }
        s_ParticleCount = 0;
    }

    // Loads the objects and one room and makes it the current room.
    CRoomRecord* Start(const GameDataObjects& objects, const GameDataRoom& room)
    {
        EXPECT_TRUE(Load(objects, {room}));
        return StartRoom(0);
    }

    // Only the entries that are events ("<number>:<id>").
    static std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        for (const std::string& line : Log())
            if (line.find(':') != std::string::npos && line.find(' ') == std::string::npos)
                events.push_back(line);
        return events;
    }

    static std::vector<std::string> Expect(const std::vector<int32_t>& numbers, int32_t id)
    {
        std::vector<std::string> lines;
        for (int32_t number : numbers)
            lines.push_back(std::to_string(number) + ":" + std::to_string(id));
        return lines;
    }

    RValue Method(int index, ScriptRefNativeHandler handler)
    {
        if (m_function[index] == nullptr)
            m_function[index] = new CScriptRef(0, kRValueUnset);
        m_function[index]->nativeHandler = handler;
        RValue value = RValue_MakeKind(kRValueObject);
        value.ptr = m_function[index];
        return value;
    }

    // An effect whose "layer_begin" and "layer_end" members log their calls;
    // a layer whose effect value is the marker has it.
    void InstallEffect()
    {
        // Member names come from the user-variable name list.
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        Wire_VariableNameServices();
        Properties_InstallServices();
        Wire_ObjectModelServices();
        m_names = true;
        RValue object = RValue_MakeUndefined();
        JS_NewPlainObject(&object);
        s_Effect = static_cast<ZkObjectBase*>(object.ptr);
        RValue begin = Method(0, EffectMember<1>);
        RValue end = Method(1, EffectMember<0>);
        *s_Effect->GetOrAddMemberByName(kLayerEffectBeginMember) = begin;
        *s_Effect->GetOrAddMemberByName(kLayerEffectEndMember) = end;
        ASSERT_NE(Object_TryGetMember(s_Effect, kLayerEffectBeginMember, nullptr), nullptr);
        RoomDrawServices services = {};
        services.effectStruct = EffectOf;
        RoomDraw_SetServices(&services);
    }

    static void GiveEffect(CRoomRecord* room)
    {
        for (CLayerRecord* layer = room->layers.first; layer != nullptr; layer = layer->next)
            layer->effect = RValue_MakeReal(kEffectMarker);
    }

    static inline std::vector<int32_t> m_views;
    static inline std::vector<float> m_depths;
    AppSurfaceSettings m_savedSurface = {};
    CScriptRef* m_function[2] = {nullptr, nullptr};
    bool m_names = false;
};

// ---- A frame -------------------------------------------------------------------------------

TEST_F(RoomDrawTest, AFrameRaisesEveryDrawTypeEventOnceInItsOrder)
{
    for (int on : {0, 1})
    {
        SCOPED_TRACE(on ? "layers" : "no layers");
        RoomLayers_ForceLayerSystem(on);
        GameDataRoom room = PlacedRoom("r", {{0, 100001}});
        if (on)
            room.layers = {InstanceLayer("Instances", 1, 0, {100001})};
        Start({Drawer("drawer", 0, kFrameOrder)}, room);
        Log().clear();
        DrawRoom();
        EXPECT_EQ(Events(), Expect(kFrameOrder, 100001));
        Room_SetCurrent(nullptr, -1);
        RoomLive_Delete(0);
        Room_FreeAll();
    }
}

TEST_F(RoomDrawTest, WithoutACurrentRoomNothingIsDrawn)
{
    DrawRoom();
    EXPECT_TRUE(Log().empty());
}

// ---- Rooms without layers: by depth --------------------------------------------------------

TEST_F(RoomDrawTest, WithoutLayersTheGreatestDepthDrawsFirstAndOnlyLiveVisibleInstancesReceive)
{
    // obj deep (30), mid (10), near (-5); mid's extra instances are hidden,
    // marked for deletion and deactivated.
    GameDataRoom room = PlacedRoom("r", {{1, 100001}, {2, 100002}, {0, 100003}, {1, 100004}, {1, 100005}, {1, 100006}});
    CRoomRecord* live = Start({Drawer("near", -5, {0}), Drawer("mid", 10, {0}), Drawer("deep", 30, {0})}, room);
    const struct
    {
        int32_t id;
        uint32_t clear;
        uint32_t set;
    } changes[] = {
        {100004, kInstanceFlagVisible, 0},
        {100005, 0, kInstanceFlagDestroyed},
        {100006, 0, kInstanceFlagDeactivated},
    };
    for (CInstance* i = live->activeFirst; i != nullptr; i = i->roomNext)
        for (const auto& change : changes)
            if (i->id == change.id)
                i->instanceFlags = (i->instanceFlags & ~change.clear) | change.set;

    Room_PerformDrawEvent(Gfx_GetViewBounds(), kDraw, kRoomDrawEventDraw);
    EXPECT_EQ(Events(), (std::vector<std::string>{"0:100002", "0:100001", "0:100003"}));
}

TEST_F(RoomDrawTest, LegacyDrawingMergesParticleSystemsByDepthWithInstancesFirstOnEqualDepth)
{
    GameDataRoom room = PlacedRoom("r", {{1, 100001}, {0, 100002}});
    Start({Drawer("near", -5, {0}), Drawer("mid", 10, {0})}, room);
    // Systems at 20 (above every instance), 10 (equal to "mid": after it)
    // and -20 (below every instance: drawn last).
    s_ParticleDepths[0] = 20.0f;
    s_ParticleDepths[1] = 10.0f;
    s_ParticleDepths[2] = -20.0f;
    s_ParticleCount = 3;
    RoomDrawServices services = {};
    services.particleMaxDrawDepth = ParticleMax;
    services.particleNextDrawDepthBelow = ParticleBelow;
    services.particleDrawAtDepth = ParticleDraw;
    RoomDraw_SetServices(&services);
    const std::vector<std::string> expected = {"particles 20 at 20", "0:100001", "particles 10 at 10", "0:100002",
                                               "particles -20 at -20"};

    Room_DrawLegacy(Gfx_GetViewBounds());
    EXPECT_EQ(Log(), expected);
    Log().clear();
    Room_DrawInstancesAndParticles(Gfx_GetViewBounds());
    EXPECT_EQ(Log(), expected);
    Log().clear();
    Room_DrawInstances(Gfx_GetViewBounds());
    EXPECT_EQ(Log(), (std::vector<std::string>{"0:100001", "0:100002"}));
}

TEST_F(RoomDrawTest, LegacyItemsDrawAtTheirDepthCappedBelowTheBackgrounds)
{
    GameDataRoom room = PlacedRoom("r", {{0, 100001}, {1, 100002}});
    Start({Drawer("far", 15000, {0}), Drawer("near", -300, {0})}, room);
    Room_DrawInstances(Gfx_GetViewBounds());
    EXPECT_EQ(m_depths, (std::vector<float>{kRoomLegacyItemDepthMax, -300.0f}));
}

// ---- Views ------------------------------------------------------------------------------------

TEST_F(RoomDrawTest, EachVisibleViewDrawsTheRoomAndTheGUIFollowsOnce)
{
    GameDataRoom room = PlacedRoom("r", {{0, 100001}});
    room.enableViews = true;
    room.views.resize(3);
    room.views[0].visible = true;
    room.views[2].visible = true;
    Start({Drawer("drawer", 0, {kRoomDrawEventDraw, kRoomDrawEventGUI})}, room);
    DrawRoom();
    EXPECT_EQ(Events(), (std::vector<std::string>{"0:100001", "0:100001", "64:100001"}));
    ASSERT_EQ(m_views.size(), 3u);
    EXPECT_EQ(m_views[0], 0);
    EXPECT_EQ(m_views[1], 2);
    EXPECT_EQ(g_RoomCurrentView, 0);
    EXPECT_FALSE(g_RoomDrawingGUI);
}

TEST_F(RoomDrawTest, WithViewsEnabledButNoneVisibleOnlyTheWindowPassesRun)
{
    GameDataRoom room = PlacedRoom("r", {{0, 100001}});
    room.enableViews = true;
    room.views.resize(2);
    Start({Drawer("drawer", 0, kFrameOrder)}, room);
    DrawRoom();
    EXPECT_EQ(Events(), Expect({kRoomDrawEventPreDraw, kRoomDrawEventPostDraw, kRoomDrawEventGUIBegin,
                                kRoomDrawEventGUI, kRoomDrawEventGUIEnd},
                               100001));
}

// ---- Rooms with layers ---------------------------------------------------------------------

// A run's collector for one test: a root container held in every generation,
// as the global object holds it, so that copying a room roots the instances
// it makes. Objects earlier tests left registered are rooted too, and objects
// are freed at once rather than on the release thread, so the test's full
// collections free exactly what the test made and left unrooted.
class CollectorRun
{
  public:
    CollectorRun()
        : m_savedRelease(g_GCSettings.backgroundRelease), m_savedWantedRelease(g_GCSettings.wantedBackgroundRelease)
    {
        g_GCSettings.backgroundRelease = 0;
        g_GCSettings.wantedBackgroundRelease = 0;
        std::vector<ZkObjectBase*> kept;
        for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
        {
            if (ZkObjectBase* object = ObjectSlotTable_Get(i))
                kept.push_back(object);
        }
        m_container = new GCObjectContainer();
        kept.push_back(m_container);
        for (ZkObjectBase* object : kept)
        {
            for (int32_t g = 0; g < kGCGenerationCount; ++g)
            {
                if (!GCGeneration_FindRoot(GC_Generation(g), object))
                {
                    GCGeneration_AddRoot(GC_Generation(g), object);
                    m_rooted.push_back({g, object});
                }
            }
        }
        m_savedContainer = g_pRootContainer;
        g_pRootContainer = m_container;
    }

    ~CollectorRun()
    {
        g_pRootContainer = m_savedContainer;
        for (const auto& [g, object] : m_rooted)
            GCGeneration_RemoveRoot(GC_Generation(g), object);
        GC_FreeObject(m_container, false);
        g_GCSettings.backgroundRelease = m_savedRelease;
        g_GCSettings.wantedBackgroundRelease = m_savedWantedRelease;
    }

    CollectorRun(const CollectorRun&) = delete;
    CollectorRun& operator=(const CollectorRun&) = delete;

    static void CollectEverything() { GC_CollectAndDispose(); }

    // Whether the collector still knows the object (no access to it).
    static bool Registered(const void* object)
    {
        for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
        {
            if (ObjectSlotTable_Get(i) == object)
                return true;
        }
        return false;
    }

  private:
    GCObjectContainer* m_container = nullptr;
    GCObjectContainer* m_savedContainer = nullptr;
    std::vector<std::pair<int32_t, ZkObjectBase*>> m_rooted;
    uint8_t m_savedRelease;
    uint8_t m_savedWantedRelease;
};

class RoomDrawLayersTest : public RoomDrawTest
{
  protected:
    void SetUp() override
    {
        RoomDrawTest::SetUp();
        RoomLayers_ForceLayerSystem(1);
    }
};

TEST_F(RoomDrawLayersTest, LayersDrawFromTheGreatestDepthInElementOrderAtTheirDepth)
{
    // The instance's own depth does not matter: its layer's does.
    GameDataRoom room = PlacedRoom("r", {{0, 100001}, {0, 100002}, {0, 100003}, {0, 100004}});
    room.layers = {InstanceLayer("front", 1, -100, {100003}), InstanceLayer("back", 2, 100, {100002, 100001}),
                   InstanceLayer("hidden", 3, 50, {100004})};
    room.layers[2].visible = false;
    Start({Drawer("drawer", 0, {0})}, room);

    Room_PerformDrawEvent(Gfx_GetViewBounds(), kDraw, kRoomDrawEventDraw);
    EXPECT_EQ(Events(), (std::vector<std::string>{"0:100002", "0:100001", "0:100003"}));
    EXPECT_EQ(m_depths, (std::vector<float>{100.0f, 100.0f, -100.0f}));

    Log().clear();
    m_depths.clear();
    ForcedDrawDepth = ForcedDrawDepthSetting{1, 42.0f};
    Room_PerformDrawEvent(Gfx_GetViewBounds(), kDraw, kRoomDrawEventDraw);
    EXPECT_EQ(m_depths, (std::vector<float>{42.0f, 42.0f, 42.0f}));
}

TEST_F(RoomDrawLayersTest, AWalkStopsAtTheFirstDeactivatedInstanceOfALayer)
{
    GameDataRoom room = PlacedRoom("r", {{0, 100001}, {0, 100002}, {0, 100003}});
    room.layers = {InstanceLayer("only", 1, 0, {100001, 100002, 100003})};
    CRoomRecord* live = Start({Drawer("drawer", 0, {0})}, room);
    CLayerRecord* layer = live->layers.first;
    ASSERT_NE(layer, nullptr);
    static_cast<InstanceElement*>(layer->elements.first->next)->instance->instanceFlags |= kInstanceFlagDeactivated;

    Room_PerformDrawEvent(Gfx_GetViewBounds(), kDraw, kRoomDrawEventDraw);
    EXPECT_EQ(Events(), (std::vector<std::string>{"0:100001"}));
}

TEST_F(RoomDrawLayersTest, PreDrawClearsOnlyWhenAnEventRuns)
{
    GameDataRoom room = PlacedRoom("r", {{0, 100001}});
    room.layers = {InstanceLayer("only", 1, 0, {100001})};
    Start({Drawer("drawer", 0, {kRoomDrawEventPreDraw})}, room);
    EXPECT_FALSE(Room_PerformPreDrawEvent(Gfx_GetViewBounds(), kDraw, kRoomDrawEventPreDraw, false));
    EXPECT_TRUE(Room_PerformPreDrawEvent(Gfx_GetViewBounds(), kDraw, kRoomDrawEventPreDraw, true));
    // Nobody has Post-Draw: no event, no clear.
    EXPECT_FALSE(Room_PerformPreDrawEvent(Gfx_GetViewBounds(), kDraw, kRoomDrawEventPostDraw, true));
    EXPECT_EQ(Events().size(), 2u);
}

// The window's late clear is left out only when Post-Draw runs nothing; the
// answer must agree with what running the event does.
TEST_F(RoomDrawTest, AnEventRunsNothingOnlyInARoomOfLayersWhereNoLiveInstanceHasIt)
{
    struct Case
    {
        const char* name;
        bool layers;
        int32_t number;
        bool runsNothing;
    };
    const Case cases[] = {
        {"layers, an instance has the event", true, kRoomDrawEventPreDraw, false},
        {"layers, nobody has the event", true, kRoomDrawEventPostDraw, true},
        {"no layers: the depth walk is not looked into", false, kRoomDrawEventPostDraw, false},
    };
    for (const Case& c : cases)
    {
        RoomLayers_ForceLayerSystem(c.layers ? 1 : 0);
        GameDataRoom room = PlacedRoom("r", {{0, 100001}});
        if (c.layers)
            room.layers = {InstanceLayer("only", 1, 0, {100001})};
        Start({Drawer("drawer", 0, {kRoomDrawEventPreDraw})}, room);
        EXPECT_EQ(Room_DrawEventRunsNothing(kDraw, c.number), c.runsNothing) << c.name;
        Log().clear();
        Room_PerformDrawEvent(Gfx_GetViewBounds(), kDraw, c.number);
        if (c.runsNothing)
        {
            EXPECT_TRUE(Events().empty()) << c.name;
        }
        Room_SetCurrent(nullptr, -1);
        RoomLive_Delete(0);
        Room_FreeAll();
    }
    Room_SetCurrent(nullptr, -1);
    EXPECT_TRUE(Room_DrawEventRunsNothing(kDraw, kRoomDrawEventPostDraw)) << "no room";
}

TEST_F(RoomDrawLayersTest, WithoutLayerScriptsOnlyTheLayersOfInstancesThatHaveTheEventRunTheirHooks)
{
    // "a" (Draw Begin) sits on layer 1 (depth 10), "b" (no events) on layer 2.
    GameDataRoom room = PlacedRoom("r", {{0, 100001}, {1, 100002}});
    room.layers = {InstanceLayer("one", 1, 10, {100001}), InstanceLayer("two", 2, 0, {100002})};
    CRoomRecord* live = Start({Drawer("a", 0, {kRoomDrawEventBegin}), Drawer("b", 0, {})}, room);
    InstallEffect();
    GiveEffect(live);

    // Nobody has Draw GUI Begin: no hook runs.
    Room_PerformDrawEvent(Gfx_GetViewBounds(), kDraw, kRoomDrawEventGUIBegin);
    EXPECT_TRUE(Log().empty());

    // One object with one instance: only its layer.
    Room_PerformDrawEvent(Gfx_GetViewBounds(), kDraw, kRoomDrawEventBegin);
    EXPECT_EQ(Log(), (std::vector<std::string>{"fx-begin 1 ctx 1/8/72", "72:100001", "fx-end 1 ctx 1/8/72"}));

    // Once a layer has had a script, every visible layer runs its hooks.
    Log().clear();
    LayerScriptInstance = CInstance_New(0, -1, false, 0.0f, 0.0f);
    Room_PerformDrawEvent(Gfx_GetViewBounds(), kDraw, kRoomDrawEventGUIBegin);
    EXPECT_EQ(Log(), (std::vector<std::string>{"fx-begin 1 ctx 1/8/74", "fx-end 1 ctx 1/8/74", "fx-begin 2 ctx 2/8/74",
                                               "fx-end 2 ctx 2/8/74"}));
    // An effect that is not active is not called (the effects step makes the
    // enabled flag the active one each frame).
    Log().clear();
    RoomLayers_FindLayer(&live->layers, 1)->effectActive = 0;
    Room_PerformDrawEvent(Gfx_GetViewBounds(), kDraw, kRoomDrawEventGUIBegin);
    EXPECT_EQ(Log(), (std::vector<std::string>{"fx-begin 2 ctx 2/8/74", "fx-end 2 ctx 2/8/74"}));
}

TEST_F(RoomDrawLayersTest, ALoneInstanceDeactivatedInDrawBeginGetsNoDrawEndButItsLayerIsStillClosed)
{
    GameDataRoom room = PlacedRoom("r", {{0, 100001}});
    room.layers = {InstanceLayer("one", 1, 0, {100001})};
    GameDataObject object = Obj("lone");
    object.events[kDraw] = {On(kRoomDrawEventBegin, kDeactivate), On(kRoomDrawEventEnd, kRecorder)};
    CRoomRecord* live = Start({object}, room);
    InstallEffect();
    GiveEffect(live);

    DrawTheRoom(Gfx_GetViewBounds());
    EXPECT_EQ(Log(), (std::vector<std::string>{"fx-begin 1 ctx 1/8/72", "deactivate 100001", "fx-end 1 ctx 1/8/72",
                                               // The Draw pass stops at the deactivated instance.
                                               "fx-begin 1 ctx 1/8/0", "fx-end 1 ctx 1/8/0", "fx-begin 1 ctx 1/8/73",
                                               "fx-end 1 ctx 1/8/73"}));
}

TEST_F(RoomDrawLayersTest, LayerScriptsRunAroundTheLayerWithTheLayerAsEventObject)
{
    GameDataRoom room = PlacedRoom("r", {{0, 100001}});
    room.layers = {InstanceLayer("one", 5, 0, {100001})};
    CRoomRecord* live = Start({Drawer("drawer", 0, {0})}, room);
    CLayerRecord* layer = live->layers.first;
    ASSERT_NE(layer, nullptr);
    layer->beginScript = Method(0, EffectMember<1>);
    layer->endScript = Method(1, EffectMember<0>);
    LayerScriptInstance = CInstance_New(0, -1, false, 0.0f, 0.0f);
    const EventContext before = Event_GetContext();

    RoomLayers_DrawAll(Gfx_GetViewBounds());
    // A method is called with no arguments.
    EXPECT_EQ(Log(), (std::vector<std::string>{"fx-begin -99 ctx 5/8/0", "0:100001", "fx-end -99 ctx 5/8/0"}));
    const EventContext after = Event_GetContext();
    EXPECT_EQ(after.object, before.object);
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.number, before.number);

    // -1 runs nothing; the layer-script instance is left as it was.
    Log().clear();
    RValue none = RValue_MakeReal(-1.0);
    Layer_RunScript(5, &none, kDraw, 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(LayerScriptInstance->instanceFlags & kInstanceFlagOnLayer, 0u);
}

// Nothing but the collector's root keeps the instance layer scripts run as:
// once a full collection has run, drawing the copied room runs the script as
// that same, still registered instance.
TEST_F(RoomDrawLayersTest, TheLayerScriptInstanceOfACopiedRoomOutlivesAFullCollection)
{
    CollectorRun collector;
    LayerServices layers = RoomLayers_Services();
    layers.createScriptInstance = RoomDraw_NewScriptInstance;
    RoomLayers_SetServices(&layers);
    GameDataRoom room = PlacedRoom("r", {{0, 100001}});
    room.layers = {InstanceLayer("one", 5, 0, {100001})};
    ASSERT_TRUE(Load({Drawer("drawer", 0, {0})}, {room}));
    CLayerRecord* templateLayer = Room_Get(0)->layers.first;
    ASSERT_NE(templateLayer, nullptr);
    templateLayer->beginScript = RValue_MakeReal(0.0); // a script index

    StartRoom(0);
    CInstance* scriptInstance = LayerScriptInstance;
    ASSERT_NE(scriptInstance, nullptr) << "copying a layer with a script makes the instance it runs as";
    CollectorRun::CollectEverything();
    ASSERT_TRUE(CollectorRun::Registered(scriptInstance));

    RoomLayers_DrawAll(Gfx_GetViewBounds());
    EXPECT_EQ(Events(), (std::vector<std::string>{"0:100001"}));
    EXPECT_EQ(LayerScriptInstance, scriptInstance);
    EXPECT_EQ(scriptInstance->instanceFlags & kInstanceFlagOnLayer, 0u) << "the layer flag is cleared after the run";
    EXPECT_EQ(scriptInstance->layerId, -1);
}

} // namespace
