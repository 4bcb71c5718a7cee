// Keyboard and mouse state.
//
// Two layers. The live layer is written at any time between steps by the X11
// event loop and by the keyboard-simulation built-ins. The frame layer is what
// scripts and the event phases read; IO_Update builds it once per step from
// the live layer (or from the input file being played back, see
// InputRecord.h). Keys are the engine's virtual-key codes 0..255; X keysyms
// become key codes through one fixed table.
//
// A key or button pressed and released between two steps shows as pressed
// and released in the same step: a release never clears a pressed byte that
// no snapshot has taken yet, so no tap is lost however short it is.
//
// Main thread only; nothing here takes a lock. No operation reports errors:
// keys outside 0..255, buttons outside 1..5 and devices outside 0..9 read as
// 0 and are ignored on write.
#pragma once

#include <cstdint>

class IBuffer;
class IniFile;

constexpr int kIOKeyCount = 256;
constexpr int kIOMaxKeyCode = kIOKeyCount - 1;
// Typed text: 1,024 code points and a terminating zero slot.
constexpr int kIOTextMaxChars = 1024;
constexpr int kIOTextSlots = kIOTextMaxChars + 1;
// A typed character arriving while the text is longer than this restarts it.
constexpr int kIOTextRestartLength = 1022;
constexpr int kIOMouseButtons = 5;
// Device 0 is the system mouse; 1..9 are touch points (nothing feeds them here).
constexpr int kIOMouseDevices = 10;
// Engine button numbers as the event loop hands them over (after its X map).
constexpr int kIOButtonWheelUp = 4;
constexpr int kIOButtonWheelDown = 5;
constexpr int kIOButtonExtra1 = 8; // reported as button 4
constexpr int kIOButtonExtra2 = 9; // reported as button 5
// IO_GetKeyboardString's buffer: four UTF-8 bytes for every code point the
// text can hold and a terminator, so any text fits whole.
constexpr int kIOKeyboardStringBufferSize = kIOTextMaxChars * 4 + 1;

// Combined modifier keys and their left / right halves.
constexpr int kIOKeyShift = 16;
constexpr int kIOKeyControl = 17;
constexpr int kIOKeyAlt = 18;
constexpr int kIOKeyShiftLeft = 160;
constexpr int kIOKeyShiftRight = 161;
constexpr int kIOKeyControlLeft = 162;
constexpr int kIOKeyControlRight = 163;
constexpr int kIOKeyAltLeft = 164;
constexpr int kIOKeyAltRight = 165;
constexpr int kIOCharBackspace = 8;
// Characters below this (other than backspace) are not typed text.
constexpr int kIOFirstPrintable = 32;

// Written by input sources between steps.
struct LiveInput
{
    uint8_t keyDown[kIOKeyCount];
    uint8_t keyPressed[kIOKeyCount];
    uint8_t keyReleased[kIOKeyCount];
    int32_t currentKey;  // the key last pressed while it is still held, else 0
    int32_t previousKey; // the current key before the last press
    int32_t lastKey;
    int32_t lastChar;
    int32_t text[kIOTextSlots]; // ends at the first zero slot
    int32_t textLength;
    int32_t mouseButton;     // 0 after a release
    int32_t mouseLastButton; // kept after a release
    uint8_t mouseDown[kIOMouseButtons];
    uint8_t mousePressed[kIOMouseButtons];
    uint8_t mouseReleased[kIOMouseButtons];
    uint8_t wheelUp;
    uint8_t wheelDown;
    int32_t mouseX; // window pixels, written by the event loop
    int32_t mouseY;
};

// One mouse device of the frame layer; button b is at index b - 1.
struct FrameMouse
{
    int32_t x;
    int32_t y;
    int32_t lastButton;
    int32_t button;
    uint8_t down[kIOMouseButtons];
    uint8_t pressed[kIOMouseButtons];
    uint8_t released[kIOMouseButtons];
    uint8_t wheelUp;
    uint8_t wheelDown;
};

// Read by scripts during the step.
struct FrameInput
{
    uint8_t keyDown[kIOKeyCount];
    uint8_t keyPressed[kIOKeyCount];
    uint8_t keyReleased[kIOKeyCount];
    int32_t key;                // keyboard_key
    int32_t lastKey;            // keyboard_lastkey
    int32_t lastChar;           // keyboard_lastchar
    int32_t text[kIOTextSlots]; // keyboard_string
    // Set only by a replay; a set flag counts as some key pressed, released
    // or held in the keyboard-event phase.
    uint8_t anyKeyPressed;
    uint8_t anyKeyReleased;
    uint8_t anyKeyHeld;
    FrameMouse mouse[kIOMouseDevices];
    // A second copy of device 0's position (the graphics layer reads it too)
    // and reserved bytes; both travel in the input-file frame.
    int32_t mouseX;
    int32_t mouseY;
    uint8_t reserved[8];
};

extern LiveInput g_LiveInput;
extern FrameInput g_FrameInput;

// ---------------------------------------------------------------------------
// Input sources (live layer)

// `character` is the event's first character byte (0 when it has none); only
// its low 8 bits are used.
void IO_KeyDown(unsigned long keysym, int character);
void IO_KeyUp(unsigned long keysym, int character);
// Typed text: the character byte as a code point 0..255.
void IO_CharInput(unsigned long keysym, int character);
// The same for a simulated key (keyboard_key_press passes the key's low byte).
void IO_CharInputFromKey(int character);
// The key code of a keysym: the table, else the character byte in upper case,
// else 0.
int IO_KeysymToKey(unsigned long keysym, int character);
// Key codes pass through the remap table; codes above 255 are dropped.
void IO_KeyPress(int key);
void IO_KeyRelease(int key);
// Engine buttons: 1..3, 8 and 9 are buttons 1..5; 4 and 5 are the wheel.
void IO_MouseDown(int button);
void IO_MouseUp(int button);
// The live mouse position in window coordinates.
void IO_SetMousePosition(int x, int y);

// ---------------------------------------------------------------------------
// Step and life cycle

void IO_Init();
void IO_End();
// Once per step, before any event phase reads input.
void IO_Update();
// Clears both layers (typed text, keys, last key / char, device 0's mouse).
void IO_Clear();
// Builds the frame layer from the live layer (part of IO_Update).
void IO_SnapshotFrame();
// Steps counted by IO_Update.
int64_t IO_GetStepCount();
// Reads key "CLICK_ON_TAP" of section "IPAD_OPTIONS"; a null file reads 0.
void IO_ReadClickOnTap(IniFile* options);
int IO_GetClickOnTap();

// ---------------------------------------------------------------------------
// Frame accessors

int IO_KeyCheck(int key);
int IO_KeyCheckPressed(int key);
int IO_KeyCheckReleased(int key);
void IO_KeyClear(int key);
void IO_KeyClearAll();
int IO_GetKey();
void IO_SetKey(int key);
int IO_GetLastKey();
void IO_SetLastKey(int key);
int IO_GetLastChar();
void IO_SetLastChar(int character);
// The frame text as UTF-8 in a buffer owned here; the same buffer every call.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* utf8);
void IO_ClearKeyboardString();
int IO_GetMouseButton(int device);
int IO_GetMouseLastButton(int device);
void IO_SetMouseButton(int value, int device);
void IO_SetMouseLastButton(int value, int device);
int IO_MouseButtonDown(int button, int device);
int IO_MouseButtonPressed(int button, int device);
int IO_MouseButtonReleased(int button, int device);
int IO_MouseWheelUp(int device);
int IO_MouseWheelDown(int device);
int IO_GetMouseX(int device);
int IO_GetMouseY(int device);
void IO_MouseClear(int button, int device);
void IO_MouseClearDevice(int device);
int IO_KeyMapGet(int key);
void IO_KeyMapSet(int key, int code);
void IO_KeyMapReset();

// ---------------------------------------------------------------------------
// On-screen virtual keys

constexpr int kVirtualKeyCount = 128;
// Slots past this one have no bit in the per-step hit mask.
constexpr int kVirtualKeyMaskBits = 32;
constexpr uint16_t kVirtualKeyInUse = 0x1;
constexpr uint16_t kVirtualKeyVisible = 0x2;
// First word of the virtual-key block in a saved game.
constexpr int32_t kVirtualKeySaveMarker = 852;
constexpr int kTouchPointCount = 128;

struct VirtualKey
{
    uint16_t flags;
    uint16_t id; // the slot's index
    int32_t left;
    int32_t top;
    int32_t right;  // left + width
    int32_t bottom; // top + height
    int32_t width;
    int32_t height;
    int32_t reserved[2];
    int32_t key;    // the key code simulated, or 0
    int32_t button; // the mouse button simulated when key is 0
};

// A touch is examined while its state is negative.
struct TouchPoint
{
    int32_t state;
    int32_t x;
    int32_t y;
    int32_t reserved[2];
};

extern VirtualKey* g_pVirtualKeys; // kVirtualKeyCount slots after IO_Init, else null
extern TouchPoint g_TouchPoints[kTouchPointCount];

// First free slot, or -1.
int VirtualKey_FindFree();
// Fills a free slot; its handle (slot + 1), or -1 when the table is full.
int VirtualKey_Add(int x, int y, int width, int height, int key);
void VirtualKey_Delete(int slot);
void VirtualKey_DeleteAll();
void VirtualKey_Show(int slot);
void VirtualKey_Hide(int slot);
void VirtualKeys_Save(IBuffer* buffer);
// False, changing nothing, when the block does not start with the marker.
bool VirtualKeys_Load(IBuffer* buffer);
// Whether a block at the buffer's position is one VirtualKeys_Load takes
// (its marker, and a slot count the bytes left can hold); the position stays.
bool VirtualKeys_IsSavedBlock(IBuffer* buffer);
void VirtualKeys_Update();
// Forgets which keys were touched (at a room change): a key still touched
// counts as pressed again.
void VirtualKeys_ClearStates();
void VirtualKeys_Draw();

// What the virtual keys need from the graphics layer, filled by
// Wire_IOGraphicsServices (Files/Run/Wiring.h). Without them touches are taken
// as GUI coordinates unchanged and nothing is drawn.
struct IODrawArea
{
    int drawWidth; // the window's drawing size
    int drawHeight;
    int left; // where the application surface is drawn in the window
    int top;
    int guiWidth; // display_set_gui_size, -1 when unset
    int guiHeight;
};
struct IOGraphicsServices
{
    void (*windowToGuiMatrix)(float matrix[16]);
    void (*drawArea)(IODrawArea* out);
    void (*overlayBegin2D)();
    void (*overlayEnd2D)();
    // Room for `count` vertices of `stride` bytes in the shared batch, or null.
    void* (*claimVertices)(int primitive, void* texture, int stride, int count);
};
// Null (or a record with null members) removes them; the record is copied.
void IO_SetGraphicsServices(const IOGraphicsServices* services);
const IOGraphicsServices& IO_GraphicsServices();

// Gamepad hooks, installed by Wire_FrameServices: polled once per step from
// IO_Update and shut down by IO_End. Null until then.
void IO_SetGamepadHooks(void (*poll)(), void (*shutdown)());

// interface settled
