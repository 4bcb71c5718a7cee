// The shape tables: embedded images named after the shapes, and textures of
// the runner's built-in shape images.
#include "Files/Particle/ParticleShapes.h"

#include "Files/Graphics/EmbeddedImageTable.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Particle/ParticleDraw.h"
#include "Linux/EmbeddedImages.h"

namespace
{

// The names by which the game data supplies the shapes' images; an embedded
// image whose name contains one of them is taken.
constexpr const char* kShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel",  "pt_shape_disk",   "pt_shape_square",    "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",   "pt_shape_sphere",    "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

TexturePageEntry* s_Images[kParticleShapeCount] = {};
GPUTexture* s_Textures[kParticleShapeCount] = {};

bool IsShape(int32_t shape)
{
    return shape >= 0 && shape < kParticleShapeCount;
}

}  // namespace

void ParticleShapes_FindEmbeddedImages()
{
    for (int shape = 0; shape < kParticleShapeCount; ++shape)
    {
        const EmbeddedImage* image = EmbeddedImage_Find(kShapeNames[shape], true);
        s_Images[shape] = image != nullptr ? image->entry : nullptr;
    }
}

void ParticleShapes_CreateTextures()
{
    ParticleShapes_DestroyTextures();
    for (int shape = 0; shape < kParticleShapeCount; ++shape)
        s_Textures[shape] = EmbeddedImage_CreateTexture(kEmbeddedImageFirstParticleShape + shape);
}

void ParticleShapes_DestroyTextures()
{
    for (GPUTexture*& texture : s_Textures)
    {
        GPUTexture_Destroy(texture);
        texture = nullptr;
    }
}

TexturePageEntry* ParticleShapes_Image(int32_t shape)
{
    return IsShape(shape) ? s_Images[shape] : nullptr;
}

GPUTexture* ParticleShapes_Texture(int32_t shape)
{
    return IsShape(shape) ? s_Textures[shape] : nullptr;
}
