// The OS queries' services: the driver strings of os_get_info come from the
// GL back end.
#include "Files/Function/Function_OS.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Run/Wiring.h"

void Wire_OsQueryServices()
{
    OsQueryServices os = {};
    os.glString = GL_String; // Files/Graphics_API
    Os_QueryServices() = os;
}
