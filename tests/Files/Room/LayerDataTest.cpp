// Layers built from a ROOM record's layer list and copied into the live room;
// effect descriptions; tilemap resizing and legacy tile batches.
#include "tests/Files/Room/LayerTestSupport.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Room/LayerData.h"
#include "Files/Runner/GameData.h"

#include <cstring>

namespace
{

// A little-endian word image built front to back; offset 0 is never a record.
class ImageBuilder
{
  public:
    // Spending word 0 here puts the first real record at offset 4, which leaves 0 free to mean "no
    // text" in LayerHead, AssetRecord and Property.
    ImageBuilder() { Word(0); }
    // Offsets are in bytes while the vector holds words: after three words the next one lands at
    // 12.
    uint32_t Here() const { return static_cast<uint32_t>(m_words.size() * 4); }
    uint32_t Word(uint32_t w)
    {
        // Taken before the push, so the result is the offset of the word itself and not of the one
        // after it.
        const uint32_t at = Here();
        m_words.push_back(w);
        return at;
    }
    uint32_t Int(int32_t v) { return Word(static_cast<uint32_t>(v)); }
    uint32_t Float(float f)
    {
        uint32_t w;
        // Copies the bit pattern; a cast would convert the value and store 1 for 1.5f.
        std::memcpy(&w, &f, 4);
        return Word(w);
    }
    // Stores the text as whole words so that later words stay aligned to 4 bytes, and returns the
    // offset of its first character.
    uint32_t Text(const std::string& text)
    {
        const uint32_t at = Here();
        std::string padded = text;
        // The + 1 guarantees at least one terminating zero: "fx" takes 4 bytes, while a text of
        // exactly 4 characters takes 8.
        padded.resize((text.size() / 4 + 1) * 4, '\0');
        for (size_t i = 0; i < padded.size(); i += 4)
        {
            uint32_t w;
            std::memcpy(&w, padded.data() + i, 4);
            m_words.push_back(w);
        }
        return at;
    }
    // Reserves n words to fill later with Set.
    uint32_t Reserve(uint32_t n)
    {
        const uint32_t at = Here();
        m_words.resize(m_words.size() + n, 0);
        return at;
    }
    // Takes a byte offset that was already written or reserved. It must be a multiple of 4, since
    // the division would otherwise pick the word that contains it; the vector is not grown here.
    void Set(uint32_t at, uint32_t w) { m_words[at / 4] = w; }
    std::vector<uint32_t>& Words() { return m_words; }

  private:
    std::vector<uint32_t> m_words;
};

// One effect property as LayerHead writes it: three words in this order, right behind the head of
// its layer.
struct Property
{
    int32_t type;
    uint32_t name;  // text offset
    uint32_t value; // text offset or 0
};

// Each test writes an image into m_b, lets Build turn it into template layers in m_room, and where
// needed copies those into m_live. The texts and records must be complete before Build publishes
// the buffer.
class LayerDataTest : public LayerTest
{
  protected:
    void TearDown() override
    {
        // Built layers keep pointers into the image, such as names and tilemap cells, so the image
        // reference is cleared last, after both the live set and the base fixture are torn down.
        RoomLayers_TermState(&m_live);
        LayerTest::TearDown();
        g_GameDataImage = {nullptr, 0};
    }

    // The head of a layer record; the properties and content follow.
    uint32_t LayerHead(const char* name, int32_t id, int32_t type, int32_t depth, uint32_t effectType,
                       const std::vector<Property>& properties)
    {
        // The name goes into the same word stream, so it has to be written before the record
        // starts; written later it would split the head from its fields.
        const uint32_t nameAt = name != nullptr ? m_b.Text(name) : 0;
        const uint32_t at = m_b.Word(nameAt);
        m_b.Int(id);
        m_b.Int(type);
        m_b.Int(depth);
        m_b.Float(1.5f);  // x offset
        m_b.Float(-2.0f); // y offset
        m_b.Float(0.25f); // speeds
        m_b.Float(0.0f);
        m_b.Int(1); // visible
        m_b.Int(0); // effect enabled
        // A text offset like the name, with 0 for a layer without an effect.
        m_b.Word(effectType);
        // The last word of the head. The reader takes this many three-word properties from here,
        // and the content of the layer type starts right behind them, so callers append that
        // content before writing anything else.
        m_b.Int(static_cast<int32_t>(properties.size()));
        for (const Property& p : properties)
        {
            m_b.Int(p.type);
            m_b.Word(p.name);
            m_b.Word(p.value);
        }
        return at;
    }

    // Offsets are patched in after the content was written.
    uint32_t List(const std::vector<uint32_t>& offsets)
    {
        // A list is its count followed by that many offsets; an empty vector gives the single word
        // 0.
        const uint32_t at = m_b.Int(static_cast<int32_t>(offsets.size()));
        for (uint32_t o : offsets)
            m_b.Word(o);
        return at;
    }

    // Serves both sprites and sequences, which share this layout; which one it becomes depends on
    // the list that refers to it. The name is again written ahead of the record.
    uint32_t AssetRecord(const char* name, int32_t index, int32_t x, float frame)
    {
        const uint32_t nameAt = name != nullptr ? m_b.Text(name) : 0;
        const uint32_t at = m_b.Word(nameAt);
        m_b.Int(index);
        m_b.Int(x);
        m_b.Int(7);      // y
        m_b.Float(2.0f); // scales
        m_b.Float(3.0f);
        // The low 24 bits come back as the element's colour, 0x00FF00.
        m_b.Word(0x7F00FF00u); // blend
        m_b.Float(0.5f);       // speed
        m_b.Int(1);            // speed type
        m_b.Float(frame);
        // Rotation, read back as the angle of the sprite element.
        m_b.Float(45.0f);
        return at;
    }

    // Twelve words per legacy tile. Tiles made here differ in x alone.
    uint32_t TileRecord(int32_t x)
    {
        const uint32_t at = m_b.Int(x);
        for (int32_t v : {8, 3, 16, 32, 16, 16, 999, 55})
            m_b.Int(v);
        m_b.Float(1.0f);
        m_b.Float(-1.0f);
        m_b.Word(0xFF0000FFu);
        return at;
    }

    // Publishes the image and builds the template from the list.
    bool Build(uint32_t listAt)
    {
        // The global refers to the vector's own buffer without copying it. Another write to m_b
        // may reallocate that buffer, so an image is finished first and Build is called last.
        g_GameDataImage = {reinterpret_cast<uint8_t*>(m_b.Words().data()),
                           static_cast<uint32_t>(m_b.Words().size() * 4)};
        GameDataReader reader = GameDataReader_ForImage();
        return RoomLayers_BuildFromData(&m_room, reader, listAt);
    }

    // Builds a room with a single layer of type none that carries the given properties, and
    // returns its effect description, or null when no layer or no description came out. The result
    // belongs to the layer in m_room.
    const LayerEffectInfo* EffectOf(const std::vector<Property>& properties, uint32_t typeAt)
    {
        const uint32_t layer = LayerHead("fx", 40, kLayerTypeNone, 0, typeAt, properties);
        const uint32_t list = List({layer});
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        EXPECT_TRUE(Build(list));
        return m_room.first != nullptr ? m_room.first->effectInfo : nullptr;
    }

    // Valid for parameters of type kLayerEffectFloat only, as values is untyped. The count is in
    // floats, so two colours give 8.
    static std::vector<float> Floats(const LayerEffectParam& p)
    {
        const float* v = static_cast<const float*>(p.values);
        return std::vector<float>(v, v + p.valueCount);
    }

    ImageBuilder m_b;
    // Value-initialised because TearDown terminates it even in tests that never call
    // RoomLayers_InitState.
    CRoomLayers m_live{};
};

// Puts one layer of each content kind into a single image and follows it through both stages: the
// template that borrows from the image, and the live copy that owns its data.
TEST_F(LayerDataTest, EveryLayerTypeIsBuiltAndTheLiveCopyRestoresDataOrder)
{
    ASSERT_TRUE(RoomLayers_InitState(&m_live));
    const uint32_t inst = LayerHead("Instances", 10, kLayerTypeInstances, 100, 0, {});
    List({0, 0, 0});
    // List wrote the count 3 and three zero words directly behind the head, as this layer has no
    // properties. The count is therefore word kLayerRecordHeadWords, and the instance ids go into
    // the three words after it.
    m_b.Set(inst + 4 * (kLayerRecordHeadWords + 1), 100001);
    m_b.Set(inst + 4 * (kLayerRecordHeadWords + 2), 100002);
    m_b.Set(inst + 4 * (kLayerRecordHeadWords + 3), 100003);

    const uint32_t assets = LayerHead("Assets", 11, kLayerTypeAssets, 0, 0, {});
    // The content of an asset layer is three list offsets that must follow the head directly. The
    // lists do not exist yet, so their places are reserved and filled in below, in the order
    // tiles, sprites, sequences.
    const uint32_t lists = m_b.Reserve(3);
    const uint32_t t1 = TileRecord(1);
    const uint32_t t2 = TileRecord(2);
    const uint32_t s = AssetRecord("spr_tree", 4, 10, 2.0f);
    const uint32_t q = AssetRecord("seq_door", 6, 20, 1.0f);
    m_b.Set(lists, List({t1, t2}));
    m_b.Set(lists + 4, List({s}));
    m_b.Set(lists + 8, List({q}));

    const uint32_t map = LayerHead("Ground", 12, kLayerTypeTilemap, 50, 0, {});
    // The tileset index, then the dimensions 3 and 2, which call for the six cell words that
    // follow.
    m_b.Int(2);
    m_b.Int(3);
    m_b.Int(2);
    // The fifth cell has a high bit set besides its low value 5, so the checks on index 4 show
    // that the word is kept whole.
    for (uint32_t cell : {1u, 2u, 3u, 4u, 0x10000005u, 6u})
        m_b.Word(cell);
    // A tileset of -1 yields a layer without any element, seen as the bare "60:" in the dump; no
    // cells are written despite the dimensions 3 and 2.
    const uint32_t noMap = LayerHead("Empty", 13, kLayerTypeTilemap, 60, 0, {});
    m_b.Int(-1);
    m_b.Int(3);
    m_b.Int(2);
    const uint32_t back = LayerHead("Sky", 14, kLayerTypeBackground, 500, 0, {});
    // In order: visible, foreground, sprite, tiled horizontally, tiled vertically, stretch.
    for (int32_t v : {1, 0, 9, 1, 0, 1})
        m_b.Int(v);
    // Split by the reader: the top byte 0x80 becomes the alpha 128 / 255, the rest the colour
    // 0xFF0000.
    m_b.Word(0x80FF0000u);
    m_b.Float(2.0f);
    m_b.Float(0.5f);
    m_b.Int(1);
    const uint32_t list = List({inst, assets, map, noMap, back});
    ASSERT_TRUE(Build(list));

    // Layers are dumped by ascending depth, not in list order. Within a layer the template holds
    // the elements back to front: tiles, sprite, sequence were written, and the sequence comes
    // first.
    EXPECT_EQ(Dump(), "0: qseq_door sspr_tree T T\n50: mGround\n60:\n100: i100003 i100002 i100001\n500: bSky\n");
    // The maximum is not read from m_room, so the check asks just that it covers the highest id
    // used here.
    EXPECT_GE(RoomLayers_GetLoadedLayerIdMax(), 14);
    CLayerRecord* sky = RoomLayers_FindLayer(&m_room, 14);
    ASSERT_NE(sky, nullptr);
    // The template borrows the name from the image instead of copying it.
    EXPECT_TRUE(GameData_IsInImage(sky->name));
    EXPECT_EQ(sky->xOffset, 1.5f);
    EXPECT_EQ(sky->hSpeed, 0.25f);
    EXPECT_EQ(sky->effectEnabled, 0);
    const BackgroundLayerData* bg = static_cast<BackgroundElement*>(sky->elements.first)->data;
    EXPECT_EQ(bg->sprite, 9);
    EXPECT_TRUE(bg->visible && bg->hTiled && !bg->vTiled && bg->stretch && !bg->foreground);
    EXPECT_EQ(bg->colour, 0xFF0000u);
    EXPECT_FLOAT_EQ(bg->alpha, 128.0f / 255.0f);
    EXPECT_EQ(bg->imageIndex, 2.0f);
    // The record has no word for the scale; the builder supplies 1.
    EXPECT_EQ(bg->xScale, 1.0f);

    const TilemapElement* tm = static_cast<TilemapElement*>(RoomLayers_FindLayer(&m_room, 12)->elements.first);
    EXPECT_TRUE(GameData_IsInImage(tm->cells));
    EXPECT_EQ(tm->cells[4], 0x10000005u);
    const SpriteElement* spr = static_cast<SpriteElement*>(RoomLayers_FindElementByName(&m_room, "spr_tree", nullptr));
    ASSERT_NE(spr, nullptr);
    EXPECT_EQ(spr->imageIndex, 2.0f);
    // The one frame word of the record feeds both the image index and the head position.
    EXPECT_EQ(spr->headPosition, 2.0f);
    EXPECT_EQ(spr->angle, 45.0f);
    EXPECT_EQ(spr->colour, 0x00FF00u);
    EXPECT_EQ(spr->x, 10.0f);

    // Copying walks the reversed template and reverses it again, which restores the order of the
    // data: 100003, 100002, 100001 becomes 100001, 100002, 100003.
    RoomLayers_CopyFrom(&m_live, &m_room);
    std::swap(m_live, m_room); // Dump shows m_room
    EXPECT_EQ(Dump(), "0: T T sspr_tree qseq_door\n50: mGround\n60:\n100: i100001 i100002 i100003\n500: bSky\n");
    // Swapped back because the lookups below expect the copy in m_live and the template in m_room.
    // The layer records stay where they are, so sky and tm remain usable.
    std::swap(m_live, m_room);
    const TilemapElement* copy = static_cast<TilemapElement*>(RoomLayers_FindLayer(&m_live, 12)->elements.first);
    EXPECT_FALSE(GameData_IsInImage(copy->cells));
    EXPECT_EQ(copy->id, tm->id);
    EXPECT_EQ(copy->cells[4], 0x10000005u);
    // Writing through the copy and finding the template's cell still 1 proves that the live room
    // cannot alter the data it was built from.
    copy->cells[0] = 77;
    EXPECT_EQ(tm->cells[0], 1u);
    EXPECT_NE(RoomLayers_FindLayer(&m_live, 14)->elements.first, sky->elements.first);
}

// Six properties give three parameters. The two adjacent colours of the same name merge into one,
// while the text "noise.png" and the number whose value offset is 0 produce none.
TEST_F(LayerDataTest, EffectPropertiesBecomeParametersWithoutImagesOrEmptyValues)
{
    const uint32_t type = m_b.Text("_filter_tint");
    const uint32_t colour = m_b.Text("g_TintCol");
    const uint32_t amount = m_b.Text("g_Amount");
    const uint32_t image = m_b.Text("g_Tex");
    const uint32_t label = m_b.Text("g_Label");
    const LayerEffectInfo* info = EffectOf({{kLayerPropertyColour, colour, m_b.Text("#FF00FF00")},
                                            {kLayerPropertyColour, colour, m_b.Text("#80000000")},
                                            {kLayerPropertyText, image, m_b.Text("noise.png")},
                                            {kLayerPropertyNumber, amount, 0},
                                            {kLayerPropertyNumber, amount, m_b.Text("0.5")},
                                            {kLayerPropertyText, label, m_b.Text("hello")}},
                                           type);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->typeName, "_filter_tint");
    EXPECT_EQ(info->singleLayer, 1);
    ASSERT_EQ(info->paramCount, 3);
    EXPECT_STREQ(info->params[0].name, "g_TintCol");
    EXPECT_EQ(info->params[0].valueType, kLayerEffectFloat);
    // Two colours of four floats each. The text has alpha first and the floats have it last:
    // #FF00FF00 gives 0, 1, 0, 1, and the 0x80 of #80000000 ends up as the eighth value.
    EXPECT_EQ(Floats(info->params[0]), (std::vector<float>{0, 1, 0, 1, 0, 0, 0, 128.0f / 255.0f}));
    EXPECT_STREQ(info->params[1].name, "g_Amount");
    EXPECT_EQ(Floats(info->params[1]), std::vector<float>{0.5f});
    EXPECT_EQ(info->params[2].valueType, kLayerEffectText);
    // For text parameters values is an array of character pointers, here with one entry.
    ASSERT_EQ(info->params[2].valueCount, 1);
    EXPECT_STREQ(static_cast<char**>(info->params[2].values)[0], "hello");

    // A deep copy owns everything it holds.
    LayerEffectInfo copy{};
    LayerEffectInfo_Copy(&copy, info);
    EXPECT_NE(copy.params[2].values, info->params[2].values);
    EXPECT_STREQ(static_cast<char**>(copy.params[2].values)[0], "hello");
    EXPECT_EQ(Floats(copy.params[0]), Floats(info->params[0]));
    // LayerEffectInfo_Free gets a heap block, so the structure is moved into one. From then on
    // owned holds the pointers, and copy must not be freed as well.
    LayerEffectInfo* owned = static_cast<LayerEffectInfo*>(ZK_ALLOC(sizeof(LayerEffectInfo)));
    *owned = copy;
    LayerEffectInfo_Free(owned);
}

// The layer type decides singleLayer: the type none layer above gave 1, an effect layer gives 0. A
// description is made even when there are no properties.
TEST_F(LayerDataTest, AnEffectLayerMarksItsDescriptionAsNotSingleLayer)
{
    const uint32_t type = m_b.Text("_effect_blur");
    const uint32_t layer = LayerHead("fx", 41, kLayerTypeEffect, 0, type, {});
    ASSERT_TRUE(Build(List({layer})));
    ASSERT_NE(m_room.first->effectInfo, nullptr);
    EXPECT_EQ(m_room.first->effectInfo->singleLayer, 0);
    EXPECT_EQ(m_room.first->effectInfo->paramCount, 0);
}

// Properties merge with their direct predecessor only. The names run a, b, a, so the second a
// becomes a third parameter with its own value 3 instead of being appended to the first.
TEST_F(LayerDataTest, ALongColourTextIsCutToTheBufferAndANameThatComesBackStaysInBounds)
{
    const uint32_t type = m_b.Text("_filter");
    const uint32_t a = m_b.Text("a");
    const uint32_t b = m_b.Text("b");
    // 201 characters, far more than a colour needs; the result must still be one colour of four
    // floats.
    const std::string longText = "#" + std::string(200, 'F');
    const LayerEffectInfo* info = EffectOf({{kLayerPropertyColour, a, m_b.Text(longText)},
                                            {kLayerPropertyNumber, b, m_b.Text("2")},
                                            {kLayerPropertyNumber, a, m_b.Text("3")}},
                                           type);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->paramCount, 3);
    EXPECT_EQ(info->params[0].valueCount, 4);
    EXPECT_EQ(Floats(info->params[2]), std::vector<float>{3.0f});

    float rgba[4];
    EXPECT_TRUE(LayerEffect_ParseColour("#FF00FF00", rgba));
    EXPECT_EQ(std::vector<float>(rgba, rgba + 4), (std::vector<float>{0, 1, 0, 1}));
    // Without the leading # parsing fails and also clears the output, overwriting the 0, 1, 0, 1
    // left by the call before.
    EXPECT_FALSE(LayerEffect_ParseColour("FF00FF00", rgba));
    EXPECT_EQ(std::vector<float>(rgba, rgba + 4), (std::vector<float>{0, 0, 0, 0}));
    int32_t size = 0;
    int32_t per = 0;
    // Reports how many values one property adds: four for a colour, one for a text.
    EXPECT_EQ(LayerEffectParam_TypeInfo(kLayerPropertyColour, &size, &per), kLayerEffectFloat);
    EXPECT_EQ(per, 4);
    EXPECT_EQ(LayerEffectParam_TypeInfo(kLayerPropertyText, &size, &per), kLayerEffectText);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(per, 1);
}

TEST_F(LayerDataTest, ALayerListRunningPastTheImageFailsTheRead)
{
    // The image ends right after this count, so the 1000 offsets it announces cannot be read.
    const uint32_t list = m_b.Int(1000);
    EXPECT_FALSE(Build(list));
    EXPECT_EQ(RoomLayers_GetLayerCount(&m_room), 0);

    // A layer record whose properties run past the end.
    ImageBuilder other;
    // Starts a new image holding just the zero word, so the second case has a valid list and fails
    // inside the layer record instead.
    m_b = other;
    const uint32_t head = LayerHead("cut", 50, kLayerTypeNone, 0, 0, {});
    // The record was written with no properties; raising the count afterwards makes the reader run
    // off the end. No half-read layer may remain in the room.
    m_b.Set(head + 4 * kLayerRecordPropertyCount, 100000);
    EXPECT_FALSE(Build(List({head})));
    EXPECT_EQ(RoomLayers_GetLayerCount(&m_room), 0);
}

TEST_F(LayerDataTest, TheLiveCopyIsUnmanagedChecksScriptsAndMakesTheScriptInstanceWhenAsked)
{
    // Static so that the lambda can count without a capture. It keeps its value when the test is
    // repeated in one process, hence the reset.
    static int32_t s_made = 0;
    s_made = 0;
    // Starts from the current table, so the other services keep their entries and one is replaced.
    LayerServices services = RoomLayers_Services();
    services.createScriptInstance = []() -> CInstance*
    {
        ++s_made;
        return nullptr;
    };
    RoomLayers_SetServices(&services);
    ASSERT_TRUE(RoomLayers_InitState(&m_live));

    CLayerRecord* managed = RoomLayers_CreateManagedLayer(&m_room, 3);
    RoomLayers_CopyFrom(&m_live, &m_room);
    ASSERT_EQ(m_live.count, 1);
    EXPECT_FALSE(m_live.first->managed);
    EXPECT_EQ(m_live.first->id, managed->id);
    EXPECT_EQ(s_made, 0); // scripts of -1 ask for nothing

    // Index 0 already counts as a script, so the copy asks once for the instance and copes with
    // the null it gets.
    managed->beginScript = RValue_MakeReal(0.0);
    RoomLayers_CopyFrom(&m_live, &m_room);
    EXPECT_EQ(s_made, 1);

    // A text that is no script reference makes the copy throw while errors are not suppressed.
    RValue_SetString(&managed->endScript, "not a script");
    EXPECT_THROW(RoomLayers_CopyFrom(&m_live, &m_room), ZkVLSException);
    // The string reference is released before the field is overwritten; a plain assignment would
    // lose it.
    RValue_DropRef(&managed->endScript);
    managed->endScript = RValue_MakeReal(-1.0);
}

// While errors are suppressed a begin or end script that is no script
// reference raises only the error flag and the copy goes on; an object value
// without its object then asks for no layer-script instance.
TEST_F(LayerDataTest, WhileErrorsAreSuppressedAnObjectValueWithoutItsObjectMakesNoScriptInstance)
{
    static int32_t s_made = 0;
    s_made = 0;
    LayerServices services = RoomLayers_Services();
    services.createScriptInstance = []() -> CInstance*
    {
        ++s_made;
        return nullptr;
    };
    RoomLayers_SetServices(&services);
    ASSERT_TRUE(RoomLayers_InitState(&m_live));
    CLayerRecord* layer = RoomLayers_CreateManagedLayer(&m_room, 3);

    RValue noObject = RValue_MakeKind(kRValueObject);
    noObject.ptr = nullptr;
    // Suppression is global state, so the earlier setting is saved and put back after the loop.
    const bool wasSuppressed = Error_IsSuppressed();
    Error_SetSuppressed(true);
    for (RValue* script : {&layer->beginScript, &layer->endScript})
    {
        SCOPED_TRACE(script == &layer->beginScript ? "begin script" : "end script");
        RValue_Assign(script, &noObject);
        // Cleared in each pass; otherwise the flag raised for the begin script would satisfy the
        // check for the end script.
        Error_SetRaised(false);
        RoomLayers_CopyFrom(&m_live, &m_room);
        EXPECT_TRUE(Error_IsRaised());
        // Still 1 in the second pass: a copy replaces the live contents instead of adding to them.
        EXPECT_EQ(m_live.count, 1);
        EXPECT_EQ(s_made, 0);
        // Back to -1 before the next pass, so that one script at a time holds the bad value.
        RValue_DropRef(script);
        *script = RValue_MakeReal(-1.0);
    }
    Error_SetSuppressed(wasSuppressed);
    Error_SetRaised(false);
}

// Cells keep their column and row, not their position in the array, when the width changes.
TEST_F(LayerDataTest, ResizingATilemapKeepsTheSharedCells)
{
    TilemapElement* t = RoomLayers_NewTilemapElement();
    TilemapElement_Resize(t, 3, 2);
    for (uint32_t i = 0; i < 6; ++i)
        t->cells[i] = i + 1; // row 0: 1 2 3; row 1: 4 5 6
    TilemapElement_Resize(t, 2, 3);
    // Going from 3 x 2 to 2 x 3 keeps columns 0 and 1 of both rows, giving 1 2 and 4 5, and the
    // new third row is zero.
    EXPECT_EQ(std::vector<uint32_t>(t->cells, t->cells + 6), (std::vector<uint32_t>{1, 2, 4, 5, 0, 0}));
    const uint32_t* same = t->cells;
    TilemapElement_Resize(t, 2, 3);
    // An unchanged size keeps the very same buffer.
    EXPECT_EQ(t->cells, same);
    // A width of 0 is raised to 1, so column 0 survives: 1 and 4, followed by zeros.
    TilemapElement_Resize(t, 0, 5);
    EXPECT_EQ(t->width, 1);
    EXPECT_EQ(t->height, 5);
    EXPECT_EQ(std::vector<uint32_t>(t->cells, t->cells + 5), (std::vector<uint32_t>{1, 4, 0, 0, 0}));
    CLayerRecord* l = RoomLayers_CreateLayer(&m_room, 0, nullptr);
    RoomLayers_AddElement(&m_room, l, t, true); // freed with the room
}

// The cases sit around the block size: 33 tiles need a second block with one slot used, 32 fill
// one block exactly, and 0 take none.
TEST_F(LayerDataTest, ATileBatchFillsBlocksOfThirtyTwoAndGivesThemBack)
{
    const struct
    {
        int32_t tiles;
        int32_t blocks;
        int32_t lastUsed;
    } cases[] = {{33, 2, 1}, {32, 1, 32}, {0, 0, 0}};
    CLayerRecord* l = RoomLayers_CreateLayer(&m_room, 0, nullptr);
    for (const auto& c : cases)
    {
        TileBatchElement* batch = RoomLayers_NewTileBatchElement();
        batch->source = TileSourceList_Create(c.tiles);
        for (int32_t i = 0; i < c.tiles; ++i)
        {
            batch->source->tiles[i]->x = i;
            batch->source->tiles[i]->colour = 0x33ABCDEFu;
        }
        // Read before the add, which takes the blocks, and compared after the removal, which has
        // to return them.
        const int32_t freeBefore = RoomLayers_PoolFreeCount(9);
        RoomLayers_AddElement(&m_room, l, batch, true);
        EXPECT_TRUE(batch->initialised) << c.tiles;
        EXPECT_EQ(batch->tileCount, c.tiles);
        EXPECT_EQ(batch->blocks.count, c.blocks) << c.tiles;
        if (c.blocks > 0)
        {
            EXPECT_EQ(batch->blocks.last->used, c.lastUsed);
            // The last used slot holds the last tile: with 33 tiles that is slot 0 of the second
            // block, with x 32.
            const TileSlot& last = batch->blocks.last->slots[c.lastUsed - 1];
            EXPECT_EQ(last.x, static_cast<float>(c.tiles - 1));
            EXPECT_EQ(last.colour, 0xABCDEFu);
            EXPECT_FLOAT_EQ(last.alpha, 0x33 / 255.0f);
            EXPECT_EQ(last.visible, 1);
        }
        RoomLayers_RemoveElement(&m_room, l, batch, false);
        EXPECT_EQ(RoomLayers_PoolFreeCount(9), freeBefore) << c.tiles;
    }
}

} // namespace
