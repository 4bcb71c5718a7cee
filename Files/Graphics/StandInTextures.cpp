// Textures in the form they take until the GPU textures are built: creation
// says once on the console that textures are not available and returns null,
// and callers skip what needs them.
#include "Files/Graphics/StandInTextures.h"

#include "Files/Base/Console.h"

namespace
{
bool s_ReportedTextures = false;
} // namespace

GPUTexture* GPUTexture_Create(const void*, int, TextureInfo* info, int, int)
{
    if (info != nullptr)
        *info = {};
    if (!s_ReportedTextures)
    {
        s_ReportedTextures = true;
        g_pConsole->Output("GPUTexture_Create: textures are not available yet\n");
    }
    return nullptr;
}

void GPUTexture_Destroy(GPUTexture*)
{
    // No texture is ever made, so there is none to destroy.
}

