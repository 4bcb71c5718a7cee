// The game-data header's services. Files/Runner sits below the rooms and
// the graphics in the layout; this file names what the header hands to them.
#include "Files/Graphics/Surface.h"
#include "Files/Room/Room.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameHeader.h"

void Wire_GameHeaderServices()
{
    GameHeaderServices& header = GameHeader_Services();
    header = {};
    header.roomSetOrder = Room_SetOrder;                                  // Files/Room
    header.roomSetLastInstanceId = Room_SetInstanceIdCounter;             // Files/Room
    header.roomSetLastTileId = Room_SetTileIdCounter;                     // Files/Room
    header.applicationSurfaceSetSize = Surface_SetApplicationSurfaceSize; // Files/Graphics
}
