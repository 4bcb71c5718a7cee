// Names only the title and the arrow buttons use; spliced into the
// reference lists of game/GameRefs.h. Each list: X(name) rows.
#pragma once

#define ZK_REFS_TITLEARROWS_GLOBALS(X)
// The title's method, bound by its create event.
#define ZK_REFS_TITLEARROWS_INSTANCE(X) X(fnc_map)
#define ZK_REFS_TITLEARROWS_BUILTIN(X)
#define ZK_REFS_TITLEARROWS_FUNCTIONS(X)
