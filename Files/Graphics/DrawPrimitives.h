// The draw colour and alpha every untextured draw uses, and the primitive
// drawer: points, lines (thin and wide), triangles, rectangles, circles,
// ellipses, rounded rectangles, arrows, buttons, health bars and free-form
// primitives built vertex by vertex.
//
// Every primitive writes its vertices straight into space reserved in the
// shared vertex batch, at the current drawing depth, with the white texture,
// so untextured draws batch with each other and with sprites.
//
// Colours: the draw colour is a vertex colour word 0xAABBGGRR; colour
// arguments of the primitives are 0xBBGGRR and get the draw alpha as their
// alpha byte.
//
// Main thread only.
#pragma once

#include <cstdint>

struct TexturePageEntry;

constexpr uint32_t kDrawColourInitial = 0xFF000000u;        // opaque black
constexpr uint32_t kDrawDefaultColourInitial = 0xFFFFFFFFu; // opaque white
constexpr uint32_t kDrawColourRGBMask = 0xFFFFFFu;
constexpr int kDrawAlphaShift = 24;
constexpr uint32_t kDrawAlphaMax = 255;

// Circles and ellipses are polygons of `precision` sides, a multiple of
// kCirclePrecisionStep in kCirclePrecisionMin..kCirclePrecisionMax.
constexpr int32_t kCirclePrecisionDefault = 24;
constexpr int32_t kCirclePrecisionMin = 4;
constexpr int32_t kCirclePrecisionMax = 64;
constexpr int32_t kCirclePrecisionStep = 4;

// The free-form builder keeps at most this many vertices; later ones are
// dropped.
constexpr int32_t kPrimitiveBuilderMaxVertices = 1001;

// The untextured pixel offsets (fixed at 1) and the nudge added to
// coordinates so that edges land inside the intended pixels.
constexpr float kDrawPixelOffset = 1.0f;
constexpr float kDrawPixelNudge = 0.01f;

// ---- Colour ---------------------------------------------------------------------------

// (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF)
uint32_t Colour_FromRGB(int32_t r, int32_t g, int32_t b);
// Per channel: b x amount + a x (1 - amount), rounded to the nearest
// integer; top byte 0.
uint32_t Colour_Blend(uint32_t a, uint32_t b, float amount);

// Replaces the red, green and blue of the draw colour; the alpha byte is the
// draw alpha.
void Draw_SetColour(uint32_t colour);
// Draw alpha = 255 above 1, 0 below 0, else alpha x 255 truncated; the
// draw colour's alpha byte follows it.
void Draw_SetAlpha(float alpha);
// Draw colour = alpha byte << 24 | a << 16 | b << 8 | c.
void Draw_SetColourRGB(int32_t a, int32_t b, int32_t c);
void Draw_SetColourRGBAlpha(int32_t a, int32_t b, int32_t c, float alpha);
uint32_t Draw_GetColour();
// The draw colour without its alpha byte (0xBBGGRR).
uint32_t Draw_GetColourRGB();
uint32_t Draw_GetColourRed();
uint32_t Draw_GetColourGreen();
uint32_t Draw_GetColourBlue();
// Draw alpha / 255.
float Draw_GetAlpha();

// The game's default draw colour (a whole word, alpha included). Setting it
// sets the draw colour too (what loading the options does); restoring puts
// the draw colour back to it.
void Draw_SetDefaultColour(uint32_t colour);
uint32_t Draw_GetDefaultColour();
void Draw_RestoreDefaultColour();

// Four corner colours (top-left, top-right, bottom-right, bottom-left) for a
// textured quad of a 0xBBGGRR colour at an alpha (0..1, clamped).
void Draw_GetQuadColours(uint32_t colour, float alpha, uint32_t out[4]);
// The corner-id switch (shader_enable_corner_id) as the draw colour reads it
// through its services; off without them.
bool Draw_CornerIdsEnabled();

// Every piece of module state back to its initial value (tests, restart).
void Draw_ResetState();

// ---- Primitives -------------------------------------------------------------------------

void Draw_Point(float x, float y);
void Draw_PointColour(uint32_t colour, float x, float y);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(uint32_t colour1, uint32_t colour2, float x1, float y1, float x2, float y2);
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(uint32_t colour1, uint32_t colour2, float x1, float y1, float x2, float y2, float width);
void Draw_Triangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3);
void Draw_TriangleColour(uint32_t colour1, uint32_t colour2, uint32_t colour3, bool outline, float x1, float y1,
                         float x2, float y2, float x3, float y3);
void Draw_Rectangle(bool outline, float x1, float y1, float x2, float y2);
// Colours for (x1, y1), (x2, y1), (x2, y2), (x1, y2).
void Draw_RectangleColour(uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4, float x1, float y1,
                          float x2, float y2, bool outline);
void Draw_Circle(bool outline, float x, float y, float radius);
void Draw_CircleColour(uint32_t centre, uint32_t edge, bool outline, float x, float y, float radius);
void Draw_Ellipse(bool outline, float x1, float y1, float x2, float y2);
void Draw_EllipseColour(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2);
void Draw_RoundRect(bool outline, float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight);
void Draw_RoundRectColour(uint32_t centre, uint32_t edge, bool outline, float x1, float y1, float x2, float y2,
                          float cornerWidth, float cornerHeight);
void Draw_Arrow(float x1, float y1, float x2, float y2, float headSize);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
// Direction 1 keeps the right edge, 2 the top, 3 the bottom, any other the
// left. Amount is a percentage; 0 or below draws no bar.
void Draw_HealthBar(uint32_t back, uint32_t low, uint32_t middle, uint32_t high, float x1, float y1, float x2,
                    float y2, float amount, int32_t direction, bool showBack, bool showBorder);

// Clamped to 4..64 and rounded down to a multiple of 4; rebuilds the table.
void Draw_SetCirclePrecision(int32_t n);
int32_t Draw_GetCirclePrecision();

// ---- Free-form primitives --------------------------------------------------------------------

// Kind 1..6 (the batch's primitive numbers). Texture: a texture id in use;
// -1 none; a value above 16384 a texture-page entry handle; anything else
// raises "Illegal texture supplied." and the primitive has no texture.
void Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void Draw_PrimitiveEnd();
// Vertices the builder holds now (tests).
int32_t Draw_PrimitiveVertexCount();

// ---- Services of modules built elsewhere ------------------------------------------------------

// Filled by Wire_DrawColourServices (Files/Run/Wiring.h).
struct DrawColourServices
{
    // shader_enable_corner_id is on. Null: off.
    bool (*cornerIdsEnabled)();
};
// Copies the table; null restores the defaults.
void DrawColour_SetServices(const DrawColourServices* services);
const DrawColourServices& DrawColour_Services();

// Gives the fonts the drawing switch for corner ids in their quads. The
// runner calls it once at start-up.
void DrawPrimitives_InstallServices();
