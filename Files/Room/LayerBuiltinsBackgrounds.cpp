// The background element built-ins: finding, creating and destroying
// background elements and reading and writing their records. An element
// of another kind, or a background element without its record, is left
// alone and the call keeps its default result.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerDraw.h"
#include "Files/Room/LayerTypes.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"

#include <cmath>

// Handlers declared through this macro leave both instance parameters unnamed, so a background
// built-in acts on its arguments and the current target alone. Each one writes a default into the
// result before the argument count is checked, which means every early return still hands the
// caller a defined value. Setters and getters pass through SetBackground and GetBackground, which
// find the record and then run a small lambda on it; create, destroy and the two lookups work on
// layers and elements directly.
#define LAYER_HANDLER(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

namespace
{

// Argument positions shared by the setters and getters: the element comes first, and the new
// value, when there is one, second.
constexpr int kArgElement = 0;
constexpr int kArgValue = 1;

// Turns an element argument into its record. Null covers both a failed lookup for this kind and a
// background element that carries no record, so callers need a single test.
BackgroundLayerData* BackgroundData(const RValue& value)
{
    // The kind is asked for in the lookup because the cast below is unchecked; an element of
    // another kind read as a BackgroundElement would give a wrong data pointer.
    LayerElement* element = LayerArgs_ElementOfKind(LayerArgs_Room(), value, kLayerElementBackground);
    return element != nullptr ? static_cast<BackgroundElement*>(element)->data : nullptr;
}

// Default -1, two arguments (element, value); `set` changes a found record.
template <typename Set> void SetBackground(RValue& result, int argc, RValue* args, const char* message, Set set)
{
    // The result stays -1 after a successful change too, so a script cannot tell from it whether
    // the element was found.
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 2, message))
        return;
    // The whole argument array goes to the lambda, which may read the value at index 1 because the
    // count of two has already been checked.
    if (BackgroundLayerData* data = BackgroundData(args[kArgElement]))
        set(*data, args);
}

// Default `fallback`, one argument (element); `get` reads a found record.
template <typename Get>
void GetBackground(RValue& result, int argc, RValue* args, double fallback, const char* message, Get get)
{
    // The fallback is also what a missing element reports, so it can look like a real value:
    // layer_background_get_visible gives 1 for an element that does not exist.
    result = RValue_MakeReal(fallback);
    if (!LayerArgs_Check(argc, 1, message))
        return;
    // The record is taken as const, so a getter lambda cannot change the element it reads.
    if (const BackgroundLayerData* data = BackgroundData(args[kArgElement]))
        result = RValue_MakeReal(get(*data));
}

// Builds the record for a new element. The sprite index is stored as given, without a check that
// such a sprite exists.
BackgroundLayerData* NewBackgroundData(int32_t sprite)
{
    // Zeroed memory supplies the fields not assigned below: tiling and stretch start off and the
    // image index starts at 0. A new field whose neutral value is not zero must be set here.
    auto* data = static_cast<BackgroundLayerData*>(ZK_ALLOC_ZEROED(sizeof(BackgroundLayerData)));
    data->visible = 1;
    data->sprite = sprite;
    // Scale, alpha and speed need an explicit 1, since the zero from the allocation would mean no
    // size, full transparency and a stopped animation.
    data->xScale = 1.0f;
    data->yScale = 1.0f;
    data->colour = kLayerColourWhite;
    data->alpha = 1.0f;
    data->imageSpeed = 1.0f;
    return data;
}

} // namespace

// Finds the background element that bears the same name as its layer. Other background elements on
// the layer, under different names, are not reported.
LAYER_HANDLER(F_LayerBackgroundGetId)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 1, "layer_background_get_id() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgs_Layer(LayerArgs_Room(), args[0]);
    // The layer's name is the search key, so a layer without one ends here with -1.
    if (layer == nullptr || layer->name == nullptr)
        return;
    const LayerElement* element = CLayerRecord_FindElementByName(layer, layer->name);
    // The kind test must stay ahead of the cast, and short-circuiting keeps the data read from
    // running on another kind. A same-named element of another kind gives -1, with no further
    // search.
    if (element != nullptr && element->kind == kLayerElementBackground &&
        static_cast<const BackgroundElement*>(element)->data != nullptr)
        result = RValue_MakeReal(element->id);
}

// Takes a layer and an element, unlike the setters and getters, which find the element without
// being told its layer.
LAYER_HANDLER(F_LayerBackgroundExists)
{
    result = RValue_MakeReal(0.0);
    if (!LayerArgs_Check(argc, 2, "layer_background_exists() - wrong number of arguments"))
        return;
    result = RValue_MakeReal(LayerArgs_ElementExists(LayerArgs_Room(), args[0], args[1], kLayerElementBackground));
}

// Returns the id of the new element, or -1 when the argument count or the layer is wrong. Unlike a
// failed element lookup in the setters, a missing layer raises a runtime error.
LAYER_HANDLER(F_LayerBackgroundCreate)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 2, "layer_background_create() - wrong number of arguments"))
        return;
    // Kept in a local so that the layer is looked up in, and the element added to, the same room.
    CRoomLayers* room = LayerArgs_Room();
    CLayerRecord* layer = LayerArgs_Layer(room, args[0]);
    if (layer == nullptr)
    {
        RaiseRuntimeError("%s", "layer_background_create() - could not find specified layer in current room");
        return;
    }
    // Allocation waits until the layer is known to exist, so the error path above has nothing to
    // release.
    BackgroundElement* element = RoomLayers_NewBackgroundElement();
    // The record is attached before the element joins the layer, so the element is not listed
    // there without its data.
    element->data = NewBackgroundData(ZkGI32(args, 1));
    result = RValue_MakeReal(LayerArgs_AddElement(room, layer, element));
}

// The result is -1 whether or not an element was destroyed.
LAYER_HANDLER(F_LayerBackgroundDestroy)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 1, "layer_background_destroy() - wrong number of arguments"))
        return;
    LayerArgs_DestroyElement(LayerArgs_Room(), args[0]);
}

// ---- Setters --------------------------------------------------------------------------

LAYER_HANDLER(F_LayerBackgroundVisible)
{
    SetBackground(result, argc, args, "layer_background_visible() - wrong number of arguments",
                  [](BackgroundLayerData& d, RValue* a) { d.visible = ZkGB(a, kArgValue); });
}

LAYER_HANDLER(F_LayerBackgroundHTiled)
{
    SetBackground(result, argc, args, "layer_background_htiled() - wrong number of arguments",
                  [](BackgroundLayerData& d, RValue* a) { d.hTiled = ZkGB(a, kArgValue); });
}

LAYER_HANDLER(F_LayerBackgroundVTiled)
{
    SetBackground(result, argc, args, "layer_background_vtiled() - wrong number of arguments",
                  [](BackgroundLayerData& d, RValue* a) { d.vTiled = ZkGB(a, kArgValue); });
}

LAYER_HANDLER(F_LayerBackgroundXScale)
{
    SetBackground(result, argc, args, "layer_background_xscale() - wrong number of arguments",
                  [](BackgroundLayerData& d, RValue* a) { d.xScale = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerBackgroundYScale)
{
    SetBackground(result, argc, args, "layer_background_yscale() - wrong number of arguments",
                  [](BackgroundLayerData& d, RValue* a) { d.yScale = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerBackgroundStretch)
{
    SetBackground(result, argc, args, "layer_background_stretch() - wrong number of arguments",
                  [](BackgroundLayerData& d, RValue* a) { d.stretch = ZkGB(a, kArgValue); });
}

// The colour is read as a signed integer and reinterpreted as 32 unsigned bits, so an argument of
// -1 is stored as 4294967295.
LAYER_HANDLER(F_LayerBackgroundBlend)
{
    SetBackground(result, argc, args, "layer_background_blend() - wrong number of arguments",
                  [](BackgroundLayerData& d, RValue* a) { d.colour = static_cast<uint32_t>(ZkGI32(a, kArgValue)); });
}

LAYER_HANDLER(F_LayerBackgroundAlpha)
{
    SetBackground(result, argc, args, "layer_background_alpha() - wrong number of arguments",
                  [](BackgroundLayerData& d, RValue* a) { d.alpha = ZkGF(a, kArgValue); });
}

// The frame, truncated, wraps into the sprite's frames; with no frames it is
// kept as it is.
LAYER_HANDLER(F_LayerBackgroundIndex)
{
    SetBackground(result, argc, args, "layer_background_index() - wrong number of arguments",
                  [](BackgroundLayerData& d, RValue* a)
                  {
                      // Truncation goes toward zero and comes before the wrap: with 4 frames, 5.9
                      // becomes 5 and is stored as 1.
                      const float frame = std::trunc(ZkGF(a, kArgValue));
                      // The count belongs to the sprite the element has now, so a script that
                      // changes both should set the sprite before the index.
                      const int32_t frames = LayerElement_SpriteFrameCount(d.sprite);
                      // The test for a positive count keeps the remainder from being taken by
                      // zero, for instance when the element has no usable sprite.
                      d.imageIndex = frames > 0 ? PositiveFmod(frame, static_cast<float>(frames)) : frame;
                  });
}

LAYER_HANDLER(F_LayerBackgroundSpeed)
{
    SetBackground(result, argc, args, "layer_background_speed() - wrong number of arguments",
                  [](BackgroundLayerData& d, RValue* a) { d.imageSpeed = ZkGF(a, kArgValue); });
}

// Also registered as layer_background_change.
LAYER_HANDLER(F_LayerBackgroundSprite)
{
    // Changes the sprite field alone. The image index keeps its old value and is not wrapped again
    // to the new sprite's frame count.
    SetBackground(result, argc, args, "layer_background_sprite() - wrong number of arguments",
                  [](BackgroundLayerData& d, RValue* a) { d.sprite = ZkGI32(a, kArgValue); });
}

// ---- Getters --------------------------------------------------------------------------

LAYER_HANDLER(F_LayerBackgroundGetVisible)
{
    // Flags are reduced to exactly 1 or 0, whatever nonzero value the record holds.
    GetBackground(result, argc, args, 1.0, "layer_background_get_visible() - wrong number of arguments",
                  [](const BackgroundLayerData& d) { return d.visible != 0 ? 1.0 : 0.0; });
}

LAYER_HANDLER(F_LayerBackgroundGetSprite)
{
    GetBackground(result, argc, args, -1.0, "layer_background_get_sprite() - wrong number of arguments",
                  [](const BackgroundLayerData& d) { return double(d.sprite); });
}

LAYER_HANDLER(F_LayerBackgroundGetHTiled)
{
    GetBackground(result, argc, args, 0.0, "layer_background_get_htiled() - wrong number of arguments",
                  [](const BackgroundLayerData& d) { return d.hTiled != 0 ? 1.0 : 0.0; });
}

LAYER_HANDLER(F_LayerBackgroundGetVTiled)
{
    GetBackground(result, argc, args, 0.0, "layer_background_get_vtiled() - wrong number of arguments",
                  [](const BackgroundLayerData& d) { return d.vTiled != 0 ? 1.0 : 0.0; });
}

LAYER_HANDLER(F_LayerBackgroundGetXScale)
{
    GetBackground(result, argc, args, 1.0, "layer_background_get_xscale() - wrong number of arguments",
                  [](const BackgroundLayerData& d) { return double(d.xScale); });
}

LAYER_HANDLER(F_LayerBackgroundGetYScale)
{
    GetBackground(result, argc, args, 1.0, "layer_background_get_yscale() - wrong number of arguments",
                  [](const BackgroundLayerData& d) { return double(d.yScale); });
}

LAYER_HANDLER(F_LayerBackgroundGetStretch)
{
    GetBackground(result, argc, args, 0.0, "layer_background_get_stretch() - wrong number of arguments",
                  [](const BackgroundLayerData& d) { return d.stretch != 0 ? 1.0 : 0.0; });
}

LAYER_HANDLER(F_LayerBackgroundGetBlend)
{
    // The fallback of 0 is also a valid colour, so a result of 0 does not prove that the element
    // is missing.
    GetBackground(result, argc, args, 0.0, "layer_background_get_blend() - wrong number of arguments",
                  [](const BackgroundLayerData& d) { return double(d.colour); });
}

LAYER_HANDLER(F_LayerBackgroundGetAlpha)
{
    GetBackground(result, argc, args, 0.0, "layer_background_get_alpha() - wrong number of arguments",
                  [](const BackgroundLayerData& d) { return double(d.alpha); });
}

LAYER_HANDLER(F_LayerBackgroundGetIndex)
{
    // Reports the stored image index unchanged, including any fraction it may hold; wrapping and
    // truncation happen in the setter.
    GetBackground(result, argc, args, -1.0, "layer_background_get_index() - wrong number of arguments",
                  [](const BackgroundLayerData& d) { return double(d.imageIndex); });
}

LAYER_HANDLER(F_LayerBackgroundGetSpeed)
{
    GetBackground(result, argc, args, 0.0, "layer_background_get_speed() - wrong number of arguments",
                  [](const BackgroundLayerData& d) { return double(d.imageSpeed); });
}
