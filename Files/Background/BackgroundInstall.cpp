// Puts the background table into loading, the rooms and shutdown.
#include "Files/Background/Background.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameDataServices.h"

namespace
{

bool BackgroundSize(int32_t index, int32_t* width, int32_t* height)
{
    const CBackgroundImage* background = Background_Get(index);
    if (background == nullptr)
        return false;
    *width = background->GetWidth();
    *height = background->GetHeight();
    return true;
}

} // namespace

void Background_InstallServices()
{
    g_GameDataTableServices.resetBackgrounds = Background_Clear;
    RoomServices rooms = Room_Services();
    rooms.backgroundSize = BackgroundSize;
    Room_SetServices(&rooms);
}
