// A room's saved state: the record CRoomRecord::SaveState writes and
// CRoomRecord::LoadState reads back into a new room, and damaged records.
#include "tests/Files/Room/RoomFixture.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Room/RoomInternal.h"
#include "Files/Room/RoomStateIO.h"
#include "Platform/MemoryManager.h"
#include "tests/support/RuntimeErrorOf.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace roomtest
{
namespace
{

// Caption, width, height, speed, persistent, colour, show colour, creation
// code text, eight backgrounds of 13 values, enable views.
void SkipToViews(RoomStateReader& r)
{
    // Text() hands over an allocated string that the caller must free, even when only skipping
    // past it.
    ZK_FREE(r.Text());
    for (int i = 0; i < 6; ++i)
        r.S32();
    ZK_FREE(r.Text());
    // With eight backgrounds this skips 8 * 13 + 1 = 105 values, the last being the enable-views
    // flag, so the next S32() is the first field of view 0.
    for (int i = 0; i < kRoomBackgroundCount * 13 + 1; ++i)
        r.S32();
}

// Builds a played room, turns it into bytes and loads those bytes into a second room. The played
// room sits in live slot 0 and the loaded one in slot 1, so a test can take the first down before
// it looks at the second.
class RoomStateTest : public RoomTest
{
  protected:
    // The live room of a template with two placed instances, current.
    CRoomRecord* PlayedRoom()
    {
        EXPECT_TRUE(Load({Obj("obj"), Obj("other")}, {PlacedRoom("r0", {{0, 100001}, {1, 100002}})}));
        CRoomRecord* live = StartRoom(0);
        // The room owns its caption, so the old text is released before the pointer is replaced.
        RoomText_Free(live->caption);
        live->caption = MemoryManager_CopyText("Saved");
        live->speed = 50;
        // The fraction is deliberate: views are saved as whole numbers, so this comes back as -3.
        live->views[2]->viewY = -3.5f;
        RoomTile tile{};
        tile.x = 8.0f;
        tile.backgroundIndex = 0;
        tile.visible = 1;
        // The same tile goes in twice with its id left at zero; after a load the two tiles must
        // still have different ids.
        live->AddTile(tile);
        live->AddTile(tile);
        // Changed on the live instance after the room started, so finding 40 after a load shows
        // that the instance's current state was saved, not its placement.
        g_InstanceIdMap.Find(100002)->x = 40.0f;
        return live;
    }

    static std::vector<uint8_t> Save(CRoomRecord* room)
    {
        Buffer_Standard buffer(0, kBufferGrow, 1);
        EXPECT_TRUE(room->SaveState(&buffer));
        // The bytes are copied out because the buffer is destroyed on return, and only the used
        // part belongs to the record.
        return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
    }

    static void Hold(Buffer_Standard* buffer, const std::vector<uint8_t>& bytes)
    {
        for (uint8_t byte : bytes)
        {
            const RValue value = RValue_MakeReal(byte);
            buffer->Write(kBufferU8, &value);
        }
        // Writing leaves the position at the end; without the rewind a load would start past the
        // record.
        buffer->Seek(kBufferSeekStart, 0);
    }

    // The played room saved, then taken down (its instances leave the map).
    std::vector<uint8_t> SaveAndEnd()
    {
        CRoomRecord* live = PlayedRoom();
        const std::vector<uint8_t> saved = Save(live);
        Remember(live);
        // The current room is cleared before its slot is deleted, so nothing current points at a
        // freed room.
        Room_SetCurrent(nullptr, -1);
        RoomLive_Delete(0);
        return saved;
    }

    // A new room in slot 1 (freed by the fixture), loaded from `bytes`.
    CRoomRecord* LoadInto(const std::vector<uint8_t>& bytes, bool* loaded)
    {
        auto* room = new CRoomRecord();
        EXPECT_TRUE(RoomLive_Set(1, room));
        Buffer_Standard buffer(0, kBufferGrow, 1);
        Hold(&buffer, bytes);
        *loaded = room->LoadState(&buffer, true);
        if (!*loaded)
        {
            // A refused record must leave the buffer where reading began, which is 0 after Hold.
            EXPECT_EQ(buffer.m_Position, 0);
        }
        Remember(room);
        return room;
    }
};

TEST_F(RoomStateTest, AViewPositionIsSavedTruncatedAndReadBackWhole)
{
    EXPECT_TRUE(Load({Obj("obj")}, {PlacedRoom("r0", {})}));
    CRoomRecord* live = StartRoom(0);
    live->views[0]->viewX = 10.75f;
    // A negative value tells truncation from rounding down: -2.5 must become -2, where a floor
    // would give -3.
    live->views[0]->viewWidth = -2.5f;
    const std::vector<uint8_t> saved = Save(live);

    Buffer_Standard buffer(0, kBufferGrow, 1);
    Hold(&buffer, saved);
    RoomStateReader r(&buffer);
    SkipToViews(r);
    r.S32(); // visible
    EXPECT_EQ(r.S32(), 10);
    // Steps over viewY, which lies between viewX and viewWidth in the record.
    r.S32();
    EXPECT_EQ(r.S32(), -2);
    ASSERT_TRUE(r.Ok());

    bool loaded = false;
    CRoomRecord* room = LoadInto(saved, &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(room->views[0]->viewX, 10.0f);
    EXPECT_EQ(room->views[0]->viewWidth, -2.0f);
}

TEST_F(RoomStateTest, ARoomWithPhysicsRaisesAndWritesNothing)
{
    EXPECT_TRUE(Load({Obj("obj")}, {PlacedRoom("r0", {})}));
    CRoomRecord* live = StartRoom(0);
    live->physics = 1;
    Buffer_Standard buffer(0, kBufferGrow, 1);
    EXPECT_EQ(RuntimeErrorOf([&] { live->SaveState(&buffer); }), kRoomErrorSavePhysics);
    // No bytes at all means the physics check comes before the first write, so no partial record
    // is left behind.
    EXPECT_EQ(buffer.m_UsedSize, 0);
}

TEST_F(RoomStateTest, ALoadedRoomHoldsTheSavedStateAndSavesTheSameRecord)
{
    const std::vector<uint8_t> saved = SaveAndEnd();
    // The old instances must be gone from the map first, or the lookup of 100002 below could find
    // the saved room's instance instead of the loaded one.
    ASSERT_EQ(g_InstanceIdMap.Find(100001), nullptr);

    bool loaded = false;
    CRoomRecord* room = LoadInto(saved, &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_STREQ(room->caption, "Saved");
    EXPECT_EQ(room->speed, 50);
    EXPECT_EQ(room->views[2]->viewY, -3.0f);
    ASSERT_EQ(room->tileCount, 2);
    EXPECT_EQ(room->lastTileIndex, 1);
    EXPECT_EQ(room->tiles[0].x, 8.0f);
    EXPECT_NE(room->tiles[0].id, room->tiles[1].id);
    EXPECT_EQ(ActiveIds(room), (std::vector<int32_t>{100001, 100002}));
    CInstance* second = g_InstanceIdMap.Find(100002);
    ASSERT_NE(second, nullptr);
    // Being last in the active list shows that loading keeps the saved instance order.
    EXPECT_EQ(second, room->activeLast);
    EXPECT_EQ(second->x, 40.0f);
    // Byte equality is possible despite the truncation, because the loaded view already holds
    // -3.0, which is saved as -3 again.
    EXPECT_EQ(Save(room), saved);
}

TEST_F(RoomStateTest, WithoutRegisteringTheInstancesStayOutOfTheIdMap)
{
    const std::vector<uint8_t> saved = SaveAndEnd();
    auto* room = new CRoomRecord();
    ASSERT_TRUE(RoomLive_Set(1, room));
    Buffer_Standard buffer(0, kBufferGrow, 1);
    Hold(&buffer, saved);
    // Called directly because LoadInto passes true, which registers the instances.
    ASSERT_TRUE(room->LoadState(&buffer, false));
    Remember(room);
    EXPECT_EQ(ActiveIds(room), (std::vector<int32_t>{100001, 100002}));
    EXPECT_EQ(g_InstanceIdMap.Find(100001), nullptr);
}

// A record that cannot be read whole leaves the new room as it was made:
// no settings, tiles, layers or instances, nothing in the instance-id map.
void ExpectUntouched(const CRoomRecord* room)
{
    EXPECT_EQ(room->caption, nullptr);
    EXPECT_EQ(room->speed, kRoomDefaultSpeed);
    EXPECT_EQ(room->tileCount, 0);
    EXPECT_EQ(room->layers.count, 0);
    EXPECT_EQ(room->activeCount, 0);
    EXPECT_EQ(room->activeFirst, nullptr);
    EXPECT_EQ(room->deactivatedCount, 0);
    EXPECT_EQ(g_InstanceIdMap.Find(100001), nullptr);
    EXPECT_EQ(g_InstanceIdMap.Find(100002), nullptr);
}

TEST_F(RoomStateTest, ACutRecordChangesNothing)
{
    // Set before the room is started, so that the record also holds a layer with a tilemap and the
    // cuts below fall inside that data too.
    RoomLayers_ForceLayerSystem(1);
    CRoomRecord* live = PlayedRoom();
    CLayerRecord* layer = RoomLayers_CreateLayer(&live->layers, 5, "Tiles");
    TilemapElement* tilemap = RoomLayers_NewTilemapElement();
    TilemapElement_Resize(tilemap, 2, 2);
    RoomLayers_AddElement(&live->layers, layer, tilemap, false);
    const std::vector<uint8_t> saved = Save(live);
    Remember(live);
    Room_SetCurrent(nullptr, -1);
    RoomLive_Delete(0);

    // Tries each proper prefix, from no bytes up to one byte short; the full length is left out
    // because it is a valid record.
    for (size_t length = 0; length < saved.size(); ++length)
    {
        SCOPED_TRACE(length);
        bool loaded = true;
        CRoomRecord* room =
            LoadInto(std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(length)), &loaded);
        EXPECT_FALSE(loaded);
        ExpectUntouched(room);
        // Empties slot 1 so that the next prefix starts with a new room of its own.
        RoomLive_Delete(1);
    }
}

// Counts no remaining bytes can hold: each is refused whole.
TEST_F(RoomStateTest, CountsBeyondTheBytesLeftAreRefused)
{
    // An empty room's record ends with the tile, layer, active and
    // deactivated counts.
    EXPECT_TRUE(Load({Obj("obj")}, {PlacedRoom("r0", {})}));
    // With no tiles, layers or instances, nothing follows each zero count, so the four 4-byte
    // counts are the last 16 bytes of the record.
    const std::vector<uint8_t> empty = Save(StartRoom(0));
    Room_SetCurrent(nullptr, -1);
    RoomLive_Delete(0);
    struct Case
    {
        const char* what;
        size_t fromEnd; // where the count sits, counted from the end
    };
    const Case cases[] = {
        {"tile count", 16},
        {"layer count", 12},
        {"active count", 8},
        {"deactivated count", 4},
    };
    for (const Case& c : cases)
    {
        // INT32_MAX asks for far more than the bytes left, while -1 would slip through a signed
        // check that only looks for counts that are too large.
        for (int32_t count : {INT32_MAX, -1})
        {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(count));
            std::vector<uint8_t> damaged = empty;
            // Overwrites one count in place: for the layer count this is bytes size - 12 to size -
            // 9. memcpy is used because that offset need not be aligned for an int32_t.
            std::memcpy(damaged.data() + damaged.size() - c.fromEnd, &count, sizeof(count));
            bool loaded = true;
            CRoomRecord* room = LoadInto(damaged, &loaded);
            EXPECT_FALSE(loaded);
            // For the later counts everything before them reads correctly, so this also shows that
            // nothing is put into the room until the whole record has been accepted.
            ExpectUntouched(room);
            RoomLive_Delete(1);
        }
    }
}

} // namespace
} // namespace roomtest
