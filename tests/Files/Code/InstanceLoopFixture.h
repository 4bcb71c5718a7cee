// Shared set-up of the instance game-loop tests: real object definitions
// (CObjectDefinition with its instance lists), a small sprite table, a room
// list, and recorders for what the instance asks of the spatial index and the
// instance built-ins' caches.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Code/Variables.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Option/Options.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace instance_loop_test
{

// One sprite seen from two sides: DescribeSprite hands out info and SpriteShape hands out shape.
// AddSprite fills both together, so the two lookups succeed or fail for the same indexes.
struct FakeSprite
{
    BuiltinSpriteInfo info;
    InstanceSpriteShape shape;
};

// Plays the room. CurrentRoom casts its address to CRoom* and RoomActiveList casts it back, so
// code under test may pass the pointer around but must not read it as a real CRoom.
struct FakeRoomRecord
{
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
};

// Everything the fake services read or record. They are plain functions and captureless lambdas,
// so they reach it through g_world.
struct LoopWorld
{
    // Held by pointer so that a definition keeps its address when the vector grows; instances and
    // tests hold raw pointers to them.
    std::vector<std::unique_ptr<CObjectDefinition>> objects;
    std::map<int32_t, FakeSprite> sprites;
    // One entry per recorded call, in call order, as "what:id". A "deleteBody" entry has no id
    // because that callback is given only the body.
    std::vector<std::string> calls;
    std::vector<InstanceBox> updatedFrom; // old boxes handed to the spatial index
    int32_t staleMarks = 0;
    int32_t skeletonsMade = 0;
    bool keepIndexed = false;
    // While false, CurrentRoom returns null, so a test exercises the paths without a room until it
    // sets this.
    bool roomExists = false;
    FakeRoomRecord room;
    std::vector<int32_t> physicsObjects;
};

// Points at the running fixture's m_world between SetUp and the end of TearDown. The fakes
// dereference it unchecked, so nothing that reaches a service may run outside that span.
inline LoopWorld* g_world = nullptr;

inline void Record(const char* what, const CInstance* instance)
{
    g_world->calls.push_back(std::string(what) + ":" + std::to_string(instance->id));
}

// Returns null for an index no test added, such as 99, which is how the tests reach the
// unknown-object paths.
inline CObjectDefinition* FindObject(int32_t index)
{
    for (auto& object : g_world->objects)
    {
        if (object->objectIndex == index)
            return object.get();
    }
    return nullptr;
}

// The points pointer is borrowed from the definition, not copied, so the result must not outlive
// the definition's array.
inline bool DescribeObject(const CObjectDefinition* definition, ObjectDefinitionInfo* out)
{
    *out = ObjectDefinitionInfo{};
    out->name = definition->name;
    out->flags = definition->flags;
    out->spriteIndex = definition->spriteIndex;
    out->maskIndex = definition->maskIndex;
    out->depth = float(definition->depth);
    out->physics.shape = definition->physicsShape;
    out->physics.pointCount = definition->physicsPointCount;
    out->physics.points = definition->physicsPoints;
    return true;
}

inline void AddInstance(CObjectDefinition* definition, CInstance* instance)
{
    definition->AddInstance(instance);
}

inline void RemoveInstance(CObjectDefinition* definition, CInstance* instance)
{
    definition->RemoveInstance(instance);
}

// An index that was not added, such as the -1 of an object without a sprite, gives false and
// leaves out untouched.
inline bool DescribeSprite(int32_t sprite, BuiltinSpriteInfo* out)
{
    auto found = g_world->sprites.find(sprite);
    if (found == g_world->sprites.end())
        return false;
    *out = found->second.info;
    return true;
}

inline bool SpriteShape(int32_t sprite, InstanceSpriteShape* out)
{
    auto found = g_world->sprites.find(sprite);
    if (found == g_world->sprites.end())
        return false;
    *out = found->second.shape;
    return true;
}

// Skeleton states are plain tagged blocks here.
inline CSkeletonAnimation* NewSkeleton(int32_t sprite)
{
    ++g_world->skeletonsMade;
    // The block is an int32_t holding the sprite index. DeleteSkeleton has to cast back to the
    // same type so that delete matches this new.
    return reinterpret_cast<CSkeletonAnimation*>(new int32_t(sprite));
}

inline void DeleteSkeleton(CSkeletonAnimation* skeleton)
{
    delete reinterpret_cast<int32_t*>(skeleton);
}

inline bool ObjectUsesPhysics(int32_t objectIndex)
{
    CObjectDefinition* definition = FindObject(objectIndex);
    return definition != nullptr && definition->physicsEnabled != 0;
}

inline CRoom* CurrentRoom()
{
    return g_world->roomExists ? reinterpret_cast<CRoom*>(&g_world->room) : nullptr;
}

// Hands out the addresses of the record's own fields, so linking done by the loop code changes
// g_world->room directly and the tests can read it there.
inline bool RoomActiveList(CRoom* room, InstanceRoomList* out)
{
    auto* record = reinterpret_cast<FakeRoomRecord*>(room);
    *out = InstanceRoomList{&record->head, &record->tail, &record->count};
    return true;
}

// Instances in the room's list order, as "id@depth".
inline std::vector<int32_t> RoomOrder()
{
    // Follows roomNext only. Errors in roomPrev, tail or count do not show here, so tests check
    // those separately.
    std::vector<int32_t> ids;
    for (CInstance* at = g_world->room.head; at != nullptr; at = at->roomNext)
        ids.push_back(at->id);
    return ids;
}

// Connects the instance code to the fakes before each test and disconnects it afterwards. Tests
// create instances through NewInstance so that the fixture owns them.
class InstanceLoopTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Comes first because the callbacks installed below read g_world.
        g_world = &m_world;
        InstanceGameLoopServices loop{};
        loop.findObject = FindObject;
        loop.describeObject = DescribeObject;
        loop.addInstance = AddInstance;
        loop.removeInstance = RemoveInstance;
        // Only recorded, nothing is unlinked: a test that puts instances into the room's list must
        // take them out itself before they are deleted.
        loop.removeFromLists = [](CInstance* instance) { Record("lists", instance); };
        loop.removeFromSpatialIndex = [](CInstance* instance) { Record("unindex", instance); };
        loop.markSpatialDirty = [](CInstance* instance) { Record("dirty", instance); };
        loop.computeBoundingBox = Instance_ComputeBoundingBox;
        Instance_SetGameLoopServices(&loop);

        InstanceAssetServices assets{};
        assets.deleteSkeleton = DeleteSkeleton;
        Instance_SetAssetServices(&assets);

        InstancePhysicsServices physics{};
        // Bodies are heap int32_t blocks, made by bindFixture below or by a test, and are deleted
        // here as that type.
        physics.deletePhysicsObject = [](CPhysicsObject* body)
        {
            g_world->calls.push_back("deleteBody");
            delete reinterpret_cast<int32_t*>(body);
        };
        // The room record's address serves as a non-null world; the two callbacks below ignore it.
        physics.roomWorld = [](CRoom*) { return reinterpret_cast<CPhysicsWorld*>(&g_world->room); };
        physics.pixelToMetre = [](CPhysicsWorld*) { return 1.0f; };
        physics.bindFixture = [](CPhysicsWorld*, const InstanceFixture*, CInstance* instance, float, float)
        {
            Record("bindFixture", instance);
            instance->physicsObject = reinterpret_cast<CPhysicsObject*>(new int32_t(1));
        };
        Instance_SetPhysicsServices(&physics);

        InstanceVariableServices variables{};
        variables.describeSprite = DescribeSprite;
        variables.newSkeleton = NewSkeleton;
        variables.keepInSpatialIndex = [](CInstance*) { return g_world->keepIndexed; };
        InstanceVariables_SetServices(&variables);

        InstanceLoopServices services{};
        services.spriteShape = SpriteShape;
        // The old box is copied, so a test can still inspect it after the caller's box is gone.
        services.spatialIndexUpdate = [](CInstance* instance, const InstanceBox* old)
        {
            Record("update", instance);
            g_world->updatedFrom.push_back(*old);
        };
        services.currentRoom = CurrentRoom;
        services.roomActiveList = RoomActiveList;
        services.markCachedListsStale = [] { ++g_world->staleMarks; };
        services.objectUsesPhysics = ObjectUsesPhysics;
        InstanceLoop_SetServices(&services);
    }

    void TearDown() override
    {
        // Instances go first, while the services and g_world still work, because deleting one
        // calls back into them. Clearing the services earlier would change what deletion does.
        for (CInstance* instance : m_instances)
            delete instance;
        m_instances.clear();
        InstanceLoop_FreePendingLists();
        Instance_SetGameLoopServices(nullptr);
        Instance_SetAssetServices(nullptr);
        Instance_SetPhysicsServices(nullptr);
        InstanceVariables_SetServices(nullptr);
        InstanceLoop_SetServices(nullptr);
        // Undoes what LoadGame may have loaded, so the next test starts without a header and with
        // default options.
        Options_SetDefaults();
        Options_Free();
        GameHeader_Reset();
        Builtin_FreeAll(); // the header's first pass registered them
        Variable_SetByteCodeVersionFlag(false);
        FrameTimer_Init(&g_GameTimer, 0);
        // The global points into m_image, which is destroyed with the fixture.
        g_GameDataImage = {nullptr, 0};
        g_world = nullptr;
    }

    // An instance the fixture deletes at the end (unless the test did, see
    // Delete).
    CInstance* NewInstance(int32_t id, int32_t objectIndex, float x = 0.0f, float y = 0.0f, bool addToLists = true)
    {
        // CInstance_New takes addToLists before the position, unlike this helper.
        CInstance* instance = CInstance_New(id, objectIndex, addToLists, x, y);
        m_instances.push_back(instance);
        return instance;
    }

    // Forgets the pointer before deleting, otherwise TearDown would delete the instance a second
    // time.
    void Delete(CInstance* instance)
    {
        std::erase(m_instances, instance);
        delete instance;
    }

    // A definition with the given defaults (visible unless flags say).
    CObjectDefinition* AddObject(int32_t index, uint32_t flags, int32_t sprite, int32_t mask, int32_t depth)
    {
        auto object = std::make_unique<CObjectDefinition>(index);
        object->flags = flags;
        object->spriteIndex = sprite;
        object->maskIndex = mask;
        object->depth = depth;
        m_world.objects.push_back(std::move(object));
        // The local pointer is empty after the move, so the address is taken from the vector's
        // last element.
        return m_world.objects.back().get();
    }

    void AddSprite(int32_t index, int32_t frames, InstanceBox box, int32_t xOrigin, int32_t yOrigin,
                   bool skeletal = false, bool precise = false)
    {
        FakeSprite sprite{};
        sprite.info.frameCount = frames;
        sprite.info.skeletal = skeletal;
        sprite.shape.box = box;
        sprite.shape.xOrigin = xOrigin;
        sprite.shape.yOrigin = yOrigin;
        sprite.shape.precise = precise;
        // Adding an index again replaces the earlier sprite.
        m_world.sprites[index] = sprite;
    }

    // Loads a header of the given major version (both passes) and the
    // options through the game-data loaders, so the instance code sees them
    // as a game would.
    void LoadGame(uint32_t majorVersion, bool wholePixelBoxes)
    {
        GameDataHeader header;
        header.majorVersion = majorVersion;
        GameDataOptions options;
        if (wholePixelBoxes)
            options.flags |= kGameDataOptionOldRounding;
        CGameDataWriter writer;
        writer.SetHeader(header);
        writer.SetOptions(options);
        // Kept in a member because g_GameDataImage holds a raw pointer into these bytes for the
        // rest of the test.
        m_image = writer.Build();
        g_GameDataImage = {m_image.data(), static_cast<uint32_t>(m_image.size())};
        const GameDataChunk headerChunk = ChunkAt(writer.ChunkOffset("GEN8"));
        // A failed ASSERT returns from this helper only; the calling test carries on, already
        // marked as failed.
        ASSERT_TRUE(GameHeader_FirstPass(headerChunk));
        ASSERT_TRUE(GameHeader_LoadGen8(headerChunk));
        ASSERT_TRUE(Options_Load(ChunkAt(writer.ChunkOffset("OPTN"))));
    }

    // Reads a chunk head at the given offset: four tag bytes, then a 32-bit length. With at = 8
    // the tag is bytes 8 to 11 and the length bytes 12 to 15. It uses memcpy because the offset
    // need not be aligned.
    GameDataChunk ChunkAt(uint32_t at) const
    {
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, &m_image[at], 4);
        chunk.dataOffset = at + kGameDataChunkHead;
        uint32_t length = 0;
        std::memcpy(&length, &m_image[at + 4], sizeof length);
        chunk.length = length;
        return chunk;
    }

    LoopWorld m_world;
    std::vector<uint8_t> m_image;
    std::vector<CInstance*> m_instances;
};

// Compares addresses and never reads through the instance, unlike a walk that collects ids.
inline bool InList(const ObjectInstanceList& list, const CInstance* instance)
{
    for (const ObjectInstanceNode* node = list.head; node != nullptr; node = node->next)
    {
        if (node->instance == instance)
            return true;
    }
    return false;
}

} // namespace instance_loop_test
