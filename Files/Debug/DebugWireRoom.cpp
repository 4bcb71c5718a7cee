// The debugger wire's room, graphics and texture sections, and the texts the
// link forwards (console output, the pending unhandled error).
#include "Files/Code/Instance.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debugger.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Room/Room.h"

namespace
{
// Writes the room, graphics and texture sections and the two forwarded texts. A section whose flag
// is off still sends its count words as zero, so the sections after it stay readable. Lists are
// walked once, with their counts filled in afterwards. The text writers clear their source after
// sending, so a text goes out in one reply only.
constexpr uint32_t kGraphicsStateWords = 38;

// Carries the buffer and the running count through the void pointer of Surface_ForEach, as the
// callback is a lambda without captures.
struct SurfaceCounter
{
    IBuffer* buffer;
    uint32_t count;
};
} // namespace

void Debug_WriteRoomInstances(IBuffer* buffer, bool flag)
{
    const int at = DebugWire_BeginCount(buffer);
    uint32_t count = 0;
    if (flag && Room_CurrentExists())
    {
        for (CInstance* instance = Room_CurrentActiveHead(); instance != nullptr; instance = instance->roomNext)
        {
            DebugWire_U32(buffer, uint32_t(instance->id));
            DebugWire_U32(buffer, uint32_t(instance->objectIndex));
            ++count;
        }
    }
    DebugWire_EndCount(buffer, at, count);
}

void Debug_WriteGraphicsState(IBuffer* buffer, bool flag)
{
    if (!flag)
    {
        DebugWire_U32(buffer, 0);
        return;
    }
    // The count is a constant, not measured, so it has to be changed along with any change in the
    // number of words written below.
    DebugWire_U32(buffer, kGraphicsStateWords);
    RenderState_WriteToBuffer(buffer);
    const uint32_t colour = Draw_GetColour();
    DebugWire_U32(buffer, colour);
    // The top bits are sent again on their own: with a shift of 24, a colour of 0x80FFFFFF gives
    // 0x80.
    DebugWire_U32(buffer, colour >> kDrawAlphaShift);
    DebugWire_U32(buffer, 0);
}

void Debug_WriteTextures(IBuffer* buffer, bool flag)
{
    // Both counts stand ahead of both lists, so they are reserved together and filled in at the
    // end. If the flag is off, the reserved zeros are the whole section.
    const int textureAt = DebugWire_BeginCount(buffer);
    const int surfaceAt = DebugWire_BeginCount(buffer);
    if (!flag)
        return;
    uint32_t textures = 0;
    const int32_t slots = Texture_Count();
    for (int32_t id = 0; id < slots; ++id)
    {
        const TextureSlot* slot = Texture_GetSlot(id);
        // Free slots are skipped, so ids can have gaps and each one is sent explicitly.
        if (slot == nullptr || slot->inUse == 0)
            continue;
        DebugWire_S32(buffer, id);
        ++textures;
    }
    SurfaceCounter counter = {buffer, 0};
    Surface_ForEach(
        [](const Surface* surface, void* context)
        {
            auto* state = static_cast<SurfaceCounter*>(context);
            DebugWire_S32(state->buffer, surface->id);
            DebugWire_S32(state->buffer, surface->texture);
            ++state->count;
        },
        &counter);
    DebugWire_EndCount(buffer, textureAt, textures);
    DebugWire_EndCount(buffer, surfaceAt, counter.count);
}

void Debug_WriteConsoleText(IBuffer* buffer)
{
    int length = 0;
    const char* text = Debug_ForwardedText(&length);
    if (text == nullptr || length < 0)
    {
        Debug_WriteString(buffer, "");
        return;
    }
    // The text is sent by its length and the terminator is added here, hence the extra 1: five
    // characters announce 6.
    DebugWire_U32(buffer, uint32_t(length) + 1);
    DebugWire_Bytes(buffer, text, length);
    DebugWire_U8(buffer, 0);
    Debug_ClearForwardedText();
}

void Debug_WritePendingError(IBuffer* buffer)
{
    const char* text = Debugger_PendingError();
    // Replaced by an empty text because Debug_WriteString would turn a null into its placeholder,
    // which would look like an error message.
    Debug_WriteString(buffer, text != nullptr ? text : "");
    Debugger_ClearPendingError();
}
