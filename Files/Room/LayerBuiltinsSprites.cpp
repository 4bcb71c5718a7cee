// The sprite element built-ins: finding, creating and destroying sprite
// elements and reading and writing their settings. An element of another
// kind is left alone and the call keeps its default result.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerTypes.h"

// Most handlers here are one call to SetSprite or GetSprite with a default result, a count message
// and a small lambda that touches one field. Those templates store the default, check the count,
// resolve the element through SpriteOf and run the lambda if a sprite element was found. Finding,
// creating and destroying do not fit that shape and call the shared helpers directly. The room is
// looked up again in each call, so nothing is held between script calls.
#define LAYER_HANDLER(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

namespace
{

constexpr int kArgElement = 0;
constexpr int kArgValue = 1;

// Null covers both an unknown id and an element of another kind, so callers need a single test
// before they use the pointer.
SpriteElement* SpriteOf(const RValue& value)
{
    return static_cast<SpriteElement*>(LayerArgs_ElementOfKind(LayerArgs_Room(), value, kLayerElementSprite));
}

// Default `fallback`, two arguments (element, value); `set` changes a found
// element.
template <typename Set>
void SetSprite(RValue& result, int argc, RValue* args, double fallback, const char* message, Set set)
{
    // The default is stored before the count check, so the result is defined on every way out.
    // Nothing overwrites it later: a setter returns the same number whether or not it changed an
    // element.
    result = RValue_MakeReal(fallback);
    if (!LayerArgs_Check(argc, 2, message))
        return;
    // The whole argument array goes to the lambda, which lets each setter read its value as an
    // integer or a float as its field needs.
    if (SpriteElement* element = SpriteOf(args[kArgElement]))
        set(*element, args);
}

// Default `fallback`, one argument (element); `get` reads a found element.
template <typename Get>
void GetSprite(RValue& result, int argc, RValue* args, double fallback, const char* message, Get get)
{
    // A script cannot tell a default from a real setting of the same value; a default of 0 for a
    // position looks just like an element placed at 0.
    result = RValue_MakeReal(fallback);
    if (!LayerArgs_Check(argc, 1, message))
        return;
    if (const SpriteElement* element = SpriteOf(args[kArgElement]))
        result = RValue_MakeReal(get(*element));
}

} // namespace

// Searches by name within one layer and answers with the element id, or -1 when the layer or the
// name is not found.
LAYER_HANDLER(F_LayerSpriteGetId)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 2, "layer_sprite_get_id() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgs_Layer(LayerArgs_Room(), args[0]);
    if (layer == nullptr)
        return;
    const LayerElement* element = CLayerRecord_FindElementByName(layer, ZkGS(args, 1));
    // The kind is tested after the name search, so if the element found under that name is of
    // another kind the result stays -1 and no second search is made.
    if (element != nullptr && element->kind == kLayerElementSprite)
        result = RValue_MakeReal(element->id);
}

LAYER_HANDLER(F_LayerSpriteExists)
{
    result = RValue_MakeReal(0.0);
    if (!LayerArgs_Check(argc, 2, "layer_sprite_exists() - wrong number of arguments"))
        return;
    // Takes the layer first and the element second; an element that stands on a different layer
    // gives 0.
    result = RValue_MakeReal(LayerArgs_ElementExists(LayerArgs_Room(), args[0], args[1], kLayerElementSprite));
}

LAYER_HANDLER(F_LayerSpriteCreate)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 4, "layer_sprite_create() - wrong number of arguments"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    CLayerRecord* layer = LayerArgs_Layer(room, args[0]);
    if (layer == nullptr)
    {
        // Unlike the lookups above, a missing layer raises a runtime error here. This happens
        // before an element is made, so no element is left without an owner.
        RaiseRuntimeError("%s", "layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // The fields are filled in before the element joins the layer, so it is already placed and has
    // its sprite when LayerArgs_AddElement passes it on. Settings not given here keep what
    // RoomLayers_NewSpriteElement set.
    SpriteElement* element = RoomLayers_NewSpriteElement();
    element->x = ZkGF(args, 1);
    element->y = ZkGF(args, 2);
    element->sprite = ZkGI32(args, 3);
    result = RValue_MakeReal(LayerArgs_AddElement(room, layer, element));
}

LAYER_HANDLER(F_LayerSpriteDestroy)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 1, "layer_sprite_destroy() - wrong number of arguments"))
        return;
    // The result stays -1 whether or not an element was removed, and an unknown id is ignored.
    // Removing the last element can also remove the layer, if that is a managed one.
    LayerArgs_DestroyElement(LayerArgs_Room(), args[0]);
}

// ---- Setters --------------------------------------------------------------------------

LAYER_HANDLER(F_LayerSpriteChange)
{
    SetSprite(result, argc, args, -1.0, "layer_sprite_change() - wrong number of arguments",
              [](SpriteElement& e, RValue* a) { e.sprite = ZkGI32(a, kArgValue); });
}

// The frame goes through SpriteElement_SetFrame instead of a plain field write. The result of this
// setter is 0, where the other sprite setters give -1.
LAYER_HANDLER(F_LayerSpriteIndex)
{
    SetSprite(result, argc, args, 0.0, "layer_sprite_index() - wrong number of arguments",
              [](SpriteElement& e, RValue* a) { SpriteElement_SetFrame(&e, ZkGF(a, kArgValue)); });
}

LAYER_HANDLER(F_LayerSpriteSpeed)
{
    SetSprite(result, argc, args, -1.0, "layer_sprite_speed() - wrong number of arguments",
              [](SpriteElement& e, RValue* a) { e.imageSpeed = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerSpriteXScale)
{
    SetSprite(result, argc, args, -1.0, "layer_sprite_xscale() - wrong number of arguments",
              [](SpriteElement& e, RValue* a) { e.xScale = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerSpriteYScale)
{
    SetSprite(result, argc, args, -1.0, "layer_sprite_yscale() - wrong number of arguments",
              [](SpriteElement& e, RValue* a) { e.yScale = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerSpriteAngle)
{
    SetSprite(result, argc, args, -1.0, "layer_sprite_angle() - wrong number of arguments",
              [](SpriteElement& e, RValue* a) { e.angle = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerSpriteBlend)
{
    // The integer is kept bit for bit as unsigned, so -1 is stored as 4294967295, and
    // layer_sprite_get_blend then returns 4294967295 and not -1.
    SetSprite(result, argc, args, -1.0, "layer_sprite_blend() - wrong number of arguments",
              [](SpriteElement& e, RValue* a) { e.colour = static_cast<uint32_t>(ZkGI32(a, kArgValue)); });
}

LAYER_HANDLER(F_LayerSpriteAlpha)
{
    SetSprite(result, argc, args, -1.0, "layer_sprite_alpha() - wrong number of arguments",
              [](SpriteElement& e, RValue* a) { e.alpha = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerSpriteX)
{
    SetSprite(result, argc, args, -1.0, "layer_sprite_x() - wrong number of arguments",
              [](SpriteElement& e, RValue* a) { e.x = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerSpriteY)
{
    SetSprite(result, argc, args, -1.0, "layer_sprite_y() - wrong number of arguments",
              [](SpriteElement& e, RValue* a) { e.y = ZkGF(a, kArgValue); });
}

// ---- Getters --------------------------------------------------------------------------

LAYER_HANDLER(F_LayerSpriteGetSprite)
{
    // Here -1 stands for no sprite element, but it is also what an element whose sprite was set to
    // -1 gives.
    GetSprite(result, argc, args, -1.0, "layer_sprite_get_sprite() - wrong number of arguments",
              [](const SpriteElement& e) { return double(e.sprite); });
}

LAYER_HANDLER(F_LayerSpriteGetIndex)
{
    GetSprite(result, argc, args, -1.0, "layer_sprite_get_index() - wrong number of arguments",
              [](const SpriteElement& e) { return double(e.imageIndex); });
}

LAYER_HANDLER(F_LayerSpriteGetSpeed)
{
    GetSprite(result, argc, args, 0.0, "layer_sprite_get_speed() - wrong number of arguments",
              [](const SpriteElement& e) { return double(e.imageSpeed); });
}

LAYER_HANDLER(F_LayerSpriteGetXScale)
{
    // The default for both scale getters is 1, the neutral factor, so a script that multiplies by
    // the result is unaffected when there is no such element.
    GetSprite(result, argc, args, 1.0, "layer_sprite_get_xscale() - wrong number of arguments",
              [](const SpriteElement& e) { return double(e.xScale); });
}

LAYER_HANDLER(F_LayerSpriteGetYScale)
{
    GetSprite(result, argc, args, 1.0, "layer_sprite_get_yscale() - wrong number of arguments",
              [](const SpriteElement& e) { return double(e.yScale); });
}

LAYER_HANDLER(F_LayerSpriteGetAngle)
{
    GetSprite(result, argc, args, 0.0, "layer_sprite_get_angle() - wrong number of arguments",
              [](const SpriteElement& e) { return double(e.angle); });
}

LAYER_HANDLER(F_LayerSpriteGetBlend)
{
    // The unsigned colour is widened to double, which holds all 32-bit values exactly.
    GetSprite(result, argc, args, 0.0, "layer_sprite_get_blend() - wrong number of arguments",
              [](const SpriteElement& e) { return double(e.colour); });
}

LAYER_HANDLER(F_LayerSpriteGetAlpha)
{
    GetSprite(result, argc, args, 0.0, "layer_sprite_get_alpha() - wrong number of arguments",
              [](const SpriteElement& e) { return double(e.alpha); });
}

LAYER_HANDLER(F_LayerSpriteGetX)
{
    GetSprite(result, argc, args, 0.0, "layer_sprite_get_x() - wrong number of arguments",
              [](const SpriteElement& e) { return double(e.x); });
}

LAYER_HANDLER(F_LayerSpriteGetY)
{
    GetSprite(result, argc, args, 0.0, "layer_sprite_get_y() - wrong number of arguments",
              [](const SpriteElement& e) { return double(e.y); });
}
