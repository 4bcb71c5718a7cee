// The graphics layer's window state: the caption, the colour, whether the
// rectangle changed and the size limits.
#include <cstring>

#include "Files/Graphics/GraphicsStart.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"

namespace
{

// The caption and the size limits are kept in one static state and handed to the window functions
// in the same call. The colour is only kept: it is stored with its alpha bits set and returned
// without them.
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;

struct GraphicsWindowState
{
    uint32_t windowColour = kOpaqueAlpha;
    // Owned here and allocated with ZK_ALLOC. Null until the first Window_SetCaption.
    char* pCaption = nullptr;
    bool windowRectangleChanged = false;
    int windowMinWidth = 0;
    int windowMaxWidth = 0;
    int windowMinHeight = 0;
    int windowMaxHeight = 0;
};
GraphicsWindowState s_Window;

} // namespace

void Window_SetCaption(const char* caption, bool)
{
    const char* text = caption != nullptr ? caption : "";
    const size_t size = strlen(text) + 1;
    auto* copy = static_cast<char*>(ZK_ALLOC(size));
    memcpy(copy, text, size);
    // The old caption is freed only after the copy, since the argument may be the pointer that
    // Window_GetCaption returned. Pointers from earlier calls end here.
    ZK_FREE(s_Window.pCaption);
    s_Window.pCaption = copy;
    Window_SetTitle(s_Window.pCaption);
}

const char* Window_GetCaption()
{
    return s_Window.pCaption;
}

void Window_SetColour(uint32_t colour)
{
    s_Window.windowColour = colour | kOpaqueAlpha;
}

uint32_t Window_GetColour()
{
    return s_Window.windowColour & kColourMask;
}

void Window_SetRectangle(int x, int y, int width, int height)
{
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    // Set on every call, even when the rectangle equals the current one.
    s_Window.windowRectangleChanged = true;
}

bool Window_GetRectangleChanged()
{
    return s_Window.windowRectangleChanged;
}

void Window_SetMinWidth(int value)
{
    s_Window.windowMinWidth = value;
    Window_OnSetMinWidth(value);
}

void Window_SetMaxWidth(int value)
{
    s_Window.windowMaxWidth = value;
    Window_OnSetMaxWidth(value);
}

void Window_SetMinHeight(int value)
{
    s_Window.windowMinHeight = value;
    Window_OnSetMinHeight(value);
}

void Window_SetMaxHeight(int value)
{
    s_Window.windowMaxHeight = value;
    Window_OnSetMaxHeight(value);
}
