// Puts the background table into loading, and what the rooms ask of it.
#include "Files/Background/Background.h"
#include "Files/Runner/GameDataServices.h"

bool Background_Size(int32_t index, int32_t* width, int32_t* height)
{
    const CBackgroundImage* background = Background_Get(index);
    if (background == nullptr)
        return false;
    *width = background->GetWidth();
    *height = background->GetHeight();
    return true;
}

void Background_InstallServices()
{
    g_GameDataTableServices.resetBackgrounds = Background_Clear;
}
