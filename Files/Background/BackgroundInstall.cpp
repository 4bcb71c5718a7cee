// What the rooms ask of the background table.
#include "Files/Background/Background.h"

bool Background_Size(int32_t index, int32_t* width, int32_t* height)
{
    const CBackgroundImage* background = Background_Get(index);
    if (background == nullptr)
        return false;
    *width = background->GetWidth();
    *height = background->GetHeight();
    return true;
}
