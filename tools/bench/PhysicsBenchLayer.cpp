// The layer path of physics_bench: the pyramid as instances of a room with a
// physics world. Two objects, obj_box and obj_ground; obj_box has a
// Collision event with obj_box and one with obj_ground, so both get
// collision categories and every box contact is replayed as a pair of
// events. Each event is a compiled unit that only counts its calls. The
// instances are made by the instance-creation command in a live room, bound
// through CPhysicsWorld::BindFixture (script binding, no offset), and each
// step is one PhysicsWorldUpdate at room speed 60 of a world whose update
// speed is 60: one kit step, the force clearing, the write-back into the
// instances and the contact replay.
//
// The filter path uses the same objects: boxes bound one after another (the
// box slot's bits stay, so each binding's filter refresh has nothing to
// change), then the first ground instance, whose new slot widens the box
// slot's mask: that binding's refresh gives every box fixture the new mask.
#include "PhysicsBench.h"

#include "Files/Code/CompiledCode.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"
#include "Files/Run/Event.h"
#include "Files/Run/GameState.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace physicsbench
{
namespace
{

// Room units per metre is 1 / kScale.
constexpr float kScale = 0.1f;
constexpr int32_t kRoomSpeed = 60;
constexpr int32_t kObjBox = 0;
constexpr int32_t kObjGround = 1;
const char* const kUnitName = "vls_Object_PhysicsBenchCollision";

int64_t g_Events = 0;

void CountCollision(CInstance*, CInstance*)
{
    ++g_Events;
}

// The compiled unit table and the game data the objects are loaded from;
// both must outlive the objects.
struct GameCode
{
    CompiledCodeEntry entry{kUnitName, CompiledFunction_FromEvent(CountCollision), nullptr};
    CompiledCodeLink link{};
    std::vector<uint8_t> image;
};

GameDataObject Object(const char* name)
{
    GameDataObject object;
    object.name = std::string(name);
    object.events.resize(kEventTypeCount);
    return object;
}

bool LoadObjects(GameCode* code)
{
    code->link.codeCount = 1;
    code->link.codeTable = &code->entry;
    CompiledCode_Install(&code->link);

    GameDataObject box = Object("obj_box");
    const GameDataCodeRef unit = GameDataCodeRef::Unit(kUnitName);
    box.events[kEventCollision] = {GameDataObjectEvent{kObjBox, unit}, GameDataObjectEvent{kObjGround, unit}};
    CGameDataWriter writer;
    writer.SetCodeUnits({kUnitName});
    writer.SetObjects({box, Object("obj_ground")});
    code->image = writer.Build();
    g_GameDataImage = {code->image.data(), uint32_t(code->image.size())};

    const uint32_t at = writer.ChunkOffset("OBJT");
    if (at == 0)
        return false;
    GameDataChunk chunk = {};
    std::memcpy(chunk.tag, "OBJT", 4);
    chunk.dataOffset = at + kGameDataChunkHead;
    std::memcpy(&chunk.length, code->image.data() + at + 4, sizeof(chunk.length));
    Object_ResetTable();
    if (!Object_LoadLayout(chunk, kGameDataWriterFormatVersion))
        return false;
    Object_BuildEventLists();
    return ObjectCollisionPairs_Contains(kObjBox, kObjGround) && ObjectCollisionPairs_Contains(kObjBox, kObjBox);
}

void UnloadObjects()
{
    ObjectEventLists_Free();
    Object_FreeAll();
    g_GameDataImage = {nullptr, 0};
    CompiledCode_Install(nullptr);
}

// An instance of `object` centred (metres) at `centre`, with a body from a
// box definition of those half extents and density.
CInstance* BoundInstance(CPhysicsWorld* world, int32_t object, b2Vec2 centre, b2Vec2 half, float density)
{
    CInstance* instance = Command_InstanceCreateDepth(object, 0, nullptr, centre.x / kScale, centre.y / kScale);
    if (instance == nullptr)
        return nullptr;
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->SetBoxShape(half.x, half.y);
    fixture->definition.density = density;
    fixture->definition.friction = kFriction;
    const int32_t number = world->BindFixture(fixture, instance, false, 0.0f, 0.0f);
    PhysicsFixture_Delete(fixture->id);
    return number < 0 || instance->physicsObject == nullptr ? nullptr : instance;
}

// The room and world of the layer's scenes, with the objects loaded; Close
// frees what Open made.
struct LayerScene
{
    GameCode code;
    CRoomRecord* room = nullptr;
    CPhysicsWorld* world = nullptr;

    bool Open()
    {
        static bool wired = false;
        if (!wired)
        {
            Wiring_Install();
            wired = true;
        }
        if (!LoadObjects(&code))
        {
            std::fprintf(stderr, "physics_bench: the objects did not load\n");
            UnloadObjects();
            return false;
        }
        InstanceIdMap_Init();
        Room_SetInstanceIdCounter(kTargetInstanceIdBase);
        GameState_Init();
        room = new CRoomRecord();
        room->speed = kRoomSpeed;
        Room_SetCurrent(room, 0);
        world = new CPhysicsWorld(kRoomSpeed, kScale);
        world->SetGravity(0.0f, kGravity);
        world->iterations = kIterations;
        room->physics = 1;
        room->physicsWorld = world;
        return true;
    }

    void Close()
    {
        room->physicsWorld = nullptr;
        delete world;
        InstanceIdMap_DeleteAll();
        InstanceLoop_FreePendingLists();
        Room_SetCurrent(nullptr, -1);
        delete room;
        g_RoomPendingDeletions = 0;
        GameState_Release();
        UnloadObjects();
    }
};

// Box i of the filter scene: a row-major grid 2 m apart.
b2Vec2 FilterBoxCentre(int32_t i)
{
    constexpr int32_t kColumns = 50;
    constexpr float kSpacing = 2.0f;
    return b2Vec2(float(i % kColumns) * kSpacing, -float(i / kColumns) * kSpacing);
}

} // namespace

bool RunLayer(int32_t steps, RunResult* result)
{
    LayerScene scene;
    if (!scene.Open())
        return false;
    CPhysicsWorld* world = scene.world;
    bool built =
        BoundInstance(world, kObjGround, GroundCentre(), b2Vec2(kGroundHalfWidth, kGroundHalfHeight), 0.0f) != nullptr;
    CInstance* top = nullptr;
    for (int32_t row = 0; built && row < kPyramidWidth; ++row)
    {
        for (int32_t column = 0; built && column < kPyramidWidth - row; ++column)
        {
            top = BoundInstance(world, kObjBox, PyramidBoxCentre(row, column), b2Vec2(kBoxHalf, kBoxHalf), kDensity);
            built = top != nullptr;
        }
    }

    if (built)
    {
        g_Events = 0;
        const StepTimer timer;
        for (int32_t step = 0; step < steps; ++step)
            PhysicsWorldUpdate(world, kRoomSpeed, false);
        *result =
            RunResult{0.0, 0.0, b2Vec2(top->x * kScale, top->y * kScale), AwakeDynamicBodies(world->world), g_Events};
        timer.Stop(steps, result);
    }
    else
    {
        std::fprintf(stderr, "physics_bench: an instance of the layer's scene got no body\n");
    }
    scene.Close();
    return built;
}

bool RunFilter(int32_t boxes, FilterResult* result)
{
    LayerScene scene;
    if (!scene.Open())
        return false;
    CPhysicsWorld* world = scene.world;
    bool built = true;
    std::vector<CInstance*> made;
    RunResult bind{};
    const StepTimer bindTimer;
    for (int32_t i = 0; built && i < boxes; ++i)
    {
        made.push_back(BoundInstance(world, kObjBox, FilterBoxCentre(i), b2Vec2(kBoxHalf, kBoxHalf), kDensity));
        built = made.back() != nullptr;
    }
    bindTimer.Stop(1, &bind);
    const uint64_t comparedBefore = world->filterIndex.fixturesCompared;
    RunResult widen{};
    const StepTimer widenTimer;
    const CInstance* ground =
        built ? BoundInstance(world, kObjGround, GroundCentre(), b2Vec2(kGroundHalfWidth, kGroundHalfHeight), 0.0f)
              : nullptr;
    widenTimer.Stop(1, &widen);
    built = ground != nullptr && ground->physicsObject->categorySlot >= 0;
    if (built)
    {
        const uint32_t groundBit = world->categories[ground->physicsObject->categorySlot].categoryBits;
        int32_t widened = 0;
        for (const CInstance* box : made)
            widened += (box->physicsObject->Fixture(0)->maskBits & groundBit) != 0 ? 1 : 0;
        *result = FilterResult{bind.msPerStep, widen.msPerStep, boxes,
                               world->filterIndex.fixturesCompared - comparedBefore, widened};
    }
    else
    {
        std::fprintf(stderr, "physics_bench: an instance of the filter scene got no body\n");
    }
    scene.Close();
    return built;
}

} // namespace physicsbench
