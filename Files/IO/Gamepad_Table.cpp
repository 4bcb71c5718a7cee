// The pad table: one CGamepad per slot; a script's device index is the slot.
#include "Files/Base/Console.h"
#include "Files/IO/Gamepad.h"
#include "Platform/MemoryManager.h"

namespace
{

// Owns the pads through an array of pointers, so a pad keeps its address and state when the table
// is resized. A pointer from a lookup is valid until its slot is cut off.
CGamepad** s_pads = nullptr;
int s_padCount = 0;

} // namespace

void Gamepad_SetCount(int count)
{
    count = count > 0 ? count : 0;
    if (count == s_padCount)
        return;
    g_pConsole->Output("Attempting to set gamepadcount to %d\n", count);
    for (int i = count; i < s_padCount; ++i)
        delete s_pads[i];
    CGamepad** pads = nullptr;
    if (count > 0)
    {
        pads = static_cast<CGamepad**>(ZK_ALLOC_ZEROED(sizeof(CGamepad*) * size_t(count)));
        // Going from 2 slots to 4 carries over pads 0 and 1 and creates pads 2 and 3.
        for (int i = 0; i < count; ++i)
            pads[i] = i < s_padCount ? s_pads[i] : new CGamepad();
    }
    ZK_FREE(s_pads);
    s_pads = pads;
    s_padCount = count;
}

int Gamepad_Count()
{
    return s_padCount;
}

CGamepad* Gamepad_Get(int index)
{
    if (index < 0 || index >= s_padCount)
        return nullptr;
    return s_pads[index];
}

int Gamepad_IndexOf(const CGamepad* pad)
{
    for (int i = 0; i < s_padCount; ++i)
        if (s_pads[i] == pad)
            return i;
    // A null or unlisted pad ends up here, since slots in range hold real pads.
    return -1;
}
