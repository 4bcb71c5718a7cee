// The sequence element built-ins on the element itself: setters with their
// changed-property flags, the logged setters and silent getters on ids of
// other kinds, existence, destruction with the instance's Destroy event
// before its end, and the argument-count messages.
#include "tests/Files/Room/LayerBuiltinsFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

constexpr int32_t kInstanceId = 42;

// What the sequence hooks heard, in order.
std::string g_SequenceHooks;

// Replaces the sequence hooks with small functions that write to a log, so these tests need no
// real sequences and can check the order of the calls.
class LayerSequenceBuiltinsTest : public LayerBuiltinsTest
{
  protected:
    void SetUp() override
    {
        LayerBuiltinsTest::SetUp();
        // The log is a global and outlives a test, so it is emptied here before any hook can write
        // to it.
        g_SequenceHooks.clear();
        m_layer = Layer("show");
    }

    // A sequence element at (10, 20) in the live room, with or without a
    // sequence instance.
    SequenceElement* AddSequence(bool withInstance)
    {
        // Starts from the services in place and changes just the instance hooks, so that the
        // others, such as a destroy event hook set earlier, stay as they are.
        LayerServices services = RoomLayers_Services();
        // The plus sign turns the lambda into a plain function pointer; without it the two
        // branches, a lambda and nullptr, would have no common type.
        services.createSequenceInstance = withInstance ? +[](SequenceElement*) -> int32_t { return kInstanceId; }
                                                       : nullptr;
        // The hooks capture nothing, so they cannot reach the test object; that is why the log is
        // a global.
        services.destroySequenceInstance = [](int32_t id) { g_SequenceHooks += "end " + std::to_string(id) + ";"; };
        RoomLayers_SetServices(&services);
        SequenceElement* element = RoomLayers_NewSequenceElement();
        element->sequence = 1;
        element->x = 10;
        element->y = 20;
        Add(m_layer, element);
        m_console.text.clear(); // a missing instance is reported by the layer system
        return element;
    }

    // Kept apart from AddSequence so that a test can also destroy an element while the destroy
    // event hook is not set.
    void HearDestroyEvents()
    {
        LayerServices services = RoomLayers_Services();
        services.sequenceDestroyEvent = [](int32_t id)
        { g_SequenceHooks += "destroy event " + std::to_string(id) + ";"; };
        RoomLayers_SetServices(&services);
    }

    CLayerRecord* m_layer = nullptr;
};

TEST_F(LayerSequenceBuiltinsTest, SettersChangeTheElementAndMarkWhatChanged)
{
    // The flags group related properties: x and y both mark the position, and the two scales both
    // mark the scale.
    const struct
    {
        const char* setter;
        double value;
        const char* getter;
        uint32_t flag;
    } cases[] = {
        {"layer_sequence_x", 5, "layer_sequence_get_x", kSequenceChangedPosition},
        {"layer_sequence_y", -6, "layer_sequence_get_y", kSequenceChangedPosition},
        {"layer_sequence_angle", 45, "layer_sequence_get_angle", kSequenceChangedAngle},
        {"layer_sequence_xscale", 2, "layer_sequence_get_xscale", kSequenceChangedScale},
        {"layer_sequence_yscale", 0.5, "layer_sequence_get_yscale", kSequenceChangedScale},
    };
    for (const auto& c : cases)
    {
        // A new element for each case, because the flags are compared as a whole; marks left by an
        // earlier setter would spoil the comparison.
        SequenceElement* element = AddSequence(false);
        const double id = element->id;
        EXPECT_EQ(element->changed, 0u);
        EXPECT_EQ(Real(c.setter, {R(id), R(c.value)}), -1.0) << c.setter;
        EXPECT_EQ(Real(c.getter, {R(id)}), c.value) << c.setter;
        EXPECT_EQ(element->changed, c.flag) << c.setter;
    }
    EXPECT_TRUE(m_console.text.empty()) << m_console.text;
}

TEST_F(LayerSequenceBuiltinsTest, GettersReadTheElement)
{
    const double id = AddSequence(false)->id;
    // The position is the (10, 20) that AddSequence sets, and the rest are the values a new
    // element starts with: angle 0 and both scales 1.
    const struct
    {
        const char* getter;
        double expected;
    } cases[] = {
        {"layer_sequence_get_x", 10},     {"layer_sequence_get_y", 20},     {"layer_sequence_get_angle", 0},
        {"layer_sequence_get_xscale", 1}, {"layer_sequence_get_yscale", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Real(c.getter, {R(id)}), c.expected) << c.getter;
}

// Setters and getters differ on a wrong id: both return -1, but a setter also writes a line naming
// itself, while a getter stays silent.
TEST_F(LayerSequenceBuiltinsTest, OtherKindsAreLoggedBySettersAndIgnoredByGetters)
{
    SpriteElement* sprite = Sprite("stamp");
    const double spriteId = Add(m_layer, sprite);
    const struct
    {
        const char* setter;
        const char* getter;
    } cases[] = {
        {"layer_sequence_x", "layer_sequence_get_x"},           {"layer_sequence_y", "layer_sequence_get_y"},
        {"layer_sequence_angle", "layer_sequence_get_angle"},   {"layer_sequence_xscale", "layer_sequence_get_xscale"},
        {"layer_sequence_yscale", "layer_sequence_get_yscale"},
    };
    for (const double id : {spriteId, 999.0})
    {
        for (const auto& c : cases)
        {
            // The text is cleared before the setter and again before the getter, so the setter's
            // line cannot be taken for one from the getter.
            m_console.text.clear();
            EXPECT_EQ(Real(c.setter, {R(id), R(7)}), -1.0);
            EXPECT_EQ(m_console.text, std::string(c.setter) + "() - invalid sequence element specified");
            m_console.text.clear();
            EXPECT_EQ(Real(c.getter, {R(id)}), -1.0) << c.getter;
            EXPECT_TRUE(m_console.text.empty()) << m_console.text;
        }
    }
    // The setters were called with 7 on this sprite's id; its own values show that none of them
    // wrote to an element of another kind.
    EXPECT_EQ(sprite->x, 0.0f);
    EXPECT_EQ(sprite->angle, 0.0f);
    EXPECT_EQ(sprite->xScale, 1.0f);
}

// The id has to belong to a sequence element and that element has to be on the named layer. A
// sprite on the right layer, a sequence on another layer and an unknown layer each give 0 without
// an error.
TEST_F(LayerSequenceBuiltinsTest, ExistsOnlyForASequenceOnThatLayer)
{
    const double sequence = AddSequence(false)->id;
    const double sprite = Add(m_layer, Sprite("stamp"));
    Layer("other", 5);
    EXPECT_EQ(Real("layer_sequence_exists", {S("show"), R(sequence)}), 1.0);
    EXPECT_EQ(Real("layer_sequence_exists", {S("show"), R(sprite)}), 0.0);
    EXPECT_EQ(Real("layer_sequence_exists", {S("other"), R(sequence)}), 0.0);
    EXPECT_EQ(Real("layer_sequence_exists", {S("nowhere"), R(sequence)}), 0.0);
}

// HearDestroyEvents is not called here, so there is no event to send; the element is still removed
// and its instance still ended.
TEST_F(LayerSequenceBuiltinsTest, DestroyRemovesTheElementWithTheHookStillNull)
{
    const double id = AddSequence(true)->id;
    EXPECT_EQ(Real("layer_sequence_destroy", {R(id)}), -1.0);
    EXPECT_EQ(Dump(), "0:\n");
    EXPECT_EQ(g_SequenceHooks, "end 42;");
}

// The destroy event has to be sent while the instance still exists, since its handler is given the
// instance's id; ending the instance first would leave that id pointing at nothing.
TEST_F(LayerSequenceBuiltinsTest, DestroyEventComesBeforeTheInstanceEnds)
{
    const double withInstance = AddSequence(true)->id;
    // This call swaps the create hook for null, which affects elements made from now on; the first
    // element already has its instance 42.
    const double without = AddSequence(false)->id;
    const double sprite = Add(m_layer, Sprite("stamp"));
    HearDestroyEvents();
    Real("layer_sequence_destroy", {R(withInstance)});
    EXPECT_EQ(g_SequenceHooks, "destroy event 42;end 42;");
    g_SequenceHooks.clear();
    // Without an instance neither hook is called, so the log stays empty, but the element is
    // removed all the same.
    Real("layer_sequence_destroy", {R(without)});
    Real("layer_sequence_destroy", {R(sprite)}); // removed too, without an event
    EXPECT_EQ(g_SequenceHooks, "");
    EXPECT_EQ(Dump(), "0:\n");
}

TEST_F(LayerSequenceBuiltinsTest, WrongArgumentCountsRaiseEachFunctionsMessage)
{
    // The functions take one or two arguments, and each case is one off: layer_sequence_y gets
    // three in place of two, layer_sequence_get_x none in place of one.
    const CountCase cases[] = {
        {"layer_sequence_destroy", 2},   {"layer_sequence_exists", 1},     {"layer_sequence_x", 1},
        {"layer_sequence_y", 3},         {"layer_sequence_angle", 1},      {"layer_sequence_xscale", 1},
        {"layer_sequence_yscale", 1},    {"layer_sequence_get_x", 0},      {"layer_sequence_get_y", 2},
        {"layer_sequence_get_angle", 0}, {"layer_sequence_get_xscale", 0}, {"layer_sequence_get_yscale", 0},
    };
    ExpectCountMessages(cases);
}

} // namespace
