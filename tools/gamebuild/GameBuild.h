// The map viewer's game data, "game.unx", built from the project's own
// assets on the game-data writer.
//
// Data manifest (the choices the game's code leaves to the data):
// - Code ids are positions in the unit manifest (game/GameUnits.h): the
//   writer is given its unit names and every code reference is by name.
//   SCPT holds the seven scripts at indices 0..6 = their table positions,
//   named by their full unit names, so the three filter scripts resolve to
//   ids 100004..100006 by name; methods have no SCPT entry. GLOB holds the
//   six global-script bodies. No CODE, VARI, FUNC or STRG content: the
//   compiled game's link record supplies variables and functions.
// - Objects: 27 (GameBuildObjects.h). Object 11, the filter preset of view
//   mode 2, is obj_OLDTVFilter_VHS. An object's events are the manifest
//   units named after it; the event type comes from the unit's event word.
// - Sprites: 36 slots, 25, 27, 30, 31 and 33 empty (GameBuildSprites.h);
//   font 1 is the pixel font, slot 0 empty.
// - Sounds: 10 slots, 1, 4 and 6 empty (GameBuildSounds.h).
// - Shaders: the seven filter shaders, indices 0..6 (GameBuildShaders.h).
// - Rooms 0 (start, obj_HTML5PAD id 100000) and 1 (map, CTRL id 100001),
//   both 480 x 270 with view 0 covering them (GameBuildTables.h).
// - Header format 17, major version 2, window 480 x 270, speed 60.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameBuildInputs
{
    std::string oggDir;    // <name>.ogg of every music track
    std::string shaderDir; // <name>.vsh and <name>.fsh of every shader
    // Per-screen contributor keys of the "artist" art set (row * 16 +
    // column, 128 entries), or null.
    const int32_t* styleKeys = nullptr;
};

// The whole image; false with every reason in `error` (one a line).
bool GameBuild_Make(const GameBuildInputs& inputs, std::vector<uint8_t>& image, std::string& error);

// Builds and writes the image to `path` (through a temporary file beside
// it, renamed into place, so a failed build never leaves a partial file).
bool GameBuild_Write(const GameBuildInputs& inputs, const std::string& path, std::string& error);
