/*
 * Runs the dialogs on one X11 window, drawing its own buttons, text fields and labels.
 * X11Dialog_Init makes a dialog current; each show operation then rebuilds its widget list through
 * BeginShow, the Add functions and FinishShow. X11Dialog_HandleEvent turns X events into widget
 * state and sets dirty flags, while X11Dialog_BlinkCaret repaints dirty widgets, so it has to be
 * called regularly for changes to appear. A button release or a window close ends in HideDialog,
 * which unmaps the window and hands the result to the callback. A modal show waits inside
 * X11_PumpEvents until then.
 */
#include "Linux/X11Dialog.h"

#include "Files/Base/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/GraphicsServices.h"
#include "Linux/VorluneM.h"
#include "Platform/MemoryManager.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>

namespace
{
// Fonts tried in order; the layout assumes kX11DialogCharWidth-pixel cells.
constexpr const char* kDialogFonts[] = {"9x15", "fixed"};

// Used directly as pixel values, without allocating colours from the server, so they read as
// 0xRRGGBB only on a visual with that layout.
constexpr unsigned long kBackgroundColour = 0xE0E0E0;
constexpr unsigned long kButtonColour = 0xC0C0C0;
constexpr unsigned long kButtonPressedColour = 0xDD4814;
constexpr unsigned long kButtonHoverOutline = 0x000040;
constexpr unsigned long kFieldFocusOutline = 0x000080;

// Every show operation but the code error uses the standard size.
constexpr int kStandardWidth = 480;
constexpr int kStandardHeight = 240;
constexpr int kCodeErrorWidth = 800;
constexpr int kCodeErrorHeight = 640;

constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 40;
constexpr int kFieldHeight = 30;
constexpr int kMargin = 20;
// Horizontal inset of a text field's text and caret.
constexpr int kFieldTextInset = 4;
// The caret's vertical extent inside its field.
constexpr int kCaretTop = 2;
constexpr int kCaretBottom = 27;
// Blink period of the caret, in calls of X11Dialog_BlinkCaret.
constexpr int kCaretBlinkFrames = 15;
// The countdown is tested before it is decremented: from 15, fourteen calls bring it to 1 and the
// fifteenth finds 1 < 2 and flips, which gives the full period of 15.
constexpr int kCaretFlipBelow = 2;
// Keysyms that type: printable Latin-1 and the keypad block.
constexpr KeySym kTypedFirst = 0x20;
constexpr KeySym kTypedLast = 0x7E;
constexpr KeySym kKeypadFirst = 0xFF80;
constexpr KeySym kKeypadLast = 0xFFB9;
constexpr int kLookupBytes = 10;

// The dialog the show operations act on. It is not owned here: X11Dialog_Init sets it and
// X11Dialog_Shutdown clears it.
X11Dialog* s_current = nullptr;

// The display pointer doubles as the enabled flag; X11Dialog_Init clears it when no font loads.
bool Enabled(const X11Dialog* dialog) { return dialog != nullptr && dialog->display != nullptr; }

int ScreenOf(const X11Dialog* dialog) { return DefaultScreen(dialog->display); }
unsigned long Black(const X11Dialog* dialog) { return BlackPixel(dialog->display, ScreenOf(dialog)); }
unsigned long White(const X11Dialog* dialog) { return WhitePixel(dialog->display, ScreenOf(dialog)); }

// All drawing shares one graphics context, so each draw step sets its colour first and must not
// rely on the one left behind.
void SetColour(X11Dialog* dialog, unsigned long pixel) { XSetForeground(dialog->display, dialog->gc, pixel); }

int TextLength(const char* text) { return text != nullptr ? static_cast<int>(strlen(text)) : 0; }

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Both edges count as inside: a button at x 190 with width 100 takes 190 to 290.
bool Contains(const X11DialogWidget& w, int px, int py)
{
    return px >= w.x && px <= w.x + w.width && py >= w.y && py <= w.y + w.height;
}

// Characters of a text field that fit between its insets.
int FieldVisibleChars(const X11DialogWidget& w) { return (w.width - 2 * kFieldTextInset) / kX11DialogCharWidth; }

// Scrolls so that the end of the text, where typing happens, stays in view: with room for 48
// characters, a text of 60 gives a scroll of 12, and a shorter text gives 0.
void ScrollToEnd(X11DialogWidget& field)
{
    const int overflow = TextLength(field.text) - FieldVisibleChars(field);
    field.scroll = overflow > 0 ? overflow : 0;
}

// Baseline of one line of text centred vertically in a widget.
int CentredBaseline(const X11Dialog* dialog, const X11DialogWidget& w)
{
    // XDrawString places text by its baseline, hence the added ascent: a height of 40 and an
    // ascent of 12 put the baseline 26 below the top.
    return w.y + (w.height + dialog->font->ascent) / 2;
}

// Equal minimum and maximum sizes ask the window manager to keep the window from being resized. If
// the hints can't be allocated, the limits are left as they were.
void SetFixedSize(Display* display, Window window, int width, int height)
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return;
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

// The cursor counts characters from the start of the text, so the scroll is taken off first:
// cursor 60 with scroll 12 lands 48 cells in. Drawing in white erases the caret; keeping
// caretDrawn in step is the caller's job.
void DrawCaret(X11Dialog* dialog, const X11DialogWidget& field, unsigned long pixel)
{
    const int x = field.x + kFieldTextInset + (dialog->cursor - field.scroll) * kX11DialogCharWidth;
    SetColour(dialog, pixel);
    XDrawLine(dialog->display, dialog->window, dialog->gc, x, field.y + kCaretTop, x, field.y + kCaretBottom);
}

void DrawButton(X11Dialog* dialog, const X11DialogWidget& w)
{
    Display* d = dialog->display;
    SetColour(dialog, w.pressed ? kButtonPressedColour : kButtonColour);
    XFillRectangle(d, dialog->window, dialog->gc, w.x, w.y, w.width, w.height);
    SetColour(dialog, w.hover ? kButtonHoverOutline : Black(dialog));
    // XDrawRectangle covers one pixel more than the given width and height, so the 1 taken off
    // keeps the outline within the filled area.
    XDrawRectangle(d, dialog->window, dialog->gc, w.x, w.y, w.width - 1, w.height - 1);
    const int length = TextLength(w.text);
    SetColour(dialog, Black(dialog));
    XDrawString(d, dialog->window, dialog->gc, w.x + (w.width - length * kX11DialogCharWidth) / 2,
                CentredBaseline(dialog, w), w.text, length);
}

void DrawTextField(X11Dialog* dialog, const X11DialogWidget& w)
{
    Display* d = dialog->display;
    SetColour(dialog, White(dialog));
    XFillRectangle(d, dialog->window, dialog->gc, w.x, w.y, w.width, w.height);
    // For a text field the hover flag means keyboard focus, not the pointer; OnMotion leaves it
    // alone for that reason.
    SetColour(dialog, w.hover ? kFieldFocusOutline : Black(dialog));
    XDrawRectangle(d, dialog->window, dialog->gc, w.x, w.y, w.width - 1, w.height - 1);

    const int length = TextLength(w.text);
    // The lower bound covers a scroll beyond the end of the text; the upper one keeps the text
    // inside the field and limits how many asterisks are written below.
    const int shown = std::clamp(length - w.scroll, 0, std::min(FieldVisibleChars(w), kX11DialogFieldMaxChars));
    if (shown > 0)
    {
        char asterisks[kX11DialogFieldSize];
        const char* text = w.text + w.scroll;
        if (w.masked)
        {
            memset(asterisks, '*', static_cast<size_t>(shown));
            text = asterisks;
        }
        SetColour(dialog, Black(dialog));
        XDrawString(d, dialog->window, dialog->gc, w.x + kFieldTextInset, CentredBaseline(dialog, w), text, shown);
    }
    // Filling the field wiped a drawn caret; put it back so it keeps blinking
    // in step.
    if (dialog->focusedField == &w && dialog->caretDrawn)
        DrawCaret(dialog, w, Black(dialog));
}

// A label's y is the baseline of its first line, unlike the other widgets, whose y is their top
// edge. Nothing is cleared first, which works because a label's text stays the same for the whole
// show.
void DrawLabel(X11Dialog* dialog, const X11DialogWidget& w)
{
    Display* d = dialog->display;
    SetColour(dialog, Black(dialog));
    const int length = TextLength(w.text);
    const int lineChars = X11Dialog_LabelLineChars(dialog->width, w.x, w.centred != 0);
    // A short text with a break in it still has to go through the wrapping loop, as XDrawString
    // doesn't start new lines.
    const bool hasBreak = std::any_of(w.text, w.text + length, IsLineBreak);
    if (length <= lineChars && !hasBreak)
    {
        const int textWidth = length * kX11DialogCharWidth;
        const int x = w.centred ? std::max(kMargin, dialog->width / 2 - textWidth / 2) : w.x;
        XDrawString(d, dialog->window, dialog->gc, x, w.y, w.text, length);
        return;
    }
    const int lineStep = dialog->font->ascent + dialog->font->descent;
    int y = w.y;
    int pos = 0;
    X11DialogLine line;
    while (X11Dialog_NextLabelLine(w.text, length, lineChars, &pos, &line))
    {
        const int x = w.centred ? (dialog->width - line.length * kX11DialogCharWidth) / 2 : w.x;
        // A line is empty only when the text begins with a break. It draws nothing but still moves
        // the next line down.
        if (line.length > 0)
            XDrawString(d, dialog->window, dialog->gc, x, y, w.text + line.start, line.length);
        y += lineStep;
    }
}

void DrawWidget(X11Dialog* dialog, const X11DialogWidget& w)
{
    switch (w.kind)
    {
    case kX11DialogButton:
        DrawButton(dialog, w);
        break;
    case kX11DialogTextField:
        DrawTextField(dialog, w);
        break;
    case kX11DialogLabel:
        DrawLabel(dialog, w);
        break;
    default:
        break;
    }
}

// Leaves the dirty flags as they are, so the next X11Dialog_BlinkCaret may paint some widgets a
// second time with the same result.
void DrawAll(X11Dialog* dialog)
{
    XClearWindow(dialog->display, dialog->window);
    for (int i = 0; i < dialog->widgetCount; ++i)
        DrawWidget(dialog, dialog->widgets[i]);
}

// Only labels own their text. Button texts and field buffers belong to the callers and are just
// let go. The walk relies on widgetCount, so callers reset the count afterwards.
void FreeWidgetTexts(X11Dialog* dialog)
{
    for (int i = 0; i < dialog->widgetCount; ++i)
    {
        X11DialogWidget& w = dialog->widgets[i];
        if (w.ownsText)
            ZK_FREE(w.text);
        w.text = nullptr;
        w.ownsText = 0;
    }
}

// --- building a dialog -----------------------------------------------------

X11DialogWidget* AddWidget(X11Dialog* dialog, int kind, int x, int y, int width, int height)
{
    // A full list drops the widget without a message; the Add functions check for null and skip
    // their own set-up.
    if (dialog->widgetCount >= kX11DialogMaxWidgets)
        return nullptr;
    // Slots are reused from show to show, so the one taken here is reset before filling; otherwise
    // flags such as pressed or masked would carry over.
    X11DialogWidget* w = &dialog->widgets[dialog->widgetCount++];
    *w = X11DialogWidget{};
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    w->kind = kind;
    w->dirty = 1;
    return w;
}

// The text is kept by pointer, so it has to outlive the show; the callers here pass string
// literals. The result is what the callback receives when this button is released.
void AddButton(X11Dialog* dialog, const char* text, int x, int y, int result)
{
    if (X11DialogWidget* w = AddWidget(dialog, kX11DialogButton, x, y, kButtonWidth, kButtonHeight))
    {
        w->text = const_cast<char*>(text); // buttons only ever read their text
        w->result = result;
    }
}

// The label keeps its own copy: a non-modal dialog outlives its caller's
// text.
void AddLabel(X11Dialog* dialog, const char* text, int x, int y, bool centred)
{
    X11DialogWidget* w = AddWidget(dialog, kX11DialogLabel, x, y, 0, 0);
    if (w == nullptr)
        return;
    const size_t length = text != nullptr ? strlen(text) : 0;
    // One byte is allocated even for a null or empty text, so a label's text is a terminated
    // string in both cases.
    w->text = static_cast<char*>(ZK_ALLOC(length + 1));
    if (length > 0)
        memcpy(w->text, text, length);
    w->text[length] = '\0';
    w->ownsText = 1;
    w->centred = centred ? 1 : 0;
}

// The field edits the caller's buffer in place. The buffer must stay alive as long as the dialog
// can use it and have room for kX11DialogFieldMaxChars characters and the terminator.
void AddTextField(X11Dialog* dialog, char* buffer, int x, int y, int width, bool masked)
{
    X11DialogWidget* w = AddWidget(dialog, kX11DialogTextField, x, y, width, kFieldHeight);
    if (w == nullptr)
        return;
    w->text = buffer;
    w->masked = masked ? 1 : 0;
    // The first field added takes the focus, so the order of the calls decides where typing
    // starts.
    if (dialog->focusedField == nullptr)
    {
        dialog->focusedField = w;
        w->hover = 1;
        dialog->cursor = TextLength(buffer);
        ScrollToEnd(*w);
    }
}

// The two buttons of a question, at a quarter and three quarters across.
void AddAnswerButtons(X11Dialog* dialog, const char* first, const char* second)
{
    // The first button answers 1 and the second 0. In a 480 by 240 dialog they start at x 70 and x
    // 310, both at y 180.
    const int y = dialog->height - 60;
    AddButton(dialog, first, static_cast<int>(dialog->width * 0.25) - kButtonWidth / 2, y, 1);
    AddButton(dialog, second, static_cast<int>(dialog->width * 0.75) - kButtonWidth / 2, y, 0);
}

// Common start of every show operation; null when dialogs are disabled.
X11Dialog* BeginShow(int width, int height)
{
    X11Dialog* dialog = s_current;
    if (!Enabled(dialog))
        return nullptr;
    const bool wasVisible = dialog->visible != 0;
    // The texts must be freed before the count is reset, since the count tells which slots to
    // visit.
    FreeWidgetTexts(dialog);
    dialog->widgetCount = 0;
    // This points into the list being rebuilt; left set, it would also stop AddTextField from
    // giving the focus to the new first field.
    dialog->focusedField = nullptr;
    dialog->cursor = 0;
    if (width != dialog->width || height != dialog->height)
    {
        // The new limits go out before the resize, because a window manager that honours the old
        // equal minimum and maximum could refuse the new size.
        SetFixedSize(dialog->display, dialog->window, width, height);
        XResizeWindow(dialog->display, dialog->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        dialog->width = width;
        dialog->height = height;
    }
    // Rebuilt while showing: mapping will not expose the window again, so
    // ask for a full redraw to wipe the old widgets.
    if (wasVisible)
        XClearArea(dialog->display, dialog->window, 0, 0, 0, 0, True);
    return dialog;
}

void SetTitle(X11Dialog* dialog, const char* title)
{
    char* name = const_cast<char*>(title != nullptr ? title : "");
    XTextProperty property;
    // On success Xlib allocates the property's value, which is freed below once the name is set. A
    // zero status leaves the previous title in place.
    if (XStringListToTextProperty(&name, 1, &property) == 0)
        return;
    XSetWMName(dialog->display, dialog->window, &property);
    XFree(property.value);
}

void FinishShow(X11Dialog* dialog, const char* title, X11DialogCallback callback, bool modal)
{
    // The callback and the visible flag have to be set before pumping starts: X11_PumpEvents keeps
    // waiting only while the dialog is visible, and OnMapped ignores a hidden one. A show that
    // replaces a visible dialog overwrites its callback without calling it.
    dialog->callback = callback;
    dialog->visible = 1;
    SetTitle(dialog, title);
    XMapRaised(dialog->display, dialog->window);
    if (modal)
        X11_PumpEvents();
}

void HideDialog(X11Dialog* dialog, int result)
{
    if (!Enabled(dialog))
        return;
    // Cleared before the callback runs, so that a callback which opens another dialog doesn't have
    // its visible flag wiped on return.
    dialog->visible = 0;
    XUnmapWindow(dialog->display, dialog->window);
    if (dialog->callback != nullptr)
        dialog->callback(result);
}

// --- events ----------------------------------------------------------------

void OnKeyPress(X11Dialog* dialog, XKeyEvent* event)
{
    // Editing happens only at the end of the text: typed bytes are appended, and both Delete and
    // BackSpace take off the last one. That is why the cursor is simply set to the new length.
    X11DialogWidget* field = dialog->focusedField;
    if (field == nullptr || field->text == nullptr)
        return;
    char typed[kLookupBytes];
    KeySym keysym = NoSymbol;
    // XLookupString does not terminate what it writes, so the bytes are handled by count alone.
    const int count = XLookupString(event, typed, sizeof typed, &keysym, nullptr);
    int length = TextLength(field->text);
    const bool typing = (keysym >= kTypedFirst && keysym <= kTypedLast) ||
                        (keysym >= kKeypadFirst && keysym <= kKeypadLast);
    // Only printable bytes go in: control chords and the keypad's Enter and
    // Tab would plant invisible control characters in a one-line field.
    const bool printable = std::all_of(typed, typed + std::max(count, 0),
                                       [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; });
    // The count test is needed because the printable check also passes for no bytes at all, as
    // with a keypad arrow. Input that would exceed the limit is dropped whole rather than cut.
    if (typing && printable && count > 0 && length + count <= kX11DialogFieldMaxChars)
    {
        memcpy(field->text + length, typed, static_cast<size_t>(count));
        length += count;
        field->text[length] = '\0';
    }
    else if ((keysym == XK_Delete || keysym == XK_BackSpace) && length > 0)
    {
        field->text[--length] = '\0';
    }
    dialog->cursor = length;
    ScrollToEnd(*field);
    field->dirty = 1;
}

// The first match in the order of adding wins. Labels have no width or height, so they match at
// their origin point only, and the press and release handlers ignore them.
X11DialogWidget* WidgetAt(X11Dialog* dialog, int x, int y)
{
    for (int i = 0; i < dialog->widgetCount; ++i)
        if (Contains(dialog->widgets[i], x, y))
            return &dialog->widgets[i];
    return nullptr;
}

// A press only arms a button; the answer is given on release. On a text field it moves the focus.
void OnButtonPress(X11Dialog* dialog, X11DialogWidget* w)
{
    if (w->kind == kX11DialogButton)
    {
        w->pressed = 1;
        w->dirty = 1;
        return;
    }
    if (w->kind != kX11DialogTextField || w == dialog->focusedField)
        return;
    if (X11DialogWidget* old = dialog->focusedField)
    {
        // Erased while the cursor still holds the old field's position; after the switch below,
        // the caret's place could no longer be worked out.
        DrawCaret(dialog, *old, White(dialog));
        old->hover = 0;
        old->dirty = 1;
    }
    dialog->focusedField = w;
    w->hover = 1;
    w->dirty = 1;
    dialog->cursor = TextLength(w->text);
}

void OnButtonRelease(X11Dialog* dialog, X11DialogWidget* w)
{
    if (w->kind != kX11DialogButton || !w->pressed)
        return;
    // Disarmed before hiding, since the callback may start a new show that reuses this slot;
    // nothing may touch the widget after HideDialog.
    w->pressed = 0;
    w->dirty = 1;
    HideDialog(dialog, w->result);
}

void OnMotion(X11Dialog* dialog, int x, int y)
{
    for (int i = 0; i < dialog->widgetCount; ++i)
    {
        X11DialogWidget& w = dialog->widgets[i];
        if (w.kind != kX11DialogButton)
            continue;
        const uint8_t inside = Contains(w, x, y) ? 1 : 0;
        if (w.hover != inside)
        {
            w.hover = inside;
            w.dirty = 1;
        }
        // Dragging off a held button disarms it. Moving back highlights it again but does not arm
        // it, so a release there does nothing.
        if (!inside && w.pressed)
        {
            w.pressed = 0;
            w.dirty = 1;
        }
    }
}

void OnFocus(X11Dialog* dialog, bool focused)
{
    dialog->hasFocus = focused ? 1 : 0;
    if (X11DialogWidget* field = dialog->focusedField)
    {
        field->hover = dialog->hasFocus;
        field->dirty = 1;
    }
    // Called at once so that the changed outline is painted, and a caret left by a lost focus
    // erased, without waiting for the next regular call.
    X11Dialog_BlinkCaret(dialog);
}

// Focus to a window that is no longer viewable is a protocol error, which
// would end the process; the dialog may have been hidden since it was mapped.
void OnMapped(X11Dialog* dialog)
{
    if (!dialog->visible)
        return;
    XWindowAttributes attributes;
    // The server handles this query after the requests already sent, so an earlier unmap shows up
    // in the reply.
    if (XGetWindowAttributes(dialog->display, dialog->window, &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return;
    XSetInputFocus(dialog->display, dialog->window, RevertToParent, CurrentTime);
}

// Shows the text as a modal message and returns true once the wait is over; returns false, showing
// nothing, when dialogs are disabled.
bool MessageBoxHook(const char* text)
{
    if (!X11Dialog_IsEnabled())
        return false;
    X11Dialog_ShowMessage(Window_GetCaption(), text, nullptr, true);
    return true;
}
} // namespace

// --- set-up ----------------------------------------------------------------

void X11Dialog_Init(X11Dialog* dialog, Display* display, Window window, int width, int height)
{
    dialog->display = display;
    dialog->window = window;
    dialog->width = width;
    dialog->height = height;
    s_current = dialog;
    // The dialog is already current here but counts as disabled, so show operations return without
    // doing anything.
    if (display == nullptr)
        return;
    SetFixedSize(display, window, width, height);
    for (const char* name : kDialogFonts)
    {
        dialog->font = XLoadQueryFont(display, name);
        if (dialog->font != nullptr)
            break;
    }
    if (dialog->font == nullptr)
    {
        g_pConsole->Output("Failed to load debug font: dialogs disabled\n");
        // Clearing the display switches dialogs off: each show operation then returns early, and
        // the message box hook below is never installed.
        dialog->display = nullptr;
        return;
    }
    dialog->deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWindowBackground(display, window, kBackgroundColour);
    XGCValues values{};
    values.font = dialog->font->fid;
    values.foreground = BlackPixel(display, DefaultScreen(display));
    values.fill_style = FillSolid;
    // The mask names the only fields that are read from the values, so a field set above also
    // needs its bit here.
    dialog->gc = XCreateGC(display, window, GCFont | GCForeground | GCFillStyle, &values);
    // Changing the background doesn't repaint what is on screen; the clear makes it visible.
    XClearWindow(display, window);
    dialog->visible = 0;
    dialog->focusedField = nullptr;
    Console_SetMessageBoxHook(MessageBoxHook);
}

// Has to run while the display is still open, as it frees the graphics context and font through
// it. The window and the display are left to the caller, and the callback isn't called. A second
// call finds null members and frees nothing more.
void X11Dialog_Shutdown(X11Dialog* dialog)
{
    if (dialog == nullptr)
        return;
    // Shutting down a dialog that is no longer current must not take the hook away from the one
    // that is.
    if (s_current == dialog)
    {
        s_current = nullptr;
        Console_SetMessageBoxHook(nullptr);
    }
    FreeWidgetTexts(dialog);
    dialog->widgetCount = 0;
    dialog->focusedField = nullptr;
    dialog->visible = 0;
    if (dialog->display != nullptr)
    {
        if (dialog->gc != nullptr)
            XFreeGC(dialog->display, dialog->gc);
        if (dialog->font != nullptr)
            XFreeFont(dialog->display, dialog->font);
    }
    dialog->gc = nullptr;
    dialog->font = nullptr;
    dialog->display = nullptr;
}

X11Dialog* X11Dialog_GetCurrent() { return s_current; }

bool X11Dialog_IsEnabled() { return Enabled(s_current); }

// --- show operations -------------------------------------------------------

void X11Dialog_ShowMessage(const char* title, const char* text, X11DialogCallback callback, bool modal)
{
    X11Dialog* dialog = BeginShow(kStandardWidth, kStandardHeight);
    // With dialogs disabled, show operations return without calling the callback, so a caller
    // can't count on getting an answer.
    if (dialog == nullptr)
        return;
    AddLabel(dialog, text, kMargin, 40, false);
    AddButton(dialog, "OK", dialog->width / 2 - kButtonWidth / 2, dialog->height - 50, 1);
    FinishShow(dialog, title, callback, modal);
}

// The callback gets 1 for YES and 0 for NO; closing the window also gives 0.
void X11Dialog_ShowQuestion(const char* title, const char* text, X11DialogCallback callback, bool modal)
{
    X11Dialog* dialog = BeginShow(kStandardWidth, kStandardHeight);
    if (dialog == nullptr)
        return;
    AddLabel(dialog, text, kMargin, 40, true);
    AddAnswerButtons(dialog, "YES", "NO");
    FinishShow(dialog, title, callback, modal);
}

void X11Dialog_GetString(const char* title, const char* prompt, char* buffer, X11DialogCallback callback,
                         bool modal)
{
    X11Dialog* dialog = BeginShow(kStandardWidth, kStandardHeight);
    if (dialog == nullptr)
        return;
    AddLabel(dialog, prompt, kMargin, static_cast<int>(dialog->height * 0.25), false);
    // Typing goes straight into the caller's buffer, so after Cancel it still holds what was
    // typed; the result is the only sign that the input was turned down.
    AddTextField(dialog, buffer, kMargin, static_cast<int>(dialog->height * 0.35), dialog->width - 2 * kMargin,
                 false);
    AddAnswerButtons(dialog, "OK", "Cancel");
    FinishShow(dialog, title, callback, modal);
}

void X11Dialog_ShowLogin(char* user, char* password, X11DialogCallback callback)
{
    constexpr int kFieldX = 110;
    X11Dialog* dialog = BeginShow(kStandardWidth, kStandardHeight);
    if (dialog == nullptr)
        return;
    AddLabel(dialog, "Username", kMargin, 60, false);
    AddLabel(dialog, "Password", kMargin, 100, false);
    // Added before the password so that it gets the focus. Both fields are 350 wide in the
    // standard dialog: 480 less 110 and 20.
    AddTextField(dialog, user, kFieldX, 40, dialog->width - kFieldX - kMargin, false);
    AddTextField(dialog, password, kFieldX, 80, dialog->width - kFieldX - kMargin, true);
    AddAnswerButtons(dialog, "OK", "Cancel");
    // Not modal: the call returns while the dialog is open, so both buffers have to live on until
    // the callback runs.
    FinishShow(dialog, "Login", callback, false);
}

void X11Dialog_ShowCodeError(const char* text, X11DialogCallback callback, bool withIgnore)
{
    X11Dialog* dialog = BeginShow(kCodeErrorWidth, kCodeErrorHeight);
    if (dialog == nullptr)
        return;
    AddLabel(dialog, text, kMargin, 0, false);
    AddButton(dialog, "Abort", 30, dialog->height - 50, 1);
    if (withIgnore)
        AddButton(dialog, "Ignore", 150, dialog->height - 50, 0);
    FinishShow(dialog, "Code Error...", callback, true);
}

// Does nothing when there is no current dialog or dialogs are disabled; otherwise it acts like a
// button with this result.
void X11Dialog_Hide(int result) { HideDialog(s_current, result); }

// --- events and caret ------------------------------------------------------

void X11Dialog_HandleEvent(X11Dialog* dialog, XEvent* event)
{
    if (!Enabled(dialog) || event == nullptr)
        return;
    switch (event->type)
    {
    case KeyPress:
        OnKeyPress(dialog, &event->xkey);
        break;
    case ButtonPress:
    case ButtonRelease:
        if (X11DialogWidget* w = WidgetAt(dialog, event->xbutton.x, event->xbutton.y))
        {
            if (event->type == ButtonPress)
                OnButtonPress(dialog, w);
            else
                OnButtonRelease(dialog, w);
        }
        break;
    case MotionNotify:
        OnMotion(dialog, event->xmotion.x, event->xmotion.y);
        break;
    case FocusIn:
    case FocusOut:
        OnFocus(dialog, event->type == FocusIn);
        break;
    case Expose:
        // The count tells how many expose events of the same series follow; waiting for the last
        // one gives a single full redraw.
        if (event->xexpose.count == 0)
            DrawAll(dialog);
        break;
    case MapNotify:
        OnMapped(dialog);
        break;
    case ClientMessage:
        // A window manager's close request carries its protocol atom in the first data word. It
        // ends the dialog with result 0, the same as a second answer button.
        if (static_cast<Atom>(event->xclient.data.l[0]) == dialog->deleteWindowAtom)
        {
            g_pConsole->Output("Dialog Window closed\n");
            HideDialog(dialog, 0);
        }
        break;
    default:
        break;
    }
}

// One tick of the dialog: moves the caret's blink on, then paints each widget marked dirty since
// the last tick. The caret goes first because DrawTextField puts a drawn one back after filling
// its field.
void X11Dialog_BlinkCaret(X11Dialog* dialog)
{
    if (!Enabled(dialog))
        return;
    X11DialogWidget* field = dialog->focusedField;
    if (dialog->hasFocus && field != nullptr)
    {
        if (dialog->blinkCountdown < kCaretFlipBelow)
        {
            dialog->caretDrawn = dialog->caretDrawn ? 0 : 1;
            dialog->blinkCountdown = kCaretBlinkFrames;
            DrawCaret(dialog, *field, dialog->caretDrawn ? Black(dialog) : White(dialog));
        }
        else
        {
            --dialog->blinkCountdown;
        }
    }
    else if (dialog->caretDrawn)
    {
        // A rebuilt dialog may have no field while the flag is still set from the previous show;
        // then there is nothing to erase and only the flag is cleared.
        if (field != nullptr)
            DrawCaret(dialog, *field, White(dialog));
        dialog->caretDrawn = 0;
    }
    for (int i = 0; i < dialog->widgetCount; ++i)
    {
        X11DialogWidget& w = dialog->widgets[i];
        if (w.dirty)
        {
            DrawWidget(dialog, w);
            w.dirty = 0;
        }
    }
}

// --- label wrapping --------------------------------------------------------

int X11Dialog_LabelLineChars(int dialogWidth, int x, bool centred)
{
    // A centred label may use the whole width between the margins, whatever its x; another one has
    // only the space from x to the right margin.
    const int pixels = centred ? dialogWidth - 2 * kMargin : dialogWidth - x - kMargin;
    // At least one character per line keeps the wrapping moving even in a very narrow dialog. With
    // 9-pixel cells, 440 pixels give 48 characters.
    return std::clamp(pixels / kX11DialogCharWidth, 1, kX11DialogLineBytes - 1);
}

// Cuts the next line off the text and moves pos past it; false means the end was reached. Each
// line found moves pos by at least one character, so a loop over it ends. With 8 characters per
// line, "one two three" gives "one two " and then "three".
bool X11Dialog_NextLabelLine(const char* text, int textLength, int lineChars, int* pos, X11DialogLine* line)
{
    const int start = *pos;
    if (text == nullptr || start >= textLength)
        return false;
    lineChars = std::max(lineChars, 1);
    const int rest = textLength - start;
    // A break right after a full line ends that line too, so it does not
    // give an empty line of its own.
    const int scan = std::min(rest - 1, lineChars);
    for (int i = 0; i <= scan; ++i)
    {
        if (!IsLineBreak(text[start + i]))
            continue;
        *line = {start, i};
        int next = start + i;
        // A whole run of breaks is skipped as one, so "\r\n" doesn't count twice and blank lines
        // between paragraphs disappear: "ab\n\ncd" gives "ab" and "cd".
        while (next < textLength && IsLineBreak(text[next]))
            ++next;
        *pos = next;
        return true;
    }
    int length = std::min(rest, lineChars);
    if (rest > lineChars)
    {
        // Looks back from the last character that fits for a comma, full stop or blank, which
        // stays at the end of this line. Without one the word is split at the full line length.
        for (int i = lineChars - 1; i >= 0; --i)
        {
            const char c = text[start + i];
            if (c == ',' || c == '.' || c == ' ')
            {
                length = i + 1;
                break;
            }
        }
    }
    *line = {start, length};
    *pos = start + length;
    return true;
}

namespace
{
// Kept at file level because the callback is a plain function that receives only the result.
int s_CodeErrorAnswer = 0;

void StoreCodeErrorAnswer(int result)
{
    s_CodeErrorAnswer = result;
}

} // namespace

// Shows the error modally and returns 1 to abort or 0 to ignore.
int X11Dialog_RunCodeError(const CodeErrorDialogRequest* request)
{
    // No usable dialog: nobody can choose "Ignore", so the run aborts.
    if (!X11Dialog_IsEnabled())
        return 1;
    // Reset so that an answer from an earlier error can't be taken for this one.
    s_CodeErrorAnswer = 0;
    X11Dialog_ShowCodeError(request->text, StoreCodeErrorAnswer, request->offerIgnore);
    // Without an Ignore button the result is 1 whatever was stored, since closing the window
    // stores 0.
    return request->offerIgnore ? s_CodeErrorAnswer : 1;
}
