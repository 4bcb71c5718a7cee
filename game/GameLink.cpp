// The game's link record. The map viewer's compiled units and their tables
// are added here by the game itself; until then the runner holds no compiled
// game code and the record leaves every field at the loader's default.
#include "Files/Code/CompiledCode.h"

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return record;
}
