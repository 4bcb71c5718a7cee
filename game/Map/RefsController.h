// Names only the controller's events and its navigation methods use; spliced into the
// reference lists of game/GameRefs.h. Each list: X(name) rows.
#pragma once

#define ZK_REFS_CONTROLLER_GLOBALS(X)
// The cell records' name, which fnc_start writes and posCheck reads.
#define ZK_REFS_CONTROLLER_INSTANCE(X) X(artistName)
#define ZK_REFS_CONTROLLER_BUILTIN(X)
#define ZK_REFS_CONTROLLER_FUNCTIONS(X)                                                                                \
    X(array_length)                                                                                                    \
    X(ds_grid_create)                                                                                                  \
    X(ds_grid_add)                                                                                                     \
    X(ds_grid_get)
