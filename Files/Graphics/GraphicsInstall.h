// Puts the graphics layer into the runner: the texture creator of the game
// data, the render-state steps of game preparation and the mouse's room
// position; and the graphics start, the render-state restart, the releases
// and what the input layer draws over the game with, which the wiring
// (Files/Run/Wiring.h) names.
#pragma once

#include <cstdint>

struct IODrawArea;

// Called once by the runner's initialisation.
void Graphics_InstallServices();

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

// What the input layer's virtual keys are mapped and drawn with
// (IOGraphicsServices): the window's drawing size with the application
// surface's place and the GUI size; the window-to-GUI matrix the touches go
// through; room in the shared vertex batch for `count` vertices of `stride`
// bytes (null when there is none).
void Graphics_InputDrawArea(IODrawArea* out);
void Graphics_WindowToGuiMatrix(float matrix[16]);
void* Graphics_ClaimVertices(int primitive, void* texture, int stride, int count);
