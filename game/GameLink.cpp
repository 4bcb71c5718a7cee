// The runner's link record: the game's units in manifest order and its
// reference tables.
#include "game/GameCode.h"

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return GameCode_FillLinkRecordWithUnits(record, nullptr, 0);
}
