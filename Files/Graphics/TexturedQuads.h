// Textured quads: every sprite, background, tile, glyph and surface draw ends
// here as six vertices (two triangles, top-left, top-right, bottom-right,
// bottom-right, bottom-left, top-left) of the 24-byte layout in the shared
// vertex batch, each at the current drawing depth.
//
// Each operation has a form for a whole texture named by its texture id and a
// form for a texture-page entry; the entry forms put the trimmed region back
// where it lies inside its untrimmed frame, so origins, parts and tiles
// behave as if the whole frame were stored. Every operation answers whether
// it drew: an invalid texture id, a null entry, or an entry whose page is not
// a valid texture draws nothing.
//
// A quad (or tile) that would be clipped away whole where it is drawn
// (VertexBatch_QuadIsClippedAway: beyond one side of the current target and
// view after the world, view and projection matrices; never while a script
// shader is set) is not written to the batch; the operation still answers
// true.
//
// Colours: script colours are 0xBBGGRR. The "corner set" forms take the four
// corner colours of the draw-colour module (Draw_GetQuadColours); the "flat"
// forms put colour & 0xFFFFFF with the alpha byte (alpha x 255 truncated,
// clamped to 0..255) on every corner. Angles are in radians.
//
// Main thread only. Stateless apart from the zero-size write-backs
// (TPE_Draw, TPE_DrawExt and Texture_DrawExt repair a zero size in place).
#pragma once

#include <cstdint>

#include "Files/Graphics/TexturePageEntry.h"

struct GPUTexture;

// Below these |angle|s a quad is only translated.
constexpr float kQuadRotateThreshold = 0.001f;
constexpr float kQuadRotateThresholdGeneral = 0.0001f;
// TPE_DrawTiled draws nothing below this scale.
constexpr float kQuadTiledMinScale = 0.0001f;
// Texture_DrawExt's stand-in size for an image of width or height 0.
constexpr int kQuadEmptyImageSize = 8;
constexpr int kQuadVertices = 6;
constexpr int kQuadTileFanVertices = 4;

// A 2D affine map of a quad's corners, the part of a row-vector matrix that
// acts in the plane: (x, y) goes to (x * xx + y * yx + tx, x * xy + y * yy +
// ty). A drawer that maps its corners with it draws, under the current
// matrices, what it would draw unmapped under a world matrix of that map
// times the current one, without changing the matrices (which flushes the
// batch).
struct QuadTransform
{
    float xx, xy;
    float yx, yy;
    float tx, ty;
};

// ---- Whole textures, by texture id --------------------------------------------------

// (x, y) to (x + image width, y + image height); white with the draw alpha.
bool Texture_Draw(int32_t id, float x, float y);
// (x, y) to (x + width, y + height); flat colours.
bool Texture_DrawStretched(int32_t id, uint32_t colour, float x, float y, float width, float height, float alpha);
// The four points (top-left, top-right, bottom-right, bottom-left) with the
// given texture coordinates; the colours are vertex colours (0xAABBGGRR),
// written unchanged. A null texture draws with the batch's default texture.
bool Texture_DrawCornersUV(GPUTexture* texture, uint32_t colour1, uint32_t colour2, uint32_t colour3, float x1,
                           float y1, float x2, float y2, float x3, float y3, float x4, float y4, float u0, float v0,
                           float u1, float v1, uint32_t colour4);
// Scaled about the origin and rotated about (x, y); flat colours.
bool Texture_DrawExt(int32_t id, uint32_t colour, float xOrigin, float yOrigin, float x, float y, float xScale,
                     float yScale, float angle, float alpha);
// Texture_DrawExt with the corners then mapped by `transform`.
bool Texture_DrawExtMapped(int32_t id, uint32_t colour, float xOrigin, float yOrigin, float x, float y, float xScale,
                           float yScale, float angle, float alpha, const QuadTransform& transform);
// The part (left, top, width, height) of the image at (x, y); flat colours.
bool Texture_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x, float y,
                      float xScale, float yScale, float angle, float alpha);
// As Texture_DrawPart with a colour per corner (top-left, top-right,
// bottom-right, bottom-left), each with the alpha byte.
bool Texture_DrawGeneral(int32_t id, uint32_t colour1, uint32_t colour2, uint32_t colour3, float left, float top,
                         float width, float height, float x, float y, float xScale, float yScale, float angle,
                         float alpha, uint32_t colour4);
// Tiles over the view rectangle, one triangle fan per tile; flat colours.
bool Texture_DrawTiled(int32_t id, bool horizontal, bool vertical, uint32_t colour, float xOrigin, float yOrigin,
                       float x, float y, float xScale, float yScale, float viewX, float viewY, float viewWidth,
                       float viewHeight, float alpha);

// ---- Texture-page entries -------------------------------------------------------------

// The stored region at its place in the frame; white with the draw alpha.
bool TPE_Draw(TexturePageEntry* entry, float x, float y);
// The four points (top-left, top-right, bottom-right, bottom-left); corner set.
bool TPE_DrawCorners(TexturePageEntry* entry, uint32_t colour, float x1, float y1, float x2, float y2, float x3,
                     float y3, float x4, float y4, float alpha);
// Scaled about the origin and rotated about (x, y); corner set.
bool TPE_DrawExt(TexturePageEntry* entry, uint32_t colour, float xOrigin, float yOrigin, float x, float y, float xScale,
                 float yScale, float angle, float alpha);
// TPE_DrawExt with the corners then mapped by `transform`.
bool TPE_DrawExtMapped(TexturePageEntry* entry, uint32_t colour, float xOrigin, float yOrigin, float x, float y,
                       float xScale, float yScale, float angle, float alpha, const QuadTransform& transform);
// A part of the frame (frame pixels), clipped to the stored region; corner set.
bool TPE_DrawPart(TexturePageEntry* entry, uint32_t colour, float left, float top, float width, float height, float x,
                  float y, float xScale, float yScale, float angle, float alpha);
// As TPE_DrawPart with a colour per corner and frame pixels mapped one to one.
bool TPE_DrawGeneral(TexturePageEntry* entry, uint32_t colour1, uint32_t colour2, uint32_t colour3, float left,
                     float top, float width, float height, float x, float y, float xScale, float yScale, float angle,
                     float alpha, uint32_t colour4);
// Tiles over the current view bounds; corner set. Under an active camera of
// newer data that is not a plain 2D one (Camera_ActiveIsNot2D), draws the
// frame once as TPE_DrawExt does.
bool TPE_DrawTiled(TexturePageEntry* entry, bool horizontal, bool vertical, uint32_t colour, float xOrigin,
                   float yOrigin, float x, float y, float xScale, float yScale, float alpha);

// ---- Services of the draw-colour module ------------------------------------------------

// The draw-colour module (draw alpha, corner colours, corner ids), filled by
// Wire_TexturedQuadServices (Files/Run/Wiring.h). A null member takes the
// stated default, which is what that module gives in its initial state.
struct TexturedQuadServices
{
    // Draw_GetAlpha: the draw alpha / 255. Null: 1 (the initial draw alpha).
    float (*drawAlpha)();
    // Draw_GetQuadColours (colour 0xBBGGRR, alpha) -> top-left, top-right,
    // bottom-right, bottom-left vertex colours. Null: colour | alpha byte on
    // every corner (no corner ids).
    void (*quadColours)(uint32_t colour, float alpha, uint32_t out[4]);
    // shader_enable_corner_id is on. Null: off.
    bool (*cornerIdsEnabled)();
};
// Copies the table; null restores the defaults.
void TexturedQuads_SetServices(const TexturedQuadServices* services);
const TexturedQuadServices& TexturedQuads_Services();

// The alpha byte of a flat colour: alpha x 255 truncated, clamped to 0..255.
uint32_t Quad_AlphaByte(float alpha);

// interface settled
