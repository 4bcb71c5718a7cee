// The skeleton kit: the project's own small skeletal-animation runtime. It
// reads a texture-atlas text and a JSON skeleton text, poses skeletons of
// bones, slots and attachments, plays animations on tracks with crossfades,
// and answers bounds and clipping questions for the engine's skeleton sprites.
//
// What the kit holds, and no more:
// - Atlas text: pages (name, `size`, `filter` min,mag, `repeat` none / x /
//   y / xy) and regions (name, `xy`, `size`, `orig`, `offset`, `rotate`:
//   false or 0, true or 90 for a region stored a quarter turn
//   counter-clockwise, 180 or 270 for a half or three-quarter turn; other
//   turns are a load error). Other page and region keys (format,
//   index, pma...) are read past. The page-texture hook runs once per page
//   in page order after the text is read, the page-dispose hook once per
//   page when the atlas is disposed. A page and a region can be made in
//   code.
// - Skeleton JSON: `bones` (name, parent, length, x, y, rotation, scaleX,
//   scaleY, shearX, shearY, transform: normal / onlyTranslation /
//   noRotationOrReflection / noScale / noScaleOrReflection), `slots` (name,
//   bone, color, dark, attachment, blend normal / additive / multiply /
//   screen), `ik`, `transform` and `path` constraints, `skins` (an object of
//   skin name to slots, or an array of {name, attachments}; attachments by
//   slot and name), attachments `region` (x, y, rotation, scaleX, scaleY,
//   width, height, color, path), `mesh` (uvs, triangles, plain or weighted
//   vertices, color, path, hull), `linkedmesh` (parent, skin, deform,
//   color, path: a mesh of the parent's shape over its own region, resolved
//   once every skin is read), `boundingbox` (vertexCount, vertices),
//   `clipping` (vertexCount, vertices, end), `path` (closed, constantSpeed,
//   vertexCount, vertices, lengths) and `point` (x, y, rotation); `events`
//   (name, int, float, string); `animations` with bone `rotate`,
//   `translate`, `scale` and `shear` timelines, slot `attachment`, `color`
//   and `twoColor` (light and dark colour) timelines, `deform`,
//   `drawOrder`, `ik`, `transform` and `path` (position, spacing, mix)
//   timelines and an `events` timeline; keys linear, "stepped" or a cubic
//   bezier. A skin entry's "name" names its attachment (the skin finds it
//   by its key).
// - Runtime: the skeleton (bones, slots, draw order, skin, position, scale
//   signs, colour; a y-down switch), world transforms through the update
//   cache (bones and constraints in their order), bone world angles and
//   scales and world-to-local; mix durations by animation pair
//   (enumerable); an animation state with tracks: set-animation returning an
//   entry with its mix duration, update, apply with a crossfade over the
//   mix, clear, track time, a listener given user events as kind 5;
//   bounds (bounding-box polygons, their box, point and segment tests);
//   clipping of triangles against a clipping polygon of any simple shape;
//   point attachments' world position and rotation.
// - Not held: binary skeleton data.
//
// Conventions:
// - Atlas trims: `offset` places the trimmed image inside its untrimmed
//   rectangle (`orig`), counted from its bottom left.
// - Skeleton data is y-up: a positive rotation turns counter-clockwise and
//   +y points up. With the y-down switch on (SkelKit_SetYDown), the world
//   y axis is flipped at the root, so the same data shows the right way up
//   on a y-down screen: a bone at local (40, 0) under a bone rotated by
//   +90 degrees lies 40 units ABOVE its parent on the screen (smaller y).
//   World angles (SkelBone_WorldRotationX...) are read from the world
//   matrix as it stands, so in y-down mode they are measured on the screen
//   (a counter-clockwise turn as seen gives a negative angle).
// - World matrix of a bone: world x = a * lx + b * ly + worldX,
//   world y = c * lx + d * ly + worldY.
// - Key curves: "stepped", or a cubic bezier from (0, 0) to (1, 1) through
//   (cx1, cy1) and (cx2, cy2), given as an array [cx1, cy1, cx2, cy2] or as
//   the number "curve" with "c2", "c3" and "c4" beside it; the x axis is the
//   fraction of time between the two keys, the y axis the fraction of the
//   value. Arrays of more than four numbers use their first four for every
//   value of the key. Anything else is linear. A bezier is read from
//   kSkelBezierSegments straight segments between points of the curve.
// - Timeline values: rotate, translate and shear keys are offsets from the
//   bone's setup pose, scale keys multiply its setup scale, colour keys are
//   the slot's colour itself (two-colour keys its colour and its dark
//   colour's red, green and blue; the dark alpha is not keyed: a key
//   applied in full makes it 1, one blended from the setup pose leaves the
//   setup's). Before its first key a timeline shows the property's setup
//   value (setup attachment, setup draw order). Between two rotate keys
//   the bone turns the short way (a change of more than 180 degrees goes
//   round the other way).
// - A looping track wraps its time into the loop: at a whole positive
//   number of loops it shows the loop's start (time 1 of a 1 s animation
//   is its start pose); its events fire once per loop passed, the last
//   key's and the first key's of the next loop in the same apply.
// - Crossfade: while a track entry mixes from the previous one, every
//   property keyed by either animation is the blend
//   from + (to - from) * (mix time / mix duration), where an animation that
//   does not key the property, or is before its first key, contributes the
//   setup value. Rotations blend the short way round and keep turning the
//   way they started while the difference crosses a half turn. The old
//   animation's attachment and draw-order keys do not show during the mix
//   (the new one's, else the setup attachment and order, do). A scale
//   mixing out keeps the sign of the scale it blends from; mixing in, it
//   takes the key's sign at once. Events fire only from the current entry.
// - Crossfade chains: an entry replaced while it still fades in keeps
//   fading from the entry before it, and the new entry fades it out from
//   the weight its fade had reached, so nothing jumps. What an outgoing
//   entry keys that the entry after it keys too is held at that weight,
//   not faded toward the setup pose, until the first later entry that does
//   not key it has faded in.
// - Skins: bones and constraints marked for skins ("skin": true) pose with
//   every skin, as the editor's reference run-time poses them; a skin's
//   own lists of bones and constraints are not read.
// - Clipping: the clipping polygon is cut into triangles by ear clipping;
//   each triangle drawn is clipped against every one of those convex pieces
//   (Sutherland-Hodgman), and the pieces' results are fanned into
//   triangles. Texture coordinates follow by barycentric interpolation.
// - Every kit object is allocated through the allocation hooks (default
//   malloc / realloc / free); json-c's own parsing buffers are its own.
//   An allocation hook returning null fails the call that needed it with
//   the error "out of memory".
// - Errors: every failure is reported to the error sink (last error text,
//   capped at kSkelErrorTextMax bytes, and a count) and to the error hook
//   when one is set; the JSON reader also keeps its own last error. Load
//   errors name the key that failed, e.g.
//   "bones[1].parent: unknown bone \"hip\"".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// ---- Limits -----------------------------------------------------------------------

constexpr size_t kSkelErrorTextMax = 1024;
// Loops of a looping track whose events one apply may fire (a huge time
// step fires the events of the last loops only).
constexpr int32_t kSkelMaxEventLoopsPerApply = 2;
// The user-event kind handed to the animation-state listener.
constexpr int32_t kSkelEventKindUser = 5;
// Mesh vertices and triangle indices are 16-bit indices.
constexpr int32_t kSkelMaxMeshVertices = 65535;
// Clipping polygons are cut into triangles in time cubic in their size.
constexpr int32_t kSkelMaxClipVertices = 256;
// Straight segments a bezier key curve is read from.
constexpr int32_t kSkelBezierSegments = 10;
// Lengths, scales and determinants below this count as zero.
constexpr float kSkelEpsilon = 1e-5f;
// An IK constraint turns one bone (it aims) or two (they bend like a limb).
constexpr int32_t kSkelIkMaxBones = 2;
// A two-bone IK finds the child's bend angle among this many samples of the
// circle, then bisects each crossing this many times.
constexpr int32_t kSkelIkBendSamples = 64;
constexpr int32_t kSkelIkBisectionSteps = 48;
// A path of constant speed is measured as this many straight segments per
// curve, and a place within a curve is found on this many.
constexpr int32_t kSkelPathMeasureSegments = 4;
constexpr int32_t kSkelPathPlaceSegments = 10;

// ---- Hooks and global switches ----------------------------------------------------

struct SkelAtlasPage;
struct SkelBone;

using SkelAllocFn = void* (*)(size_t size);
using SkelReallocFn = void* (*)(void* block, size_t size);
using SkelFreeFn = void (*)(void* block);
// `path` is the atlas's page directory followed by the page name.
using SkelPageTextureFn = void (*)(SkelAtlasPage* page, const char* path);
using SkelPageDisposeFn = void (*)(SkelAtlasPage* page);
using SkelErrorFn = void (*)(const char* text);

// Null members restore the defaults (malloc, realloc, free). Set them
// before any kit object exists: a block is freed by the hook of its time.
void SkelKit_SetAllocator(SkelAllocFn allocFn, SkelReallocFn reallocFn, SkelFreeFn freeFn);
void* SkelKit_Alloc(size_t size); // null on failure
void* SkelKit_Realloc(void* block, size_t size);
void SkelKit_Free(void* block);
// Null hooks: pages keep texture -1 and disposing does nothing.
void SkelKit_SetPageHooks(SkelPageTextureFn createTexture, SkelPageDisposeFn disposeTexture);
void SkelKit_SetYDown(bool yDown);
bool SkelKit_IsYDown();

// Reads a whole file into a block from SkelKit_Alloc (freed with
// SkelKit_Free), with a zero byte after its `*length` bytes; null with an
// error when it cannot be read.
char* SkelKit_ReadFile(const char* path, int32_t* length);

// ---- Error sink -------------------------------------------------------------------

// The last error text ("" before any) and the number of errors reported
// since the last reset. The hook (null: none) sees every error text.
const char* SkelKit_LastError();
int32_t SkelKit_ErrorCount();
void SkelKit_ResetErrors();
void SkelKit_SetErrorHook(SkelErrorFn hook);
// Reports one error (printf-style); the kit's own failures come through here.
void SkelKit_ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Memory through the hooks ------------------------------------------------------

template <class T> struct SkelAllocator
{
    using value_type = T;
    SkelAllocator() = default;
    template <class U> SkelAllocator(const SkelAllocator<U>&) {}
    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        void* block = SkelKit_Alloc(n * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { SkelKit_Free(block); }
    template <class U> bool operator==(const SkelAllocator<U>&) const { return true; }
};

template <class T> using SkelVec = std::vector<T, SkelAllocator<T>>;
using SkelString = std::basic_string<char, std::char_traits<char>, SkelAllocator<char>>;

struct SkelDeleter
{
    template <class T> void operator()(T* object) const
    {
        if (object == nullptr)
            return;
        object->~T();
        SkelKit_Free(const_cast<void*>(static_cast<const void*>(object)));
    }
};
template <class T> using SkelOwned = std::unique_ptr<T, SkelDeleter>;

// A new object in a block from the hooks; throws std::bad_alloc when the
// hook fails (the kit's public calls turn that into an error and null).
template <class T, class... A> T* SkelNew(A&&... args)
{
    void* block = SkelKit_Alloc(sizeof(T));
    if (block == nullptr)
        throw std::bad_alloc();
    try
    {
        return new (block) T(std::forward<A>(args)...);
    }
    catch (...)
    {
        SkelKit_Free(block);
        throw;
    }
}
template <class T> void SkelDelete(T* object)
{
    SkelDeleter()(object);
}

// ---- Colour -----------------------------------------------------------------------

struct SkelColor
{
    float r = 1, g = 1, b = 1, a = 1;
};
void SkelColor_Set(SkelColor* colour, float r, float g, float b, float a);
void SkelColor_Clamp(SkelColor* colour); // each channel into 0..1

// ---- Atlas ------------------------------------------------------------------------

struct SkelAtlas;

// The page's texture filters and wraps, as the atlas names them
// ("filter: Linear,Linear", "repeat: none | x | y | xy").
enum class SkelAtlasFilter : int32_t
{
    Nearest,
    Linear,
    MipMap,
    MipMapNearestNearest,
    MipMapLinearNearest,
    MipMapNearestLinear,
    MipMapLinearLinear,
};
enum class SkelAtlasWrap : int32_t
{
    ClampToEdge,
    Repeat,
};

struct SkelAtlasPage
{
    SkelAtlas* atlas = nullptr;
    SkelString name;
    int32_t width = 0, height = 0;
    SkelAtlasFilter minFilter = SkelAtlasFilter::Nearest, magFilter = SkelAtlasFilter::Nearest;
    SkelAtlasWrap uWrap = SkelAtlasWrap::ClampToEdge, vWrap = SkelAtlasWrap::ClampToEdge;
    int32_t texture = -1;           // the engine's texture id; set by the page-texture hook
    void* rendererObject = nullptr; // the engine's, never touched by the kit
};

struct SkelAtlasRegion
{
    SkelAtlasPage* page = nullptr;
    SkelString name;
    int32_t x = 0, y = 0;                          // top left on the page (xy)
    int32_t width = 0, height = 0;                 // the trimmed image, upright (size)
    int32_t originalWidth = 0, originalHeight = 0; // orig (untrimmed size)
    int32_t offsetX = 0, offsetY = 0;              // offset of the trimmed image in orig
    // Stored on the page turned `degrees` (0, 90, 180 or 270) counter-
    // clockwise; `rotate` when it lies sideways (90 or 270): it covers
    // height x width pixels there.
    bool rotate = false;
    int32_t degrees = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0; // the rectangle it covers on the page, (u, v) top left
};

struct SkelAtlas
{
    SkelVec<SkelOwned<SkelAtlasPage>> pages;
    SkelVec<SkelOwned<SkelAtlasRegion>> regions;
    void* rendererObject = nullptr; // given at creation
    ~SkelAtlas();                   // calls the page-dispose hook per page
};

// Reads an atlas text of `length` bytes; `directory` (may be null) is put
// before each page name for the page-texture hook. Null on failure.
SkelAtlas* SkelAtlas_Create(const char* text, size_t length, const char* directory, void* rendererObject);
SkelAtlas* SkelAtlas_CreateEmpty(void* rendererObject);
void SkelAtlas_Dispose(SkelAtlas* atlas);
// A page made in code (no hook runs); null on failure.
SkelAtlasPage* SkelAtlas_AddPage(SkelAtlas* atlas, const char* name, int32_t width, int32_t height, int32_t texture);
// A region made in code: untrimmed (orig = size, offset 0) with the given
// texture coordinates. Null on failure.
SkelAtlasRegion* SkelAtlas_AddRegion(SkelAtlas* atlas, SkelAtlasPage* page, const char* name, int32_t x, int32_t y,
                                     int32_t width, int32_t height, float u, float v, float u2, float v2);
SkelAtlasRegion* SkelAtlas_FindRegion(const SkelAtlas* atlas, const char* name);

// ---- Skeleton data -----------------------------------------------------------------

enum class SkelBlend : int32_t
{
    Normal = 0,
    Additive = 1,
    Multiply = 2,
    Screen = 3,
};

// What a bone takes from its parent besides its position: everything
// (normal), nothing (only translation), the parent's scale but not its
// rotation or reflection, or its rotation without its scale (with or
// without a reflection of the parent).
enum class SkelTransformMode : int32_t
{
    Normal,
    OnlyTranslation,
    NoRotationOrReflection,
    NoScale,
    NoScaleOrReflection,
};

struct SkelBoneData
{
    int32_t index = 0;
    SkelString name;
    SkelBoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    SkelTransformMode transformMode = SkelTransformMode::Normal;
};

struct SkelSlotData
{
    int32_t index = 0;
    SkelString name;
    SkelBoneData* bone = nullptr;
    SkelColor color;
    bool hasDark = false;
    SkelColor dark{0, 0, 0, 1};
    bool hasAttachmentName = false;
    SkelString attachmentName; // the setup attachment
    SkelBlend blend = SkelBlend::Normal;
};

enum class SkelAttachmentType : int32_t
{
    Region,
    Mesh,
    BoundingBox,
    Clipping,
    Path,
    Point,
};

struct SkelAttachment
{
    SkelAttachmentType type;
    SkelString name;
    explicit SkelAttachment(SkelAttachmentType t) : type(t) {}
    virtual ~SkelAttachment() = default;
    SkelAttachment(const SkelAttachment&) = delete;
    SkelAttachment& operator=(const SkelAttachment&) = delete;
};

struct SkelRegionAttachment : SkelAttachment
{
    SkelString path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    SkelColor color;
    SkelAtlasRegion* region = nullptr;
    // Corners in the bone's space and their texture coordinates, as
    // x, y pairs in the order bottom left, top left, top right, bottom right
    // (of the y-up image).
    float offset[8] = {};
    float uvs[8] = {};
    SkelRegionAttachment() : SkelAttachment(SkelAttachmentType::Region) {}
};

// Vertices shared by meshes, bounding boxes and clipping polygons. Plain:
// `bones` is empty and `vertices` holds x, y pairs in the slot bone's
// space. Weighted: for each vertex, `bones` holds a count n then n bone
// indices (into the skeleton's bones), and `vertices` holds n (x, y, weight)
// triples for it.
struct SkelVertexAttachment : SkelAttachment
{
    int32_t worldVerticesLength = 0; // reals: two per vertex
    SkelVec<int32_t> bones;
    SkelVec<float> vertices;
    // The attachment whose deform keys move these vertices; null: this one.
    const SkelVertexAttachment* deformAttachment = nullptr;
    using SkelAttachment::SkelAttachment;
};

struct SkelMeshAttachment : SkelVertexAttachment
{
    SkelString path;
    SkelColor color;
    SkelAtlasRegion* region = nullptr;
    SkelVec<float> regionUVs; // as read: 0..1 over the region
    SkelVec<float> uvs;       // on the page
    SkelVec<uint16_t> triangles;
    int32_t hullLength = 0;
    // A linked mesh's parent: the linked mesh holds a copy of the parent's
    // vertices, bones, triangles, `regionUVs` and hull over its own region,
    // and names the parent as its `deformAttachment` when it takes the
    // parent's deform keys. Null for a mesh of its own.
    const SkelMeshAttachment* parentMesh = nullptr;
    SkelMeshAttachment() : SkelVertexAttachment(SkelAttachmentType::Mesh) {}
};
// Recomputes `uvs` from `regionUVs` over the mesh's region.
void SkelMesh_UpdateUVs(SkelMeshAttachment* mesh);

struct SkelBoundingBoxAttachment : SkelVertexAttachment
{
    SkelBoundingBoxAttachment() : SkelVertexAttachment(SkelAttachmentType::BoundingBox) {}
};

struct SkelClippingAttachment : SkelVertexAttachment
{
    SkelSlotData* endSlot = nullptr; // null: clips to the end of the draw order
    SkelClippingAttachment() : SkelVertexAttachment(SkelAttachmentType::Clipping) {}
};

// Cubic bezier curves through the path's points. Its vertices are, per
// point, the handle before it, the point and the handle after it. An open
// path has one curve fewer than points (the first and last handles are
// not used), a closed one a curve back to its first point. `lengths` holds
// the length up to the end of each curve, as the editor measured it (at
// least one per curve; an open path may carry one more, unused). A path of
// constant speed is measured anew from its world vertices.
struct SkelPathAttachment : SkelVertexAttachment
{
    bool closed = false, constantSpeed = true;
    SkelVec<float> lengths;
    SkelColor color;
    SkelPathAttachment() : SkelVertexAttachment(SkelAttachmentType::Path) {}
};
// The number of curves of a path of `vertexCount` vertices.
int32_t SkelPath_CurveCount(const SkelPathAttachment* path);

// A point and a direction in the slot bone's space.
struct SkelPointAttachment : SkelAttachment
{
    float x = 0, y = 0, rotation = 0;
    SkelColor color;
    SkelPointAttachment() : SkelAttachment(SkelAttachmentType::Point) {}
};
void SkelPoint_ComputeWorldPosition(const SkelPointAttachment* point, const SkelBone* bone, float* x, float* y);
// Degrees, measured in world space as the bone world angles are.
float SkelPoint_ComputeWorldRotation(const SkelPointAttachment* point, const SkelBone* bone);

void SkelAttachment_Dispose(SkelAttachment* attachment);
// A region attachment named `name` over the atlas's region `path` (null:
// `name`), its offsets made for width and height = the region's size. Null
// with an error naming the region when the atlas has none of that name.
SkelRegionAttachment* SkelAttachment_NewRegion(const SkelAtlas* atlas, const char* name, const char* path);
// Recomputes `offset` from the attachment's fields and region; call after
// changing x, y, rotation, scales, width, height or region.
void SkelRegion_UpdateOffset(SkelRegionAttachment* region);
// Recomputes `uvs` from the region's texture coordinates.
void SkelRegion_UpdateUVs(SkelRegionAttachment* region);

struct SkelSkinEntry
{
    int32_t slotIndex;
    SkelString name;
    SkelOwned<SkelAttachment> attachment;
};

struct SkelSkin
{
    SkelString name;
    SkelVec<SkelSkinEntry> entries; // in the order read
};
// Null when the skin has no attachment of that name for the slot.
SkelAttachment* SkelSkin_GetAttachment(const SkelSkin* skin, int32_t slotIndex, const char* name);
// Takes ownership; replaces (and disposes) an attachment of the same slot and name.
void SkelSkin_SetAttachment(SkelSkin* skin, int32_t slotIndex, const char* name, SkelAttachment* attachment);

struct SkelEventData
{
    SkelString name;
    int32_t intValue = 0;
    float floatValue = 0;
    bool hasString = false;
    SkelString stringValue;
};

struct SkelEvent
{
    const SkelEventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    bool hasString = false; // false: use the data's string, if any
    SkelString stringValue;
};

// ---- Animations and timelines ---------------------------------------------------

enum class SkelTimelineType : int32_t
{
    Rotate,
    Translate,
    Scale,
    Attachment,
    Color,
    TwoColor,
    Event,
    Shear,
    Deform,
    DrawOrder,
    IkConstraint,
    TransformConstraint,
    PathPosition,
    PathSpacing,
    PathMix,
};

enum class SkelCurveKind : int32_t
{
    Linear,
    Stepped,
    Bezier,
};

struct SkelCurve
{
    SkelCurveKind kind = SkelCurveKind::Linear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
};
// The value fraction at time fraction `t` (0..1) between two keys.
float SkelCurve_Apply(const SkelCurve& curve, float t);

struct SkelTimeline
{
    SkelTimelineType type;
    int32_t index = 0;    // the bone's, slot's or constraint's index; unused for events and draw order
    SkelVec<float> times; // one per key, ascending
    explicit SkelTimeline(SkelTimelineType t) : type(t) {}
    virtual ~SkelTimeline() = default;
    SkelTimeline(const SkelTimeline&) = delete;
    SkelTimeline& operator=(const SkelTimeline&) = delete;
};

// Rotate (one value: degrees), translate (x, y), scale (x, y), shear (x, y
// degrees), colour (r, g, b, a), two-colour (light r, g, b, a, then dark r,
// g, b), transform constraint mixes (rotate,
// translate, scale, shear), path position, path spacing and path mixes
// (rotate, translate): `values` holds `width` reals per key, `curves` one
// per key (the curve from that key to the next).
struct SkelCurveTimeline : SkelTimeline
{
    int32_t width = 1;
    SkelVec<float> values;
    SkelVec<SkelCurve> curves;
    using SkelTimeline::SkelTimeline;
};

// IK constraint keys: mix and softness as curve values, and per key the
// bend direction (1 or -1), compress and stretch, which hold until the
// next key.
struct SkelIkTimeline : SkelCurveTimeline
{
    SkelVec<int8_t> bendDirections;
    SkelVec<uint8_t> compress, stretch;
    SkelIkTimeline() : SkelCurveTimeline(SkelTimelineType::IkConstraint) {}
};

// Offsets added to a vertex attachment's vertices on one slot: per key one
// offset (x, y) per vertex, or for weighted vertices per bone of each
// vertex; the keys of the format's "offset" and "vertices" are filled out
// with zeros.
struct SkelDeformTimeline : SkelTimeline
{
    const SkelVertexAttachment* attachment = nullptr;
    SkelVec<SkelVec<float>> offsets;
    SkelVec<SkelCurve> curves;
    SkelDeformTimeline() : SkelTimeline(SkelTimelineType::Deform) {}
};

// Per key the draw order as slot indices, front last; empty: the setup order.
struct SkelDrawOrderTimeline : SkelTimeline
{
    SkelVec<SkelVec<int32_t>> orders;
    SkelDrawOrderTimeline() : SkelTimeline(SkelTimelineType::DrawOrder) {}
};

struct SkelAttachmentTimeline : SkelTimeline
{
    SkelVec<SkelString> names;
    SkelVec<uint8_t> hasName; // 0: the key clears the slot
    SkelAttachmentTimeline() : SkelTimeline(SkelTimelineType::Attachment) {}
};

struct SkelEventTimeline : SkelTimeline
{
    SkelVec<SkelOwned<SkelEvent>> events; // one per key, at times[i]
    SkelEventTimeline() : SkelTimeline(SkelTimelineType::Event) {}
};

struct SkelAnimation
{
    SkelString name;
    float duration = 0; // the last key's time
    SkelVec<SkelOwned<SkelTimeline>> timelines;
};

// ---- Constraints ------------------------------------------------------------------

// Turns one bone to aim at the target, or two (the second a child of the
// first) so that the second one's tip reaches it. `softness` slows the
// two bones down over that distance before they straighten; `stretch`
// scales the (first) bone along its length to reach a target too far,
// `compress` scales one bone down for a target too near, `uniform` scales
// its y axis alike. Mix 0 leaves the animated pose, 1 the solved one.
struct SkelIkConstraintData
{
    SkelString name;
    int32_t order = 0;
    SkelVec<SkelBoneData*> bones;
    SkelBoneData* target = nullptr;
    float mix = 1, softness = 0;
    int32_t bendDirection = 1;
    bool compress = false, stretch = false, uniform = false;
};

// Copies the target bone's rotation, position, scale and shear (plus the
// offsets) to each bone, each part by its mix: in world space or in the
// bones' local space, as the target's values or added to the bone's own.
struct SkelTransformConstraintData
{
    SkelString name;
    int32_t order = 0;
    SkelVec<SkelBoneData*> bones;
    SkelBoneData* target = nullptr;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    bool local = false, relative = false;
};

// Where along the path the first bone sits (a distance, or a fraction of
// the path's length), how the next ones follow (each bone's length plus
// the spacing, a fixed spacing, or a fraction of the path's length), and
// how they turn (along the path's tangent, toward the next bone, or toward
// it scaled to reach it).
enum class SkelPositionMode : int32_t
{
    Fixed,
    Percent,
};
enum class SkelSpacingMode : int32_t
{
    Length,
    Fixed,
    Percent,
};
enum class SkelRotateMode : int32_t
{
    Tangent,
    Chain,
    ChainScale,
};

// Places bones along the path attachment of the target slot.
struct SkelPathConstraintData
{
    SkelString name;
    int32_t order = 0;
    SkelVec<SkelBoneData*> bones;
    SkelSlotData* target = nullptr;
    SkelPositionMode positionMode = SkelPositionMode::Percent;
    SkelSpacingMode spacingMode = SkelSpacingMode::Length;
    SkelRotateMode rotateMode = SkelRotateMode::Tangent;
    float offsetRotation = 0, position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
};

struct SkelSkeletonData
{
    SkelString hash, version; // from "skeleton", "" when absent
    float width = 0, height = 0;
    SkelVec<SkelOwned<SkelBoneData>> bones; // parents before children
    SkelVec<SkelOwned<SkelSlotData>> slots; // the setup draw order
    // Applied by their `order` (ties: IK, transform, path, then list order).
    SkelVec<SkelOwned<SkelIkConstraintData>> ikConstraints;
    SkelVec<SkelOwned<SkelTransformConstraintData>> transformConstraints;
    SkelVec<SkelOwned<SkelPathConstraintData>> pathConstraints;
    SkelVec<SkelOwned<SkelSkin>> skins;
    SkelSkin* defaultSkin = nullptr; // the skin named "default", else null
    SkelVec<SkelOwned<SkelEventData>> events;
    SkelVec<SkelOwned<SkelAnimation>> animations;
};

void SkelSkeletonData_Dispose(SkelSkeletonData* data);
// The rules every read skeleton data keeps: each bone's and slot's index is
// its place, parents come before their children, slots name bones of the
// data, timelines and skins name bones and slots of the data, mesh
// triangles index the mesh's vertices, weighted vertices name bones of the
// data, a clipping end is a slot of the data, constraints name bones and
// slots of the data and their timelines constraints of the data, deform
// keys fit their attachment and draw-order keys are orders of every slot.
// Null when they hold, else the first rule broken. The reader checks them
// in the sanitizer build.
const char* SkelSkeletonData_Validate(const SkelSkeletonData* data);
SkelBoneData* SkelSkeletonData_FindBone(const SkelSkeletonData* data, const char* name);
SkelSlotData* SkelSkeletonData_FindSlot(const SkelSkeletonData* data, const char* name);
int32_t SkelSkeletonData_FindSlotIndex(const SkelSkeletonData* data, const char* name); // -1 when missing
SkelSkin* SkelSkeletonData_FindSkin(const SkelSkeletonData* data, const char* name);
SkelEventData* SkelSkeletonData_FindEvent(const SkelSkeletonData* data, const char* name);
SkelAnimation* SkelSkeletonData_FindAnimation(const SkelSkeletonData* data, const char* name);

// ---- JSON reader -----------------------------------------------------------------

struct SkelJsonReader
{
    const SkelAtlas* atlas = nullptr;
    SkelString error; // the last read's error, "" after a good read
};

SkelJsonReader* SkelJson_Create(const SkelAtlas* atlas);
void SkelJson_Dispose(SkelJsonReader* reader);
// Reads skeleton data from `length` bytes of JSON text; null on failure,
// with the reason in the reader's error and the error sink.
SkelSkeletonData* SkelJson_ReadData(SkelJsonReader* reader, const char* text, size_t length);
const char* SkelJson_Error(const SkelJsonReader* reader);

// ---- Skeleton -------------------------------------------------------------------

struct SkelBone
{
    const SkelBoneData* data = nullptr;
    SkelBone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0; // local pose
    // The local values the last world transform was made from: the pose, or
    // what a constraint made of it. A constraint that moves the world
    // transform itself marks them out of date (`appliedValid` false); they
    // are then read back from the world transform when a later constraint
    // needs them.
    float appliedX = 0, appliedY = 0, appliedRotation = 0, appliedScaleX = 1, appliedScaleY = 1;
    float appliedShearX = 0, appliedShearY = 0;
    bool appliedValid = true;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

float SkelBone_WorldRotationX(const SkelBone* bone); // degrees
float SkelBone_WorldRotationY(const SkelBone* bone);
float SkelBone_WorldScaleX(const SkelBone* bone);
float SkelBone_WorldScaleY(const SkelBone* bone);
// World point to the bone's local space (false when its matrix is singular).
bool SkelBone_WorldToLocal(const SkelBone* bone, float worldX, float worldY, float* localX, float* localY);
void SkelBone_LocalToWorld(const SkelBone* bone, float localX, float localY, float* worldX, float* worldY);

struct SkelSkeleton;

struct SkelSlot
{
    const SkelSlotData* data = nullptr;
    const SkelSkeleton* skeleton = nullptr; // the skeleton the slot belongs to
    SkelBone* bone = nullptr;
    SkelColor color;
    bool hasDark = false;
    SkelColor dark{0, 0, 0, 1};
    SkelAttachment* attachment = nullptr; // not owned
    // Offsets a deform timeline adds to `deformAttachment`'s vertices (as
    // SkelDeformTimeline holds them); they move that attachment and those
    // that name it as their own `deformAttachment`, no other. Of a slot's
    // deform timelines, those of the attachment it shows write them.
    SkelVec<float> deform;
    const SkelVertexAttachment* deformAttachment = nullptr;
};
// Shows the attachment on the slot; its deform offsets go unless the new
// attachment takes the same deform keys as the old one.
void SkelSlot_SetAttachment(SkelSlot* slot, SkelAttachment* attachment);

// The constraints of a skeleton: their data's bones and target as the
// skeleton's, and the values timelines animate (set to the data's by the
// setup pose).
struct SkelIkConstraint
{
    const SkelIkConstraintData* data = nullptr;
    SkelVec<SkelBone*> bones;
    SkelBone* target = nullptr;
    float mix = 1, softness = 0;
    int32_t bendDirection = 1;
    bool compress = false, stretch = false;
};

struct SkelTransformConstraint
{
    const SkelTransformConstraintData* data = nullptr;
    SkelVec<SkelBone*> bones;
    SkelBone* target = nullptr;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
};

struct SkelPathConstraint
{
    const SkelPathConstraintData* data = nullptr;
    SkelVec<SkelBone*> bones;
    SkelSlot* target = nullptr;
    float position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
    // Working lists, kept between updates: the path's world vertices, its
    // curves' measured ends, the places found, the gaps before them and the
    // bones' world lengths.
    SkelVec<float> world, curveLengths, points, spaces, boneLengths;
};

// One step of a world-transform update: a bone's transform from its pose,
// or a constraint.
enum class SkelUpdateKind : int32_t
{
    Bone,
    Ik,
    Transform,
    Path,
};
struct SkelUpdateStep
{
    SkelUpdateKind kind;
    int32_t index; // into the skeleton's bones or that kind's constraints
};

struct SkelSkeleton
{
    const SkelSkeletonData* data = nullptr;
    SkelVec<SkelBone> bones;                 // as the data's; never resized
    SkelVec<SkelSlot> slots;                 // as the data's; never resized
    SkelVec<SkelIkConstraint> ikConstraints; // as the data's; never resized
    SkelVec<SkelTransformConstraint> transformConstraints;
    SkelVec<SkelPathConstraint> pathConstraints;
    // The world-transform update, made with the skeleton: the constraints
    // in their order, each after the bones it reads and before the bones
    // that hang from the ones it moves; every bone after its parent.
    SkelVec<SkelUpdateStep> updateCache;
    SkelVec<SkelSlot*> drawOrder;
    const SkelSkin* skin = nullptr;
    SkelColor color;
    float x = 0, y = 0;
    float scaleX = 1, scaleY = 1; // signs (or any factor) applied at the root
    SkelSkeleton() = default;
    SkelSkeleton(const SkelSkeleton&) = delete;
    SkelSkeleton& operator=(const SkelSkeleton&) = delete;
};

// In the setup pose (its setup attachments from the default skin), with no
// skin set; null on failure.
SkelSkeleton* SkelSkeleton_Create(const SkelSkeletonData* data);
void SkelSkeleton_Dispose(SkelSkeleton* skeleton);
// Runs the update cache: every bone's world transform from its pose, and
// the constraints in their order.
void SkelSkeleton_UpdateWorldTransform(SkelSkeleton* skeleton);
void SkelSkeleton_SetToSetupPose(SkelSkeleton* skeleton);
// The bones' poses and the constraints' values.
void SkelSkeleton_SetBonesToSetupPose(SkelSkeleton* skeleton);
// Colours, dark colours, setup attachments, no deform offsets and the
// setup draw order.
void SkelSkeleton_SetSlotsToSetupPose(SkelSkeleton* skeleton);
// The first bone (the root: the reader puts parents first); null without bones.
SkelBone* SkelSkeleton_RootBone(SkelSkeleton* skeleton);
SkelBone* SkelSkeleton_FindBone(SkelSkeleton* skeleton, const char* name);
SkelSlot* SkelSkeleton_FindSlot(SkelSkeleton* skeleton, const char* name);
// Sets the skin (null: none). Each slot whose setup attachment the new skin
// holds gets it. SkelSkeleton_SetSkinByName gives false for an unknown name.
void SkelSkeleton_SetSkin(SkelSkeleton* skeleton, const SkelSkin* skin);
bool SkelSkeleton_SetSkinByName(SkelSkeleton* skeleton, const char* name);
// The skin's attachment, else the data's default skin's; null when neither has it.
SkelAttachment* SkelSkeleton_GetAttachment(const SkelSkeleton* skeleton, int32_t slotIndex, const char* name);
// False when the slot is missing or no skin has the attachment; a null
// attachment name clears the slot.
bool SkelSkeleton_SetAttachment(SkelSkeleton* skeleton, const char* slotName, const char* attachmentName);

// World vertices (x, y pairs) of a region attachment on a bone: four
// corners in the order of `offset` written at out[offset], out[offset +
// stride]... `stride` counts reals between vertices (2 for packed pairs).
void SkelRegion_ComputeWorldVertices(const SkelRegionAttachment* region, const SkelBone* bone, float* out,
                                     int32_t offset, int32_t stride);
// World vertices of a mesh, bounding box or clipping attachment on a slot:
// `count` reals starting at real `start` of its world vertices, packed.
// False (nothing written) when the range is outside the attachment's or a
// weighted vertex names a bone the skeleton lacks.
bool SkelVertex_ComputeWorldVertices(const SkelVertexAttachment* attachment, const SkelSlot* slot, int32_t start,
                                     int32_t count, float* out);

// ---- Mixing and animation state --------------------------------------------------

struct SkelMixEntry
{
    const SkelAnimation* from = nullptr;
    const SkelAnimation* to = nullptr;
    float duration = 0;
};

struct SkelMixTable
{
    const SkelSkeletonData* data = nullptr;
    float defaultMix = 0;
    SkelVec<SkelMixEntry> entries; // in the order first set
};

SkelMixTable* SkelMixTable_Create(const SkelSkeletonData* data);
void SkelMixTable_Dispose(SkelMixTable* mixes);
// False when either animation is missing from the data.
bool SkelMixTable_SetByName(SkelMixTable* mixes, const char* from, const char* to, float duration);
void SkelMixTable_Set(SkelMixTable* mixes, const SkelAnimation* from, const SkelAnimation* to, float duration);
float SkelMixTable_Get(const SkelMixTable* mixes, const SkelAnimation* from, const SkelAnimation* to);

struct SkelTrackEntry
{
    const SkelAnimation* animation = nullptr;
    int32_t trackIndex = 0;
    bool loop = false;
    float trackTime = 0;   // seconds since the entry was set
    float lastTime = -1;   // track time of the last apply (-1: never applied)
    bool applied = false;  // applied at least once as the track's entry
    float mixDuration = 0; // 0: no crossfade (the entry replaced is undone at the next apply)
    float mixTime = 0;     // seconds of the fade so far; stops once it reaches the duration
    // The weight of the fade this entry interrupted when it was set (1:
    // none): what it fades out of is scaled by it, so nothing jumps.
    float interruptAlpha = 1;
    // The entries fading out under this one: the entry it replaced, which
    // may itself still fade from the one before it (a chain, oldest last).
    // `mixingTo` is the entry fading in over this one (null for the track's
    // own entry).
    SkelOwned<SkelTrackEntry> mixingFrom;
    SkelTrackEntry* mixingTo = nullptr;
    // Worked out by the state while entries mix: how each timeline applies,
    // for a held timeline the later entry whose fade ends the hold, the sum
    // of its timelines' weights in its last apply fading out, and per
    // timeline two reals of the way a mixed rotation has turned (empty
    // until the entry's first mixed apply).
    SkelVec<uint8_t> timelineModes;
    SkelVec<const SkelTrackEntry*> timelineHoldMix;
    float totalAlpha = 0;
    SkelVec<float> rotationMemory;
};

struct SkelAnimationState;
// Given kind kSkelEventKindUser with the entry and the event that fired.
using SkelStateListener = void (*)(SkelAnimationState* state, int32_t kind, SkelTrackEntry* entry,
                                   const SkelEvent* event);

// The listener may set or clear tracks (events of an entry that was
// replaced stop firing) but must not dispose the state.
struct SkelAnimationState
{
    const SkelMixTable* mixes = nullptr;
    uint32_t changes = 0;                      // counts track sets and clears
    SkelVec<SkelOwned<SkelTrackEntry>> tracks; // null: an empty track
    SkelStateListener listener = nullptr;
    void* rendererObject = nullptr;   // the engine's
    bool plansStale = true;           // the entries' timeline modes are to be worked out
    SkelVec<uint8_t> attachmentMarks; // per slot, during an apply
};

SkelAnimationState* SkelAnimationState_Create(const SkelMixTable* mixes);
void SkelAnimationState_Dispose(SkelAnimationState* state);
// Sets the animation on the track, replacing the entry there; when the
// track held an animation the new entry fades in over the table's mix
// duration for the pair (with no duration the old entry's pose is undone
// at the next apply). An entry that was never applied is not faded from:
// the new one takes its place and fades from what it was fading from, if
// anything. An entry replaced while it still fades in keeps fading from
// its own predecessor, and the new entry fades it out scaled by how far
// its fade had come. The entry lives until the track is set again or
// cleared, or, fading out, until its fade is over. Null for a negative
// track or a null animation (the track is left as it was).
SkelTrackEntry* SkelAnimationState_SetAnimation(SkelAnimationState* state, int32_t track,
                                                const SkelAnimation* animation, bool loop);
SkelTrackEntry* SkelAnimationState_SetAnimationByName(SkelAnimationState* state, int32_t track, const char* name,
                                                      bool loop);
SkelTrackEntry* SkelAnimationState_GetCurrent(const SkelAnimationState* state, int32_t track);
// Advances every entry and the entries fading out under it by `delta`
// seconds (negative steps move back). A fade whose time has moved on and
// reached its duration stops advancing (so a fade of no duration ends at
// the second update that moves time on); the entry it fades out is
// dropped from the chain once it no longer weighs in (its linked
// predecessor then fades under the newer entry), and the whole chain under
// the track's entry ends once every fade in it is over.
void SkelAnimationState_Update(SkelAnimationState* state, float delta);
// Poses the skeleton: every track in order, each over the previous (track
// 0 from what the skeleton holds, before the first key toward the setup
// pose; a higher track replaces what the lower ones left, before its first
// key not at all), the entries fading out first, oldest first; fires the
// events the track's entry passed since its last apply.
void SkelAnimationState_Apply(SkelAnimationState* state, SkelSkeleton* skeleton);
void SkelAnimationState_ClearTrack(SkelAnimationState* state, int32_t track);
void SkelAnimationState_ClearTracks(SkelAnimationState* state);
// The animation's time for a track time: wrapped for looping entries (a
// whole number of loops gives 0), else clamped.
float SkelTrackEntry_AnimationTime(const SkelTrackEntry* entry);

// Applies one animation at `time` with weight `alpha` over the setup pose
// (alpha 1: the animation's pose; the properties it keys only). Events are
// not fired.
void SkelAnimation_Apply(const SkelAnimation* animation, SkelSkeleton* skeleton, float time, float alpha);

// ---- Bounds ---------------------------------------------------------------------

struct SkelBounds
{
    SkelVec<SkelBoundingBoxAttachment*> boxes; // not owned
    SkelVec<SkelVec<float>> polygons;          // world x, y pairs, one per box
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

SkelBounds* SkelBounds_Create();
void SkelBounds_Dispose(SkelBounds* bounds);
// Collects the bounding boxes attached to the skeleton's slots (in slot
// order) as world polygons; with `updateBox` also their bounding box
// (all zero without polygons).
void SkelBounds_Update(SkelBounds* bounds, const SkelSkeleton* skeleton, bool updateBox);
bool SkelBounds_BoxContainsPoint(const SkelBounds* bounds, float x, float y);
bool SkelBounds_BoxIntersectsSegment(const SkelBounds* bounds, float x1, float y1, float x2, float y2);
// The first box whose polygon holds the point (even-odd rule), else null.
SkelBoundingBoxAttachment* SkelBounds_ContainsPoint(const SkelBounds* bounds, float x, float y);
// The first box whose polygon an edge of the segment crosses, else null.
SkelBoundingBoxAttachment* SkelBounds_IntersectsSegment(const SkelBounds* bounds, float x1, float y1, float x2,
                                                        float y2);
bool SkelPolygon_ContainsPoint(const float* vertices, int32_t count, float x, float y); // count: reals
bool SkelPolygon_IntersectsSegment(const float* vertices, int32_t count, float x1, float y1, float x2, float y2);

// ---- Clipping -------------------------------------------------------------------

struct SkelClipper
{
    const SkelClippingAttachment* clip = nullptr; // null: not clipping
    SkelVec<float> polygon;                       // world x, y pairs
    SkelVec<SkelVec<float>> pieces;               // convex pieces (triangles), counter-clockwise
    SkelVec<float> clippedVertices;               // x, y pairs
    SkelVec<float> clippedUVs;                    // u, v pairs
    SkelVec<uint16_t> clippedTriangles;
};

SkelClipper* SkelClipper_Create();
void SkelClipper_Dispose(SkelClipper* clipper);
// Starts clipping with the slot's clipping attachment; gives the number of
// convex pieces (0: nothing can be clipped, e.g. a degenerate polygon,
// and clipping does not start). Ignored while already clipping.
int32_t SkelClipper_Start(SkelClipper* clipper, const SkelSlot* slot, const SkelClippingAttachment* clip);
// Ends clipping when `slot` is the clipping attachment's end slot.
void SkelClipper_EndAtSlot(SkelClipper* clipper, const SkelSlot* slot);
void SkelClipper_End(SkelClipper* clipper);
bool SkelClipper_IsClipping(const SkelClipper* clipper);
// Clips the triangles (indices into x, y pairs of `vertices`, with `uvs`
// pairs beside them) into clippedVertices, clippedUVs, clippedTriangles.
// False (results empty) when not clipping or an index is past `vertexCount`
// vertices. Results past 65535 vertices are dropped.
bool SkelClipper_ClipTriangles(SkelClipper* clipper, const float* vertices, int32_t vertexCount,
                               const uint16_t* triangles, int32_t triangleIndexCount, const float* uvs);
