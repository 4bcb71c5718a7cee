// The keyboard phase: Keyboard, Key press and Key release per key code, the
// any-key and no-key sub-events, the replay's frame flags, the order of the
// objects, and instances created or taken out during the phase.
#include "tests/Files/Input/InputEventsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace inputtest;
using Log = std::vector<std::string>;

constexpr int32_t kKeyA = 65;
constexpr int32_t kKeyB = 66;

// One object with Keyboard, Key press and Key release for the no-key and
// any-key sub-events and for A and B.
class KeyboardEvents : public InputEventsTest
{
  protected:
    void LoadKeyObject()
    {
        GameDataObject object = Obj("keys");
        const std::vector<int32_t> subs = {kKeyEventNoKey, kKeyEventAnyKey, kKeyA, kKeyB};
        AddEvents(&object, kEventKeyboard, subs);
        AddEvents(&object, kEventKeyPress, subs);
        AddEvents(&object, kEventKeyRelease, subs);
        LoadObjects({object});
    }
};

TEST_F(KeyboardEvents, FrameStatesRaiseTheirEventsInOrder)
{
    struct Case
    {
        const char* name;
        uint8_t down, pressed, released;
        Log expected;
    };
    const Case cases[] = {
        {"untouched", 0, 0, 0, {"5:0:i0", "9:0:i0", "10:0:i0"}},
        {"held", 1, 0, 0, {"5:65:i0", "5:1:i0", "9:0:i0", "10:0:i0"}},
        {"pressed", 1, 1, 0, {"5:65:i0", "9:65:i0", "5:1:i0", "9:1:i0", "10:0:i0"}},
        // A tap inside one step: pressed and released, not down.
        {"tapped", 0, 1, 1, {"5:65:i0", "9:65:i0", "10:65:i0", "5:1:i0", "9:1:i0", "10:1:i0"}},
        {"released", 0, 0, 1, {"10:65:i0", "5:0:i0", "9:0:i0", "10:1:i0"}},
    };
    LoadKeyObject();
    AddInstance(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IO_Clear();
        g_FrameInput.keyDown[kKeyA] = c.down;
        g_FrameInput.keyPressed[kKeyA] = c.pressed;
        g_FrameInput.keyReleased[kKeyA] = c.released;
        HandleKeyboardEvents();
        EXPECT_EQ(TakeLog(), c.expected);
    }
}

TEST_F(KeyboardEvents, KeysRunInAscendingCodeOrder)
{
    LoadKeyObject();
    AddInstance(0);
    g_FrameInput.keyDown[kKeyB] = 1;
    g_FrameInput.keyReleased[kKeyA] = 1;
    g_FrameInput.keyDown[kKeyA + 100] = 1; // a code with no event anywhere
    HandleKeyboardEvents();
    EXPECT_EQ(TakeLog(), (Log{"10:65:i0", "5:66:i0", "5:1:i0", "9:0:i0", "10:1:i0"}));
}

TEST_F(KeyboardEvents, CodesBelowEightRaiseNothingOfTheirOwn)
{
    GameDataObject object = Obj("low");
    const std::vector<int32_t> subs = {kKeyEventNoKey, kKeyEventAnyKey, 2, 7};
    AddEvents(&object, kEventKeyboard, subs);
    AddEvents(&object, kEventKeyPress, subs);
    LoadObjects({object});
    AddInstance(0);
    for (int32_t key = 0; key < kKeyEventFirstKey; ++key)
    {
        g_FrameInput.keyDown[key] = 1;
        g_FrameInput.keyPressed[key] = 1;
    }
    HandleKeyboardEvents();
    EXPECT_EQ(TakeLog(), (Log{"5:0:i0", "9:0:i0"}));
}

// A replay stands for keys it does not name through three frame flags.
TEST_F(KeyboardEvents, ReplayFlagsCountAsSomeKey)
{
    struct Case
    {
        const char* name;
        uint8_t pressed, released, held;
        Log expected;
    };
    const Case cases[] = {
        {"pressed", 1, 0, 0, {"5:1:i0", "9:1:i0", "10:0:i0"}},
        {"released", 0, 1, 0, {"5:0:i0", "9:0:i0", "10:1:i0"}},
        {"held", 0, 0, 1, {"5:1:i0", "9:0:i0", "10:0:i0"}},
    };
    LoadKeyObject();
    AddInstance(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IO_Clear();
        g_FrameInput.anyKeyPressed = c.pressed;
        g_FrameInput.anyKeyReleased = c.released;
        g_FrameInput.anyKeyHeld = c.held;
        HandleKeyboardEvents();
        EXPECT_EQ(TakeLog(), c.expected);
    }
}

// Through the input layer: a key held over several steps presses once and
// releases once.
TEST_F(KeyboardEvents, HeldKeyPressesOnceAcrossSteps)
{
    GameDataObject object = Obj("a");
    AddEvents(&object, kEventKeyboard, {kKeyA});
    AddEvents(&object, kEventKeyPress, {kKeyA});
    AddEvents(&object, kEventKeyRelease, {kKeyA});
    LoadObjects({object});
    AddInstance(0);

    IO_KeyPress(kKeyA);
    IO_Update();
    HandleKeyboardEvents();
    EXPECT_EQ(TakeLog(), (Log{"5:65:i0", "9:65:i0"}));
    for (int step = 0; step < 3; ++step)
    {
        IO_Update();
        HandleKeyboardEvents();
        EXPECT_EQ(TakeLog(), (Log{"5:65:i0"})) << "step " << step;
    }
    IO_KeyRelease(kKeyA);
    IO_Update();
    HandleKeyboardEvents();
    EXPECT_EQ(TakeLog(), (Log{"10:65:i0"}));
    IO_Update();
    HandleKeyboardEvents();
    EXPECT_TRUE(TakeLog().empty());
}

// Games rely on one key reaching its objects by increasing object index and
// each object's instances in creation order, whatever order the instances
// were made in.
TEST_F(KeyboardEvents, ObjectsRunByIndexThenInstancesByCreation)
{
    GameDataObjects objects;
    for (const char* name : {"first", "second", "third"})
    {
        GameDataObject object = Obj(name);
        AddEvents(&object, kEventKeyPress, {kKeyA});
        objects.push_back(object);
    }
    LoadObjects(objects);
    AddInstance(2); // i0
    AddInstance(1); // i1
    AddInstance(0); // i2
    AddInstance(2); // i3
    g_FrameInput.keyDown[kKeyA] = 1;
    g_FrameInput.keyPressed[kKeyA] = 1;
    HandleKeyboardEvents();
    EXPECT_EQ(TakeLog(), (Log{"9:65:i2", "9:65:i1", "9:65:i0", "9:65:i3"}));
}

// Inherited events put the child on the parent's list too: the list order,
// not the parent's, decides.
TEST_F(KeyboardEvents, InheritedEventsFollowTheListOrder)
{
    GameDataObject parent = Obj("parent");
    AddEvents(&parent, kEventKeyPress, {kKeyA});
    GameDataObject child = Obj("child", 0);
    GameDataObject last = Obj("last");
    AddEvents(&last, kEventKeyPress, {kKeyA});
    LoadObjects({parent, child, last});
    AddInstance(2); // i0
    AddInstance(1); // i1
    AddInstance(0); // i2
    g_FrameInput.keyPressed[kKeyA] = 1;
    HandleKeyboardEvents();
    EXPECT_EQ(TakeLog(), (Log{"9:65:i2", "9:65:i1", "9:65:i0"}));
}

TEST_F(KeyboardEvents, InstanceCreatedByAnEventMissesOnlyThatDispatch)
{
    LoadKeyObject();
    AddInstance(0);
    bool created = false;
    SetBody(0,
            [&](CInstance*, CInstance*)
            {
                const EventContext context = Event_GetContext();
                if (!created && context.type == kEventKeyboard && context.number == kKeyA)
                {
                    created = true;
                    AddInstance(0);
                }
            });
    g_FrameInput.keyDown[kKeyA] = 1;
    g_FrameInput.keyDown[kKeyB] = 1;
    HandleKeyboardEvents();
    EXPECT_EQ(TakeLog(),
              (Log{"5:65:i0", "5:66:i0", "5:66:i1", "5:1:i0", "5:1:i1", "9:0:i0", "9:0:i1", "10:0:i0", "10:0:i1"}));
}

TEST_F(KeyboardEvents, DeactivatedAndDestroyedInstancesGetNothing)
{
    LoadKeyObject();
    AddInstance(0);
    AddInstance(0)->instanceFlags |= kInstanceFlagDestroyed;
    AddInstance(0)->instanceFlags |= kInstanceFlagDeactivated;
    AddInstance(0);
    g_FrameInput.keyPressed[kKeyA] = 1;
    HandleKeyboardEvents();
    EXPECT_EQ(TakeLog(), (Log{"5:65:i0", "5:65:i3", "9:65:i0", "9:65:i3", "5:1:i0", "5:1:i3", "9:1:i0", "9:1:i3",
                              "10:0:i0", "10:0:i3"}));
}

// An event may clear a key: the tests that follow read the cleared state.
TEST_F(KeyboardEvents, KeyClearedByItsKeyboardEventSkipsItsPress)
{
    LoadKeyObject();
    AddInstance(0);
    SetBody(0,
            [](CInstance*, CInstance*)
            {
                const EventContext context = Event_GetContext();
                if (context.type == kEventKeyboard && context.number == kKeyA)
                    IO_KeyClear(kKeyA);
            });
    g_FrameInput.keyDown[kKeyA] = 1;
    g_FrameInput.keyPressed[kKeyA] = 1;
    HandleKeyboardEvents();
    EXPECT_EQ(TakeLog(), (Log{"5:65:i0", "5:1:i0", "9:0:i0", "10:0:i0"}));
}

} // namespace
