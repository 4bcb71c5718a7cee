// Surface and screen-capture built-ins of the graphics family: creating,
// resizing, freeing and querying surfaces, render targets, drawing surfaces,
// copies, pixel reads and PNG saves of surfaces and the window.
#pragma once

// Adds the rows of these built-ins to the registry, in table order
// (surface_create ... screen_save_part). The graphics family registrar calls
// it at its place in the family's fixed order.
void GraphicsSurface_RegisterBuiltins();

// interface settled
