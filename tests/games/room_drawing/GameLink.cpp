// The compiled units of the room-drawing test program. The game data written
// by the test lays out a room of layers (a tiled background, a tilemap, a
// sprite element on an offset layer, instances) seen through a view; the
// units here draw over it, read the finished window back and log it.
//
// Objects, by index: 0 obj_painter (its Draw event draws sprite 2 two pixels
// right of itself; its Create event gives its layer, when it has one, a
// begin script),
// 1 obj_plain (no events: drawn by its sprite), 2 obj_probe (Draw GUI End
// logs the window's pixels on the second frame and ends the game).
// 3 obj_unbalanced (its Draw event sets a surface as the target and never
// resets it), 4 obj_cursor (its Create event makes sprite 1 the cursor
// sprite). Script 0 is the layer's begin script; it logs how it ran once.
#include "Files/Base/Console.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/Instance.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Room/RoomViews.h"
#include "Files/Run/GameState.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Sprite/Sprite.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>
#include <string>

namespace
{

constexpr int32_t kPainterSprite = 2;
constexpr int32_t kCursorSprite = 1;
constexpr float kPainterShift = 2.0f;
constexpr int32_t kLayerScript = 0;
constexpr int32_t kProbeFrame = 2;
constexpr int kBytesPerPixel = 4;

int32_t s_ProbeFrames = 0;
bool s_ScriptLogged = false;

void Painter_Create(CInstance* self, CInstance*)
{
    CRoomRecord* room = Room_Current();
    CLayerRecord* layer = room != nullptr ? RoomLayers_FindLayer(&room->layers, self->layerId) : nullptr;
    if (layer != nullptr)
        layer->beginScript = RValue_MakeReal(kLayerScript);
}

void Painter_Draw(CInstance* self, CInstance*)
{
    SpriteDraw(Sprite_Get(kPainterSprite), 0xFFFFFF, 0.0f, self->x + kPainterShift, self->y, 1.0f, 1.0f, 0.0f, 1.0f);
}

// One line per row: "row <y>:" then rrggbb per pixel.
void Probe_DrawGUIEnd(CInstance*, CInstance*)
{
    if (++s_ProbeFrames != kProbeFrame)
        return;
    int width = Window_GetWidth();
    int height = Window_GetHeight();
    uint8_t* pixels = Screen_ReadPixels(0, 0, &width, &height);
    if (pixels == nullptr)
    {
        g_pConsole->Output("probe: no pixels\n");
        EndGame(1.0);
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    for (int y = 0; y < height; ++y)
    {
        std::string line = "row " + std::to_string(y) + ":";
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * kBytesPerPixel;
            for (int c = 0; c < 3; ++c)
            {
                line += kHex[p[c] >> 4];
                line += kHex[p[c] & 0xF];
            }
        }
        g_pConsole->Output("%s\n", line.c_str());
    }
    ZK_FREE(pixels);
    EndGame(0.0);
}

void Cursor_Create(CInstance*, CInstance*)
{
    g_GameState.cursorSprite = kCursorSprite;
}

void Unbalanced_Draw(CInstance*, CInstance*)
{
    Surface_SetTarget(0, Surface_Create(kBytesPerPixel, kBytesPerPixel, -1));
}

RValue* Script_LayerBegin(CInstance* self, CInstance*, RValue* result, int32_t, RValue**)
{
    StackTraceScope frame(&g_TestGameStackHead, "vls_Script_scr_layer_begin", 0);
    if (!s_ScriptLogged && self != nullptr)
    {
        s_ScriptLogged = true;
        g_pConsole->Output("layer script: self %d on layer %d layer %d view %d\n", self->id,
                           (self->instanceFlags & kInstanceFlagOnLayer) != 0 ? 1 : 0, self->layerId, g_RoomCurrentView);
    }
    *result = RValue_MakeUndefined();
    return result;
}

ZK_EVENT_UNIT(Painter_Create)
ZK_EVENT_UNIT(Painter_Draw)
ZK_EVENT_UNIT(Probe_DrawGUIEnd)
ZK_EVENT_UNIT(Unbalanced_Draw)
ZK_EVENT_UNIT(Cursor_Create)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Painter_Create),
    ZK_UNIT_ROW(Painter_Draw),
    ZK_UNIT_ROW(Probe_DrawGUIEnd),
    {"vls_Script_scr_layer_begin", CompiledFunction_FromScript(Script_LayerBegin), nullptr},
    ZK_UNIT_ROW(Unbalanced_Draw),
    ZK_UNIT_ROW(Cursor_Create),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "room");
}
