// What the platform layer and the frame use of the graphics layer, gathered
// in one place: the frame bracket, clearing, viewport and 2D view, the screen
// target, the window caption, the window-size record and the reset request
// (GraphicsStart.h), texture creation, the shared vertex batch and PNG
// decoding.
#pragma once

#include <cstdint>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
