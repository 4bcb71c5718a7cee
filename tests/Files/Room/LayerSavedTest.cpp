// Layer records of a saved room: what CRoomRecord::SaveLayer writes and what
// RoomLayers_LoadLayer reads back, including damaged records.
#include "tests/Files/Room/LayerTestSupport.h"

#include "Files/Code/ScriptRef.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomStateIO.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace
{

// Takes layer records through a save and a load: a layer built in the fixture's room is written by
// CRoomRecord::SaveLayer to a growing buffer and read by RoomLayers_LoadLayer into m_loaded, a
// separate room state. Two tests read the record field by field to fix its layout: the settings,
// then for backgrounds, tilemaps, sprites and tiles in turn a count and that many elements. Others
// compare loaded fields and bytes, or feed cut and altered records and check that room and pools
// are unchanged. Loading starts at the buffer's position, so a buffer is rewound after it is
// filled.
class LayerSavedTest : public LayerTest
{
  protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        ASSERT_TRUE(RoomLayers_InitState(&m_loaded));
    }

    void TearDown() override
    {
        RoomLayers_TermState(&m_loaded);
        LayerTest::TearDown();
    }

    CLayerRecord* NewLayer(int32_t depth, const char* name)
    {
        return RoomLayers_CreateLayer(&m_room, depth, name);
    }

    // Elements are added at the front; adding in reverse keeps `elements` as
    // the list order.
    void Fill(CLayerRecord* layer, const std::vector<LayerElement*>& elements)
    {
        for (auto it = elements.rbegin(); it != elements.rend(); ++it)
            RoomLayers_AddElement(&m_room, layer, *it, false);
    }

    static TilemapElement* Tilemap3x2()
    {
        TilemapElement* t = RoomLayers_NewTilemapElement();
        t->tileset = 4;
        // The size comes before the cells: 3 x 2 gives the six entries the loop fills with 10 to
        // 15, distinct values that would show a lost or swapped cell.
        TilemapElement_Resize(t, 3, 2);
        for (uint32_t i = 0; i < 6; ++i)
            t->cells[i] = 10 + i;
        return t;
    }

    static BackgroundElement* Background()
    {
        BackgroundElement* b = RoomLayers_NewBackgroundElement();
        // Zeroed, so the fields not set below are 0 and not left to chance, which matters when
        // saved bytes are compared.
        b->data = static_cast<BackgroundLayerData*>(ZK_ALLOC_ZEROED(sizeof(BackgroundLayerData)));
        b->data->sprite = 3;
        b->data->visible = 1;
        b->data->xScale = 2.0f;
        b->data->colour = 0x123456;
        return b;
    }

    static TileElement* Tile()
    {
        TileElement* t = RoomLayers_NewTileElement();
        t->tileset = 2;
        t->regionX = 16;
        t->angle = 45.0f;
        return t;
    }

    // A layer of every saved kind, two sprites among them, and an instance
    // element (never saved).
    CLayerRecord* FullLayer()
    {
        // Six elements go in and five are saved. The two sprites differ in sprite, x and speed, so
        // swapping them would change the record.
        CLayerRecord* layer = NewLayer(-20, "Assets");
        layer->xOffset = 1.5f;
        layer->managed = 1;
        layer->shader = 6;
        layer->beginScript = RValue_MakeReal(7.0);
        layer->effect = RValue_MakeInt32(3);
        SpriteElement* a = Sprite(nullptr);
        a->sprite = 1;
        a->x = 32.0f;
        SpriteElement* b = Sprite(nullptr);
        b->sprite = 2;
        b->imageSpeed = 0.5f;
        InstanceElement* instance = RoomLayers_NewInstanceElement();
        instance->instanceId = 100007;
        Fill(layer, {Background(), a, instance, Tilemap3x2(), b, Tile()});
        return layer;
    }

    std::vector<uint8_t> Save(CLayerRecord* layer)
    {
        Buffer_Standard buffer(0, kBufferGrow, 1);
        CRoomRecord::SaveLayer(layer, &buffer);
        // Copies the used bytes only, not the whole capacity, and the copy outlives the local
        // buffer.
        return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
    }

    // A buffer holding `bytes`, read from the start.
    static void Hold(Buffer_Standard* buffer, const std::vector<uint8_t>& bytes)
    {
        for (uint8_t byte : bytes)
        {
            // Buffer writes take an RValue; a real holds each value from 0 to 255 exactly.
            const RValue value = RValue_MakeReal(byte);
            buffer->Write(kBufferU8, &value);
        }
        // Writing leaves the position at the end, where a load would find no bytes.
        buffer->Seek(kBufferSeekStart, 0);
    }

    static std::vector<int32_t> FreeCounts()
    {
        std::vector<int32_t> counts;
        // One count per pool, so comparing two of these lists shows an element taken and not given
        // back, whatever its kind.
        for (int32_t pool = 0; pool <= 9; ++pool)
            counts.push_back(RoomLayers_PoolFreeCount(pool));
        return counts;
    }

    // Receives the loaded layers, apart from the m_room they were saved from; set up and ended by
    // this fixture.
    CRoomLayers m_loaded{};
};

// The settings of the record (everything before the element counts).
void SkipSettings(RoomStateReader& r)
{
    r.S32();
    // The name has no fixed length, so it must be read to get past it, and the text handed back is
    // the caller's to free.
    ZK_FREE(r.Text());
    for (int i = 0; i < 11; ++i) // depth to shader
        r.S32();
}

TEST_F(LayerSavedTest, KindsAreCountedInRecordOrderWithEveryTilemapCell)
{
    CLayerRecord* layer = NewLayer(0, "Mixed");
    InstanceElement* instance = RoomLayers_NewInstanceElement();
    instance->instanceId = 100001;
    Fill(layer, {Sprite(nullptr), instance, Tilemap3x2(), Sprite(nullptr)});

    Buffer_Standard buffer(0, kBufferGrow, 1);
    CRoomRecord::SaveLayer(layer, &buffer);
    buffer.Seek(kBufferSeekStart, 0);
    RoomStateReader r(&buffer);
    SkipSettings(r);
    EXPECT_EQ(r.S32(), 0); // backgrounds
    EXPECT_EQ(r.S32(), 1); // tilemaps
    // The tilemap's tileset from Tilemap3x2; its name, two floats, width, height and another float
    // follow before the cells.
    EXPECT_EQ(r.S32(), 4);
    ZK_FREE(r.Text());
    r.F32();
    r.F32();
    EXPECT_EQ(r.S32(), 3);
    EXPECT_EQ(r.S32(), 2);
    r.F32();
    std::vector<uint32_t> cells;
    for (int i = 0; i < 6; ++i)
        cells.push_back(r.U32());
    EXPECT_EQ(cells, (std::vector<uint32_t>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(r.U32(), kTilemapDefaultMask);
    EXPECT_EQ(r.S32(), 2); // sprites
    // Both sprites are made alike and unnamed, so their records are equally long: ten four-byte
    // reads each. Only the position matters here, so floats may be read as integers.
    for (int i = 0; i < 20; ++i)
        r.S32();
    EXPECT_EQ(r.S32(), 0); // tiles
    EXPECT_TRUE(r.Ok());
    // With no bytes left over, the instance element cannot have added a count or a field of its
    // own.
    EXPECT_EQ(r.BytesLeft(), 0);
}

// Scripts save their number and -1 for a method; the effect -1 when it is
// undefined or an object.
TEST_F(LayerSavedTest, ScriptsAndEffectSaveAsIntegers)
{
    // One object value serves as the begin script of the first case and the effect of the last, so
    // the reference is deleted only after the loop.
    CScriptRef* function = new CScriptRef(0, kRValueUnset);
    RValue method = RValue_MakeKind(kRValueObject);
    method.ptr = function;
    struct Case
    {
        const char* what;
        RValue begin;
        RValue effect;
        int32_t savedBegin;
        int32_t savedEffect;
    };
    const Case cases[] = {
        {"method begin, undefined effect", method, RValue_MakeUndefined(), -1, -1},
        {"numbers", RValue_MakeReal(4.0), RValue_MakeInt32(2), 4, 2},
        {"object effect", RValue_MakeReal(-1.0), method, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A bare record that belongs to no room is enough for saving, as SaveLayer is given only
        // the layer and the buffer.
        CLayerRecord layer{};
        layer.beginScript = c.begin;
        layer.endScript = RValue_MakeReal(9.0);
        layer.effect = c.effect;
        Buffer_Standard buffer(0, kBufferGrow, 1);
        CRoomRecord::SaveLayer(&layer, &buffer);
        buffer.Seek(kBufferSeekStart, 0);
        RoomStateReader r(&buffer);
        r.S32();
        ZK_FREE(r.Text());
        // Seven settings from the depth on; the begin script, end script and effect come next, and
        // the shader after them completes the eleven that SkipSettings passes.
        for (int i = 0; i < 7; ++i)
            r.S32();
        EXPECT_EQ(r.S32(), c.savedBegin);
        // The same in every case: a fixed value between the two that vary shows that neither has
        // slipped into its neighbour's place.
        EXPECT_EQ(r.S32(), 9);
        EXPECT_EQ(r.S32(), c.savedEffect);
    }
    delete function;
}

TEST_F(LayerSavedTest, ALoadedLayerHoldsTheSavedSettingsAndSavesTheSameRecord)
{
    const std::vector<uint8_t> saved = Save(FullLayer());
    Buffer_Standard buffer(0, kBufferGrow, 1);
    Hold(&buffer, saved);

    ASSERT_TRUE(RoomLayers_LoadLayer(&m_loaded, &buffer));
    // The load must stop exactly at the record's end, or whatever is stored after it would be read
    // from the wrong place.
    EXPECT_EQ(buffer.m_Position, static_cast<int32_t>(saved.size()));
    ASSERT_EQ(m_loaded.count, 1);
    CLayerRecord* layer = m_loaded.first;
    EXPECT_EQ(RoomLayers_FindLayer(&m_loaded, layer->id), layer);
    EXPECT_STREQ(layer->name, "Assets");
    EXPECT_EQ(layer->depth, -20);
    EXPECT_FLOAT_EQ(layer->xOffset, 1.5f);
    EXPECT_EQ(layer->managed, 1);
    EXPECT_EQ(layer->shader, 6);
    // The record holds plain integers, so the loader chooses the kinds again: a real for the
    // script, an int32 for the effect.
    EXPECT_EQ(RValue_Kind(&layer->beginScript), kRValueReal);
    EXPECT_EQ(layer->beginScript.val, 7.0);
    EXPECT_EQ(RValue_Kind(&layer->effect), kRValueInt32);
    EXPECT_EQ(layer->effect.v32, 3);
    EXPECT_EQ(layer->elements.count, 5); // the instance element is not saved
    // Being in the layer's list is not enough; each loaded element must also be found by its id in
    // the room it was loaded into.
    for (const LayerElement* e = layer->elements.first; e != nullptr; e = e->next)
        EXPECT_EQ(RoomLayers_FindElement(&m_loaded, e->id, nullptr), e);
    // Equal bytes cover what is not checked singly above, such as the tilemap cells and the order
    // of the two sprites.
    EXPECT_EQ(Save(layer), saved);
}

TEST_F(LayerSavedTest, ALoadedSpriteElementRestartsAtImageZero)
{
    CLayerRecord* layer = NewLayer(0, nullptr);
    SpriteElement* s = Sprite(nullptr);
    s->sprite = 5;
    // The index, head position and head direction are given values other than 0, 0 and 1, so the
    // checks below can tell a restart from a copy.
    s->imageIndex = 3.0f;
    s->headPosition = 3.0f;
    s->headDirection = -1.0f;
    s->imageSpeed = 0.25f;
    s->colour = 0x80FF00FFu;
    s->x = 12.0f;
    s->y = -4.0f;
    Fill(layer, {s});
    Buffer_Standard buffer(0, kBufferGrow, 1);
    Hold(&buffer, Save(layer));

    ASSERT_TRUE(RoomLayers_LoadLayer(&m_loaded, &buffer));
    ASSERT_EQ(m_loaded.first->elements.count, 1);
    // The cast relies on the layer having been filled with a single sprite element.
    const auto* loaded = static_cast<const SpriteElement*>(m_loaded.first->elements.first);
    EXPECT_EQ(loaded->imageIndex, 0.0f);
    EXPECT_EQ(loaded->headPosition, 0.0f);
    EXPECT_EQ(loaded->headDirection, 1.0f);
    EXPECT_EQ(loaded->sprite, 5);
    EXPECT_EQ(loaded->imageSpeed, 0.25f);
    EXPECT_EQ(loaded->colour, 0x80FF00FFu);
    EXPECT_EQ(loaded->x, 12.0f);
    EXPECT_EQ(loaded->y, -4.0f);
}

TEST_F(LayerSavedTest, ABeginScriptOfZeroMakesTheLayerScriptInstance)
{
    // Static because the lambda below captures nothing; it is set to 0 again on the next line
    // since a static keeps its count if the test runs twice in one process.
    static int s_made = 0;
    s_made = 0;
    LayerServices services = RoomLayers_Services();
    services.createScriptInstance = []() -> CInstance*
    {
        ++s_made;
        // Getting null for the instance does not make the load fail: the second load still returns
        // true.
        return nullptr;
    };
    RoomLayers_SetServices(&services);
    CLayerRecord* layer = NewLayer(0, nullptr);
    // Saved before the begin script is changed, so the two records differ in that setting and the
    // count of 1 can be put down to it.
    const std::vector<uint8_t> none = Save(layer);
    layer->beginScript = RValue_MakeReal(0.0);
    const std::vector<uint8_t> zero = Save(layer);

    Buffer_Standard buffer(0, kBufferGrow, 1);
    Hold(&buffer, none);
    ASSERT_TRUE(RoomLayers_LoadLayer(&m_loaded, &buffer));
    EXPECT_EQ(s_made, 0);
    Buffer_Standard second(0, kBufferGrow, 1);
    Hold(&second, zero);
    ASSERT_TRUE(RoomLayers_LoadLayer(&m_loaded, &second));
    EXPECT_EQ(s_made, 1);
}

// Every record cut short: nothing reaches the room, every record taken from
// a pool goes back, and the position is where the read started.
TEST_F(LayerSavedTest, ACutRecordAddsNothing)
{
    const std::vector<uint8_t> saved = Save(FullLayer());
    // Counted after FullLayer has taken its own elements, so any difference later comes from a
    // load.
    const std::vector<int32_t> pools = FreeCounts();
    // Stops one byte short of the full record, which would load. All lengths share m_loaded, so
    // each round relies on the one before having left nothing in it.
    for (size_t length = 0; length < saved.size(); ++length)
    {
        SCOPED_TRACE(length);
        Buffer_Standard buffer(0, kBufferGrow, 1);
        Hold(&buffer, std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(length)));
        EXPECT_FALSE(RoomLayers_LoadLayer(&m_loaded, &buffer));
        EXPECT_EQ(buffer.m_Position, 0);
        EXPECT_EQ(m_loaded.count, 0);
        EXPECT_EQ(FreeCounts(), pools);
    }
}

// Counts and tilemap sizes the remaining bytes cannot hold are refused before
// anything is made for them.
TEST_F(LayerSavedTest, CountsAndSizesBeyondTheBytesLeftAreRefused)
{
    struct Case
    {
        const char* what;
        int32_t sprites;
        int32_t width;
        int32_t height;
    };
    // The sprite cases keep a valid 2 x 3 map, so it is read before the bad count is met. A 3 x 3
    // map needs nine cells and a mask, 40 bytes, but only 36 follow its last float: six cells, the
    // mask and two counts. 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would pass for
    // an empty map.
    const Case cases[] = {
        {"sprite count 2^31 - 1", INT32_MAX, 2, 3},
        {"negative sprite count", -3, 2, 3},
        {"tilemap larger than the bytes left", 0, 3, 3},
        {"tilemap past the cell limit", 0, 65536, 65536},
        {"negative tilemap width", 0, -1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_console.text.clear();
        Buffer_Standard buffer(0, kBufferGrow, 1);
        CLayerRecord layer{};
        // A begin script saved as 0 would make a load ask for the layer script instance, so the
        // scripts are set to -1.
        layer.beginScript = RValue_MakeReal(-1.0);
        layer.endScript = RValue_MakeReal(-1.0);
        layer.effect = RValue_MakeUndefined();
        CRoomRecord::SaveLayer(&layer, &buffer);
        // The element counts: rewritten as one tilemap of the case's size
        // followed by six cells (what a 2 x 3 map holds) and the case's
        // sprite count.
        buffer.Seek(kBufferSeekStart, buffer.m_UsedSize - 16);
        // An empty layer ends in four zero counts of four bytes each, hence the step back of 16.
        // Backgrounds stay at 0 and tilemaps become 1.
        RoomState_WriteS32(&buffer, 0);
        RoomState_WriteS32(&buffer, 1);
        RoomState_WriteS32(&buffer, 4);
        RoomState_WriteText(&buffer, "map");
        RoomState_WriteF32(&buffer, 0.0f);
        RoomState_WriteF32(&buffer, 0.0f);
        RoomState_WriteS32(&buffer, c.width);
        RoomState_WriteS32(&buffer, c.height);
        RoomState_WriteF32(&buffer, 0.0f);
        for (int i = 0; i < 6; ++i)
            RoomState_WriteU32(&buffer, 1);
        RoomState_WriteU32(&buffer, kTilemapDefaultMask);
        // The tilemap cases put 0 here, a count that is valid, which leaves the map's size as the
        // only reason to refuse.
        RoomState_WriteS32(&buffer, c.sprites);
        RoomState_WriteS32(&buffer, 0);
        buffer.Seek(kBufferSeekStart, 0);

        const std::vector<int32_t> pools = FreeCounts();
        EXPECT_FALSE(RoomLayers_LoadLayer(&m_loaded, &buffer));
        EXPECT_EQ(m_loaded.count, 0);
        // In the sprite cases the tilemap comes before the bad count, so anything taken for it
        // must be back in its pool.
        EXPECT_EQ(FreeCounts(), pools);
        // Refusing a record prints nothing; the false result is the caller's only sign of it.
        EXPECT_EQ(m_console.text, "");
    }
}

} // namespace
