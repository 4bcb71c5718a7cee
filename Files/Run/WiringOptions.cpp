// The game options' services. Files/Option sits below the graphics layer in
// the layout; this file names the colours the options hand to it.
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Option/Options.h"
#include "Files/Run/Wiring.h"

void Wire_OptionsServices()
{
    OptionsServices& options = Options_Services();
    options = {};
    options.windowSetColour = Window_SetColour;    // Files/Graphics
    options.drawSetColour = Draw_SetDefaultColour; // Files/Graphics
}
