// The graphics family registrar: the groups of the family in their fixed
// order.
#include "Files/Function/Function_Graphics.h"

#include "Files/Function/Function_GraphicsDisplay.h"
#include "Files/Function/Function_GraphicsSkeleton.h"
#include "Files/Function/Function_GraphicsSurface.h"
#include "Files/Function/Function_GraphicsText.h"
#include "Files/Function/Function_GraphicsTexture.h"

void Graphics_RegisterBuiltins()
{
    GraphicsPrimitives_RegisterBuiltins(); // colour and primitive drawing
    GraphicsText_RegisterBuiltins();       // sprite and text drawing
    GraphicsSurface_RegisterBuiltins();    // surfaces and screen capture
    GraphicsTexture_RegisterBuiltins();    // textures and UVs, sprite and font information
    GraphicsDisplay_RegisterBuiltins();    // display, window and drawing switches
    GraphicsSkeleton_RegisterBuiltins();   // skeletal animation
}
