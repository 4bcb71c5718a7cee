// Puts the graphics layer into the runner: the drawing the input layer does
// over the game; and the graphics start, the render-state restart, the
// texture filtering of game preparation, the releases, the mouse's room
// position and the application surface that the wiring (Files/Run/Wiring.h)
// names.
#pragma once

#include <cstdint>

// Called once by the runner's initialisation.
void Graphics_InstallServices();

// Game preparation's texture filtering: every stage follows the game's
// pixel-interpolation option, which the graphics layer keeps.
void Graphics_ApplyTextureFiltering();

// A room transition's restart of the render state: drawing starts again from
// the base state pushed when the game was prepared.
void Graphics_RestartRenderState();

// The runner's graphics start: the back end with the header's window size
// and flags, then the game's shaders and the sprite and background textures;
// false stops the start-up.
bool Graphics_StartWithAssets(int32_t width, int32_t height, int32_t flags);
// The shutdown's two graphics releases: the shaders and the back end, then
// the graphics layer and the surfaces.
void Graphics_ReleaseBackEnd();
void Graphics_ReleaseLayer();

// The mouse of a device in room coordinates (through the views); always true.
bool Graphics_MouseRoomPosition(int32_t device, float* x, float* y);
// The application surface's id; false while it does not exist.
bool Graphics_ApplicationSurfaceId(int32_t* id);
