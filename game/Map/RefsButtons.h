// Names only the buttons of the top row and the entry button use; spliced into the
// reference lists of game/GameRefs.h. Each list: X(name) rows.
#pragma once

#define ZK_REFS_BUTTONS_GLOBALS(X)
// entered: the entry button has sent the player into its dungeon.
#define ZK_REFS_BUTTONS_INSTANCE(X) X(entered)
#define ZK_REFS_BUTTONS_BUILTIN(X)
#define ZK_REFS_BUTTONS_FUNCTIONS(X)
