// The mouse phase: gestures, the button events (per instance under the
// pointer, and global), Mouse Enter and Mouse Leave, and the wheel.
#include "Files/Code/Instance.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/IO/IO_Input.h"
#include "Files/Input/InputDispatch.h"
#include "Files/Input/InputEvents.h"
#include "Files/Object/Object.h"

// HandleMouse stores the pointer's room position here before the first button event, and
// PointerOver reads it for each instance test. Code that runs PointerOver outside HandleMouse
// works with the position stored last.
int32_t MouseRoomX = 0;
int32_t MouseRoomY = 0;

namespace
{

bool PointerOver(CInstance* instance)
{
    return instance->CollidePoint(true, float(MouseRoomX), float(MouseRoomY));
}

// Buttons count from 1 and the arrays from 0, hence the index shift. A press flag alone also
// counts as held, so a click that begins and ends within one frame still gets its held event.
bool ButtonDown(int32_t button)
{
    const FrameMouse& mouse = g_FrameInput.mouse[kMouseEventDevice];
    return mouse.down[button - 1] != 0 || mouse.pressed[button - 1] != 0;
}

bool ButtonPressed(int32_t button)
{
    return g_FrameInput.mouse[kMouseEventDevice].pressed[button - 1] != 0;
}

bool ButtonReleased(int32_t button)
{
    return g_FrameInput.mouse[kMouseEventDevice].released[button - 1] != 0;
}

void HeldEvents()
{
    // Stays true once a button was seen held, even if the fired event clears the mouse state, so
    // the no-button event cannot follow a held event in the same pass.
    bool any = false;
    for (int32_t button = 1; button <= kMouseEventButtons; ++button)
    {
        if (!ButtonDown(button))
            continue;
        any = true;
        FireInstanceMouseEvent(kMouseButtonBase + button);
        FireGlobalMouseEvent(kMouseGlobButtonBase + button);
    }
    if (!any)
        FireInstanceMouseEvent(kMouseNoButton);
}

void PressedEvents()
{
    for (int32_t button = 1; button <= kMouseEventButtons; ++button)
    {
        if (!ButtonPressed(button))
            continue;
        FireInstanceMouseEvent(kMousePressedBase + button);
        // Fires once per pressed button, not once per frame: two buttons pressed together run the
        // any-pressed event twice, each time between the instance event and the button's own
        // global event.
        FireGlobalMouseEvent(kMouseAnyPressed);
        FireGlobalMouseEvent(kMouseGlobPressedBase + button);
    }
}

void ReleasedEvents()
{
    for (int32_t button = 1; button <= kMouseEventButtons; ++button)
    {
        if (!ButtonReleased(button))
            continue;
        FireInstanceMouseEvent(kMouseReleasedBase + button);
        FireGlobalMouseEvent(kMouseAnyReleased);
        FireGlobalMouseEvent(kMouseGlobReleasedBase + button);
    }
}

// Keeps the new result in the low bits and puts the bits that differ from the previous result
// above them. An unchanged result gives an XOR of 0, so no change bits are set. Masking the
// previous value drops its own change bits, which makes a change last for one refresh only.
int32_t PointerOverNext(int32_t previous, int32_t result)
{
    return result | ((result ^ (previous & kPointerResultMask)) << kPointerChangeShift);
}

// Refreshes the pointer-over state of every instance of the listed objects
// not yet refreshed under `mark`; the instance takes the mark, so an object
// on both the Enter and the Leave list has its instances tested once.
void RefreshPointerOver(int32_t number, int64_t mark)
{
    const ObjectEventList* objects = ObjectEventLists_Get(kEventMouse, number);
    if (objects == nullptr)
        return;
    for (int32_t i = 0; i < objects->count; ++i)
    {
        CObjectDefinition* object = Object_Get(objects->objects[i]);
        if (object == nullptr)
            continue;
        for (ObjectInstanceNode* node = object->instances.head; node != nullptr; node = node->next)
        {
            CInstance* instance = node->instance;
            // A stamp equal to the mark means the instance was handled through the other list.
            // Testing it again would compare the new result with itself and erase the change just
            // found.
            if (instance == nullptr || (instance->instanceFlags & kStepInstanceNotLive) != 0 ||
                instance->createStamp >= mark)
                continue;
            instance->createStamp = mark;
            const int32_t result = PointerOver(instance) ? kPointerInside : kPointerOutside;
            instance->eventFlags = PointerOverNext(instance->eventFlags, result);
        }
    }
}

} // namespace

void FireGlobalMouseEvent(int32_t sub)
{
    InputEvents_DispatchAll(kEventMouse, sub);
}

void FireInstanceMouseEvent(int32_t sub)
{
    InputEvents_Dispatch(kEventMouse, sub, PointerOver);
}

void UpdateMouseEnterLeave()
{
    // Both refreshes share one mark and finish before either event is dispatched. An Enter event
    // that moves instances therefore does not alter the change bits the Leave filter reads.
    const int64_t mark = DispatchCounter_Advance();
    RefreshPointerOver(kMouseEnter, mark);
    RefreshPointerOver(kMouseLeave, mark);

    InputEvents_Dispatch(kEventMouse, kMouseEnter,
                         [](CInstance* instance)
                         { return (instance->eventFlags & kPointerEnterBits) == kPointerEnterBits; });
    InputEvents_Dispatch(kEventMouse, kMouseLeave,
                         [](CInstance* instance)
                         { return (instance->eventFlags & kPointerLeaveBits) == kPointerLeaveBits; });
}

void HandleMouse()
{
    ProfilerPhaseScope node(kPhaseHandleMouse);
    const InputEventServices& services = InputEvents_Services();
    // A missing service counts as a visible window. While hidden, the pointer-over state is not
    // refreshed either, so the next visible frame compares with the state from before.
    if (services.windowVisible != nullptr && !services.windowVisible())
        return;
    if (services.gestures != nullptr)
        services.gestures();

    MouseRoomX = Mouse_GetRoomX(kMouseEventDevice);
    MouseRoomY = Mouse_GetRoomY(kMouseEventDevice);

    // Older game data runs the held events before the pressed ones.
    const bool newer = Step_NewerData();
    if (!newer)
        HeldEvents();
    PressedEvents();
    if (newer)
        HeldEvents();
    ReleasedEvents();
    UpdateMouseEnterLeave();
    if (g_FrameInput.mouse[kMouseEventDevice].wheelUp != 0)
        FireGlobalMouseEvent(kMouseWheelUp);
    if (g_FrameInput.mouse[kMouseEventDevice].wheelDown != 0)
        FireGlobalMouseEvent(kMouseWheelDown);
}
