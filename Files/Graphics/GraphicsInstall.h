// The graphics layer's part in the runner, which the wiring
// (Files/Run/Wiring.h) names: the graphics start and releases, the texture
// filtering of game preparation, the render-state restart, the mouse's room
// position, the application surface and what the input layer draws over the
// game with.
#pragma once

#include <cstdint>

struct IODrawArea;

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

// What the input layer's virtual keys are mapped and drawn with
// (IOGraphicsServices): the window's drawing size with the application
// surface's place and the GUI size; the window-to-GUI matrix the touches go
// through; room in the shared vertex batch for `count` vertices of `stride`
// bytes (null when there is none).
void Graphics_InputDrawArea(IODrawArea* out);
void Graphics_WindowToGuiMatrix(float matrix[16]);
void* Graphics_ClaimVertices(int primitive, void* texture, int stride, int count);
