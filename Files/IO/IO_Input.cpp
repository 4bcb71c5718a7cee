// Keyboard and mouse state: the live layer, the per-step snapshot into the
// frame layer, and the accessors.
#include "Files/IO/IO_Input.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/IO/InputRecord.h"
#include "Files/Support/IniFile.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

#include <cctype>
#include <cstring>

// Turns device events into per-step input state held in two layers. Event functions write
// g_LiveInput as events arrive. IO_Update, run once per step, clears the frame layer's edges, then
// either lets the input file fill g_FrameInput or copies the live layer over, adding gamepad,
// virtual keys and the recorder's replay on top. The accessors read g_FrameInput, so their answers
// change at a step and not in the middle of one; several setters write both layers so that the
// next snapshot keeps their value. IO_Init must run first, since it fills the key map and
// allocates the virtual key table.
LiveInput g_LiveInput;
FrameInput g_FrameInput;

namespace
{

// One row per keysym range: keysyms first..last give keys key, key + 1, ...
struct KeysymRange
{
    // Both ends are inclusive, so a single keysym has first equal to last.
    unsigned long first;
    unsigned long last;
    int key;
};

// Rows do not overlap, so their order does not matter. Different keysyms may share one code:
// KP_Insert and KP_0 both give 96, which keeps a keypad key the same whether it arrives as a digit
// or as its navigation name.
constexpr KeysymRange kKeysymTable[] = {
    {0x0012, 0x0012, 93},  // no X name
    {0x0020, 0x0020, 32},  // space
    {0x0023, 0x0023, 222}, // numbersign
    {0x0027, 0x0027, 192}, // apostrophe
    {0x002C, 0x002C, 188}, // comma
    {0x002D, 0x002D, 189}, // minus
    {0x002E, 0x002E, 190}, // period
    {0x002F, 0x002F, 191}, // slash
    {0x003B, 0x003B, 186}, // semicolon
    {0x003D, 0x003D, 187}, // equal
    {0x005B, 0x005B, 219}, // bracketleft
    {0x005C, 0x005C, 220}, // backslash
    {0x005D, 0x005D, 221}, // bracketright
    {0x0060, 0x0060, 223}, // grave
    {0xFE03, 0xFE03, 165}, // ISO_Level3_Shift
    {0xFFEA, 0xFFEA, 165}, // Alt_R
    {0xFF08, 0xFF08, 8},   // BackSpace
    {0xFF09, 0xFF09, 9},   // Tab
    {0xFF0D, 0xFF0D, 13},  // Return
    {0xFF13, 0xFF13, 19},  // Pause
    {0xFF1B, 0xFF1B, 27},  // Escape
    {0xFF50, 0xFF50, 36},  // Home
    {0xFF51, 0xFF54, 37},  // Left, Up, Right, Down
    {0xFF55, 0xFF55, 33},  // Prior
    {0xFF56, 0xFF56, 34},  // Next
    {0xFF57, 0xFF57, 35},  // End
    {0xFF63, 0xFF63, 45},  // Insert
    {0xFF67, 0xFF67, 93},  // Menu
    {0xFF9E, 0xFF9E, 96},  // KP_Insert
    {0xFF9C, 0xFF9C, 97},  // KP_End
    {0xFF99, 0xFF99, 98},  // KP_Down
    {0xFF9B, 0xFF9B, 99},  // KP_Next
    {0xFF96, 0xFF96, 100}, // KP_Left
    {0xFF9D, 0xFF9D, 101}, // KP_Begin
    {0xFF98, 0xFF98, 102}, // KP_Right
    {0xFF95, 0xFF95, 103}, // KP_Home
    {0xFF97, 0xFF97, 104}, // KP_Up
    {0xFF9A, 0xFF9A, 105}, // KP_Prior
    {0xFFB0, 0xFFB9, 96},  // KP_0 .. KP_9
    {0xFFAA, 0xFFAA, 106}, // KP_Multiply
    {0xFFAB, 0xFFAB, 107}, // KP_Add
    {0xFFAD, 0xFFAD, 109}, // KP_Subtract
    {0xFF9F, 0xFF9F, 110}, // KP_Delete
    {0xFFAE, 0xFFAE, 110}, // KP_Decimal
    {0xFFAF, 0xFFAF, 111}, // KP_Divide
    {0xFFBE, 0xFFC7, 112}, // F1 .. F10
    {0xFFC8, 0xFFC8, 128}, // F11
    {0xFFC9, 0xFFC9, 129}, // F12
    {0xFFE1, 0xFFE1, 160}, // Shift_L
    {0xFFE2, 0xFFE2, 161}, // Shift_R
    {0xFFE3, 0xFFE3, 162}, // Control_L
    {0xFFE4, 0xFFE4, 163}, // Control_R
    {0xFFE5, 0xFFE5, 20},  // Caps_Lock
    {0xFFE9, 0xFFE9, 164}, // Alt_L
    {0xFFEB, 0xFFEB, 91},  // Super_L
    {0xFFEC, 0xFFEC, 92},  // Super_R
    {0xFFFF, 0xFFFF, 46},  // Delete
};

// Left and right halves folded into one modifier key at every snapshot.
struct ModifierPair
{
    // These are codes before the remap; FoldModifiers passes all three through Remap at each
    // snapshot.
    int combined;
    int left;
    int right;
};

constexpr ModifierPair kModifierPairs[] = {
    {kIOKeyShift, kIOKeyShiftLeft, kIOKeyShiftRight},
    {kIOKeyControl, kIOKeyControlLeft, kIOKeyControlRight},
    {kIOKeyAlt, kIOKeyAltLeft, kIOKeyAltRight},
};

// Brings a sign-extended char back to 0..255, the range toupper needs: -23 becomes 233.
constexpr int kCharByteMask = 0xFF;
constexpr int kNoButton = -1;
constexpr int32_t kReplacementChar = 0xFFFD;
constexpr int32_t kMaxCodePoint = 0x10FFFF;
constexpr const char* kClickOnTapSection = "IPAD_OPTIONS";
constexpr const char* kClickOnTapKey = "CLICK_ON_TAP";
// Bytes of one slot in a saved block: two s16 and ten s32.
constexpr int kVirtualKeySaveFields = 10;
// 2 * 2 + 10 * 4 = 44 bytes. VirtualKeys_Save writes the fields one by one, so this must follow
// its layout and not sizeof(VirtualKey).
constexpr int kVirtualKeySaveSlotBytes = 2 * 2 + kVirtualKeySaveFields * 4;
constexpr int kVirtualKeyPrimitive = 4; // triangle list
constexpr int kVirtualKeyVertices = 6;
constexpr uint32_t kVirtualKeyColour = 0xFFFFFFFF;
constexpr float kVirtualKeyDepth = 0.5f;

// All zero until IO_KeyMapReset runs, which would send every key to code 0. Entries are stored
// unchecked, so users of a remapped code test it with IsKey again.
int s_keyMap[kIOKeyCount];
bool s_snapshotTaken; // the first snapshot of the process has run
int64_t s_stepCount;
int s_clickOnTap;
// Backs the pointer IO_GetKeyboardString returns.
char s_keyboardString[kIOKeyboardStringBufferSize];
uint32_t s_virtualKeyMask; // keys touched in the previous step
IOGraphicsServices s_graphics;
void (*s_gamepadPoll)();
void (*s_gamepadShutdown)();

bool IsKey(int key)
{
    // The upper bound is inclusive, so arrays indexed by a checked key need at least kIOMaxKeyCode
    // + 1 entries.
    return key >= 0 && key <= kIOMaxKeyCode;
}

bool IsButton(int button)
{
    // Buttons count from 1 while the button arrays count from 0, hence the button - 1 at the
    // places that index them.
    return button >= 1 && button <= kIOMouseButtons;
}

bool IsDevice(int device)
{
    return device >= 0 && device < kIOMouseDevices;
}

// A key code through the remap table; codes outside the table map to
// themselves.
int Remap(int key)
{
    // Looks up one step only: with A mapped to B and B mapped to C, A gives B. The result can lie
    // outside the key range if IO_KeyMapSet stored such a code.
    return IsKey(key) ? s_keyMap[key] : key;
}

// Index 0..4 of an engine button that is a real button, else kNoButton.
int ButtonIndex(int engineButton)
{
    // Wheel codes fall to the default, so a wheel "button" reaching IO_MouseUp is ignored and
    // leaves the held button alone.
    switch (engineButton)
    {
    case 1:
    case 2:
    case 3:
        return engineButton - 1;
    case kIOButtonExtra1:
        return 3;
    case kIOButtonExtra2:
        return 4;
    default:
        return kNoButton;
    }
}

int TextLength(const int32_t* text)
{
    // Stops at kIOTextMaxChars even without a terminator, so a full text is measured without
    // reading past its characters.
    int n = 0;
    while (n < kIOTextMaxChars && text[n] != 0)
        ++n;
    return n;
}

void ClearKeyArrays(uint8_t* down, uint8_t* pressed, uint8_t* released)
{
    memset(down, 0, kIOKeyCount);
    memset(pressed, 0, kIOKeyCount);
    memset(released, 0, kIOKeyCount);
}

void ClearLiveMouse()
{
    LiveInput& live = g_LiveInput;
    live.mouseButton = 0;
    live.mouseLastButton = 0;
    memset(live.mouseDown, 0, sizeof live.mouseDown);
    memset(live.mousePressed, 0, sizeof live.mousePressed);
    memset(live.mouseReleased, 0, sizeof live.mouseReleased);
    live.wheelUp = 0;
    live.wheelDown = 0;
}

void ClearFrameMouse(FrameMouse* mouse)
{
    mouse->button = 0;
    mouse->lastButton = 0;
    memset(mouse->down, 0, sizeof mouse->down);
    memset(mouse->pressed, 0, sizeof mouse->pressed);
    memset(mouse->released, 0, sizeof mouse->released);
    mouse->wheelUp = 0;
    mouse->wheelDown = 0;
}

void ClearTexts()
{
    // Both layers must go together: with only the frame text cleared, the next snapshot would copy
    // the live text back.
    memset(g_LiveInput.text, 0, sizeof g_LiveInput.text);
    memset(g_FrameInput.text, 0, sizeof g_FrameInput.text);
    g_LiveInput.textLength = 0;
}

// Both layers' keys, last key, current key, last character and any-key flags.
void ClearAllKeys()
{
    // The typed text and the mouse are left as they are. previousKey is cleared too, so a later
    // release cannot fall back to a key held before the clear.
    LiveInput& live = g_LiveInput;
    FrameInput& frame = g_FrameInput;
    ClearKeyArrays(live.keyDown, live.keyPressed, live.keyReleased);
    ClearKeyArrays(frame.keyDown, frame.keyPressed, frame.keyReleased);
    live.currentKey = 0;
    live.previousKey = 0;
    live.lastKey = 0;
    live.lastChar = 0;
    frame.key = 0;
    frame.lastKey = 0;
    frame.lastChar = 0;
    frame.anyKeyPressed = 0;
    frame.anyKeyReleased = 0;
    frame.anyKeyHeld = 0;
}

// The first snapshot of the process starts from what the frame layer holds,
// so input that arrived before the first step is dropped.
void RestoreLiveFromFrame()
{
    LiveInput& live = g_LiveInput;
    const FrameInput& frame = g_FrameInput;
    memcpy(live.text, frame.text, sizeof live.text);
    // The frame layer keeps no length, so it is counted again; IO_CharInputFromKey writes at this
    // index.
    live.textLength = TextLength(live.text);
    live.lastChar = frame.lastChar;
    live.lastKey = frame.lastKey;
    live.currentKey = frame.key;
    memcpy(live.keyDown, frame.keyDown, kIOKeyCount);
    memcpy(live.keyPressed, frame.keyPressed, kIOKeyCount);
    memcpy(live.keyReleased, frame.keyReleased, kIOKeyCount);
    const FrameMouse& mouse = frame.mouse[0];
    live.mouseButton = mouse.button;
    live.mouseLastButton = mouse.lastButton;
    memcpy(live.mouseDown, mouse.down, kIOMouseButtons);
    memcpy(live.mousePressed, mouse.pressed, kIOMouseButtons);
    memcpy(live.mouseReleased, mouse.released, kIOMouseButtons);
    live.wheelUp = mouse.wheelUp;
    live.wheelDown = mouse.wheelDown;
}

// For each modifier, copies the left half's byte into the combined key, or the right half's when
// the left is 0, separately for pressed, released and down. With both Shifts held and the left one
// let go, the combined key shows released = 1 from the left and down = 1 from the right in the
// same step. The combined byte is overwritten each time, so it does not keep a value of its own.
void FoldModifiers()
{
    LiveInput& live = g_LiveInput;
    for (const ModifierPair& pair : kModifierPairs)
    {
        const int combined = Remap(pair.combined);
        const int left = Remap(pair.left);
        const int right = Remap(pair.right);
        // A remap may have sent one of the three outside the arrays; that modifier is then not
        // folded.
        if (!IsKey(combined) || !IsKey(left) || !IsKey(right))
            continue;
        uint8_t* const arrays[] = {live.keyPressed, live.keyReleased, live.keyDown};
        for (uint8_t* keys : arrays)
            keys[combined] = keys[left] != 0 ? keys[left] : keys[right];
    }
}

// Adds flags without removing those already set, and turns a nonzero byte into exactly 1.
void OrBytes(uint8_t* into, const uint8_t* from, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (from[i] != 0)
            into[i] = 1;
    }
}

// Drops only what lasts one step: edges and wheel flags, for every mouse device. Down states,
// current button and text stay, since those describe a lasting state that the next source
// replaces.
void ClearPerStepFrameState()
{
    FrameInput& frame = g_FrameInput;
    memset(frame.keyPressed, 0, kIOKeyCount);
    memset(frame.keyReleased, 0, kIOKeyCount);
    for (FrameMouse& mouse : frame.mouse)
    {
        memset(mouse.pressed, 0, sizeof mouse.pressed);
        memset(mouse.released, 0, sizeof mouse.released);
        mouse.wheelUp = 0;
        mouse.wheelDown = 0;
    }
}

// Only sets flags and leaves false arguments without effect, so an untouched virtual key cannot
// undo what the keyboard reported for the same code in this step.
void SetFrameKeyState(int key, bool pressed, bool down, bool released)
{
    if (!IsKey(key))
        return;
    FrameInput& frame = g_FrameInput;
    if (pressed)
        frame.keyPressed[key] = 1;
    if (down)
        frame.keyDown[key] = 1;
    if (released)
        frame.keyReleased[key] = 1;
}

// Writes to device 0, the one the real mouse feeds. Button 0, which VirtualKey_Add leaves in a new
// slot, fails the range test and does nothing.
void SetFrameButtonState(int button, bool pressed, bool down, bool released)
{
    if (!IsButton(button))
        return;
    FrameMouse& mouse = g_FrameInput.mouse[0];
    if (pressed)
        mouse.pressed[button - 1] = 1;
    if (down)
        mouse.down[button - 1] = 1;
    if (released)
        mouse.released[button - 1] = 1;
}

// Also covers a missing table and a slot outside it, so callers may loop up to kVirtualKeyMaskBits
// without knowing how that compares with kVirtualKeyCount.
bool InUse(int slot)
{
    return g_pVirtualKeys != nullptr && slot >= 0 && slot < kVirtualKeyCount &&
           (g_pVirtualKeys[slot].flags & kVirtualKeyInUse) != 0;
}

bool IsVisible(int slot)
{
    return InUse(slot) && (g_pVirtualKeys[slot].flags & kVirtualKeyVisible) != 0;
}

// The vertex the overlay batch takes: {u, v, colour, x, y, z}.
struct OverlayVertex
{
    float u;
    float v;
    uint32_t colour;
    float x;
    float y;
    float z;
};
// Six 4-byte fields without padding; VirtualKeys_Draw passes this size to claimVertices.
static_assert(sizeof(OverlayVertex) == 24);

// One axis of the GUI-to-window placement: a coordinate k lands at
// offset + k / gui * (window - 2 * offset).
struct VirtualKeyAxis
{
    float offset;
    float window;
    float gui;
    // The offset is taken off both sides of the window. With offset 100, window 1000 and gui 400,
    // k = 0 lands at 100, k = 200 at 100 + 0.5 * 800 = 500 and k = 400 at 900. A gui size of 0
    // gives the offset and avoids the division.
    float Place(float k) const { return gui != 0.0f ? offset + k / gui * (window - 2.0f * offset) : offset; }
};

void FillQuad(OverlayVertex* v, float left, float top, float right, float bottom)
{
    // Two triangles sharing the diagonal from left-top to right-bottom, both wound the same way.
    const float corners[kVirtualKeyVertices][2] = {{left, top},     {right, top},   {right, bottom},
                                                   {right, bottom}, {left, bottom}, {left, top}};
    for (int i = 0; i < kVirtualKeyVertices; ++i)
        v[i] = OverlayVertex{0.0f, 0.0f, kVirtualKeyColour, corners[i][0], corners[i][1], kVirtualKeyDepth};
}

// Sets the bit of each in-use slot that a waiting touch lies in. Touches are in window coordinates
// and key rectangles in GUI coordinates, so the point goes through the services' matrix first, or
// the identity when there is none. Visibility is not tested: a hidden key still reacts. One touch
// can set several bits where keys overlap.
void TouchesToMask(uint32_t* mask)
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (s_graphics.windowToGuiMatrix != nullptr)
        s_graphics.windowToGuiMatrix(m);
    for (TouchPoint& touch : g_TouchPoints)
    {
        // A negative state marks a touch waiting to be taken.
        if (touch.state >= 0)
            continue;
        // The matrix holds its translation in elements 12 and 13. With the identity, x = touch.x *
        // 1 + touch.y * 0 + 0.
        const float x = float(touch.x) * m[0] + float(touch.y) * m[4] + m[12];
        const float y = float(touch.x) * m[1] + float(touch.y) * m[5] + m[13];
        for (int slot = 0; slot < kVirtualKeyMaskBits; ++slot)
        {
            if (!InUse(slot))
                continue;
            const VirtualKey& k = g_pVirtualKeys[slot];
            // Left and top belong to the key, right and bottom do not, so adjoining keys do not
            // both take a touch on their common edge. A key at x = 10 with width 20 takes 10 up to
            // but not including 30.
            if (x >= float(k.left) && x < float(k.right) && y >= float(k.top) && y < float(k.bottom))
                *mask |= 1u << slot;
        }
        // The touch is used up here, so it must be reported again before the next update for its
        // key to count as held.
        touch.state = 0;
    }
}

} // namespace

VirtualKey* g_pVirtualKeys;
TouchPoint g_TouchPoints[kTouchPointCount];

// ---------------------------------------------------------------------------
// Input sources

int IO_KeysymToKey(unsigned long keysym, int character)
{
    // The table comes before the character, so a listed key gives its code whatever character came
    // with it. KP_7 (0xFFB7) lies in the row from 0xFFB0 with key 96 and gives 96 + 7 = 103.
    for (const KeysymRange& row : kKeysymTable)
    {
        if (keysym >= row.first && keysym <= row.last)
            return row.key + int(keysym - row.first);
    }
    const int c = character & kCharByteMask;
    // Unlisted keys take the upper-case character: 'a' and 'A' both give 65, so Shift does not
    // change a letter's key code.
    return c != 0 ? toupper(c) : 0;
}

void IO_KeyDown(unsigned long keysym, int character)
{
    IO_KeyPress(IO_KeysymToKey(keysym, character));
}

void IO_KeyUp(unsigned long keysym, int character)
{
    IO_KeyRelease(IO_KeysymToKey(keysym, character));
}

// Records a press under the remapped code. The pressed edge is set only when the key was up, so
// auto-repeat of a held key gives no further edges, though it still refreshes lastKey and
// currentKey.
void IO_KeyPress(int key)
{
    const int code = Remap(key);
    if (!IsKey(code))
        return;
    LiveInput& live = g_LiveInput;
    // Remembers the key held before this one so that IO_KeyRelease can return to it.
    if (live.currentKey != live.previousKey)
        live.previousKey = live.currentKey;
    live.lastKey = code;
    live.currentKey = code;
    if (live.keyDown[code] == 0)
        live.keyPressed[code] = 1;
    live.keyDown[code] = 1;
}

// The pressed byte stays: a press that no snapshot has taken yet must still
// reach the frame, or a tap shorter than one step would be lost.
void IO_KeyRelease(int key)
{
    const int code = Remap(key);
    if (!IsKey(code))
        return;
    LiveInput& live = g_LiveInput;
    if (live.currentKey == code)
    {
        const int previous = live.previousKey;
        // Falls back to the earlier key if it is still down. Hold 65, press 66, release 66:
        // currentKey returns to 65. Had 65 been let go first, its down byte would be 0 and
        // currentKey would become 0.
        live.currentKey = previous != code && IsKey(previous) && live.keyDown[previous] != 0 ? previous : 0;
    }
    live.keyReleased[code] = 1;
    // A press and release between two snapshots leaves pressed = 1, released = 1 and down = 0, and
    // the frame shows both edges in one step.
    live.keyDown[code] = 0;
}

// Edits the live text by one character, which reaches the frame text at the next snapshot. Control
// characters other than backspace change lastChar but not the text; a zero character changes
// neither.
void IO_CharInputFromKey(int character)
{
    LiveInput& live = g_LiveInput;
    const int c = character & kCharByteMask;
    if (c != 0)
        live.lastChar = c;
    // A full text restarts with the last character typed, and keeps taking
    // new characters from there.
    if (live.textLength > kIOTextRestartLength)
    {
        live.text[0] = live.text[live.textLength - 1];
        live.textLength = 1;
    }
    if (c == kIOCharBackspace)
    {
        if (live.textLength > 0)
            --live.textLength;
    }
    else if (c >= kIOFirstPrintable)
    {
        live.text[live.textLength++] = c;
    }
    // Ends the text after an append as well as after a backspace, because TextLength and
    // IO_GetKeyboardString stop at the first 0.
    live.text[live.textLength] = 0;
}

void IO_CharInput(unsigned long keysym, int character)
{
    (void)keysym; // the text takes the character alone
    IO_CharInputFromKey(character);
}

void IO_MouseDown(int button)
{
    LiveInput& live = g_LiveInput;
    // The wheel arrives as button presses and is kept as a flag, so several notches within one
    // step count as one. It is handled before ButtonIndex, which does not know these codes.
    if (button == kIOButtonWheelUp)
    {
        live.wheelUp = 1;
        return;
    }
    if (button == kIOButtonWheelDown)
    {
        live.wheelDown = 1;
        return;
    }
    const int index = ButtonIndex(button);
    if (index == kNoButton)
        return;
    live.mouseButton = index + 1;
    live.mouseLastButton = index + 1;
    if (live.mouseDown[index] == 0)
        live.mousePressed[index] = 1;
    live.mouseDown[index] = 1;
}

// As for keys, the pressed byte is left for the snapshot to take.
void IO_MouseUp(int button)
{
    // mouseLastButton is kept after the release; only the current button goes to 0.
    const int index = ButtonIndex(button);
    if (index == kNoButton)
        return;
    LiveInput& live = g_LiveInput;
    live.mouseButton = 0;
    live.mouseReleased[index] = 1;
    live.mouseDown[index] = 0;
}

void IO_SetMousePosition(int x, int y)
{
    g_LiveInput.mouseX = x;
    g_LiveInput.mouseY = y;
}

// ---------------------------------------------------------------------------
// Step and life cycle

void IO_Clear()
{
    ClearTexts();
    ClearAllKeys();
    ClearLiveMouse();
    ClearFrameMouse(&g_FrameInput.mouse[0]);
}

// May be called again: the old virtual key table is freed before a new one is allocated. The step
// count and the first-snapshot flag carry over. If the allocation fails, the table stays null and
// the virtual key functions do nothing or report failure.
void IO_Init()
{
    memset(g_TouchPoints, 0, sizeof g_TouchPoints);
    IO_Clear();
    IO_KeyMapReset();
    InputFile_Open();
    ZK_FREE(g_pVirtualKeys);
    g_pVirtualKeys = static_cast<VirtualKey*>(ZK_ALLOC_ZEROED(sizeof(VirtualKey) * kVirtualKeyCount));
    if (g_pVirtualKeys != nullptr)
    {
        // Zeroed memory already means "free" to VirtualKey_FindFree; only the id needs a value.
        for (int slot = 0; slot < kVirtualKeyCount; ++slot)
            g_pVirtualKeys[slot].id = uint16_t(slot);
    }
    s_virtualKeyMask = 0;
}

void IO_End()
{
    if (s_gamepadShutdown != nullptr)
        s_gamepadShutdown();
    InputFile_Close();
    ZK_FREE(g_pVirtualKeys);
    // Later virtual key calls test this pointer, so it must not keep the freed address.
    g_pVirtualKeys = nullptr;
}

// Copies the live layer to the frame and then empties the live edges, so an edge is handed over
// once. Down states are copied and kept, because a held key sends no new press of its own.
void IO_SnapshotFrame()
{
    LiveInput& live = g_LiveInput;
    FrameInput& frame = g_FrameInput;
    if (!s_snapshotTaken)
    {
        RestoreLiveFromFrame();
        s_snapshotTaken = true;
    }
    frame.mouse[0].x = live.mouseX;
    frame.mouse[0].y = live.mouseY;
    frame.mouseX = live.mouseX;
    frame.mouseY = live.mouseY;

    // Must come before the key copies below, or the combined modifiers would reach the frame one
    // snapshot late.
    FoldModifiers();

    frame.lastChar = live.lastChar;
    memcpy(frame.text, live.text, sizeof frame.text);
    frame.lastKey = live.lastKey;
    frame.key = live.currentKey;
    memcpy(frame.keyDown, live.keyDown, kIOKeyCount);
    // Edges are merged and not copied, so a further snapshot before the next per-step clear adds
    // to those already in the frame.
    OrBytes(frame.keyPressed, live.keyPressed, kIOKeyCount);
    OrBytes(frame.keyReleased, live.keyReleased, kIOKeyCount);

    FrameMouse& mouse = frame.mouse[0];
    mouse.lastButton = live.mouseLastButton;
    mouse.button = live.mouseButton;
    memcpy(mouse.down, live.mouseDown, kIOMouseButtons);
    mouse.wheelUp = live.wheelUp;
    mouse.wheelDown = live.wheelDown;
    OrBytes(mouse.pressed, live.mousePressed, kIOMouseButtons);
    OrBytes(mouse.released, live.mouseReleased, kIOMouseButtons);

    memset(live.keyPressed, 0, kIOKeyCount);
    memset(live.keyReleased, 0, kIOKeyCount);
    memset(live.mousePressed, 0, kIOMouseButtons);
    memset(live.mouseReleased, 0, kIOMouseButtons);
    live.wheelUp = 0;
    live.wheelDown = 0;
}

void IO_Update()
{
    ++s_stepCount;
    // Needed before any source runs, because OrBytes and the SetFrame helpers only add flags.
    ClearPerStepFrameState();
    if (InputFile_IsPlaying())
    {
        // The file stands in for the devices, the virtual keys and the replay.
        InputFile_ReadFrame();
    }
    else
    {
        // The snapshot goes first because it overwrites the frame's down arrays; a gamepad or
        // virtual key written earlier would lose its down state. The recorder follows the other
        // sources, so a recorded frame includes them.
        IO_SnapshotFrame();
        if (s_gamepadPoll != nullptr)
            s_gamepadPoll();
        if (g_pVirtualKeys != nullptr)
            VirtualKeys_Update();
        if (g_InputRecorder.recording)
            InputRecorder_RecordFrame();
        else if (g_InputRecorder.playing)
            InputRecorder_PlayFrame();
    }
    // Comes last so that the file gets the frame as all the sources left it.
    if (InputFile_IsRecording())
        InputFile_WriteFrame();
}

int64_t IO_GetStepCount()
{
    return s_stepCount;
}

void IO_ReadClickOnTap(IniFile* options)
{
    // Without options, or without the key in them, the setting is 0.
    s_clickOnTap = options != nullptr ? int(options->ReadInt(kClickOnTapSection, kClickOnTapKey, 0)) : 0;
}

int IO_GetClickOnTap()
{
    return s_clickOnTap;
}

void IO_SetGamepadHooks(void (*poll)(), void (*shutdown)())
{
    // Either hook may be null. Poll runs in IO_Update after the snapshot, and not while an input
    // file plays; shutdown runs at the start of IO_End.
    s_gamepadPoll = poll;
    s_gamepadShutdown = shutdown;
}

// ---------------------------------------------------------------------------
// Frame accessors

int IO_KeyCheck(int key)
{
    // Takes the code as given, without Remap: the remap was applied when the event came in, so
    // callers ask for the resulting code.
    return IsKey(key) ? g_FrameInput.keyDown[key] : 0;
}

int IO_KeyCheckPressed(int key)
{
    return IsKey(key) ? g_FrameInput.keyPressed[key] : 0;
}

int IO_KeyCheckReleased(int key)
{
    return IsKey(key) ? g_FrameInput.keyReleased[key] : 0;
}

void IO_KeyClear(int key)
{
    if (!IsKey(key))
        return;
    LiveInput& live = g_LiveInput;
    FrameInput& frame = g_FrameInput;
    // The live layer is cleared too, or the next snapshot would bring a held key back. With its
    // live down byte at 0, the next press event for that key, a repeat included, counts as a new
    // press.
    live.keyDown[key] = live.keyPressed[key] = live.keyReleased[key] = 0;
    frame.keyDown[key] = frame.keyPressed[key] = frame.keyReleased[key] = 0;
}

void IO_KeyClearAll()
{
    ClearAllKeys();
}

int IO_GetKey()
{
    return g_FrameInput.key;
}

void IO_SetKey(int key)
{
    // Only the frame layer changes, so the value lasts until the next snapshot copies the live
    // current key over it.
    if (key <= kIOMaxKeyCode)
        g_FrameInput.key = key;
}

int IO_GetLastKey()
{
    return g_FrameInput.lastKey;
}

void IO_SetLastKey(int key)
{
    g_FrameInput.lastKey = key;
    g_LiveInput.lastKey = key;
    // Also drops the live current key: IO_GetKey still gives the old key in this step, and 0 after
    // the next snapshot unless another press comes first.
    g_LiveInput.currentKey = 0;
}

int IO_GetLastChar()
{
    return g_FrameInput.lastChar;
}

void IO_SetLastChar(int character)
{
    // Written to both layers so that the next snapshot does not put the old character back.
    g_FrameInput.lastChar = character;
    g_LiveInput.lastChar = character;
}

// Code points that are not characters (which only a damaged input file can
// carry) come out as the replacement character.
const char* IO_GetKeyboardString()
{
    // Encodes the frame text, so characters typed since the last snapshot are not in it yet. The
    // result is a static buffer that the next call overwrites; callers that need it longer must
    // copy it.
    char* out = s_keyboardString;
    for (int i = 0; i < kIOTextMaxChars && g_FrameInput.text[i] != 0; ++i)
    {
        int32_t cp = g_FrameInput.text[i];
        if (cp < 0 || cp > kMaxCodePoint)
            cp = kReplacementChar;
        Utf8_EncodeChar(&out, cp);
    }
    *out = 0;
    return s_keyboardString;
}

// Decodes UTF-8 into code points, cutting the text after kIOTextMaxChars of them; null gives an
// empty text. Bytes and code points differ: a two-byte character fills one entry.
void IO_SetKeyboardString(const char* utf8)
{
    int count = 0;
    if (utf8 != nullptr)
    {
        const char* cursor = utf8;
        while (count < kIOTextMaxChars && *cursor != 0)
            g_FrameInput.text[count++] = Utf8_DecodeChar(&cursor);
    }
    // count can reach kIOTextMaxChars, so the array needs one more entry for the terminator.
    g_FrameInput.text[count] = 0;
    // The live text and its length follow, so typing goes on from the new text and the next
    // snapshot keeps it.
    memcpy(g_LiveInput.text, g_FrameInput.text, sizeof g_LiveInput.text);
    g_LiveInput.textLength = count;
}

void IO_ClearKeyboardString()
{
    ClearTexts();
}

int IO_GetMouseButton(int device)
{
    return IsDevice(device) ? g_FrameInput.mouse[device].button : 0;
}

int IO_GetMouseLastButton(int device)
{
    return IsDevice(device) ? g_FrameInput.mouse[device].lastButton : 0;
}

void IO_SetMouseButton(int value, int device)
{
    // Zero is not a button, so this cannot mark the mouse as idle. For device 0 the value lasts
    // until the next snapshot.
    if (IsDevice(device) && IsButton(value))
        g_FrameInput.mouse[device].button = value;
}

void IO_SetMouseLastButton(int value, int device)
{
    if (IsDevice(device) && IsButton(value))
        g_FrameInput.mouse[device].lastButton = value;
}

int IO_MouseButtonDown(int button, int device)
{
    return IsDevice(device) && IsButton(button) ? g_FrameInput.mouse[device].down[button - 1] : 0;
}

int IO_MouseButtonPressed(int button, int device)
{
    return IsDevice(device) && IsButton(button) ? g_FrameInput.mouse[device].pressed[button - 1] : 0;
}

int IO_MouseButtonReleased(int button, int device)
{
    return IsDevice(device) && IsButton(button) ? g_FrameInput.mouse[device].released[button - 1] : 0;
}

int IO_MouseWheelUp(int device)
{
    return IsDevice(device) ? g_FrameInput.mouse[device].wheelUp : 0;
}

int IO_MouseWheelDown(int device)
{
    return IsDevice(device) ? g_FrameInput.mouse[device].wheelDown : 0;
}

int IO_GetMouseX(int device)
{
    return IsDevice(device) ? g_FrameInput.mouse[device].x : 0;
}

int IO_GetMouseY(int device)
{
    return IsDevice(device) ? g_FrameInput.mouse[device].y : 0;
}

void IO_MouseClear(int button, int device)
{
    if (!IsDevice(device) || !IsButton(button))
        return;
    const int index = button - 1;
    FrameMouse& mouse = g_FrameInput.mouse[device];
    mouse.down[index] = mouse.pressed[index] = mouse.released[index] = 0;
    // The live layer has a single mouse, which feeds device 0; other devices exist in the frame
    // layer only.
    if (device == 0)
    {
        LiveInput& live = g_LiveInput;
        live.mouseDown[index] = live.mousePressed[index] = live.mouseReleased[index] = 0;
    }
}

void IO_MouseClearDevice(int device)
{
    if (!IsDevice(device))
        return;
    ClearFrameMouse(&g_FrameInput.mouse[device]);
    if (device == 0)
        ClearLiveMouse();
}

int IO_KeyMapGet(int key)
{
    return Remap(key);
}

void IO_KeyMapSet(int key, int code)
{
    // Only the key is checked, not the code. A code outside the range switches the key off,
    // because IO_KeyPress and IO_KeyRelease drop such codes after the remap.
    if (IsKey(key))
        s_keyMap[key] = code;
}

void IO_KeyMapReset()
{
    for (int key = 0; key < kIOKeyCount; ++key)
        s_keyMap[key] = key;
}

// ---------------------------------------------------------------------------
// Virtual keys

int VirtualKey_FindFree()
{
    if (g_pVirtualKeys == nullptr)
        return -1;
    for (int slot = 0; slot < kVirtualKeyCount; ++slot)
    {
        // Requires all flags to be clear, not just the in-use bit.
        if (g_pVirtualKeys[slot].flags == 0)
            return slot;
    }
    return -1;
}

// Takes the lowest free slot and returns its number plus one, or -1 when there is none. Delete,
// Show and Hide take the slot itself, so a result of 3 belongs to slot 2. The new key reacts to
// touches at once but is not drawn until VirtualKey_Show.
int VirtualKey_Add(int x, int y, int width, int height, int key)
{
    const int slot = VirtualKey_FindFree();
    if (slot < 0)
        return -1;
    VirtualKey& k = g_pVirtualKeys[slot];
    k.left = x;
    k.top = y;
    k.right = x + width;
    k.bottom = y + height;
    k.width = width;
    k.height = height;
    k.key = key;
    k.button = 0;
    k.flags = kVirtualKeyInUse;
    return slot + 1;
}

void VirtualKey_Delete(int slot)
{
    // Only the flags go; the other fields keep their old values until VirtualKey_Add fills the
    // slot again.
    if (g_pVirtualKeys != nullptr && slot >= 0 && slot < kVirtualKeyCount)
        g_pVirtualKeys[slot].flags = 0;
}

void VirtualKey_DeleteAll()
{
    for (int slot = 0; slot < kVirtualKeyCount; ++slot)
        VirtualKey_Delete(slot);
}

void VirtualKey_Show(int slot)
{
    if (g_pVirtualKeys != nullptr && slot >= 0 && slot < kVirtualKeyCount)
        g_pVirtualKeys[slot].flags |= kVirtualKeyVisible;
}

void VirtualKey_Hide(int slot)
{
    if (g_pVirtualKeys != nullptr && slot >= 0 && slot < kVirtualKeyCount)
        g_pVirtualKeys[slot].flags = uint16_t(g_pVirtualKeys[slot].flags & ~kVirtualKeyVisible);
}

// Compares this step's touch mask with the previous one to find edges. A key touched in steps 5
// and 6 and left in step 7 gives pressed in 5, down in 6 and released in 7; down is not set in the
// step of the press.
void VirtualKeys_Update()
{
    uint32_t mask = 0;
    TouchesToMask(&mask);
    for (int slot = 0; slot < kVirtualKeyMaskBits; ++slot)
    {
        if (!InUse(slot))
            continue;
        const uint32_t bit = 1u << slot;
        const bool now = (mask & bit) != 0;
        const bool before = (s_virtualKeyMask & bit) != 0;
        const bool pressed = now && !before;
        const bool held = now && before;
        const bool released = !now && before;
        // Virtual keys write their codes as they are, without the remap.
        const VirtualKey& k = g_pVirtualKeys[slot];
        // A key code takes precedence; the mouse button is used only when the code is 0.
        if (k.key != 0)
            SetFrameKeyState(k.key, pressed, held, released);
        else
            SetFrameButtonState(k.button, pressed, held, released);
    }
    s_virtualKeyMask = mask;
}

void VirtualKeys_ClearStates()
{
    // A key still touched at the next update then counts as newly pressed, and one no longer
    // touched gives no release.
    s_virtualKeyMask = 0;
}

// The block: s32 marker, s32 slot count, then per slot s16 flags, s16 id and
// ten s32 (left, top, right, bottom, width, height, two reserved, key,
// button).
void VirtualKeys_Save(IBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    const int32_t head[2] = {kVirtualKeySaveMarker, kVirtualKeyCount};
    buffer->WriteBlock(head, sizeof head[0], 2);
    for (int slot = 0; slot < kVirtualKeyCount; ++slot)
    {
        // Without a table, blank slots with their ids are written, so the block has the same size
        // either way: 8 + 44 * kVirtualKeyCount bytes.
        VirtualKey k{};
        if (g_pVirtualKeys != nullptr)
            k = g_pVirtualKeys[slot];
        else
            k.id = uint16_t(slot);
        const uint16_t words[2] = {k.flags, k.id};
        const int32_t fields[kVirtualKeySaveFields] = {k.left,   k.top,         k.right,       k.bottom, k.width,
                                                       k.height, k.reserved[0], k.reserved[1], k.key,    k.button};
        buffer->WriteBlock(words, sizeof words[0], 2);
        buffer->WriteBlock(fields, sizeof fields[0], kVirtualKeySaveFields);
    }
}

namespace
{

// Reads the block's head; false (the position put back) unless it is the
// marker and a slot count the bytes after it can hold.
bool ReadSavedHead(IBuffer* buffer, int32_t head[2])
{
    const int32_t start = buffer->m_Position;
    // Bytes remaining after the 8-byte head, computed in 64 bits so that the subtraction cannot
    // wrap.
    const int64_t left = int64_t(buffer->m_Size) - start - int64_t(2 * sizeof head[0]);
    // The space is checked before the read and the count after it. With 100 bytes left, 100 / 44 =
    // 2, so a count of 3 is refused. Dividing avoids the overflow that multiplying a huge count
    // could cause.
    if (start < 0 || left < 0 || buffer->ReadBlock(head, sizeof head[0], 2) != int(2 * sizeof head[0]) ||
        head[0] != kVirtualKeySaveMarker || head[1] < 0 || head[1] > left / kVirtualKeySaveSlotBytes)
    {
        buffer->Seek(kBufferSeekStart, start);
        return false;
    }
    return true;
}

} // namespace

bool VirtualKeys_IsSavedBlock(IBuffer* buffer)
{
    if (buffer == nullptr)
        return false;
    const int32_t start = buffer->m_Position;
    int32_t head[2] = {};
    const bool taken = ReadSavedHead(buffer, head);
    // ReadSavedHead leaves the position behind the head on success, so it is put back here for
    // both answers.
    buffer->Seek(kBufferSeekStart, start);
    return taken;
}

bool VirtualKeys_Load(IBuffer* buffer)
{
    if (buffer == nullptr || g_pVirtualKeys == nullptr)
        return false;
    int32_t head[2] = {};
    // Refused before a slot is touched, so the table keeps its contents and the buffer its
    // position.
    if (!ReadSavedHead(buffer, head))
        return false;
    // The table has kVirtualKeyCount slots: records past them are read over,
    // and slots the block does not reach are emptied.
    for (int slot = 0; slot < head[1] || slot < kVirtualKeyCount; ++slot)
    {
        uint16_t words[2] = {};
        int32_t fields[kVirtualKeySaveFields] = {};
        if (slot < head[1])
        {
            buffer->ReadBlock(words, sizeof words[0], 2);
            buffer->ReadBlock(fields, sizeof fields[0], kVirtualKeySaveFields);
        }
        else
        {
            // An emptied slot keeps its own number as id, as IO_Init sets it; zero flags make it
            // free.
            words[1] = uint16_t(slot);
        }
        if (slot >= kVirtualKeyCount)
            continue;
        VirtualKey& k = g_pVirtualKeys[slot];
        k.flags = words[0];
        k.id = words[1];
        k.left = fields[0];
        k.top = fields[1];
        k.right = fields[2];
        k.bottom = fields[3];
        k.width = fields[4];
        k.height = fields[5];
        k.reserved[0] = fields[6];
        k.reserved[1] = fields[7];
        k.key = fields[8];
        k.button = fields[9];
    }
    return true;
}

// Draws one quad for each slot that is both in use and visible, scaled from GUI to window
// coordinates. All four services it uses must be set. The early returns come before
// overlayBegin2D, so begin and end stay paired.
void VirtualKeys_Draw()
{
    if (g_pVirtualKeys == nullptr || s_graphics.drawArea == nullptr || s_graphics.overlayBegin2D == nullptr ||
        s_graphics.overlayEnd2D == nullptr || s_graphics.claimVertices == nullptr)
        return;
    bool anyVisible = false;
    for (int slot = 0; slot < kVirtualKeyCount && !anyVisible; ++slot)
        anyVisible = IsVisible(slot);
    if (!anyVisible)
        return;
    IODrawArea area{};
    s_graphics.drawArea(&area);
    // A GUI size of -1 means none is set; the draw size then stands in, and with an offset of 0
    // keys land at their own coordinates.
    const VirtualKeyAxis ax{float(area.left), float(area.drawWidth),
                            float(area.guiWidth != -1 ? area.guiWidth : area.drawWidth)};
    const VirtualKeyAxis ay{float(area.top), float(area.drawHeight),
                            float(area.guiHeight != -1 ? area.guiHeight : area.drawHeight)};
    s_graphics.overlayBegin2D();
    for (int slot = 0; slot < kVirtualKeyCount; ++slot)
    {
        if (!IsVisible(slot))
            continue;
        void* room =
            s_graphics.claimVertices(kVirtualKeyPrimitive, nullptr, int(sizeof(OverlayVertex)), kVirtualKeyVertices);
        // No room for this quad skips just this key; the loop goes on, so overlayEnd2D is still
        // reached.
        if (room == nullptr)
            continue;
        const VirtualKey& k = g_pVirtualKeys[slot];
        FillQuad(static_cast<OverlayVertex*>(room), ax.Place(float(k.left)), ay.Place(float(k.top)),
                 ax.Place(float(k.right)), ay.Place(float(k.bottom)));
    }
    s_graphics.overlayEnd2D();
}

const IOGraphicsServices& IO_GraphicsServices()
{
    return s_graphics;
}

void IO_SetGraphicsServices(const IOGraphicsServices* services)
{
    // The struct is copied, so the caller need not keep it. Null puts back a value-initialised
    // set.
    s_graphics = services != nullptr ? *services : IOGraphicsServices{};
}
