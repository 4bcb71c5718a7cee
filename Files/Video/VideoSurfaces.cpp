/*
 * Keeps the surfaces that receive a video's planes and copies pixel data into their textures
 * through OpenGL. A surface is reused while its size fits and it has a texture, and is replaced
 * otherwise, so callers must keep the id returned last. An upload finds the texture from that id
 * and does nothing when the back end, usable data or the texture is absent.
 */
#include "Files/Video/VideoSurfaces.h"

#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"

#include <GL/gl.h>
#include <GL/glext.h>

bool VideoSurfaces_CanHoldPlanes(std::string* why)
{
    if (!Gfx_IsReady() || Gfx_TextureRGSupported())
        return true;
    *why = "Cannot make video surfaces: the GL driver has no one- and two-channel textures (GL_ARB_texture_rg)";
    return false;
}

int32_t VideoSurfaces_Ensure(int32_t id, int32_t width, int32_t height, int32_t format)
{
    const Surface* surface = Surface_Find(id);
    if (surface != nullptr && surface->width == width && surface->height == height && surface->texture >= 0)
        return id;
    if (surface != nullptr)
        Surface_Free(id, false);
    if (width <= 0 || height <= 0)
        return -1;
    return Surface_CreateExt(width, height, -1, format);
}

void VideoSurfaces_UploadPlane(int32_t surfaceId, const uint8_t* data, int32_t lineSize, int32_t width, int32_t height,
                               int32_t channels)
{
    // GL takes the row length in texels, so lineSize must divide evenly by channels.
    if (!Gfx_IsReady() || data == nullptr || width <= 0 || height <= 0 || lineSize < width * channels ||
        lineSize % channels != 0)
        return;
    GPUTexture* texture = Texture_GetObject(Surface_GetTexture(surfaceId));
    if (texture == nullptr || !Gfx_BindForUpdate(texture))
        return;
    GLint rowLength = 0;
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, lineSize / channels);
    // With GL's default alignment of 4, rows of 854 bytes would be read 856 bytes apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool luma = channels == 1;
    glTexImage2D(GL_TEXTURE_2D, 0, luma ? GL_R8 : GL_RG8, width, height, 0, luma ? GL_RED : GL_RG, GL_UNSIGNED_BYTE,
                 data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}
