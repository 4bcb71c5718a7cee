// The layer built-ins over layers: finding and listing, creating, values,
// scripts, depth, elements' layers, the target room and the forced depth.
#include "tests/Files/Room/LayerBuiltinsFixture.h"

#include "Files/Code/IdCounters.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"

#include <cmath>
#include <sstream>

namespace
{

// Calls by name the built-ins that find, create, change, list and destroy layers, and those that
// ask about elements, move them or force the draw depth. A test usually sets the room up directly,
// calls a built-in, and reads the result through a getter built-in or through Dump, which shows
// the layers in depth order. Failures take two forms, kept apart throughout: a raised error, or a
// default value with or without a console line. The layer id counter, the script instance and the
// error flags outlive a test, so the tests that change them put them back, while the fixture
// resets the target room and the services.
TEST_F(LayerBuiltinsTest, AWrongArgumentCountRaisesTheFunctionsOwnMessage)
{
    // The texts are spelled out because the wording varies: some say "arguments", some
    // "parameters", and some say what is expected. layer_create gets only the count 0, since
    // further tests call it with one, two and three arguments.
    const CountCase cases[] = {
        {"layer_get_id", 2, "layer_get_id() - wrong number of arguments"},
        {"layer_get_id_at_depth", 0, "layer_get_id_at_depth() - takes a single argument"},
        {"layer_get_depth", 0, "layer_get_depth() - wrong number of arguments"},
        {"layer_create", 0, "layer_create() - must have at least 1 argument"},
        {"layer_destroy", 2, "layer_destroy() - wrong number of arguments"},
        {"layer_set_visible", 1, "layer_set_visible() - wrong number of arguments"},
        {"layer_get_visible", 2, "layer_get_visible() - wrong number of arguments"},
        {"layer_exists", 0, "layer_exists() - wrong number of arguments"},
        {"layer_x", 1, "layer_x() - wrong number of arguments"},
        {"layer_y", 3, "layer_y() - wrong number of arguments"},
        {"layer_get_x", 0, "layer_get_x() - wrong number of arguments"},
        {"layer_get_y", 2, "layer_get_y() - wrong number of arguments"},
        {"layer_hspeed", 1, "layer_hspeed() - wrong number of arguments"},
        {"layer_vspeed", 1, "layer_vspeed() - wrong number of arguments"},
        {"layer_get_hspeed", 0, "layer_get_hspeed() - wrong number of arguments"},
        {"layer_get_vspeed", 0, "layer_get_vspeed() - wrong number of arguments"},
        {"layer_script_begin", 1, "layer_script_begin() - wrong number of arguments"},
        {"layer_script_end", 3, "layer_script_end() - wrong number of arguments"},
        {"layer_shader", 1, "layer_shader() - wrong number of arguments"},
        {"layer_get_script_begin", 0, "layer_get_script_begin() - wrong number of arguments"},
        {"layer_get_script_end", 2, "layer_get_script_end() - wrong number of arguments"},
        {"layer_get_shader", 0, "layer_get_shader() - wrong number of arguments"},
        {"layer_get_all", 1, "layer_get_all() - doesn't take any arguments"},
        {"layer_get_all_elements", 0, "layer_get_all_elements() - takes one argument"},
        {"layer_get_name", 2, "layer_get_name() - takes a layer name or ID"},
        {"layer_depth", 1, "layer_depth() - wrong number of parameters"},
        {"layer_get_element_layer", 0, "layer_get_element_layer() - takes a single parameter"},
        {"layer_get_element_type", 2, "layer_get_element_type() - takes a single parameter"},
        {"layer_element_move", 1, "layer_element_move() - takes two parameters"},
        {"layer_force_draw_depth", 1, "layer_force_draw_depth() - takes two parameters"},
    };
    ExpectCountMessages(cases);
    // A wrong count is raised as an error and not printed as well.
    EXPECT_EQ(m_console.text, "");
}

TEST_F(LayerBuiltinsTest, LayerGetIdIgnoresLetterCaseTakesTheFirstInDepthOrderAndNeverMatchesUnnamed)
{
    // The unnamed layer comes first in depth order, so it would be the one found for "" if a
    // missing name counted as an empty one. "BACK" fits both named layers, and the one at depth 0
    // comes before the one at 5.
    RoomLayers_CreateLayer(&m_room, -10, nullptr);
    CLayerRecord* upper = RoomLayers_CreateLayer(&m_room, 0, "Back");
    RoomLayers_CreateLayer(&m_room, 5, "back");
    EXPECT_EQ(Real(Call("layer_get_id", {S("BACK")})), upper->id);
    EXPECT_EQ(Real(Call("layer_get_id", {S("")})), -1.0);
    EXPECT_EQ(Real(Call("layer_get_id", {S("front")})), -1.0);
    EXPECT_EQ(m_console.text, "");
}

TEST_F(LayerBuiltinsTest, LayerGetIdAtDepthSkipsManagedLayersAndGivesMinusOneForAnEmptyDepth)
{
    // The managed layer is made first at the same depth, so it would show up in the result if it
    // were not skipped. The other two come in the order they were made.
    RoomLayers_CreateManagedLayer(&m_room, 0);
    CLayerRecord* a = RoomLayers_CreateLayer(&m_room, 0, "a");
    CLayerRecord* b = RoomLayers_CreateLayer(&m_room, 0, "b");
    RoomLayers_CreateLayer(&m_room, 1, "c");
    EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {R(0)})), (std::vector<double>{double(a->id), double(b->id)}));
    // An empty depth gives an array holding -1, not an empty array and not a plain number.
    EXPECT_EQ(Reals(Call("layer_get_id_at_depth", {R(7)})), std::vector<double>{-1.0});

    // Without any room the answer comes before the count is looked at.
    g_LayerBuiltinsLive = nullptr;
    RValue noRoom = RValue_MakeUndefined();
    EXPECT_EQ(RuntimeErrorOf([&] { noRoom = Call("layer_get_id_at_depth", {R(0), R(1)}); }), "<no error>");
    EXPECT_EQ(Reals(noRoom), std::vector<double>{-1.0});
}

TEST_F(LayerBuiltinsTest, LayerGetAllListsTheTargetRoomsOwnLayersWithoutManagedOnes)
{
    // The layers are made at depths 3, 0 and -3 but listed from the lowest depth up. The unnamed
    // layer at -3 is listed; only the managed one at 0 is left out.
    CLayerRecord* live = RoomLayers_CreateLayer(&m_room, 3, "live");
    RoomLayers_CreateManagedLayer(&m_room, 0);
    CLayerRecord* first = RoomLayers_CreateLayer(&m_room, -3, nullptr);
    CLayerRecord* stored = RoomLayers_CreateLayer(&m_stored, 9, "stored");
    EXPECT_EQ(Reals(Call("layer_get_all")), (std::vector<double>{double(first->id), double(live->id)}));

    // The target redirects lookups by name as well as the listing: "live" exists, but not in the
    // stored room.
    Call("layer_set_target_room", {R(kStoredRoom)});
    EXPECT_EQ(Real(Call("layer_get_target_room")), kStoredRoom);
    EXPECT_EQ(Reals(Call("layer_get_all")), std::vector<double>{double(stored->id)});
    EXPECT_EQ(Real(Call("layer_get_id", {S("live")})), -1.0);

    Call("layer_reset_target_room");
    EXPECT_EQ(Real(Call("layer_get_target_room")), -1.0);
    EXPECT_EQ(Reals(Call("layer_get_all")), (std::vector<double>{double(first->id), double(live->id)}));

    // A target that names no room leaves the calls on the current room.
    Call("layer_set_target_room", {R(42)});
    // The room service gives null for 42, and the calls then fall back to the current room.
    EXPECT_EQ(Reals(Call("layer_get_all")), (std::vector<double>{double(first->id), double(live->id)}));
}

TEST_F(LayerBuiltinsTest, LayerCreateNamesAnUnnamedLayerByItsIdInLowerCaseHexadecimal)
{
    // The next id is made to end in 0x1a, so its name ends in "1a".
    const int32_t savedMax = RoomLayers_GetLoadedLayerIdMax();
    const int32_t next = RoomLayers_NewLayerId() + 1;
    // Rounds up to the next block of 256 and sets the low byte. If next is 0x345, then 3 + 1 = 4
    // and the id is 0x41a. The result is above next in every case, so it cannot meet an id already
    // given out.
    const int32_t id = ((next >> 8) + 1) << 8 | 0x1a;
    // The counter holds the highest id in use, so the next layer gets the one after it, which is
    // `id`.
    RoomLayers_SetLoadedLayerIdMax(id - 1);
    const double made = Real(Call("layer_create", {R(40)}));
    // Put back at once, before the assertion below can end the test.
    RoomLayers_SetLoadedLayerIdMax(savedMax);
    ASSERT_EQ(made, id);
    std::ostringstream expected;
    // The last two digits are written as text, which fixes the lower-case letter: 0x41a gives
    // "_layer_41a".
    expected << "_layer_" << std::hex << (id >> 8) << "1a";
    EXPECT_EQ(Text(Call("layer_get_name", {R(made)})), expected.str());
    EXPECT_EQ(Real(Call("layer_get_depth", {R(made)})), 40.0);

    const double named = Real(Call("layer_create", {R(-5), S("Sky"), R(0)}));
    EXPECT_EQ(Text(Call("layer_get_name", {R(named)})), "Sky");
    EXPECT_EQ(Real(Call("layer_get_id", {S("sky")})), named);
    EXPECT_EQ(Dump(), "-5:\n40:\n");
}

// Layer ids are never reused: once the highest id in use is the last one,
// neither a script nor an instance that needs a managed layer gets a new
// layer (nor while errors are suppressed), and the ids do not wrap.
TEST_F(LayerBuiltinsTest, OnceTheLayerIdsHaveRunOutNoLayerIsMade)
{
    const int32_t savedMax = RoomLayers_GetLoadedLayerIdMax();
    // With the last id marked as in use there is none left to give out.
    RoomLayers_SetLoadedLayerIdMax(kIdCounterLast);
    CInstance* instance = Make(100001, 7.0f);
    EXPECT_EQ(ErrorOf("layer_create", {R(40), S("Sky")}), kLayerErrorNoIds);
    // The instance has depth 7 and the room has no layer there, so attaching it needs a managed
    // layer and with it a new id.
    EXPECT_EQ(RuntimeErrorOf([&] { RoomLayers_AttachInstance(&m_room, instance); }), kLayerErrorNoIds);

    // A suppressed error does not come out of the call but leaves the raised flag set. Both calls
    // therefore run to their end and must themselves refuse to make a layer.
    Error_SetSuppressed(true);
    const double made = Real("layer_create", {R(40)});
    RoomLayers_AttachInstance(&m_room, instance);
    // Read before the flag is cleared below. The checks wait until the error state and the id
    // counter are back, so that a failed one leaves nothing changed for the next test.
    const bool raised = Error_IsRaised();
    Error_SetSuppressed(false);
    Error_SetRaised(false);
    RoomLayers_SetLoadedLayerIdMax(savedMax);

    EXPECT_EQ(made, -1.0);
    EXPECT_TRUE(raised);
    EXPECT_EQ(Dump(), "");
    // The failed attach must not leave the instance half linked, with a flag or an id for a layer
    // that was never made.
    EXPECT_EQ(instance->layerId, kInstanceNoLayer);
    EXPECT_EQ(instance->instanceFlags & kInstanceFlagOnLayer, 0u);
}

TEST_F(LayerBuiltinsTest, LayerValuesAreSetAndReadByNameOrId)
{
    CLayerRecord* layer = RoomLayers_CreateLayer(&m_room, 0, "Layer");
    // The setters take the layer by turns by name, in varying letter case, and by id. The numbers
    // all differ, so a getter that read a neighbouring field would be noticed.
    Call("layer_x", {S("layer"), R(1.5)});
    Call("layer_y", {R(layer->id), R(-2)});
    Call("layer_hspeed", {S("LAYER"), R(3)});
    Call("layer_vspeed", {R(layer->id), R(4.25)});
    Call("layer_shader", {S("Layer"), R(7)});
    Call("layer_set_visible", {R(layer->id), R(0)});
    const struct
    {
        const char* getter;
        double value;
    } cases[] = {{"layer_get_x", 1.5},       {"layer_get_y", -2.0},     {"layer_get_hspeed", 3.0},
                 {"layer_get_vspeed", 4.25}, {"layer_get_shader", 7.0}, {"layer_get_visible", 0.0},
                 {"layer_exists", 1.0},      {"layer_get_depth", 0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(Real(Call(c.getter, {S("layer")})), c.value) << c.getter;
    // The other way round from above: set by name and read by id.
    Call("layer_set_visible", {S("layer"), R(1)});
    EXPECT_EQ(Real(Call("layer_get_visible", {R(layer->id)})), 1.0);
    EXPECT_EQ(m_console.text, "");
}

// A call on something that is not there, with the value it must give and the exact console text,
// empty where the function says nothing.
struct MissingCase
{
    const char* name;
    int argc; // the missing layer or element first, then zeros
    double result;
    const char* log;
};

TEST_F(LayerBuiltinsTest, AMissingLayerOrElementGivesTheDefaultAndLogsOnlyWhereTheFunctionDoes)
{
    RoomLayers_CreateLayer(&m_room, 0, "here");
    // The defaults are not uniform: visibility, existence, position and speed read as 0, while
    // depth, name, shader and script read as -1. Whether a line is printed is separate from that,
    // as layer_get_visible gives 0 and prints, but layer_get_x gives 0 and does not.
    const MissingCase cases[] = {
        {"layer_get_visible", 1, 0.0, "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_set_visible", 2, -1.0, "layer_set_visible() - could not find specified layer in current room\n"},
        {"layer_get_depth", 1, -1.0, "layer_get_depth() - layer not found in current room\n"},
        {"layer_destroy", 1, -1.0, "layer_destroy() - layer not found in current room\n"},
        {"layer_depth", 2, -1.0, "layer_depth() - can't find specified layer\n"},
        {"layer_get_all_elements", 1, -1.0, "layer_get_all_elements() - can't find specified layer\n"},
        {"layer_get_element_layer", 1, -1.0, "layer_get_element_layer() - can't find specified element\n"},
        {"layer_get_element_type", 1, -1.0, "layer_get_element_type() - can't find specified element\n"},
        {"layer_element_move", 2, -1.0, "layer_element_move() - can't find specified element\n"},
        {"layer_get_x", 1, 0.0, ""},
        {"layer_get_y", 1, 0.0, ""},
        {"layer_get_hspeed", 1, 0.0, ""},
        {"layer_get_vspeed", 1, 0.0, ""},
        {"layer_x", 2, -1.0, ""},
        {"layer_exists", 1, 0.0, ""},
        {"layer_get_shader", 1, -1.0, ""},
        {"layer_get_name", 1, -1.0, ""},
        {"layer_get_script_begin", 1, -1.0, ""},
        {"layer_script_end", 2, -1.0, ""},
    };
    for (const MissingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_console.text.clear();
        std::vector<RValue> values(size_t(c.argc), R(0));
        // 9999 is no layer or element of this room. The write needs argc to be at least 1, which
        // holds for the rows above.
        values[0] = R(9999);
        EXPECT_EQ(Real(Call(c.name, Args(values))), c.result);
        EXPECT_EQ(m_console.text, c.log);
    }
}

TEST_F(LayerBuiltinsTest, WithoutAnyRoomTheElementQueriesSayTheRoomIsInvalid)
{
    // The target room is unset, so the built-ins ask for the current room and get null.
    g_LayerBuiltinsLive = nullptr;
    // layer_get_all gives the plain number -1 here. An array would read as NaN through Real and
    // fail the comparison.
    const MissingCase cases[] = {
        {"layer_get_element_layer", 1, -1.0, "layer_get_element_layer() - room is invalid\n"},
        {"layer_get_element_type", 1, -1.0, "layer_get_element_type() - room is invalid\n"},
        {"layer_element_move", 2, -1.0, "layer_element_move() - room is invalid\n"},
        {"layer_get_all", 0, -1.0, ""},
        {"layer_get_id", 1, -1.0, ""},
    };
    for (const MissingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_console.text.clear();
        EXPECT_EQ(Real(Call(c.name, Args(std::vector<RValue>(size_t(c.argc), R(0))))), c.result);
        EXPECT_EQ(m_console.text, c.log);
    }
}

TEST_F(LayerBuiltinsTest, ElementsAreListedTypedAndMovedToALayerGivenById)
{
    CLayerRecord* a = RoomLayers_CreateLayer(&m_room, 0, "a");
    CLayerRecord* b = RoomLayers_CreateLayer(&m_room, 10, "b");
    const int32_t s1 = RoomLayers_AddElement(&m_room, a, Sprite("s1"), false);
    const int32_t s2 = RoomLayers_AddElement(&m_room, a, Sprite("s2"), false);
    // New elements go to the head of the layer, so s2 is listed before s1.
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {S("a")})), (std::vector<double>{double(s2), double(s1)}));
    // A layer without elements gives an empty array, unlike layer_get_id_at_depth, which gives an
    // array holding -1 when it finds nothing.
    EXPECT_EQ(Reals(Call("layer_get_all_elements", {S("b")})), std::vector<double>{});
    EXPECT_EQ(Real(Call("layer_get_element_type", {R(s1)})), kLayerElementSprite);
    EXPECT_EQ(Real(Call("layer_get_element_layer", {R(s1)})), a->id);

    Call("layer_element_move", {R(s1), R(b->id)});
    EXPECT_EQ(Real(Call("layer_get_element_layer", {R(s1)})), b->id);
    EXPECT_EQ(Dump(), "0: ss2\n10: ss1\n");

    // The target is looked up before the element is unlinked: s2 is still on "a" afterwards, and
    // the dump is the same as before.
    Call("layer_element_move", {R(s2), R(9999)});
    EXPECT_EQ(m_console.text, "layer_element_move() - can't find target layer\n");
    EXPECT_EQ(Dump(), "0: ss2\n10: ss1\n");
}

TEST_F(LayerBuiltinsTest, LayerDepthMovesTheLayerAndItsInstancesTakeTheNewDepth)
{
    CLayerRecord* layer = RoomLayers_CreateLayer(&m_room, 0, "mid");
    RoomLayers_CreateLayer(&m_room, 50, "far");
    CInstance* a = OnLayer(100001, layer);
    CInstance* b = OnLayer(100002, layer);
    // Going from 0 to 100 takes the layer past "far" at 50, so it has to change its place in the
    // depth order as well as its value.
    Call("layer_depth", {S("mid"), R(100)});
    EXPECT_EQ(Dump(), "50:\n100: i100002 i100001\n");
    for (CInstance* instance : {a, b})
    {
        EXPECT_EQ(instance->depth, 100.0f);
        bool listed = false;
        // Setting the depth field is not enough: the instance must also be on the list of depth
        // changes.
        for (int32_t i = 0; i < DepthChangeList_Count(); ++i)
            listed = listed || DepthChangeList_At(i) == instance;
        EXPECT_TRUE(listed) << instance->id;
        // Taken off so that the scan at the end of the test can only find an entry made by the
        // second call.
        DepthChangeList_Remove(instance);
    }

    // The same depth again changes nothing.
    a->depth = 3.0f;
    Call("layer_depth", {S("mid"), R(100)});
    // The 3 was written by hand. It survives only if the call leaves the instances alone when the
    // layer is at that depth already; otherwise it would be 100 again.
    EXPECT_EQ(a->depth, 3.0f);
    for (int32_t i = 0; i < DepthChangeList_Count(); ++i)
        EXPECT_NE(DepthChangeList_At(i), a);
}

TEST_F(LayerBuiltinsTest, LayerScriptsTakeNumbersAndRefuseOtherValues)
{
    CLayerRecord* layer = RoomLayers_CreateLayer(&m_room, 0, "l");
    EXPECT_EQ(RuntimeErrorOf(
                  [] {
                      Call("layer_script_begin", {S("l"), S("script")});
                  }),
              "layer_script_begin :: invalid script reference");
    EXPECT_EQ(RuntimeErrorOf(
                  [] {
                      Call("layer_script_end", {S("l"), S("script")});
                  }),
              "layer_script_end :: invalid script reference");
    // The refused call stored nothing: the layer still has no begin script.
    EXPECT_EQ(Real(Call("layer_get_script_begin", {S("l")})), -1.0);

    // Different numbers for begin and end show that the two are kept apart.
    Call("layer_script_begin", {R(layer->id), R(4)});
    Call("layer_script_end", {R(layer->id), R(6)});
    EXPECT_EQ(Real(Call("layer_get_script_begin", {S("l")})), 4.0);
    EXPECT_EQ(Real(Call("layer_get_script_end", {S("l")})), 6.0);
}

TEST_F(LayerBuiltinsTest, ANonNegativeScriptIndexMakesTheLayerScriptInstanceOnce)
{
    // Static so that the service function below, which captures nothing, can reach them. They keep
    // their values between runs of the test, so both are set again here.
    static CInstance* made = nullptr;
    static int32_t calls = 0;
    made = Make(100050, 0.0f);
    calls = 0;
    LayerServices services = RoomLayers_Services();
    services.createScriptInstance = []()
    {
        ++calls;
        return made;
    };
    RoomLayers_SetServices(&services);
    RoomLayers_CreateLayer(&m_room, 0, "l");

    // -1 is a valid value for a layer without a script and needs no instance to run it.
    Call("layer_script_begin", {S("l"), R(-1)});
    EXPECT_EQ(LayerScriptInstance, nullptr);
    // 0 is the lowest index that counts as a script, so this call makes the instance.
    Call("layer_script_end", {S("l"), R(0)});
    EXPECT_EQ(LayerScriptInstance, made);
    // A further script uses the instance already there, which is why the count stays at 1.
    Call("layer_script_begin", {S("l"), R(2)});
    EXPECT_EQ(calls, 1);
    // The pointer is global and would otherwise go on naming this test's instance in later tests.
    LayerScriptInstance = nullptr;
}

TEST_F(LayerBuiltinsTest, TheForcedDepthIsClampedToSixteenThousandEitherWay)
{
    // 20000 and -20000 are cut to the limit, and -16000 lies on it and stays as it is. 123.75 is
    // stored as 123, so the fraction is dropped and not rounded to 124. The second row shows that
    // the depth is stored even when forcing is turned off.
    const struct
    {
        double force;
        double depth;
        double forced;
        double stored;
    } cases[] = {{1, 20000, 1, 16000}, {0, -20000, 0, -16000}, {1, 123.75, 1, 123}, {1, -16000, 1, -16000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.depth);
        Call("layer_force_draw_depth", {R(c.force), R(c.depth)});
        EXPECT_EQ(Real(Call("layer_is_draw_depth_forced")), c.forced);
        EXPECT_EQ(Real(Call("layer_get_forced_depth")), c.stored);
    }
}

TEST_F(LayerBuiltinsTest, LayerDestroyTakesTheLayerByNameOrId)
{
    RoomLayers_CreateLayer(&m_room, 0, "a");
    CLayerRecord* b = RoomLayers_CreateLayer(&m_room, 1, "b");
    // Names are matched without regard to letter case here too, so "A" removes "a" and only the
    // layer at depth 1 is left.
    Call("layer_destroy", {S("A")});
    EXPECT_EQ(Dump(), "1:\n");
    Call("layer_destroy", {R(b->id)});
    EXPECT_EQ(Dump(), "");
    EXPECT_EQ(m_console.text, "");
}

} // namespace
