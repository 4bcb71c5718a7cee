// Program entry. For now the runner only brings up its foundation: the game
// loop, window and game-data loader are not part of the program yet.
#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

int main(int, char**)
{
    MemoryManager_Init();
    g_pConsole->Output("MemoryManager allocated: %d\n", MemoryManager_GetTotalAllocated());
    g_pConsole->Output("This runner cannot load a game yet: only its runtime foundation is built.\n");
    return 0;
}
