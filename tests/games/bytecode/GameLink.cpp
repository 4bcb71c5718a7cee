// The byte-code test program: a link record without a code table, so the
// runner runs the byte code of the game data's code entries. It names no
// variables or functions; the game data's own VARI and FUNC chunks do.
#include "games/support/TestGameLink.h"

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, nullptr, 0, "game");
}
