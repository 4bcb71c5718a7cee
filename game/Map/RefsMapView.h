// Names only the controller's drawing, link, dungeon and view methods, the map, the name box, the cell records and the
// boss picture use; spliced into the reference lists of game/GameRefs.h. Each list: X(name) rows.
#pragma once

// No global is used by this group alone. The empty list stays defined because the splicing expects
// one of each kind, and it expands to nothing.
#define ZK_REFS_MAPVIEW_GLOBALS(X)
// The map object's scroll state and art set.
#define ZK_REFS_MAPVIEW_INSTANCE(X)                                                                                    \
    X(drawX)                                                                                                           \
    X(drawY)                                                                                                           \
    X(mapX)                                                                                                            \
    X(mapY)                                                                                                            \
    X(difference)                                                                                                      \
    X(add)                                                                                                             \
    X(mapTextureX)                                                                                                     \
    X(toDraw)
// The name box's Step reads these four for its hover test: a box at x 100 with sprite_width 50
// takes mouse_x from 100 up to, but not including, 150. The x and y of that test are not in this
// list, which holds only names particular to this group.
#define ZK_REFS_MAPVIEW_BUILTIN(X)                                                                                     \
    X(mouse_x)                                                                                                         \
    X(mouse_y)                                                                                                         \
    X(sprite_width)                                                                                                    \
    X(sprite_height)
// A row here is what lets a unit write GameFn::draw_rectangle, as the boss picture does for its
// black cover, or GameFn::draw_sprite_ext, as the map does for its dark overlay. Every row but the
// last needs its trailing backslash, or the list ends there. A // comment between rows would
// swallow the rows after it, since the lines are joined before comments are removed.
#define ZK_REFS_MAPVIEW_FUNCTIONS(X)                                                                                   \
    X(draw_text_ext_transformed)                                                                                       \
    X(draw_set_valign)                                                                                                 \
    X(draw_set_alpha)                                                                                                  \
    X(draw_rectangle)                                                                                                  \
    X(draw_sprite_ext)                                                                                                 \
    X(url_open_ext)                                                                                                    \
    X(asset_get_index)                                                                                                 \
    X(string)                                                                                                          \
    X(window_get_fullscreen)
