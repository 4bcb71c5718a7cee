/*
 * Exercises the instance record from construction through copying, saving and physics fixtures to
 * its release by the collector. A FakeSubsystemsScope points g_fake at its own state and installs
 * tables of fake functions, and the record's calls to them become strings of the form
 * "what:number" in one list. Tests clear that list, act, and compare the text and often the order.
 * The scope has to outlive the instances made under it, because an instance that dies still calls
 * the fakes. Instances entered in the id map are deleted by the scope, while the others are
 * deleted by their test or the collector.
 */
#include "ObjectTestSupport.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/WeakRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Stand-ins for the subsystems the instance record calls. They record what
// they were asked, so tests can check calls and their order. The engine's
// types stay incomplete here; the stand-ins travel behind their pointers.
namespace
{
struct FakeObject
{
    // What DescribeObject copies out when the record asks about this definition.
    ObjectDefinitionInfo info;
};

struct FakeTagged // a physics object or a skeleton state
{
    // Identifies the object in the call list after it has been deleted. A copied skeleton carries
    // its source's tag plus 1000.
    int tag;
};

struct FakeWorld
{
    // Returned by PixelToMetre, the factor applied to shape points and radii.
    float scale;
};

struct FakeRoom
{
    // Null stands for a room without physics.
    FakeWorld* world;
};

// Converts between a fake and the opaque engine type in either direction. The types are unrelated,
// so only reinterpret_cast will do, and a pointer may be read only after being turned back into
// the type it was created as. A const pointer needs a const target type.
template <typename To, typename From> To* As(From* pointer)
{
    return reinterpret_cast<To*>(pointer);
}

CPhysicsObject* NewPhysicsObject(int tag)
{
    return As<CPhysicsObject>(new FakeTagged{tag});
}

CSkeletonAnimation* NewSkeleton(int tag)
{
    return As<CSkeletonAnimation>(new FakeTagged{tag});
}

int TagOf(const CSkeletonAnimation* skeleton)
{
    return As<const FakeTagged>(skeleton)->tag;
}

// A copy of one BindFixture call that stays readable after the call has returned.
struct BoundFixture
{
    // Its points pointer is always null here; the coordinates are in the vector below.
    InstanceFixture fixture;
    // Coordinates as x, y pairs, so twice as many floats as points.
    std::vector<float> points;
    CInstance* instance;
    float offsetX;
    float offsetY;
};

struct FakeSubsystems
{
    // The position in this vector is the object index. FindObject hands out pointers into it, so
    // growing it can invalidate the definition held by a living instance.
    std::vector<FakeObject> objects;
    std::vector<std::string> calls;
    // A new instance takes its createStamp from this value.
    int64_t iterationCounter = 0;
    float drawDepth = 0.0f;
    // Makes AddInstance raise an error, which lets a constructor fail halfway.
    bool throwOnAdd = false;
    std::vector<BoundFixture> fixtures;
};

// Set only while a FakeSubsystemsScope exists. The fakes use it without a check, so none of them
// may be called outside that time.
FakeSubsystems* g_fake = nullptr;

// Writes the id the instance has at the moment of the call. During construction the id is still 0,
// which is why tests expect entries such as "add:0".
void Record(const char* what, const CInstance* instance)
{
    g_fake->calls.push_back(std::string(what) + ":" + std::to_string(instance->id));
}

ObjectDefinition* FindObject(int32_t index)
{
    // The sign is tested before the cast, since a negative index turned into size_t would become a
    // huge number. Unknown objects, such as index 99, give null.
    if (index < 0 || size_t(index) >= g_fake->objects.size())
        return nullptr;
    return As<ObjectDefinition>(&g_fake->objects[size_t(index)]);
}

bool DescribeObject(const ObjectDefinition* definition, ObjectDefinitionInfo* out)
{
    *out = As<const FakeObject>(definition)->info;
    return true;
}

void AddInstance(ObjectDefinition*, CInstance* instance)
{
    // Raises before anything is recorded, so a failed join leaves no "add" entry.
    if (g_fake->throwOnAdd)
        RaiseRuntimeError("add failed");
    Record("add", instance);
}

void RemoveInstance(ObjectDefinition*, CInstance* instance)
{
    Record("removeFromObject", instance);
}

void RemoveFromLists(CInstance* instance)
{
    Record("lists", instance);
}

void RemoveFromSpatialIndex(CInstance* instance)
{
    Record("spatial", instance);
}

void MarkSpatialDirty(CInstance* instance)
{
    Record("dirty", instance);
}

int64_t IterationCounter()
{
    return g_fake->iterationCounter;
}

// Replaces the real computation with a fixed box, 16 wide and 8 high, centred on the position. An
// instance at (3, 4) gets left -5, right 11, top 0 and bottom 8, which the save and load test
// expects.
void ComputeBoundingBox(CInstance* instance)
{
    Record("bbox", instance);
    instance->bboxLeft = instance->x - 8;
    instance->bboxRight = instance->x + 8;
    instance->bboxTop = instance->y - 4;
    instance->bboxBottom = instance->y + 4;
    // A computed box counts as up to date, so the dirty flag has to go with it.
    instance->instanceFlags &= ~kInstanceFlagBBoxDirty;
}

void DeleteSkeleton(CSkeletonAnimation* skeleton)
{
    // The tag is read before the object is deleted on the next line.
    g_fake->calls.push_back("deleteSkeleton:" + std::to_string(TagOf(skeleton)));
    delete As<FakeTagged>(skeleton);
}

CSkeletonAnimation* CopySkeleton(const CSkeletonAnimation* source)
{
    // The added 1000 tells a copy from its source. Copying is not recorded in the call list.
    return NewSkeleton(TagOf(source) + 1000);
}

void DeletePhysicsObject(CPhysicsObject* physicsObject)
{
    g_fake->calls.push_back("deletePhysics:" + std::to_string(As<FakeTagged>(physicsObject)->tag));
    delete As<FakeTagged>(physicsObject);
}

CPhysicsWorld* RoomWorld(CRoom* room)
{
    // A null room and a room without a world both give null, and the fixture code has to treat the
    // two alike.
    return room != nullptr ? As<CPhysicsWorld>(As<FakeRoom>(room)->world) : nullptr;
}

float PixelToMetre(CPhysicsWorld* world)
{
    return As<FakeWorld>(world)->scale;
}

// Keeps a deep copy, because the fixture and its points belong to the caller and need not last
// beyond this call.
void BindFixture(CPhysicsWorld*, const InstanceFixture* fixture, CInstance* instance, float offsetX, float offsetY)
{
    BoundFixture bound{*fixture, {}, instance, offsetX, offsetY};
    // pointCount counts pairs, so the range covers pointCount * 2 floats. A fixture without points
    // leaves the vector empty.
    if (fixture->points != nullptr)
        bound.points.assign(fixture->points, fixture->points + fixture->pointCount * 2);
    // Cleared so that the stored copy cannot lead a test back into the caller's memory.
    bound.fixture.points = nullptr;
    g_fake->fixtures.push_back(bound);
}

float CurrentDrawDepth()
{
    return g_fake->drawDepth;
}

// The entries are matched to the members of the struct by position, so their order has to follow
// its declaration.
constexpr InstanceGameLoopServices kGameLoop = {
    &FindObject,      &DescribeObject,         &AddInstance,      &RemoveInstance,
    &RemoveFromLists, &RemoveFromSpatialIndex, &MarkSpatialDirty, &IterationCounter,
    &ComputeBoundingBox,
};
constexpr InstanceAssetServices kAssets = {&DeleteSkeleton, &CopySkeleton};
constexpr InstancePhysicsServices kPhysics = {&DeletePhysicsObject, &RoomWorld, &PixelToMetre, &BindFixture};
constexpr InstanceRoomServices kRooms = {&CurrentDrawDepth};

ObjectDefinitionInfo MakeInfo(const char* name, uint32_t flags, int32_t sprite, int32_t mask, float depth)
{
    // The empty braces zero the fields not set below, so there is no physics shape unless a test
    // adds one.
    ObjectDefinitionInfo info{};
    info.name = name;
    info.flags = flags;
    info.spriteIndex = sprite;
    info.maskIndex = mask;
    info.depth = depth;
    return info;
}

// Installs the stand-ins for as long as it lives. Object 0: plain; object 1:
// solid, visible and persistent; object 2: visible.
class FakeSubsystemsScope
{
  public:
    FakeSubsystemsScope()
    {
        // Must come before the tables are installed and used, as the fakes write through this
        // pointer.
        g_fake = &fake;
        fake.objects.push_back({MakeInfo("obj_plain", 0, 3, 4, 10.0f)});
        fake.objects.push_back({MakeInfo(
            "obj_wall", kObjectDefFlagSolid | kObjectDefFlagVisible | kObjectDefFlagPersistent, 5, 6, -2.0f)});
        fake.objects.push_back({MakeInfo("obj_ghost", kObjectDefFlagVisible, 7, 8, 1.5f)});
        Instance_SetGameLoopServices(&kGameLoop);
        Instance_SetAssetServices(&kAssets);
        Instance_SetPhysicsServices(&kPhysics);
        Instance_SetRoomServices(&kRooms);
        // Prepares the id map, so that SetId with rehash has somewhere to put its node.
        InstanceIdMap_Init();
    }

    ~FakeSubsystemsScope()
    {
        // Deletes the instances still held by the map. Their destructors call the fakes, so this
        // must happen before the tables and g_fake are reset.
        InstanceIdMap_DeleteAll();
        InstanceList_Clear();
        Instance_SetGameLoopServices(nullptr);
        Instance_SetAssetServices(nullptr);
        Instance_SetPhysicsServices(nullptr);
        Instance_SetRoomServices(nullptr);
        g_fake = nullptr;
    }

    // A copy would leave g_fake pointing into one object while the destructor of the other resets
    // it.
    FakeSubsystemsScope(const FakeSubsystemsScope&) = delete;
    FakeSubsystemsScope& operator=(const FakeSubsystemsScope&) = delete;

    FakeSubsystems fake;
};

class InstanceTest : public ::testing::Test
{
  protected:
    FakeSubsystemsScope m_scope;
    // A shorthand bound to the scope's state. It has to be declared after m_scope, since members
    // are initialized in that order.
    FakeSubsystems& m_fake = m_scope.fake;
};

// ---- Construction -------------------------------------------------------------

struct FieldDefault
{
    const char* field;
    // Reads one field as a double, which holds every int32 and float value exactly, so the
    // comparison needs no tolerance.
    double (*read)(const CInstance*);
    double expected;
};

// Builds one instance of object 0 and compares its fields with a table, so that a changed default
// is reported by field name. Alarms, pointers and list nodes are checked separately below.
TEST_F(InstanceTest, NewInstanceHasEveryFieldAtItsDefault)
{
    // Any value other than 0 would do; it shows that the stamp is taken from the counter.
    m_fake.iterationCounter = 41;
    CInstance* instance = CInstance_New(100007, 0, false, 12.5f, -7.25f);

    // Sprite 3, mask 4 and depth 10 come from the definition of object 0. The start and previous
    // positions repeat the constructor's coordinates, and instanceFlags is 0 because object 0 sets
    // no flags.
    const FieldDefault table[] = {
        {"createStamp", [](const CInstance* i) { return double(i->createStamp); }, 41},
        {"id", [](const CInstance* i) { return double(i->id); }, 100007},
        {"objectIndex", [](const CInstance* i) { return double(i->objectIndex); }, 0},
        {"spriteIndex", [](const CInstance* i) { return double(i->spriteIndex); }, 3},
        {"maskIndex", [](const CInstance* i) { return double(i->maskIndex); }, 4},
        {"depth", [](const CInstance* i) { return double(i->depth); }, 10.0},
        {"frameSequencePosition", [](const CInstance* i) { return double(i->frameSequencePosition); }, 0},
        {"frameSequencePositionPrevious", [](const CInstance* i) { return double(i->frameSequencePositionPrevious); },
         0},
        {"frameSequenceDirection", [](const CInstance* i) { return double(i->frameSequenceDirection); }, 1},
        {"imageIndex", [](const CInstance* i) { return double(i->imageIndex); }, 0},
        {"imageSpeed", [](const CInstance* i) { return double(i->imageSpeed); }, 1},
        {"imageXScale", [](const CInstance* i) { return double(i->imageXScale); }, 1},
        {"imageYScale", [](const CInstance* i) { return double(i->imageYScale); }, 1},
        {"imageAngle", [](const CInstance* i) { return double(i->imageAngle); }, 0},
        {"imageAlpha", [](const CInstance* i) { return double(i->imageAlpha); }, 1},
        {"imageBlend", [](const CInstance* i) { return double(i->imageBlend); }, 0xFFFFFF},
        {"x", [](const CInstance* i) { return double(i->x); }, 12.5},
        {"y", [](const CInstance* i) { return double(i->y); }, -7.25},
        {"xStart", [](const CInstance* i) { return double(i->xStart); }, 12.5},
        {"yStart", [](const CInstance* i) { return double(i->yStart); }, -7.25},
        {"xPrevious", [](const CInstance* i) { return double(i->xPrevious); }, 12.5},
        {"yPrevious", [](const CInstance* i) { return double(i->yPrevious); }, -7.25},
        {"direction", [](const CInstance* i) { return double(i->direction); }, 0},
        {"speed", [](const CInstance* i) { return double(i->speed); }, 0},
        {"friction", [](const CInstance* i) { return double(i->friction); }, 0},
        {"gravityDirection", [](const CInstance* i) { return double(i->gravityDirection); }, 270},
        {"gravity", [](const CInstance* i) { return double(i->gravity); }, 0},
        {"hspeed", [](const CInstance* i) { return double(i->hspeed); }, 0},
        {"vspeed", [](const CInstance* i) { return double(i->vspeed); }, 0},
        {"bboxLeft", [](const CInstance* i) { return double(i->bboxLeft); }, 0},
        {"bboxTop", [](const CInstance* i) { return double(i->bboxTop); }, 0},
        {"bboxRight", [](const CInstance* i) { return double(i->bboxRight); }, 0},
        {"bboxBottom", [](const CInstance* i) { return double(i->bboxBottom); }, 0},
        {"layerId", [](const CInstance* i) { return double(i->layerId); }, -1},
        {"eventFlags", [](const CInstance* i) { return double(i->eventFlags); }, 2},
        {"linkedDepth", [](const CInstance* i) { return double(i->linkedDepth); }, 0},
        {"lastFrameCount", [](const CInstance* i) { return double(i->lastFrameCount); }, -1},
        {"tailWord", [](const CInstance* i) { return double(i->tailWord); }, -1},
        {"instanceFlags", [](const CInstance* i) { return double(i->instanceFlags); }, 0},
        {"kind", [](const CInstance* i) { return double(i->kind); }, kObjectKindInstance},
        {"slotCount", [](const CInstance* i) { return double(i->slotCount); }, 2},
        {"slotCapacity", [](const CInstance* i) { return double(i->slotCapacity); }, 2},
        {"defaultSlotKind", [](const CInstance* i) { return double(i->defaultSlotKind); }, kRValueUnset},
        {"flags", [](const CInstance* i) { return double(i->flags); }, kObjectInitialFlags},
    };
    for (const FieldDefault& row : table)
        EXPECT_EQ(row.read(instance), row.expected) << row.field;

    for (int32_t alarm : instance->alarms)
        EXPECT_EQ(alarm, -1);
    EXPECT_EQ(instance->objectDef, As<ObjectDefinition>(&m_fake.objects[0]));
    const void* nulls[] = {instance->physicsObject,    instance->skeleton,
                           instance->sequenceInstance, instance->pathTimeline,
                           instance->creationCode,     instance->preCreationCode,
                           instance->relinkObjectDef,  instance->roomPrev,
                           instance->roomNext,         instance->slots};
    for (const void* pointer : nulls)
        EXPECT_EQ(pointer, nullptr);
    for (const InstanceListNode& node : instance->listNodes)
    {
        // An unlinked node points to itself both ways and has no owner. Taking such a node out of
        // a list again therefore changes nothing else.
        EXPECT_EQ(node.next, &node);
        EXPECT_EQ(node.prev, &node);
        EXPECT_EQ(node.owner, nullptr);
    }
    // The constructor does not enter the instance in the id map, so the test has to delete it.
    delete instance;
}

TEST(InstanceFlags, BitsKeepTheirValues)
{
    // The values are written out as literals, so renumbering a flag fails here even if the code
    // using its name still agrees with itself.
    const std::pair<uint32_t, uint32_t> table[] = {
        {kInstanceFlagDestroyed, 0x1u},
        {kInstanceFlagDeactivated, 0x2u},
        {kInstanceFlagBBoxDirty, 0x8u},
        {kInstanceFlagVisible, 0x10u},
        {kInstanceFlagSolid, 0x20u},
        {kInstanceFlagPersistent, 0x40u},
        {kInstanceFlagOnLayer, 0x400u},
        {kInstanceFlagTimelineRunning, 0x800u},
        {kInstanceFlagTimelineLoop, 0x1000u},
        {kInstanceFlagPlainDrawing, 0x4000u},
        {kInstanceFlagInCollisionTree, 0x8000u},
        {kInstanceFlagInSequence, 0x20000u},
    };
    for (const auto& [flag, value] : table)
        EXPECT_EQ(flag, value);
}

TEST_F(InstanceTest, ObjectDefinitionDecidesSolidVisibleAndPersistent)
{
    struct Case
    {
        int32_t objectIndex;
        uint32_t flags;
        bool queuedForSpatialIndex;
    };
    // Solid brings two more effects: the box is marked dirty and the instance is queued for the
    // spatial index. Visible and persistent only set their own bits.
    const Case cases[] = {
        {0, 0, false},
        {1, kInstanceFlagSolid | kInstanceFlagBBoxDirty | kInstanceFlagVisible | kInstanceFlagPersistent, true},
        {2, kInstanceFlagVisible, false},
        {99, 0, false}, // no such object
    };
    for (const Case& c : cases)
    {
        // The instance of the previous round recorded calls while it was destroyed; they must not
        // count for this one.
        m_fake.calls.clear();
        CInstance instance(100001, c.objectIndex, false, 0, 0);
        EXPECT_EQ(instance.instanceFlags, c.flags) << c.objectIndex;
        // Only the first entry is looked at, after a check that there is one. It carries id 0
        // because the queueing happens before the id is stored.
        const bool queued = !m_fake.calls.empty() && m_fake.calls[0] == "dirty:0";
        EXPECT_EQ(queued, c.queuedForSpatialIndex) << c.objectIndex;
    }
}

TEST_F(InstanceTest, UnknownObjectLeavesNoSpriteMaskOrDefinition)
{
    // Asks to join the object's lists although object 99 does not exist, so the request must be
    // dropped.
    CInstance instance(100001, 99, true, 0, 0);
    EXPECT_EQ(instance.objectIndex, 99);
    EXPECT_EQ(instance.objectDef, nullptr);
    EXPECT_EQ(instance.spriteIndex, -1);
    EXPECT_EQ(instance.maskIndex, -1);
    EXPECT_EQ(instance.depth, 0.0f);
    for (const std::string& call : m_fake.calls)
        EXPECT_NE(call.rfind("add:", 0), 0u) << "an unknown object has no lists to join";
}

TEST_F(InstanceTest, AddToObjectListFlagJoinsTheObjectsLists)
{
    {
        CInstance instance(100001, 2, false, 0, 0);
        EXPECT_TRUE(m_fake.calls.empty());
    }
    // Removes what the destructor of the first instance recorded.
    m_fake.calls.clear();
    {
        CInstance instance(100002, 2, true, 0, 0);
        // One call only: object 2 is not solid, so nothing is queued for the spatial index.
        ASSERT_EQ(m_fake.calls.size(), 1u);
        EXPECT_EQ(m_fake.calls[0], "add:0"); // before the id is set
    }
}

TEST_F(InstanceTest, SlotCountIsTheNewObjectSlotCount)
{
    // Pairs of the configured and the resulting slot count. 0 selects the default of 2, while
    // other values are used as they are.
    const std::pair<int32_t, int32_t> table[] = {{0, 2}, {1, 1}, {7, 7}};
    for (const auto& [loaded, expected] : table)
    {
        ZkObjectBase_SetNewObjectSlotCount(loaded);
        CInstance instance(100001, 0, false, 0, 0);
        EXPECT_EQ(instance.slotCount, expected);
        EXPECT_EQ(instance.slotCapacity, expected);
        // The count is only noted; no slot memory exists until it is needed.
        EXPECT_EQ(instance.slots, nullptr);
    }
    // The setting is global and would otherwise reach the tests that follow.
    ZkObjectBase_SetNewObjectSlotCount(0);
}

TEST_F(InstanceTest, RegistersInTheSlotTableAndGivesTheSlotBack)
{
    // Other objects may already occupy slots, so the checks compare with this count and not with
    // 0.
    const int32_t used = ObjectSlotTable_UsedCount();
    auto* instance = new CInstance(100001, 0, false, 0, 0);
    // Kept in a local variable because the instance can no longer be read after the delete.
    const int32_t index = instance->slotIndex;
    ASSERT_GE(index, 0);
    EXPECT_EQ(ObjectSlotTable_Get(index), instance);
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used + 1);
    EXPECT_EQ(instance->generation, GC_AllocGeneration());
    delete instance;
    EXPECT_EQ(ObjectSlotTable_Get(index), nullptr);
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used);
}

TEST_F(InstanceTest, FailedConstructionLeavesNothingBehind)
{
    const int32_t used = ObjectSlotTable_UsedCount();
    m_fake.throwOnAdd = true;
    // The constructor throws while joining the object's lists, so no pointer comes back and the
    // slot already taken has to be released during unwinding.
    EXPECT_THROW(CInstance_New(100001, 1, true, 0, 0), ZkVLSException);
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used);
    // The definition left again what it may have started to join.
    ASSERT_FALSE(m_fake.calls.empty());
    // The id is 0 because the error came before the id was stored.
    EXPECT_EQ(m_fake.calls.back(), "removeFromObject:0");
}

// ---- Prototype -------------------------------------------------------------------

ZkObjectBase* g_prototypesMade[4];
// Number of entries used in g_prototypesMade and also how often the maker has run. The test sets
// it back to 0.
int g_prototypeCount = 0;

// Serves as the maker that Instance_SetCodeServices installs. It hands out a struct named
// "[[Method]]"; the test then expects the name "[[Instance]]", which shows that the record's code
// renames what it receives.
ZkObjectBase* NewMethodPrototype()
{
    ZkObjectBase* prototype = ZkObjectBase_Alloc(0, kRValueUndefined, kObjectKindStruct, false);
    prototype->className = "[[Method]]";
    // Remembers each prototype so that the test can free it at the end.
    g_prototypesMade[g_prototypeCount++] = prototype;
    return prototype;
}

TEST_F(InstanceTest, InstancesShareOneInstancePrototype)
{
    {
        // Without a maker of method prototypes there is none to share.
        CInstance instance(100001, 0, false, 0, 0);
        EXPECT_EQ(instance.prototype, nullptr);
    }
    const InstanceCodeServices code = {&NewMethodPrototype};
    // From here on a prototype can be made, and the first instance that needs one triggers it.
    Instance_SetCodeServices(&code);
    {
        CInstance first(100001, 0, false, 0, 0);
        CInstance second(100002, 0, false, 0, 0);
        ASSERT_NE(first.prototype, nullptr);
        EXPECT_EQ(first.prototype, second.prototype);
        EXPECT_STREQ(first.prototype->className, "[[Instance]]");
        EXPECT_EQ(Instance_Prototype(), first.prototype);
        // Two instances and a direct request together led to a single call of the maker.
        EXPECT_EQ(g_prototypeCount, 1);
    }
    // The end of a run lets the prototype go; the next run makes a new one.
    GC_RunGlobalRootsReleaseCallbacks();
    // Asking is enough to make a new prototype; no instance has to be created.
    ZkObjectBase* next = Instance_Prototype();
    EXPECT_EQ(g_prototypeCount, 2);
    EXPECT_EQ(next, g_prototypesMade[1]);
    EXPECT_STREQ(next->className, "[[Instance]]");
    GC_RunGlobalRootsReleaseCallbacks();
    // With the prototype released and the maker gone there is nothing left to return, so the next
    // call gives null.
    Instance_SetCodeServices(nullptr);
    EXPECT_EQ(Instance_Prototype(), nullptr);
    // Releasing the callbacks only lets go of the prototypes, so both are freed here.
    for (int i = 0; i < g_prototypeCount; ++i)
        GC_FreeObject(g_prototypesMade[i], false);
    GC_FreeRecycleLists();
    g_prototypeCount = 0;
}

// ---- Plain drawing ------------------------------------------------------------------

TEST_F(InstanceTest, PlainDrawingStartsClearAndFollowsTheImageFields)
{
    // The flag starts clear although the default fields would qualify. It is derived only when
    // UpdatePlainDrawing or an image setter runs.
    CInstance instance(100001, 0, false, 0, 0);
    EXPECT_EQ(instance.instanceFlags & kInstanceFlagPlainDrawing, 0u);

    struct Case
    {
        float xScale, yScale, angle, alpha;
        uint32_t blend;
        bool plain;
    };
    // The first row holds the defaults. Each other row changes a single field, so a condition left
    // out of the check makes exactly that row fail.
    const Case cases[] = {
        {1, 1, 0, 1, 0xFFFFFF, true},   {-1, 1, 0, 1, 0xFFFFFF, false},   {1, 2, 0, 1, 0xFFFFFF, false},
        {1, 1, 90, 1, 0xFFFFFF, false}, {1, 1, 0, 0.5f, 0xFFFFFF, false}, {1, 1, 0, 1, 0xFF0000, false},
    };
    for (const Case& c : cases)
    {
        instance.imageXScale = c.xScale;
        instance.imageYScale = c.yScale;
        instance.imageAngle = c.angle;
        instance.imageAlpha = c.alpha;
        instance.imageBlend = c.blend;
        // The fields were written directly, so the flag is out of date until this call.
        instance.UpdatePlainDrawing();
        EXPECT_EQ((instance.instanceFlags & kInstanceFlagPlainDrawing) != 0, c.plain);
    }
}

// ---- Destruction and unlinking -----------------------------------------------------------

CInstance* NewLinkedInstance(int32_t id)
{
    // Object 2 is not solid, and false keeps the instance out of the object's lists. Unlinking
    // still calls removeFromObject, because the instance holds the definition.
    CInstance* instance = CInstance_New(id, 2, false, 0, 0);
    // The tags 7 and 9 reappear in kUnlinkCalls, where they tell the two deletions apart.
    instance->physicsObject = NewPhysicsObject(7);
    instance->skeleton = NewSkeleton(9);
    instance->GetOrCreatePathTimeline();
    return instance;
}

// The exact order in which an instance with id 5 lets go of its surroundings. The destructor,
// ClearWeakRefs and the collector's main-thread free are all held to this one list.
const std::vector<std::string> kUnlinkCalls = {"lists:5", "deletePhysics:7", "spatial:5", "removeFromObject:5",
                                               "deleteSkeleton:9"};

TEST_F(InstanceTest, DestructorUnlinksInOrder)
{
    CInstance* instance = NewLinkedInstance(5);
    m_fake.calls.clear();
    delete instance;
    EXPECT_EQ(m_fake.calls, kUnlinkCalls);
}

TEST_F(InstanceTest, ClearWeakRefsUnlinksOnceAndTheDestructorFindsNothingLeft)
{
    CInstance* instance = NewLinkedInstance(5);
    auto* weak = new CWeakRef();
    // Both directions have to be set up: the weak reference knows its target, and the instance
    // knows whom to clear when it goes away.
    weak->SetTarget(instance);
    instance->AddWeakRef(weak);
    m_fake.calls.clear();

    instance->ClearWeakRefs();
    EXPECT_EQ(m_fake.calls, kUnlinkCalls);
    // The cleared pointers are what keeps the destructor from unlinking and deleting the same
    // things a second time.
    EXPECT_EQ(instance->objectDef, nullptr);
    EXPECT_EQ(instance->physicsObject, nullptr);
    EXPECT_EQ(instance->skeleton, nullptr);
    EXPECT_EQ(weak->GetTarget(), nullptr);
    EXPECT_EQ(instance->weakRefCount, 0);

    m_fake.calls.clear();
    delete instance;
    // An empty list proves that no unlinking step ran twice.
    EXPECT_TRUE(m_fake.calls.empty());
    // The weak reference is an object of its own and outlives its target.
    delete weak;
}

TEST_F(InstanceTest, MainThreadFreeClearsWeakReferences)
{
    CInstance* instance = NewLinkedInstance(5);
    auto* weak = new CWeakRef();
    weak->SetTarget(instance);
    instance->AddWeakRef(weak);
    // Counted after the weak reference was made, so only the instance's slot may be missing later.
    const int32_t used = ObjectSlotTable_UsedCount();
    m_fake.calls.clear();

    // Frees the instance without an earlier ClearWeakRefs, so this call has to do the unlinking
    // itself.
    GC_FreeObject(instance, false);
    EXPECT_EQ(weak->GetTarget(), nullptr);
    EXPECT_EQ(m_fake.calls, kUnlinkCalls);
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used - 1);
    EXPECT_EQ(GC_RecycleListHead(kObjectKindInstance), nullptr) << "instances are never recycled";
    delete weak;
}

// Follows the collector's split in two: first unlink and give the slot back, then destroy. The
// second half must not call the fakes, as the subsystems were already told in the first.
TEST_F(InstanceTest, BackgroundReleaseAfterClearWeakRefsDestroysWithoutUnlinkingAgain)
{
    CInstance* instance = NewLinkedInstance(5);
    RValue* member = instance->FindOrAddMember(100003);
    *member = RValue_MakeReal(4.0);
    instance->ClearWeakRefs();
    ZkObjectBase_Unregister(instance);
    m_fake.calls.clear();

    ReleaseCollector collector{};
    GC_ReleaseInBackground(instance, false, &collector);
    EXPECT_TRUE(m_fake.calls.empty());
    EXPECT_EQ(GC_RecycleListHead(kObjectKindInstance), nullptr);
    // The one member added above accounts for this cell. It is held in the collector and not put
    // back into the shared pool directly.
    EXPECT_EQ(collector.cellCount, 1);
    // Hands the collected cells back to the pool before the collector itself is freed.
    CellPool_SpliceFromCollector(&collector);
    ReleaseCollector_Free(&collector);
}

TEST_F(InstanceTest, RemovingAnInstanceRootDeletesItsPhysicsObject)
{
    CInstance* instance = NewLinkedInstance(5);
    m_fake.calls.clear();
    GC_RemoveRoot(instance);
    // Nulling the pointer matters, since the delete at the end would otherwise free the physics
    // object again. The single recorded call shows that the lists, the definition and the skeleton
    // stay untouched.
    EXPECT_EQ(instance->physicsObject, nullptr);
    EXPECT_EQ(m_fake.calls, std::vector<std::string>{"deletePhysics:7"});
    delete instance;
}

// ---- Instance-id map ---------------------------------------------------------------------

TEST_F(InstanceTest, SetIdWithoutRehashOnlyStoresTheId)
{
    CInstance* instance = CInstance_New(100001, 0, false, 0, 0);
    // The constructor stored the id only in the instance. Passing true enters it in the map, even
    // though the id is the same.
    instance->SetId(100001, true);
    // With false the map keeps its node under 100001, so a lookup by the new id finds nothing. The
    // scope deletes the instance later through that node.
    instance->SetId(100050, false);
    EXPECT_EQ(instance->id, 100050);
    EXPECT_EQ(g_InstanceIdMap.Find(100001), instance);
    EXPECT_EQ(g_InstanceIdMap.Find(100050), nullptr);
}

TEST_F(InstanceTest, SetIdWithRehashMovesTheNode)
{
    CInstance* instance = CInstance_New(0, 0, false, 0, 0);
    instance->SetId(100001, true); // old id 0 is not in the map: still inserted
    EXPECT_EQ(g_InstanceIdMap.count, 1);
    // 100001 and 100001 + 512 share a bucket; 100002 does not.
    instance->SetId(100001 + kInstanceIdMapBuckets, true);
    // The move stays within one bucket, so the old node must be found by its key and not just by
    // its bucket.
    EXPECT_EQ(g_InstanceIdMap.Find(100001), nullptr);
    EXPECT_EQ(g_InstanceIdMap.Find(100001 + kInstanceIdMapBuckets), instance);
    instance->SetId(100002, true);
    EXPECT_EQ(g_InstanceIdMap.Find(100001 + kInstanceIdMapBuckets), nullptr);
    EXPECT_EQ(g_InstanceIdMap.Find(100002), instance);
    // Still one node after three changes of id: each move removes the old node.
    EXPECT_EQ(g_InstanceIdMap.count, 1);
    EXPECT_EQ(g_InstanceIdMap.BucketOf(100002).first->key, 100002);
}

TEST_F(InstanceTest, SetIdLeavesAnotherInstanceWithTheSameIdInPlace)
{
    // Sets up two instances that bear the same id for a moment, to see that changing the id of one
    // does not take away the node of the other.
    CInstance* source = CInstance_New(0, 0, false, 0, 0);
    source->SetId(100010, true);
    CInstance* copy = CInstance_New(0, 0, false, 0, 0);
    copy->SetId(100011, true);
    // Copying overwrites the id field but leaves the map alone, so the copy's node stays under
    // 100011.
    copy->CopyFrom(source, false); // the copy now bears the source's id
    // The old id is now 100010, and the node found there belongs to the source. It must stay, so
    // the copy only gains a node.
    copy->SetId(100011, true);     // and gets its own back
    EXPECT_EQ(g_InstanceIdMap.Find(100010), source);
    EXPECT_EQ(g_InstanceIdMap.Find(100011), copy);
    // The copy kept its first node and got a second one under its own id.
    EXPECT_EQ(g_InstanceIdMap.count, 3);
    // One node per instance, so the map deletes each of them once.
    EXPECT_EQ(g_InstanceIdMap.Detach(100011), copy);
}

TEST_F(InstanceTest, DeleteAllDestroysEveryHeldInstance)
{
    const int32_t used = ObjectSlotTable_UsedCount();
    // The map now owns these four instances, so the test keeps no pointers to them.
    for (int32_t id = 100001; id <= 100004; ++id)
        CInstance_New(0, 0, false, 0, 0)->SetId(id, true);
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used + 4);
    m_fake.calls.clear();
    InstanceIdMap_DeleteAll();
    EXPECT_EQ(g_InstanceIdMap.count, 0);
    EXPECT_EQ(g_InstanceIdMap.Find(100001), nullptr);
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used);
    // One sample id stands for the group: its instance was unlinked exactly once.
    EXPECT_EQ(std::count(m_fake.calls.begin(), m_fake.calls.end(), "lists:100003"), 1);
    EXPECT_NE(g_InstanceIdMap.buckets, nullptr) << "the map stays, empty";
}

// ---- Copying ---------------------------------------------------------------------------

TEST_F(InstanceTest, CopyFromTakesTheSourcesState)
{
    CInstance* source = CInstance_New(100001, 1, false, 3, 4);
    source->imageXScale = -2;
    source->imageBlend = 0x123456;
    source->hspeed = 5;
    source->gravity = 0.5f;
    source->alarms[11] = 30;
    source->bboxRight = 64;
    source->layerId = 12;
    // A value other than the default, to show that the copy resets this field to -1 and does not
    // take it over.
    source->lastFrameCount = 8;
    source->instanceFlags = kInstanceFlagSolid | kInstanceFlagTimelineRunning | kInstanceFlagOnLayer;
    PathTimelineState* path = source->GetOrCreatePathTimeline();
    path->pathIndex = 3;
    // Both positions lie outside 0 to 1 on purpose. The copy holds them clamped: 1.5 becomes 1.0
    // and -0.25 becomes 0.0.
    path->pathPosition = 1.5f;
    path->pathPositionPrevious = -0.25f;
    path->timelineSpeed = 2;
    source->skeleton = NewSkeleton(1);
    *source->FindOrAddMember(100020) = RValue_MakeReal(9.0);

    // The copy starts as an instance of another object, joined to its lists and with a skeleton of
    // its own, so that CopyFrom has something to give up.
    CInstance* copy = CInstance_New(100002, 2, true, 0, 0);
    copy->skeleton = NewSkeleton(2);
    m_fake.calls.clear();
    copy->CopyFrom(source, true);

    // The copy leaves its old object while it still bears id 100002 and joins the new one as
    // 100001. Only then is its old skeleton deleted.
    EXPECT_EQ(m_fake.calls, (std::vector<std::string>{"removeFromObject:100002", "add:100001", "deleteSkeleton:2"}));
    EXPECT_EQ(copy->id, 100001);
    EXPECT_EQ(copy->objectIndex, 1);
    EXPECT_EQ(copy->objectDef, As<ObjectDefinition>(&m_fake.objects[1]));
    EXPECT_EQ(copy->x, 3);
    EXPECT_EQ(copy->yStart, 4);
    EXPECT_EQ(copy->imageXScale, -2);
    EXPECT_EQ(copy->imageBlend, 0x123456u);
    EXPECT_EQ(copy->hspeed, 5);
    EXPECT_EQ(copy->gravity, 0.5f);
    EXPECT_EQ(copy->alarms[11], 30);
    EXPECT_EQ(copy->bboxRight, 64);
    EXPECT_EQ(copy->layerId, 12);
    EXPECT_EQ(copy->lastFrameCount, -1);
    EXPECT_EQ(copy->spriteIndex, 5);
    // All flags are replaced. The solid bit causes no "dirty" call here, because the source's box
    // is not marked out of date.
    EXPECT_EQ(copy->instanceFlags, source->instanceFlags);
    ASSERT_NE(copy->pathTimeline, nullptr);
    // The state is duplicated and not shared, so each instance can be deleted without harming the
    // other.
    EXPECT_NE(copy->pathTimeline, source->pathTimeline);
    EXPECT_EQ(copy->pathTimeline->pathIndex, 3);
    EXPECT_EQ(copy->pathTimeline->pathPosition, 1.0f);
    EXPECT_EQ(copy->pathTimeline->pathPositionPrevious, 0.0f);
    EXPECT_EQ(copy->pathTimeline->timelineSpeed, 2);
    ASSERT_NE(copy->skeleton, nullptr);
    // 1001 is the source's tag 1 plus the 1000 that CopySkeleton adds, so the copy got a skeleton
    // of its own.
    EXPECT_EQ(TagOf(copy->skeleton), 1001);
    RValue* member = copy->FindMember(100020);
    ASSERT_NE(member, nullptr);
    EXPECT_NE(member, source->FindMember(100020)) << "a copy of its own";
    EXPECT_EQ(member->val, 9.0);

    delete copy;
    delete source;
}

TEST_F(InstanceTest, CopyFromQueuesTheCopyWhenTheSourceBoxIsOutOfDate)
{
    CInstance* source = CInstance_New(100001, 0, false, 0, 0);
    CInstance* copy = CInstance_New(100002, 0, false, 0, 0);
    m_fake.calls.clear();
    // With false the copy does not join the object's lists.
    copy->CopyFrom(source, false);
    EXPECT_EQ(std::count(m_fake.calls.begin(), m_fake.calls.end(), "dirty:100001"), 0);
    EXPECT_EQ(copy->pathTimeline, nullptr) << "no state is made when the source has none";

    // Copying this bit alone would leave the copy marked but not queued, so CopyFrom has to make
    // the "dirty" call as well.
    source->instanceFlags |= kInstanceFlagBBoxDirty;
    copy->CopyFrom(source, false);
    EXPECT_EQ(std::count(m_fake.calls.begin(), m_fake.calls.end(), "dirty:100001"), 1);
    EXPECT_NE(copy->instanceFlags & kInstanceFlagBBoxDirty, 0u);
    delete copy;
    delete source;
}

// ---- Saved room state ----------------------------------------------------------------------

TEST_F(InstanceTest, SaveStateAndLoadStateRoundTripFieldsAndMembers)
{
    // Fills most fields with values unlike the defaults, saves the instance, and loads the record
    // into an instance of a different object. A field that is skipped or read in the wrong place
    // then shows a wrong value.
    CInstance* source = CInstance_New(100001, 1, false, 3, 4);
    source->instanceFlags |= kInstanceFlagTimelineRunning | kInstanceFlagInSequence;
    // Clears visible in the source, so the later check can tell that loading takes this bit from
    // the object definition and not from the record.
    source->instanceFlags &= ~kInstanceFlagVisible;
    source->spriteIndex = 9;
    source->imageIndex = 2.5f;
    source->imageSpeed = 0.5f;
    source->imageXScale = -2;
    source->imageYScale = 3;
    source->imageAngle = 45;
    source->imageAlpha = 0.25f;
    source->imageBlend = 0x123456;
    source->maskIndex = 11;
    source->depth = -7;
    source->xStart = 1;
    source->yPrevious = 2;
    source->direction = 90;
    source->speed = 4;
    source->friction = 0.125f;
    source->gravityDirection = 180;
    source->gravity = 0.5f;
    source->hspeed = 5;
    source->vspeed = -6;
    source->alarms[0] = 3;
    source->alarms[11] = 30;
    source->layerId = 12;
    PathTimelineState* path = source->GetOrCreatePathTimeline();
    path->pathIndex = 3;
    path->pathPosition = 0.75f;
    path->pathSpeed = 2;
    path->pathEndAction = 1;
    path->pathOriginX = 16;
    path->timelineIndex = 4;
    path->timelinePosition = 20;
    path->timelineSpeed = 2;
    *source->FindOrAddMember(100020) = RValue_MakeReal(9.0);
    *source->FindOrAddMember(100021) = RValue_MakeInt32(-5);
    // Forces SaveState to compute the box first. The edges checked after loading come from that
    // computation.
    source->instanceFlags |= kInstanceFlagBBoxDirty;

    // Starts at 64 bytes and grows as the record is written.
    Buffer_Standard buffer(64, kBufferGrow, 1);
    m_fake.calls.clear();
    source->SaveState(&buffer);
    EXPECT_EQ(std::count(m_fake.calls.begin(), m_fake.calls.end(), "bbox:100001"), 1)
        << "an out-of-date box is recomputed before it is written";

    CInstance* loaded = CInstance_New(100002, 0, false, 0, 0);
    // The source does not have this bit, so it can survive only if loading keeps the live value.
    loaded->instanceFlags |= kInstanceFlagOnLayer;
    // Saving left the position at the end of the record, and loading reads from the current
    // position.
    buffer.Seek(kBufferSeekStart, 0);
    m_fake.calls.clear();
    ASSERT_TRUE(loaded->LoadState(&buffer, true));
    // Equal positions mean that load and save agree on the length of the record, down to the last
    // member.
    EXPECT_EQ(buffer.m_Position, buffer.m_UsedSize) << "the whole record is read";
    EXPECT_EQ(std::count(m_fake.calls.begin(), m_fake.calls.end(), "add:100001"), 1);

    EXPECT_EQ(loaded->id, 100001);
    EXPECT_EQ(loaded->objectIndex, 1);
    EXPECT_EQ(loaded->objectDef, As<ObjectDefinition>(&m_fake.objects[1]));
    EXPECT_NE(loaded->instanceFlags & kInstanceFlagTimelineRunning, 0u);
    EXPECT_NE(loaded->instanceFlags & kInstanceFlagInSequence, 0u);
    EXPECT_NE(loaded->instanceFlags & kInstanceFlagOnLayer, 0u) << "the live on-layer bit is kept";
    EXPECT_NE(loaded->instanceFlags & kInstanceFlagVisible, 0u) << "visible follows the object definition";
    EXPECT_NE(loaded->instanceFlags & kInstanceFlagPersistent, 0u);
    EXPECT_EQ(loaded->spriteIndex, 9);
    EXPECT_EQ(loaded->imageIndex, 2.5f);
    EXPECT_EQ(loaded->imageSpeed, 0.5f);
    EXPECT_EQ(loaded->imageXScale, -2);
    EXPECT_EQ(loaded->imageYScale, 3);
    EXPECT_EQ(loaded->imageAngle, 45);
    EXPECT_EQ(loaded->imageAlpha, 0.25f);
    EXPECT_EQ(loaded->imageBlend, 0x123456u);
    EXPECT_EQ(loaded->maskIndex, 11);
    EXPECT_EQ(loaded->depth, -7);
    EXPECT_EQ(loaded->x, 3);
    EXPECT_EQ(loaded->y, 4);
    EXPECT_EQ(loaded->xStart, 1);
    EXPECT_EQ(loaded->yStart, 4);
    EXPECT_EQ(loaded->xPrevious, 3);
    EXPECT_EQ(loaded->yPrevious, 2);
    EXPECT_EQ(loaded->direction, 90);
    EXPECT_EQ(loaded->speed, 4);
    EXPECT_EQ(loaded->friction, 0.125f);
    EXPECT_EQ(loaded->gravityDirection, 180);
    EXPECT_EQ(loaded->gravity, 0.5f);
    EXPECT_EQ(loaded->hspeed, 5);
    EXPECT_EQ(loaded->vspeed, -6);
    EXPECT_EQ(loaded->bboxLeft, -5);
    // The source stood at (3, 4), so the fake box runs from 3 - 8 = -5 to 3 + 8 = 11 and from 0 to
    // 8.
    EXPECT_EQ(loaded->bboxRight, 11);
    EXPECT_EQ(loaded->bboxTop, 0);
    EXPECT_EQ(loaded->bboxBottom, 8);
    // The last frame count comes back as -1, the default for a new instance.
    EXPECT_EQ(loaded->lastFrameCount, -1);
    EXPECT_EQ(loaded->alarms[0], 3);
    EXPECT_EQ(loaded->alarms[5], -1);
    EXPECT_EQ(loaded->alarms[11], 30);
    EXPECT_EQ(loaded->layerId, 12);
    ASSERT_NE(loaded->pathTimeline, nullptr);
    EXPECT_EQ(loaded->pathTimeline->pathIndex, 3);
    EXPECT_EQ(loaded->pathTimeline->pathPosition, 0.75f);
    EXPECT_EQ(loaded->pathTimeline->pathSpeed, 2);
    EXPECT_EQ(loaded->pathTimeline->pathEndAction, 1);
    EXPECT_EQ(loaded->pathTimeline->pathOriginX, 16);
    EXPECT_EQ(loaded->pathTimeline->timelineIndex, 4);
    EXPECT_EQ(loaded->pathTimeline->timelinePosition, 20);
    EXPECT_EQ(loaded->pathTimeline->timelineSpeed, 2);
    const RValue* real = loaded->FindMember(100020);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(RValue_Kind(real), uint32_t(kRValueReal));
    EXPECT_EQ(real->val, 9.0);
    const RValue* integer = loaded->FindMember(100021);
    ASSERT_NE(integer, nullptr);
    // The kind is checked besides the value, since -5 could also have come back as a real.
    EXPECT_EQ(RValue_Kind(integer), uint32_t(kRValueInt32));
    EXPECT_EQ(integer->v32, -5);

    delete loaded;
    delete source;
}

TEST_F(InstanceTest, LoadStateWithoutPathStateMakesNoneAndClearsPersistent)
{
    CInstance* source = CInstance_New(100001, 0, false, 1, 2);
    Buffer_Standard buffer(64, kBufferGrow, 1);
    source->SaveState(&buffer);

    // Starts as a persistent object. The record names object 0, which is not persistent, so
    // loading has to clear the bit and not merely add new ones.
    CInstance* loaded = CInstance_New(100002, 1, false, 0, 0);
    ASSERT_NE(loaded->instanceFlags & kInstanceFlagPersistent, 0u);
    buffer.Seek(kBufferSeekStart, 0);
    // False leaves out joining the object's lists.
    ASSERT_TRUE(loaded->LoadState(&buffer, false));
    EXPECT_EQ(loaded->pathTimeline, nullptr);
    EXPECT_EQ(loaded->instanceFlags & kInstanceFlagPersistent, 0u);
    EXPECT_EQ(loaded->members, nullptr) << "no members saved, none made";
    delete loaded;
    delete source;
}

TEST_F(InstanceTest, LoadStateRefusesATruncatedRecordAndChangesNothing)
{
    CInstance* source = CInstance_New(100001, 1, false, 3, 4);
    // A path state and one member make the record as varied as possible, so that cuts fall inside
    // optional parts too.
    source->GetOrCreatePathTimeline()->pathIndex = 2;
    *source->FindOrAddMember(100020) = RValue_MakeReal(9.0);
    Buffer_Standard full(64, kBufferGrow, 1);
    source->SaveState(&full);
    const int32_t size = full.m_UsedSize;
    ASSERT_GT(size, 8);

    // One target serves all the cuts, so the checks after the loop show that no failed load
    // changed it.
    CInstance* target = CInstance_New(100002, 0, false, 7, 8);
    const uint32_t flags = target->instanceFlags;
    // Every cut, including one inside the last member's value, is refused.
    for (int32_t cut = 0; cut < size; ++cut)
    {
        // A fixed buffer of exactly this length cannot grow, so reading beyond the cut must fail.
        Buffer_Standard truncated(cut, kBufferFixed, 1);
        if (cut > 0)
            full.CopyTo(0, cut, &truncated, 0);
        truncated.Seek(kBufferSeekStart, 0);
        m_fake.calls.clear();
        EXPECT_FALSE(target->LoadState(&truncated, true)) << "cut at " << cut;
        // A refused load puts the read position back to where it started.
        EXPECT_EQ(truncated.m_Position, 0) << "cut at " << cut;
        // No object lists were joined or left, so the record was judged complete before anything
        // was applied.
        EXPECT_TRUE(m_fake.calls.empty()) << "cut at " << cut;
    }
    EXPECT_EQ(target->id, 100002);
    EXPECT_EQ(target->objectIndex, 0);
    EXPECT_EQ(target->instanceFlags, flags);
    EXPECT_EQ(target->x, 7);
    EXPECT_EQ(target->pathTimeline, nullptr);
    EXPECT_EQ(target->members, nullptr);
    delete target;
    delete source;
}

TEST_F(InstanceTest, LoadStateRefusesANegativeOrOversizedMemberCount)
{
    CInstance* source = CInstance_New(100001, 0, false, 0, 0);
    Buffer_Standard buffer(64, kBufferGrow, 1);
    source->SaveState(&buffer);
    // The source has no members, so the record ends with their count, a 32-bit 0.
    const int32_t countOffset = buffer.m_UsedSize - 4;
    // -1 tests the sign, 1 asks for a single member that is not there, and 0x7FFFFFFF is a count
    // whose byte size would overflow 32 bits.
    for (int32_t count : {-1, 1, 0x7FFFFFFF})
    {
        const RValue word = RValue_MakeInt32(count);
        // Overwrites the count in place and leaves the length of the record as it was.
        buffer.Poke(countOffset, kBufferS32, &word);
        buffer.Seek(kBufferSeekStart, 0);
        CInstance* target = CInstance_New(100002, 0, false, 7, 8);
        EXPECT_FALSE(target->LoadState(&buffer, false)) << count;
        EXPECT_EQ(target->id, 100002) << count;
        delete target;
    }
    delete source;
}

// ---- Depth of an object -------------------------------------------------------------------

TEST_F(InstanceTest, DepthOrCurrentReadsInstancesAndFallsBackToTheDrawDepth)
{
    m_fake.drawDepth = -300;
    CInstance instance(100001, 0, false, 0, 0);
    instance.depth = 42;
    // A struct has no depth field, so its kind must be checked before it is read as an instance.
    ZkObjectBase* plain = ZkObjectBase_Alloc(0, kRValueUndefined, kObjectKindStruct, false);
    EXPECT_EQ(Object_DepthOrCurrent(&instance), 42);
    EXPECT_EQ(Object_DepthOrCurrent(plain), -300);
    EXPECT_EQ(Object_DepthOrCurrent(nullptr), -300);
    Instance_SetRoomServices(nullptr);
    // Without a room service there is no draw depth to ask for, and 0 is returned.
    EXPECT_EQ(Object_DepthOrCurrent(plain), 0);
    GC_FreeObject(plain, false);
    GC_FreeRecycleLists();
}

// ---- The interpreter's instance list -----------------------------------------------------------

std::vector<const InstanceListNode*> ListNodes()
{
    std::vector<const InstanceListNode*> nodes;
    // The list is a ring whose head carries no instance, so the walk ends when it comes back to
    // the head. An empty list yields nothing because the head then points to itself.
    for (const InstanceListNode* node = g_InterpreterInstanceList.next; node != &g_InterpreterInstanceList;
         node = node->next)
        nodes.push_back(node);
    return nodes;
}

TEST_F(InstanceTest, MoveToTailAppendsAndReportsWhetherItWasListed)
{
    CInstance a(100001, 0, false, 0, 0);
    CInstance b(100002, 0, false, 0, 0);
    const InstanceListNode* nodeA = &a.listNodes[kInstanceInterpreterListNode];
    const InstanceListNode* nodeB = &b.listNodes[kInstanceInterpreterListNode];

    // False means that the instance was not listed before the call; it is appended all the same.
    EXPECT_FALSE(InstanceList_MoveToTail(&a));
    EXPECT_FALSE(InstanceList_MoveToTail(&b));
    EXPECT_EQ(ListNodes(), (std::vector<const InstanceListNode*>{nodeA, nodeB}));
    // A node already in the list is taken out first, so it changes its place and does not appear
    // twice.
    EXPECT_TRUE(InstanceList_MoveToTail(&a));
    EXPECT_EQ(ListNodes(), (std::vector<const InstanceListNode*>{nodeB, nodeA}));
    // The owner is the list head, which is how a listed node differs from a loose one.
    EXPECT_EQ(nodeA->owner, &g_InterpreterInstanceList);
    // The other two nodes are not touched.
    EXPECT_EQ(a.listNodes[0].next, &a.listNodes[0]);

    // Must reset each node and not just the head. Otherwise the destructors of the two instances
    // would later unlink themselves from a list that no longer holds them.
    InstanceList_Clear();
    EXPECT_TRUE(ListNodes().empty());
    EXPECT_EQ(nodeA->next, nodeA);
    EXPECT_EQ(nodeA->owner, nullptr);
    EXPECT_EQ(nodeB->prev, nodeB);
}

TEST_F(InstanceTest, DestroyedInstanceLeavesTheInterpreterList)
{
    CInstance a(100001, 0, false, 0, 0);
    auto* b = new CInstance(100002, 0, false, 0, 0);
    CInstance c(100003, 0, false, 0, 0);
    InstanceList_MoveToTail(&a);
    InstanceList_MoveToTail(b);
    InstanceList_MoveToTail(&c);
    // Deletes the middle one, so both neighbours have to be joined to each other.
    delete b;
    EXPECT_EQ(ListNodes(), (std::vector<const InstanceListNode*>{&a.listNodes[2], &c.listNodes[2]}));
    // True shows that the first node still counts as listed after its neighbour has gone.
    EXPECT_TRUE(InstanceList_MoveToTail(&a));
}

// ---- Physics fixture ---------------------------------------------------------------------------

class InstancePhysicsTest : public InstanceTest
{
  protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        // All expected lengths include this factor: a point at 2 becomes 1 when the image scale is
        // 1.
        m_world.scale = 0.5f;
        m_room.world = &m_world;
    }

    // An instance of object 3, which has the given shape.
    CInstance* NewShaped(int32_t shape, std::vector<float> points, float xScale, float yScale)
    {
        // The previous instance goes first, while its definition and the points it refers to are
        // still unchanged.
        m_instance.reset();
        m_points = std::move(points);
        ObjectDefinitionInfo info = MakeInfo("obj_body", 0, 0, 0, 0);
        info.physics.shape = shape;
        // Two floats make one point.
        info.physics.pointCount = int32_t(m_points.size() / 2);
        // Only a pointer is stored, so m_points must stay as it is while the definition is in use.
        info.physics.points = m_points.data();
        info.physics.density = 0.8f;
        info.physics.restitution = 0.1f;
        info.physics.friction = 0.2f;
        info.physics.linearDamping = 0.3f;
        info.physics.angularDamping = 0.4f;
        info.physics.collisionGroup = -2;
        info.physics.sensor = 1;
        info.physics.awake = 1;
        // Neither 0 nor 1, to show that the fixture turns the setting into 1.
        info.physics.kinematic = 3;
        // May move the definitions to new memory, which is why no instance of this fixture is
        // alive at this point. Later calls find the size already right.
        m_fake.objects.resize(4);
        m_fake.objects[3] = {info};
        m_instance = std::make_unique<CInstance>(100001, 3, false, 0, 0);
        // The scales are written directly, as creating the fixture reads just the fields.
        m_instance->imageXScale = xScale;
        m_instance->imageYScale = yScale;
        return m_instance.get();
    }

    FakeWorld m_world{};
    FakeRoom m_room{};
    std::vector<float> m_points;
    // Declared last, so it is destroyed before the points and the room, and before the scope in
    // the base class whose fakes its destructor calls.
    std::unique_ptr<CInstance> m_instance;
};

TEST_F(InstancePhysicsTest, NoWorldNoFixture)
{
    CInstance* instance = NewShaped(kObjectPhysicsBox, {0, 0, 1, 0, 1, 1}, 1, 1);
    FakeRoom noPhysics{};
    // Tries a room without a world and then no room at all; both return without binding.
    instance->CreatePhysicsFixture(As<CRoom>(&noPhysics));
    instance->CreatePhysicsFixture(nullptr);
    EXPECT_TRUE(m_fake.fixtures.empty());
}

TEST_F(InstancePhysicsTest, PolygonPointsAreScaledAndReversedWhenMirrored)
{
    struct Case
    {
        float xScale, yScale;
        std::vector<float> expected;
    };
    // Each coordinate is multiplied by 0.5 and by the image scale of its axis: (2, 4) at scale (2,
    // 3) gives (2, 6). Mirroring one axis reverses the winding, so the points are listed backwards
    // to restore it. Mirroring both axes keeps the winding and the order.
    const Case cases[] = {
        {1, 1, {0, 0, 1, 0, 1, 2}},
        {2, 3, {0, 0, 2, 0, 2, 6}},
        {-1, 1, {-1, 2, -1, 0, 0, 0}}, // mirrored: last point first
        {-1, -1, {0, 0, -1, 0, -1, -2}},
    };
    for (const Case& c : cases)
    {
        m_fake.fixtures.clear();
        CInstance* instance = NewShaped(kObjectPhysicsPolygon, {0, 0, 2, 0, 2, 4}, c.xScale, c.yScale);
        instance->CreatePhysicsFixture(As<CRoom>(&m_room));
        ASSERT_EQ(m_fake.fixtures.size(), 1u);
        const BoundFixture& bound = m_fake.fixtures[0];
        EXPECT_EQ(bound.fixture.shape, kInstanceFixturePolygon);
        EXPECT_EQ(bound.points, c.expected) << c.xScale << "," << c.yScale;
        EXPECT_EQ(bound.offsetX, 0.0f);
        EXPECT_EQ(bound.offsetY, 0.0f);
        EXPECT_EQ(bound.instance, instance);
    }
}

TEST_F(InstancePhysicsTest, FixtureTakesTheObjectsSettings)
{
    NewShaped(kObjectPhysicsBox, {0, 0, 1, 0, 1, 1}, 1, 1)->CreatePhysicsFixture(As<CRoom>(&m_room));
    ASSERT_EQ(m_fake.fixtures.size(), 1u);
    const InstanceFixture& f = m_fake.fixtures[0].fixture;
    EXPECT_EQ(f.density, 0.8f);
    EXPECT_EQ(f.restitution, 0.1f);
    EXPECT_EQ(f.friction, 0.2f);
    EXPECT_EQ(f.linearDamping, 0.3f);
    EXPECT_EQ(f.angularDamping, 0.4f);
    EXPECT_EQ(f.collisionGroup, -2);
    EXPECT_EQ(f.sensor, 1);
    EXPECT_EQ(f.awake, 1);
    // The definition holds 3; the fixture carries it as a plain yes.
    EXPECT_EQ(f.kinematic, 1);
}

TEST_F(InstancePhysicsTest, CircleTakesRadiusAndOffsetFromItsTwoPoints)
{
    // The first point (3, 4) is the centre and the first number of the second point, 10, the
    // radius. The offset is the negated centre times the image scale, -3 * 2 = -6, without the
    // factor for metres that the radius gets.
    NewShaped(kObjectPhysicsCircle, {3, 4, 10, 0}, 2, 2)->CreatePhysicsFixture(As<CRoom>(&m_room));
    ASSERT_EQ(m_fake.fixtures.size(), 1u);
    const BoundFixture& bound = m_fake.fixtures[0];
    EXPECT_EQ(bound.fixture.shape, kInstanceFixtureCircle);
    EXPECT_EQ(bound.fixture.radius, 0.5f * 10 * 2);
    EXPECT_EQ(bound.offsetX, -6.0f);
    EXPECT_EQ(bound.offsetY, -8.0f);
}

TEST_F(InstancePhysicsTest, CircleMirroredOnBothAxesKeepsAPositiveRadius)
{
    NewShaped(kObjectPhysicsCircle, {3, 4, 10, 0}, -1, -1)->CreatePhysicsFixture(As<CRoom>(&m_room));
    ASSERT_EQ(m_fake.fixtures.size(), 1u);
    // 0.5 * 10 * 1 = 5: the sign of the scale is dropped for the radius. The offset keeps it, so
    // -(3 * -1) = 3.
    EXPECT_EQ(m_fake.fixtures[0].fixture.radius, 5.0f);
    EXPECT_EQ(m_fake.fixtures[0].offsetX, 3.0f);
}

TEST_F(InstancePhysicsTest, CircleErrorsRaiseAndBindNothing)
{
    struct Case
    {
        std::vector<float> points;
        float xScale, yScale;
        const char* message;
    };
    // The first row has one point where a circle needs two. The second has different scales per
    // axis, which would turn the circle into an ellipse.
    const Case cases[] = {
        {{3, 4}, 1, 1, "Corrupt shape data for obj_body\n"},
        {{3, 4, 10, 0},
         1,
         2,
         "Image scale for physics object using circle collision should not vary across axes: obj_body\n"},
    };
    for (const Case& c : cases)
    {
        CInstance* instance = NewShaped(kObjectPhysicsCircle, c.points, c.xScale, c.yScale);
        try
        {
            instance->CreatePhysicsFixture(As<CRoom>(&m_room));
            // Reached only when nothing was thrown; without it a missing error would go unnoticed.
            ADD_FAILURE() << "no error for " << c.message;
        }
        catch (const ZkVLSException& e)
        {
            EXPECT_STREQ(e.Message(), c.message);
        }
        // The error must come before the fixture is bound.
        EXPECT_TRUE(m_fake.fixtures.empty());
    }
}

TEST_F(InstancePhysicsTest, SuppressedCircleErrorStillBindsNothing)
{
    CInstance* instance = NewShaped(kObjectPhysicsCircle, {3, 4, 10, 0}, 1, 2);
    // With errors suppressed, raising one only sets a flag and returns. The fixture code must
    // therefore stop by itself and cannot count on the exception to leave the function.
    Error_SetSuppressed(true);
    EXPECT_NO_THROW(instance->CreatePhysicsFixture(As<CRoom>(&m_room)));
    // Read before the flag is reset two lines below. Both settings are global and have to be
    // restored for the tests that follow.
    const bool raised = Error_IsRaised();
    Error_SetSuppressed(false);
    Error_SetRaised(false);
    EXPECT_TRUE(raised);
    EXPECT_TRUE(m_fake.fixtures.empty());
}

TEST_F(InstancePhysicsTest, ShapeWithoutPointsIsIgnoredWithAMessage)
{
    CInstance* instance = NewShaped(kObjectPhysicsPolygon, {}, 1, 1);
    // The message goes to standard output, so it is captured to compare the text. No error is
    // raised in this case.
    testing::internal::CaptureStdout();
    instance->CreatePhysicsFixture(As<CRoom>(&m_room));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Physics data with no vertices found, ignoring\n");
    EXPECT_TRUE(m_fake.fixtures.empty());
}

TEST_F(InstancePhysicsTest, UnknownShapeKindBindsAFixtureWithoutShape)
{
    // Kind 7 is neither box, polygon nor circle. The fixture is still bound, but without a shape
    // and with 0 points although the definition has two.
    NewShaped(7, {0, 0, 1, 1}, 1, 1)->CreatePhysicsFixture(As<CRoom>(&m_room));
    ASSERT_EQ(m_fake.fixtures.size(), 1u);
    EXPECT_EQ(m_fake.fixtures[0].fixture.shape, kInstanceFixtureNoShape);
    EXPECT_EQ(m_fake.fixtures[0].fixture.pointCount, 0);
}
// ---- Collections ------------------------------------------------------------------------------

// Collections over a global object in generation 4, with the object-model
// stand-ins of the collector tests and the instance stand-ins above.
class InstanceCollectionTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        m_scope = std::make_unique<FakeSubsystemsScope>();
        // The global object is allocated directly in generation 4, and the setting then returns to
        // 0 so that the objects of the tests start young.
        GC_SetAllocGeneration(4);
        m_global = objtest::NewStruct();
        GC_SetAllocGeneration(0);
        // Made a root of each generation, so a collection of any of them starts from the links of
        // the global object.
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_AddRoot(GC_Generation(g), m_global);
    }

    void TearDown() override
    {
        // The roots are taken away first, so the collections in the base TearDown can release the
        // global object and what hangs on it.
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_RemoveRoot(GC_Generation(g), m_global);
        // Instances that die in the final collections still unlink through
        // the stand-ins.
        objtest::ObjectTest::TearDown();
        // Comes last, because the scope's destructor removes the fakes.
        m_scope.reset();
    }

    // Only for objects still alive or of a recycled kind: a promoting
    // collection moves survivors to other slots.
    static bool Alive(const ZkObjectBase* object)
    {
        // The table entry is compared as well, since another object may have taken the slot in the
        // meantime.
        return object->slotIndex >= 0 && ObjectSlotTable_Get(object->slotIndex) == object;
    }

    size_t CallCount(const std::string& call) const
    {
        // Counts whole entries, so "lists:100001" does not match a longer id.
        return size_t(std::count(m_scope->fake.calls.begin(), m_scope->fake.calls.end(), call));
    }

    std::unique_ptr<FakeSubsystemsScope> m_scope;
    ZkObjectBase* m_global = nullptr;
};

TEST_F(InstanceCollectionTest, LiveInstanceKeepsItsSequenceInstanceAndMembersAlive)
{
    // Runs once with release in the background and once without; the outcome has to be the same.
    for (bool background : {true, false})
    {
        g_GCSettings.wantedBackgroundRelease = background ? 1 : 0;
        g_GCSettings.backgroundRelease = background ? 1 : 0;
        CInstance* instance = CInstance_New(100001, 0, false, 0, 0);
        objtest::Link(m_global, "instance", instance);
        ZkObjectBase* sequence = objtest::NewStruct();
        instance->sequenceInstance = sequence;
        // The field was written directly, so the collector has to be told about the new reference.
        // objtest::Link is used for the other references.
        GC_WriteBarrier(instance, sequence);
        ZkObjectBase* held = objtest::NewStruct();
        objtest::Link(instance, "held", held);
        // Nothing refers to this struct. Its death shows that the collection really ran and did
        // not simply keep everything.
        ZkObjectBase* loose = objtest::NewStruct();

        Collect(0);
        EXPECT_TRUE(Alive(instance)) << background;
        EXPECT_TRUE(Alive(sequence)) << background;
        EXPECT_TRUE(Alive(held)) << background;
        EXPECT_FALSE(Alive(loose)) << background;

        // Without the link the sequence instance goes with the next collection.
        instance->sequenceInstance = nullptr;
        // Collects up to generation 4, because the survivors of the first collection may have been
        // promoted out of generation 0.
        Collect(4);
        EXPECT_FALSE(Alive(sequence)) << background;
        EXPECT_TRUE(Alive(held)) << background;
        EXPECT_TRUE(Alive(instance)) << background;
        // Drops the link so that the next round starts without this instance.
        objtest::Link(m_global, "instance", nullptr);
    }
}

TEST_F(InstanceCollectionTest, DeadInstanceIsUnlinkedOnceAndItsWeakReferencesCleared)
{
    for (bool background : {true, false})
    {
        g_GCSettings.wantedBackgroundRelease = background ? 1 : 0;
        g_GCSettings.backgroundRelease = background ? 1 : 0;
        // Each round has its own id, because the call list is not cleared in between and the
        // counts must not mix.
        const int32_t id = background ? 100001 : 100002;
        CInstance* instance = CInstance_New(id, 2, true, 0, 0);
        // The id doubles as the tag, so the "deletePhysics" entry ends in the same number as the
        // others.
        instance->physicsObject = NewPhysicsObject(id);
        instance->GetOrCreatePathTimeline();
        *instance->FindOrAddMember(objtest::FindOrAddId("score")) = RValue_MakeReal(3.0);
        auto* weak = new CWeakRef();
        weak->SetTarget(instance);
        instance->AddWeakRef(weak);
        // The global object keeps the weak reference alive, but nothing keeps the instance: a weak
        // reference does not count as a link.
        objtest::Link(m_global, "weak", weak);
        const int32_t used = ObjectSlotTable_UsedCount();

        Collect(0);
        EXPECT_EQ(weak->GetTarget(), nullptr) << background;
        // Only the instance has gone. The weak reference still has its slot.
        EXPECT_EQ(ObjectSlotTable_UsedCount(), used - 1) << background;
        const std::string self = ":" + std::to_string(id);
        // Each step must appear exactly once, even though the instance is first unlinked and then
        // destroyed, possibly in the background.
        for (const char* call : {"lists", "spatial", "removeFromObject", "deletePhysics"})
            EXPECT_EQ(CallCount(call + self), 1u) << call << " " << background;
        objtest::Link(m_global, "weak", nullptr);
    }
}

} // namespace
