// A template room's layers built from its ROOM record (through the checked
// reader: every word and list is range-checked against the image), and their
// copy into the live room at each room start.
#include "Files/Room/LayerData.h"
#include "Files/Room/Layer.h"
#include "Files/Room/LayerInternal.h"
#include "Files/Room/LayerProxy.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/IdCounters.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace
{

// Serves both blend words and parsed effect colours: a byte of 128 becomes 128/255, about 0.502,
// and 255 becomes exactly 1.0.
constexpr float kByteScale = 255.0f;
constexpr int32_t kAlphaShift = 24;
constexpr const char* kScriptBeginName = "layer_script_begin";
constexpr const char* kScriptEndName = "layer_script_end";
constexpr const char* kInvalidScriptReference = "%s :: invalid script reference";

// The index counts words, not bytes, so record field constants can be passed as they are. Nothing
// is checked here: the offset is only as good as the range check on the record or the reader's own
// failure flag.
uint32_t Word(uint32_t base, uint32_t index)
{
    return base + index * kLayerDataWordSize;
}

// Splits a packed blend word into its colour bits and an alpha from the top byte. The word is
// unsigned, so the shift brings in zeros: 0x80FFFFFF gives alpha 128/255 and never a negative
// value.
void BlendToColour(uint32_t blend, uint32_t* colour, float* alpha)
{
    *colour = blend & kLayerBlendColourMask;
    *alpha = static_cast<float>(blend >> kAlphaShift) / kByteScale;
}

// ---- Reading a layer's content ----------------------------------------------------

void AddDataElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element)
{
    // Content records are given their element ids here, from the template room's counter.
    // CopyElement keeps the id, so a live element answers to the same id as its template at each
    // room start.
    element->id = RoomLayers_NewElementId(room);
    RoomLayers_InsertElement(room, layer, element);
}

void ReadBackground(CRoomLayers* room, CLayerRecord* layer, GameDataReader& r, uint32_t at)
{
    // One check covers the whole record before anything is allocated, so a record that runs out of
    // range adds no element.
    if (!GameDataReader_CheckAt(&r, at, kLayerBackgroundWords * kLayerDataWordSize))
        return;
    BackgroundElement* element = RoomLayers_NewBackgroundElement();
    // Zeroed, so a field not set below starts at 0. The block belongs to this one element;
    // CopyElement gives each live background its own.
    BackgroundLayerData* d = static_cast<BackgroundLayerData*>(ZK_ALLOC_ZEROED(sizeof(BackgroundLayerData)));
    d->visible = GameDataReader_I32At(&r, Word(at, kLayerBackgroundVisible)) != 0;
    d->foreground = GameDataReader_I32At(&r, Word(at, kLayerBackgroundForeground)) != 0;
    d->sprite = GameDataReader_I32At(&r, Word(at, kLayerBackgroundSprite));
    d->hTiled = GameDataReader_I32At(&r, Word(at, kLayerBackgroundTileH)) != 0;
    d->vTiled = GameDataReader_I32At(&r, Word(at, kLayerBackgroundTileV)) != 0;
    d->stretch = GameDataReader_I32At(&r, Word(at, kLayerBackgroundStretch)) != 0;
    BlendToColour(GameDataReader_U32At(&r, Word(at, kLayerBackgroundBlend)), &d->colour, &d->alpha);
    d->imageIndex = GameDataReader_F32At(&r, Word(at, kLayerBackgroundFrame));
    d->imageSpeed = GameDataReader_F32At(&r, Word(at, kLayerBackgroundSpeed));
    d->speedType = GameDataReader_I32At(&r, Word(at, kLayerBackgroundSpeedType));
    // The scale is not read from the record, so every loaded background starts at its natural
    // size.
    d->xScale = 1.0f;
    d->yScale = 1.0f;
    element->data = d;
    // The element shares the layer's name pointer; no text is copied.
    element->name = layer->name;
    AddDataElement(room, layer, element);
}

void ReadInstances(CRoomLayers* room, CLayerRecord* layer, GameDataReader& r, uint32_t at)
{
    const int32_t count = GameDataReader_I32At(&r, at);
    // The count is widened to 64 bits before the multiplication. In 32 bits, 0x40000000 four-byte
    // words would wrap to 0 bytes and pass the check. A count of zero or less just leaves the
    // layer empty and is not reported as a failure.
    if (r.failed || count <= 0 ||
        !GameDataReader_CheckAt(&r, at + kLayerDataWordSize, static_cast<uint64_t>(count) * kLayerDataWordSize))
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        InstanceElement* element = RoomLayers_NewInstanceElement();
        // Word 0 holds the count, so entry i sits at word 1 + i.
        element->instanceId = GameDataReader_I32At(&r, Word(at, 1u + static_cast<uint32_t>(i)));
        AddDataElement(room, layer, element);
    }
}

// A list of record offsets: count, then offsets; `read` gets each record.
template <typename F> void ReadOffsetList(GameDataReader& r, uint32_t at, F read)
{
    // A zero offset means the list is absent, which is not a failure.
    if (at == 0)
        return;
    const int32_t count = GameDataReader_I32At(&r, at);
    if (r.failed || count <= 0 ||
        !GameDataReader_CheckAt(&r, at + kLayerDataWordSize, static_cast<uint64_t>(count) * kLayerDataWordSize))
        return;
    // The check above covers only the offsets, not the records they point to, so `read` has to
    // check its own record. Once one of them fails the reader, the rest of the list is left
    // unread.
    for (int32_t i = 0; i < count && !r.failed; ++i)
    {
        const uint32_t record = GameDataReader_U32At(&r, Word(at, 1u + static_cast<uint32_t>(i)));
        read(record);
    }
}

void ReadTile(CRoomLayers* room, CLayerRecord* layer, GameDataReader& r, uint32_t at)
{
    if (!GameDataReader_CheckAt(&r, at, kLayerTileWords * kLayerDataWordSize))
        return;
    TileElement* e = RoomLayers_NewTileElement();
    // Visibility and angle are not read from the record: every loaded tile starts visible and
    // unrotated. Position is stored as whole numbers and converted, while the scales are stored as
    // floats.
    e->visible = 1;
    e->x = static_cast<float>(GameDataReader_I32At(&r, Word(at, kLayerTileX)));
    e->y = static_cast<float>(GameDataReader_I32At(&r, Word(at, kLayerTileY)));
    e->tileset = GameDataReader_I32At(&r, Word(at, kLayerTileTileset));
    e->regionX = GameDataReader_I32At(&r, Word(at, kLayerTileRegionX));
    e->regionY = GameDataReader_I32At(&r, Word(at, kLayerTileRegionY));
    e->width = GameDataReader_I32At(&r, Word(at, kLayerTileWidth));
    e->height = GameDataReader_I32At(&r, Word(at, kLayerTileHeight));
    e->xScale = GameDataReader_F32At(&r, Word(at, kLayerTileXScale));
    e->yScale = GameDataReader_F32At(&r, Word(at, kLayerTileYScale));
    BlendToColour(GameDataReader_U32At(&r, Word(at, kLayerTileBlend)), &e->colour, &e->alpha);
    e->angle = 0.0f;
    AddDataElement(room, layer, e);
}

// Sprite and sequence records share one layout.
struct AssetRecord
{
    // The pointer the reader returned. It is handed on to the element without a copy.
    const char* name;
    int32_t index;
    float x;
    float y;
    float xScale;
    float yScale;
    // Still packed; the caller splits it with BlendToColour once it has an element to fill.
    uint32_t blend;
    // Becomes the image speed of a sprite, but the speed scale of a sequence.
    float speed;
    int32_t speedType;
    // Becomes both the image index and the head position of a sprite, and only the head position
    // of a sequence.
    float frame;
    float rotation;
};

// Fills `out` from one record and returns false if the range check or any read failed, the name
// included. `out` may then be partly filled, so the callers drop it before they create an element.
bool ReadAssetRecord(GameDataReader& r, uint32_t at, AssetRecord* out)
{
    if (!GameDataReader_CheckAt(&r, at, kLayerAssetWords * kLayerDataWordSize))
        return false;
    out->name = GameDataReader_String(&r, GameDataReader_U32At(&r, Word(at, kLayerAssetName)));
    out->index = GameDataReader_I32At(&r, Word(at, kLayerAssetIndex));
    out->x = static_cast<float>(GameDataReader_I32At(&r, Word(at, kLayerAssetX)));
    out->y = static_cast<float>(GameDataReader_I32At(&r, Word(at, kLayerAssetY)));
    out->xScale = GameDataReader_F32At(&r, Word(at, kLayerAssetXScale));
    out->yScale = GameDataReader_F32At(&r, Word(at, kLayerAssetYScale));
    out->blend = GameDataReader_U32At(&r, Word(at, kLayerAssetBlend));
    out->speed = GameDataReader_F32At(&r, Word(at, kLayerAssetSpeed));
    out->speedType = GameDataReader_I32At(&r, Word(at, kLayerAssetSpeedType));
    out->frame = GameDataReader_F32At(&r, Word(at, kLayerAssetFrame));
    out->rotation = GameDataReader_F32At(&r, Word(at, kLayerAssetRotation));
    return !r.failed;
}

void ReadSprite(CRoomLayers* room, CLayerRecord* layer, GameDataReader& r, uint32_t at)
{
    AssetRecord a{};
    if (!ReadAssetRecord(r, at, &a))
        return;
    SpriteElement* e = RoomLayers_NewSpriteElement();
    e->name = a.name;
    e->sprite = a.index;
    e->x = a.x;
    e->y = a.y;
    e->xScale = a.xScale;
    e->yScale = a.yScale;
    e->speedType = a.speedType;
    e->imageSpeed = a.speed;
    e->imageIndex = a.frame;
    // Playback starts at the stored frame and runs forwards. CopyElement sets the same two fields
    // again, so that every room start begins from the image index.
    e->headPosition = a.frame;
    e->headDirection = 1.0f;
    e->angle = a.rotation;
    BlendToColour(a.blend, &e->colour, &e->alpha);
    AddDataElement(room, layer, e);
}

void ReadSequence(CRoomLayers* room, CLayerRecord* layer, GameDataReader& r, uint32_t at)
{
    AssetRecord a{};
    if (!ReadAssetRecord(r, at, &a))
        return;
    SequenceElement* e = RoomLayers_NewSequenceElement();
    e->name = a.name;
    e->sequence = a.index;
    e->x = a.x;
    e->y = a.y;
    e->xScale = a.xScale;
    e->yScale = a.yScale;
    e->speedType = a.speedType;
    e->speedScale = a.speed;
    e->headPosition = a.frame;
    e->angle = a.rotation;
    // Set to -1 on the template; the struct copy in CopyElement carries the value into the live
    // element.
    e->sequenceInstance = -1;
    BlendToColour(a.blend, &e->colour, &e->alpha);
    AddDataElement(room, layer, e);
}

void ReadAssets(CRoomLayers* room, CLayerRecord* layer, GameDataReader& r, uint32_t at)
{
    if (!GameDataReader_CheckAt(&r, at, kLayerAssetListWords * kLayerDataWordSize))
        return;
    // All three offsets are taken before any list is read. The lists then run as tiles, sprites,
    // sequences, and that order decides both the element ids and the order of insertion.
    const uint32_t tiles = GameDataReader_U32At(&r, Word(at, 0));
    const uint32_t sprites = GameDataReader_U32At(&r, Word(at, 1));
    const uint32_t sequences = GameDataReader_U32At(&r, Word(at, 2));
    ReadOffsetList(r, tiles, [&](uint32_t record) { ReadTile(room, layer, r, record); });
    ReadOffsetList(r, sprites, [&](uint32_t record) { ReadSprite(room, layer, r, record); });
    ReadOffsetList(r, sequences, [&](uint32_t record) { ReadSequence(room, layer, r, record); });
}

void ReadTilemap(CRoomLayers* room, CLayerRecord* layer, GameDataReader& r, uint32_t at)
{
    // These three reads have no range check in front of them. They rely on the reader's failure
    // flag, which is tested once after the last of them.
    const int32_t tileset = GameDataReader_I32At(&r, Word(at, 0));
    const int32_t width = GameDataReader_I32At(&r, Word(at, 1));
    const int32_t height = GameDataReader_I32At(&r, Word(at, 2));
    // A negative tileset gives a layer without a tilemap element and does not fail the reader, so
    // the room goes on loading.
    if (r.failed || tileset < 0)
        return;
    // Must come before the size is computed: a width of -1 cast to 64 bits unsigned would become
    // an enormous number.
    if (width < 0 || height < 0)
    {
        GameDataReader_Fail(&r, "tilemap with a negative size");
        return;
    }
    const uint32_t cellsAt = Word(at, kLayerTilemapHeadWords);
    // Computed in 64 bits, where two non-negative 32-bit sizes times four bytes cannot overflow. A
    // map of 20 by 15 cells needs 300 words, or 1200 bytes.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * sizeof(uint32_t);
    // The template's cells are used in place, so they must be addressable
    // as 32-bit words.
    if (!GameDataReader_CheckAt(&r, cellsAt, bytes))
        return;
    // The test is made on the address and not on the offset, because alignment also depends on
    // where the image itself lies in memory.
    if ((reinterpret_cast<uintptr_t>(r.image + cellsAt) % alignof(uint32_t)) != 0)
    {
        GameDataReader_Fail(&r, "tilemap cells not word-aligned");
        return;
    }
    TilemapElement* e = RoomLayers_NewTilemapElement();
    e->tileset = tileset;
    e->width = width;
    e->height = height;
    // The pointer leads into the image, so the template does not own its cells; CopyElement
    // allocates separate ones for the live room. A map with no cells holds null, which CopyElement
    // accepts.
    e->cells = bytes > 0 ? reinterpret_cast<uint32_t*>(r.image + cellsAt) : nullptr;
    e->tileMask = kTilemapDefaultMask;
    e->name = layer->name;
    AddDataElement(room, layer, e);
}

// ---- Effect descriptions ----------------------------------------------------------

struct EffectProperty
{
    int32_t type;
    // Identifies the parameter: neighbouring properties belong together when their offsets match.
    // The text of the names is not compared.
    uint32_t nameOffset;
    const char* name;
    const char* value;
};

// Decides which properties become parameter values. Those without a value are dropped, and so are
// image references: the suffix is looked for anywhere in the text, so "noise.png" yields no
// parameter.
bool Qualifies(const EffectProperty& p)
{
    return p.value != nullptr && std::strstr(p.value, ".png") == nullptr && std::strstr(p.value, ".jpg") == nullptr;
}

// Grows the parameter's array and puts the new entries behind the old ones. valueCount counts
// entries and not bytes: with four floats present, a second colour goes in at byte 16, the array
// grows to 32 bytes and the count becomes 8. A new parameter is zeroed, so its first call starts
// at offset 0.
void AppendValues(LayerEffectParam* param, const void* values, int32_t count, size_t entrySize)
{
    const size_t old = static_cast<size_t>(param->valueCount) * entrySize;
    param->values = ZK_REALLOC(param->values, old + static_cast<size_t>(count) * entrySize);
    std::memcpy(static_cast<uint8_t*>(param->values) + old, values, static_cast<size_t>(count) * entrySize);
    param->valueCount += count;
}

// Wraps the text in a string value so that the runtime's own conversion reads the number. The
// result is taken before the reference is dropped, since the conversion needs the string.
float TextToFloat(const char* text)
{
    RValue v{};
    RValue_InitString(&v, text);
    const double x = RValue_ToReal(&v);
    RValue_DropRef(&v);
    return static_cast<float>(x);
}

void FillProperty(LayerEffectParam* param, const EffectProperty& p)
{
    if (p.type == kLayerPropertyColour)
    {
        float rgba[kLayerColourValues] = {};
        // The return value is not needed: a text that does not start with '#' leaves four zeros,
        // so the parameter still gets its full set of values.
        LayerEffect_ParseColour(p.value, rgba);
        AppendValues(param, rgba, kLayerColourValues, sizeof(float));
    }
    else if (p.type == kLayerPropertyText)
    {
        // The array stores the pointer to this copy, so the parameter owns the text.
        // LayerEffectInfo_Free releases each one.
        char* copy = MemoryManager_CopyText(p.value);
        AppendValues(param, &copy, 1, sizeof(char*));
    }
    else
    {
        const float x = TextToFloat(p.value);
        AppendValues(param, &x, 1, sizeof(float));
    }
}

// Collects the qualifying properties in a scratch array, counts the parameters they form, then
// fills them. A block is returned even when the reader fails part way; it holds what was read
// until then, and the failure shows in the reader's flag.
LayerEffectInfo* ReadEffect(GameDataReader& r, uint32_t typeOffset, uint32_t propsAt, int32_t count)
{
    LayerEffectInfo* info = static_cast<LayerEffectInfo*>(ZK_ALLOC_ZEROED(sizeof(LayerEffectInfo)));
    info->typeName = MemoryManager_CopyText(GameDataReader_String(&r, typeOffset));
    info->singleLayer = 1;
    // At least one entry is requested, so a count of zero never asks for an empty block.
    EffectProperty* props = static_cast<EffectProperty*>(
        ZK_ALLOC_ZEROED(static_cast<size_t>(count > 0 ? count : 1) * sizeof(EffectProperty)));
    int32_t qualifying = 0;
    for (int32_t i = 0; i < count && !r.failed; ++i)
    {
        const uint32_t at = Word(propsAt, static_cast<uint32_t>(i) * kLayerPropertyWords);
        EffectProperty p{};
        p.type = GameDataReader_I32At(&r, Word(at, 0));
        p.nameOffset = GameDataReader_U32At(&r, Word(at, 1));
        p.name = GameDataReader_String(&r, p.nameOffset);
        p.value = GameDataReader_String(&r, GameDataReader_U32At(&r, Word(at, 2)));
        if (Qualifies(p))
            props[qualifying++] = p;
    }
    // One parameter per run of qualifying properties sharing a name offset:
    // counted the way they are filled, so that a name that comes back later
    // (or that an image property used first) can never fill past the array.
    int32_t params = 0;
    // Example: qualifying name offsets 40, 40, 72, 40 form three parameters, the first with the
    // values of two properties. The second run of 40 does not rejoin the first.
    for (int32_t i = 0; i < qualifying; ++i)
    {
        if (i == 0 || props[i].nameOffset != props[i - 1].nameOffset)
            ++params;
    }
    info->paramCount = params;
    info->params = static_cast<LayerEffectParam*>(
        ZK_ALLOC_ZEROED(static_cast<size_t>(params > 0 ? params : 1) * sizeof(LayerEffectParam)));
    int32_t current = -1;
    for (int32_t i = 0; i < qualifying; ++i)
    {
        if (i == 0 || props[i].nameOffset != props[i - 1].nameOffset)
        {
            ++current;
            int32_t size = 0;
            int32_t per = 0;
            info->params[current].name = MemoryManager_CopyText(props[i].name);
            // The first property of a run decides the value type of the whole parameter. The size
            // and the values per property are not used here.
            info->params[current].valueType = LayerEffectParam_TypeInfo(props[i].type, &size, &per);
        }
        FillProperty(&info->params[current], props[i]);
    }
    // Only the scratch array goes: names and values were copied or converted while the parameters
    // were filled.
    ZK_FREE(props);
    return info;
}

// ---- One layer record --------------------------------------------------------------

CLayerRecord* ReadLayer(CRoomLayers* room, GameDataReader& r, uint32_t at)
{
    // Every test that can reject the record stands before the layer is allocated, so a null return
    // leaves the room unchanged.
    if (!GameDataReader_CheckAt(&r, at, kLayerRecordHeadWords * kLayerDataWordSize))
        return nullptr;
    const char* name = GameDataReader_String(&r, GameDataReader_U32At(&r, Word(at, kLayerRecordName)));
    const int32_t propertyCount = GameDataReader_I32At(&r, Word(at, kLayerRecordPropertyCount));
    if (r.failed)
        return nullptr;
    if (propertyCount < 0)
    {
        GameDataReader_Fail(&r, "layer with a negative property count");
        return nullptr;
    }
    const uint32_t propsAt = Word(at, kLayerRecordHeadWords);
    // Checking all properties here lets ReadEffect walk them without a range check of its own.
    if (!GameDataReader_CheckAt(&r, propsAt,
                                static_cast<uint64_t>(propertyCount) * kLayerPropertyWords * kLayerDataWordSize))
        return nullptr;

    // New layers take ids above every loaded one: a loaded id leaves room
    // to count on. -1 means "no layer" to the layer functions.
    const int32_t id = GameDataReader_I32At(&r, Word(at, kLayerRecordId));
    // The ceiling itself is still accepted.
    if (id < 0 || id > kIdCounterFileCeiling)
    {
        GameDataReader_Fail(&r, "layer id out of range");
        return nullptr;
    }
    // The layer functions find a layer by its id: a second layer of one id
    // in a room could never be told apart from the first.
    if (RoomLayers_FindLayer(room, id) != nullptr)
    {
        GameDataReader_Fail(&r, "layer id twice in one room");
        return nullptr;
    }
    // From here on the layer always reaches the room, even if a later read fails, so the room owns
    // it and it cannot leak. The failure is left in the reader for the caller to see.
    CLayerRecord* layer = RoomLayers_NewLayerRecord();
    layer->name = name;
    layer->id = id;
    const int32_t type = GameDataReader_I32At(&r, Word(at, kLayerRecordType));
    layer->depth = GameDataReader_I32At(&r, Word(at, kLayerRecordDepth));
    layer->xOffset = GameDataReader_F32At(&r, Word(at, kLayerRecordXOffset));
    layer->yOffset = GameDataReader_F32At(&r, Word(at, kLayerRecordYOffset));
    layer->hSpeed = GameDataReader_F32At(&r, Word(at, kLayerRecordHSpeed));
    layer->vSpeed = GameDataReader_F32At(&r, Word(at, kLayerRecordVSpeed));
    layer->visible = GameDataReader_I32At(&r, Word(at, kLayerRecordVisible)) != 0;
    const uint8_t effectOn = GameDataReader_I32At(&r, Word(at, kLayerRecordEffectEnabled)) != 0;
    // One word of the record sets both flags.
    layer->effectActive = effectOn;
    layer->effectEnabled = effectOn;
    const uint32_t effectType = GameDataReader_U32At(&r, Word(at, kLayerRecordEffectType));
    // Offset 0 means the layer has no effect. Its properties are then not read, but they still
    // take up space in front of the content.
    if (effectType != 0)
        layer->effectInfo = ReadEffect(r, effectType, propsAt, propertyCount);

    // The content follows the head and the properties directly. With two properties it begins 2 *
    // kLayerPropertyWords words after propsAt, and with none it begins at propsAt.
    const uint32_t content = Word(propsAt, static_cast<uint32_t>(propertyCount) * kLayerPropertyWords);
    switch (type)
    {
    case kLayerTypeBackground:
        ReadBackground(room, layer, r, content);
        break;
    case kLayerTypeInstances:
        ReadInstances(room, layer, r, content);
        break;
    case kLayerTypeAssets:
        ReadAssets(room, layer, r, content);
        break;
    case kLayerTypeTilemap:
        ReadTilemap(room, layer, r, content);
        break;
    case kLayerTypeEffect:
        // ReadEffect marks every effect as single-layer; a layer that is itself of the effect type
        // takes that mark back.
        if (layer->effectInfo != nullptr)
            layer->effectInfo->singleLayer = 0;
        break;
    default:
        break; // no content
    }
    RoomLayers_InsertLayer(room, layer);
    // The mark only ever rises: starting from 0, layers 3, 7 and 5 leave it at 7.
    if (layer->id > RoomLayers_GetLoadedLayerIdMax())
        RoomLayers_SetLoadedLayerIdMax(layer->id);
    return layer;
}

// ---- Copying into the live room ------------------------------------------------------

// A script reference is a number or a callable method; anything else is a
// runtime error naming the setter.
void CheckScriptReference(const RValue* value, const char* what)
{
    // All number kinds pass, whatever their value; Layer_WantsScriptInstance later tells usable
    // numbers from the rest. The error reads, for example, "layer_script_begin :: invalid script
    // reference".
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueInt32:
    case kRValueInt64:
    case kRValueBool:
        return;
    default:
        if (JS_IsCallable(value))
            return;
        RaiseRuntimeError(kInvalidScriptReference, what);
    }
}

// Builds a live element from a template one without sharing the data that play may change. It
// returns null for an unknown kind or an element with nothing to copy, and CopyLayer skips those.
LayerElement* CopyElement(const LayerElement* source)
{
    LayerElement* copy = nullptr;
    switch (source->kind)
    {
    case kLayerElementBackground:
    {
        const BackgroundElement* s = static_cast<const BackgroundElement*>(source);
        if (s->data == nullptr)
            return nullptr;
        // Copying only the pointer would let changes in the live room reach the template and last
        // into the next room start.
        BackgroundElement* d = RoomLayers_NewBackgroundElement();
        d->data = static_cast<BackgroundLayerData*>(ZK_ALLOC(sizeof(BackgroundLayerData)));
        *d->data = *s->data;
        copy = d;
        break;
    }
    case kLayerElementInstance:
    {
        InstanceElement* d = RoomLayers_NewInstanceElement();
        d->instanceId = static_cast<const InstanceElement*>(source)->instanceId;
        copy = d;
        break;
    }
    case kLayerElementTileBatch:
    {
        const TileBatchElement* s = static_cast<const TileBatchElement*>(source);
        if (s->source == nullptr && s->blocks.count < 1)
            return nullptr;
        TileBatchElement* d = RoomLayers_NewTileBatchElement();
        d->source = TileSourceList_Copy(s->source);
        d->tileCount = s->tileCount;
        // The list starts empty and each copied block is added at its tail, so the blocks keep the
        // template's order.
        TileBlockList_Allocate(&d->blocks, 0);
        for (const TileBlock* b = s->blocks.first; b != nullptr; b = b->next)
        {
            TileBlock* nb = RoomLayers_NewTileBlock();
            std::memcpy(nb->slots, b->slots, sizeof(nb->slots));
            nb->used = b->used;
            // The first block finds no tail and becomes the head of the list; each later one is
            // linked behind the previous one.
            nb->prev = d->blocks.last;
            if (d->blocks.last != nullptr)
                d->blocks.last->next = nb;
            else
                d->blocks.first = nb;
            d->blocks.last = nb;
            ++d->blocks.count;
        }
        d->initialised = 1;
        copy = d;
        break;
    }
    case kLayerElementSprite:
    {
        SpriteElement* d = RoomLayers_NewSpriteElement();
        *d = *static_cast<const SpriteElement*>(source);
        d->headPosition = d->imageIndex;
        d->headDirection = 1.0f;
        copy = d;
        break;
    }
    case kLayerElementTilemap:
    {
        const TilemapElement* s = static_cast<const TilemapElement*>(source);
        TilemapElement* d = RoomLayers_NewTilemapElement();
        d->tileset = s->tileset;
        d->x = s->x;
        d->y = s->y;
        d->width = s->width;
        d->height = s->height;
        d->frame = s->frame;
        // A negative size counts as zero. At least one zeroed cell is allocated, so a live tilemap
        // has a cell buffer even when the template has none.
        const size_t cells =
            static_cast<size_t>(s->width > 0 ? s->width : 0) * static_cast<size_t>(s->height > 0 ? s->height : 0);
        d->cells = static_cast<uint32_t*>(ZK_ALLOC_ZEROED((cells > 0 ? cells : 1) * sizeof(uint32_t)));
        if (s->cells != nullptr && cells > 0)
            std::memcpy(d->cells, s->cells, cells * sizeof(uint32_t));
        copy = d;
        break;
    }
    case kLayerElementParticle:
    {
        ParticleElement* d = RoomLayers_NewParticleElement();
        *d = *static_cast<const ParticleElement*>(source);
        copy = d;
        break;
    }
    case kLayerElementTile:
    {
        TileElement* d = RoomLayers_NewTileElement();
        *d = *static_cast<const TileElement*>(source);
        copy = d;
        break;
    }
    case kLayerElementSequence:
    {
        SequenceElement* d = RoomLayers_NewSequenceElement();
        *d = *static_cast<const SequenceElement*>(source);
        // The struct copy also took over the template's flag; the live sequence starts as
        // unchanged.
        d->changed = 0;
        copy = d;
        break;
    }
    default:
        return nullptr;
    }
    // The head: the template's id and name; links and layer are the copy's own.
    copy->id = source->id;
    copy->name = source->name;
    // Overrides whatever a struct copy brought along. Only tile batches enter the room already
    // initialised.
    copy->initialised = source->kind == kLayerElementTileBatch ? 1 : 0;
    // The kinds copied as whole structs also took the template's links. Left in place, they would
    // lead from the live room into the template's list.
    copy->layer = nullptr;
    copy->next = nullptr;
    copy->prev = nullptr;
    return copy;
}

CLayerRecord* CopyLayer(CRoomLayers* live, const CLayerRecord* source)
{
    // Both references are checked before the layer is allocated, so a bad one raises its error
    // with no half-built layer in hand.
    CheckScriptReference(&source->beginScript, kScriptBeginName);
    CheckScriptReference(&source->endScript, kScriptEndName);
    CLayerRecord* layer = RoomLayers_NewLayerRecord();
    layer->id = source->id;
    layer->depth = source->depth;
    layer->xOffset = source->xOffset;
    layer->yOffset = source->yOffset;
    layer->hSpeed = source->hSpeed;
    layer->vSpeed = source->vSpeed;
    layer->visible = source->visible;
    // These values may hold references, so they are stored through the layer that owns them and
    // not by plain assignment.
    RoomLayers_StoreLayerValue(layer, &layer->beginScript, &source->beginScript);
    RoomLayers_StoreLayerValue(layer, &layer->endScript, &source->endScript);
    layer->effectActive = source->effectActive;
    layer->effectEnabled = source->effectEnabled;
    RoomLayers_StoreLayerValue(layer, &layer->effect, &source->effect);
    layer->shader = source->shader;
    const LayerServices& services = RoomLayers_Services();
    // Services are optional and are tested before each use. A layer whose effect value is
    // recognised has its id noted, so the room can find its effect layers.
    if (services.isEffect != nullptr && services.isEffect(&layer->effect))
        RoomLayers_AddFxLayer(live, layer->id);
    if (source->effectInfo != nullptr)
    {
        layer->effectInfo = static_cast<LayerEffectInfo*>(ZK_ALLOC_ZEROED(sizeof(LayerEffectInfo)));
        // A deep copy, so the live layer and the template can each free their own description.
        LayerEffectInfo_Copy(layer->effectInfo, source->effectInfo);
    }
    // All layers share one script instance. It is created when the first layer with a usable begin
    // or end script is copied, and not again while it exists.
    if ((Layer_WantsScriptInstance(&layer->beginScript) || Layer_WantsScriptInstance(&layer->endScript)) &&
        LayerScriptInstance == nullptr && services.createScriptInstance != nullptr)
        LayerScriptInstance = services.createScriptInstance();
    // A name inside the game image can be shared. Other text is copied, so that the live layer
    // does not depend on the template's string.
    if (source->name != nullptr)
        layer->name = GameData_IsInImage(source->name) ? source->name : MemoryManager_CopyText(source->name);
    for (const LayerElement* e = source->elements.first; e != nullptr; e = e->next)
    {
        LayerElement* copy = CopyElement(e);
        if (copy != nullptr)
            RoomLayers_InsertElement(live, layer, copy);
    }
    // The layer goes into both the ordered list and the map by id. The ids cannot clash among
    // loaded layers, because ReadLayer refuses a second layer of one id.
    RoomLayerList_PushBack(live, layer);
    live->layerMap.Insert(layer->id, layer);
    return layer;
}

} // namespace

// ---- Interfaces ----------------------------------------------------------------------

int32_t LayerEffectParam_TypeInfo(int32_t propertyType, int32_t* elementSize, int32_t* valuesPerProperty)
{
    // Either output may be null when the caller does not want it. The return value is the kind of
    // storage: text stays text, while colours and everything else become floats.
    if (elementSize != nullptr)
        *elementSize = kLayerDataWordSize;
    if (valuesPerProperty != nullptr)
        *valuesPerProperty = propertyType == kLayerPropertyColour ? kLayerColourValues : 1;
    return propertyType == kLayerPropertyText ? kLayerEffectText : kLayerEffectFloat;
}

bool LayerEffect_ParseColour(const char* text, float out[4])
{
    // Cleared first, so that the output is defined even when the text is refused.
    for (int32_t i = 0; i < kLayerColourValues; ++i)
        out[i] = 0.0f;
    if (text == nullptr || text[0] != '#')
        return false;
    // Bounded: a longer text is cut to what the buffer holds.
    char hex[kLayerColourTextSize];
    // The leading '#' is replaced by "0x", so the conversion sees a hexadecimal number.
    std::snprintf(hex, sizeof(hex), "0x%s", text + 1);
    RValue v{};
    RValue_InitString(&v, hex);
    const uint32_t colour = ZkGU32(&v, 0);
    RValue_DropRef(&v);
    // The lowest byte comes first: 0x80FF4020 gives about 0.125, 0.251, 1.0 and 0.502.
    for (int32_t i = 0; i < kLayerColourValues; ++i)
        out[i] = static_cast<float>((colour >> (8 * i)) & 0xFFu) / kByteScale;
    return true;
}

// Overwrites the destination's pointers without freeing them, so it must not own anything yet;
// CopyLayer passes a freshly zeroed block.
void LayerEffectInfo_Copy(LayerEffectInfo* destination, const LayerEffectInfo* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    destination->typeName = MemoryManager_CopyText(source->typeName);
    destination->paramCount = source->paramCount;
    destination->singleLayer = source->singleLayer;
    const int32_t count = source->paramCount > 0 ? source->paramCount : 0;
    destination->params = static_cast<LayerEffectParam*>(
        ZK_ALLOC_ZEROED(static_cast<size_t>(count > 0 ? count : 1) * sizeof(LayerEffectParam)));
    for (int32_t i = 0; i < count; ++i)
    {
        const LayerEffectParam& s = source->params[i];
        LayerEffectParam& d = destination->params[i];
        d.name = MemoryManager_CopyText(s.name);
        d.valueType = s.valueType;
        d.valueCount = s.valueCount;
        // The pointer stays null from the zeroed allocation, though the count has been copied.
        // Readers of the values must therefore test the pointer too, as LayerEffectInfo_Free does
        // for texts.
        if (s.valueCount <= 0 || s.values == nullptr)
            continue;
        const size_t n = static_cast<size_t>(s.valueCount);
        if (s.valueType == kLayerEffectText)
        {
            // Each text gets its own copy. With shared pointers, freeing the live layer would also
            // free the template's texts.
            char** texts = static_cast<char**>(ZK_ALLOC_ZEROED(n * sizeof(char*)));
            for (size_t k = 0; k < n; ++k)
                texts[k] = MemoryManager_CopyText(static_cast<char**>(s.values)[k]);
            d.values = texts;
        }
        else
        {
            // Byte values take one byte each, all other non-text values one word.
            const size_t size = s.valueType == kLayerEffectByte ? 1 : kLayerDataWordSize;
            d.values = ZK_ALLOC(n * size);
            std::memcpy(d.values, s.values, n * size);
        }
    }
}

// Works from the inside out: texts before the array that points to them, and each parameter's
// memory before the parameter array.
void LayerEffectInfo_Free(LayerEffectInfo* info)
{
    if (info == nullptr)
        return;
    for (int32_t i = 0; i < info->paramCount; ++i)
    {
        LayerEffectParam& p = info->params[i];
        if (p.valueType == kLayerEffectText && p.values != nullptr)
        {
            for (int32_t k = 0; k < p.valueCount; ++k)
                ZK_FREE(static_cast<char**>(p.values)[k]);
        }
        ZK_FREE(p.values);
        ZK_FREE(p.name);
    }
    ZK_FREE(info->params);
    ZK_FREE(info->typeName);
    ZK_FREE(info);
}

// Builds the template room's layers and returns whether the reader is still without failure. A
// missing room or a zero list offset is no failure of its own. After a failure part way, the
// layers read so far stay in the room.
bool RoomLayers_BuildFromData(CRoomLayers* room, GameDataReader& reader, uint32_t layerListOffset)
{
    if (room == nullptr || layerListOffset == 0)
        return !reader.failed;
    const int32_t count = GameDataReader_I32At(&reader, layerListOffset);
    if (reader.failed || count < 1)
        return !reader.failed;
    if (!GameDataReader_CheckAt(&reader, layerListOffset + kLayerDataWordSize,
                                static_cast<uint64_t>(count) * kLayerDataWordSize))
        return false;
    // ReadLayer takes its layers and elements from the pools, so they must exist before the first
    // record.
    if (!RoomLayers_PoolsInitialised())
        RoomLayers_InitPools();
    for (int32_t i = 0; i < count && !reader.failed; ++i)
    {
        const uint32_t at = GameDataReader_U32At(&reader, Word(layerListOffset, 1u + static_cast<uint32_t>(i)));
        // The returned layer is not needed: the room already holds it, and a failure ends the loop
        // through the reader's flag.
        ReadLayer(room, reader, at);
    }
    return !reader.failed;
}

void RoomLayers_CopyFrom(CRoomLayers* live, CRoomLayers* templ)
{
    if (live == nullptr || templ == nullptr)
        return;
    // The old layers go first, together with the maps and the list of effect layers. The copies
    // reuse the template's ids, so leftover entries from the previous start would collide with
    // them.
    RoomLayers_FreeAll(live);
    RoomLayers_ResetMaps(live);
    RoomLayers_ClearFxLayers(live);
    // The template's order is kept, since CopyLayer adds each layer at the end.
    for (const CLayerRecord* layer = templ->first; layer != nullptr; layer = layer->next)
        CopyLayer(live, layer);
}

// Tells whether a begin or end script needs the shared script instance. An object counts only if
// it is a script reference; a number counts from 0 upwards, so 0 does and -1 does not.
bool Layer_WantsScriptInstance(const RValue* value)
{
    if (RValue_Kind(value) == kRValueObject)
        return value->ptr != nullptr && static_cast<ZkObjectBase*>(value->ptr)->kind == kObjectKindScriptRef;
    // Only the success of the conversion matters, not x: it keeps values that are not numbers away
    // from the sign test.
    double x = 0.0;
    return RValue_NumberOf(value, &x) && RValue_ToInt32(value) >= 0;
}
