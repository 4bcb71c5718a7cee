// The runner's one small dialog window, drawn with plain Xlib: message boxes,
// questions, text prompts, the login prompt and the code-error report.
//
// The window itself is created by the window layer beside the game window;
// X11Dialog_Init prepares the record for it and makes it the record that the
// show operations use. Events of the dialog window reach
// X11Dialog_HandleEvent through the event loop. A modal show waits in
// X11_PumpEvents, which keeps pumping while the dialog is visible, so the
// callback has run by the time the show returns (when the game runs; before
// that the pump returns at once and so does the show, without an answer).
//
// Main thread only.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>

// Widget slots of one dialog.
constexpr int kX11DialogMaxWidgets = 10;
// A text field edits the caller's buffer in place; the buffer must hold this
// many bytes. Typing stops at kX11DialogFieldMaxChars characters.
constexpr int kX11DialogFieldSize = 1023;
constexpr int kX11DialogFieldMaxChars = kX11DialogFieldSize - 1;
// Every text is measured in the fixed font's cell width.
constexpr int kX11DialogCharWidth = 9;
// A drawn label line holds at most this many bytes, terminator included.
constexpr int kX11DialogLineBytes = 512;

enum X11DialogWidgetKind : int
{
    kX11DialogButton = 0,
    kX11DialogTextField = 1,
    kX11DialogLabel = 2,
};

// Answer handed to the dialog's callback: a button's result, or 0 when the
// window is closed.
using X11DialogCallback = void (*)(int result);

struct X11DialogWidget
{
    int x, y, width, height;
    int kind;   // X11DialogWidgetKind
    int result; // buttons: what the callback receives
    // Buttons: a constant text. Labels: the dialog's own copy of the caller's
    // text. Text fields: the caller's buffer (kX11DialogFieldSize bytes),
    // edited in place.
    char* text;
    int scroll; // text fields: characters hidden on the left
    uint8_t hover;    // buttons: pointer inside; text fields: has the focus
    uint8_t pressed;  // buttons
    uint8_t dirty;    // needs drawing again
    uint8_t centred;  // labels
    uint8_t masked;   // text fields: drawn as asterisks
    uint8_t ownsText; // text is the dialog's allocation (labels)
};

// One record per dialog window, created zeroed.
struct X11Dialog
{
    Display* display; // null when dialogs are disabled (no font)
    Window window;
    GC gc;
    XFontStruct* font;
    Atom deleteWindowAtom; // WM_DELETE_WINDOW

    X11DialogWidget widgets[kX11DialogMaxWidgets];
    int widgetCount;
    X11DialogCallback callback;

    X11DialogWidget* focusedField; // null when none
    int cursor;                    // characters; always the text's length

    uint8_t caretDrawn;
    int blinkCountdown; // frames
    uint8_t hasFocus;
    uint8_t visible;
    int width, height;
};

// Prepares the record for the dialog window `window` of size width x height
// on `display`, and makes it the record the show operations use. Without the
// font "9x15" or "fixed" it logs "Failed to load debug font: dialogs
// disabled\n" and leaves the display null: every dialog operation then does
// nothing. On success it also routes the console's ShowMessage to
// X11Dialog_ShowMessage.
void X11Dialog_Init(X11Dialog* dialog, Display* display, Window window, int width, int height);
// Releases the graphics context, the font and the label copies, and stops the
// record from being used by the show operations and by ShowMessage. Call it
// before the display is closed; the window itself is the window layer's.
void X11Dialog_Shutdown(X11Dialog* dialog);

// The record the show operations use (null when none), and whether dialogs
// can be shown at all.
X11Dialog* X11Dialog_GetCurrent();
bool X11Dialog_IsEnabled();
// Whether the record's dialog is showing: X11_PumpEvents and the event loop
// test this.
inline bool X11Dialog_IsVisible(const X11Dialog* dialog) { return dialog != nullptr && dialog->visible != 0; }

// Show operations on the current record. The texts are copied; `buffer`,
// `user` and `password` are edited in place and must hold kX11DialogFieldSize
// bytes (and stay alive while the dialog shows). A modal show waits in
// X11_PumpEvents.
void X11Dialog_ShowMessage(const char* title, const char* text, X11DialogCallback callback, bool modal);
void X11Dialog_ShowQuestion(const char* title, const char* text, X11DialogCallback callback, bool modal);
void X11Dialog_GetString(const char* title, const char* prompt, char* buffer, X11DialogCallback callback,
                         bool modal);
// Never modal.
void X11Dialog_ShowLogin(char* user, char* password, X11DialogCallback callback);
// The "Code Error..." report: "Abort" (result 1) and, with ignore, "Ignore"
// (result 0). Always modal.
void X11Dialog_ShowCodeError(const char* text, X11DialogCallback callback, bool withIgnore);
// The runtime-error path's dialog: shows the "Code Error..." dialog and waits
// for the answer (1 abort, 0 ignore; always 1 without "Ignore", and 1 when
// there is no usable dialog).
struct CodeErrorDialogRequest;
int X11Dialog_RunCodeError(const CodeErrorDialogRequest* request);

// Clears visible, unmaps the window and calls the callback with the result.
void X11Dialog_Hide(int result);

// Handles one event whose window is the dialog window.
void X11Dialog_HandleEvent(X11Dialog* dialog, XEvent* event);
// One blink step of the caret, then redraws the widgets marked dirty. Called
// once per idle turn while the dialog is visible.
void X11Dialog_BlinkCaret(X11Dialog* dialog);

// Label wrapping, as drawn. A line is [start, start + length) of the text.
struct X11DialogLine
{
    int start;
    int length;
};
// Characters a label line may hold: for a centred label the dialog width less
// 20 pixels each side, else the width right of x less 20 pixels; never less
// than 1 nor more than kX11DialogLineBytes - 1.
int X11Dialog_LabelLineChars(int dialogWidth, int x, bool centred);
// The next line of text (textLength bytes) from *pos, at most lineChars
// characters: a carriage return or line feed ends it (a run of them counts
// once); longer text ends after its last comma, full stop or blank, else is
// cut at lineChars. Advances *pos past the line and its break. False when
// *pos is at the end.
bool X11Dialog_NextLabelLine(const char* text, int textLength, int lineChars, int* pos, X11DialogLine* line);

// interface settled
