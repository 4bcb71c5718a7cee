/*
 * Builds, in memory, the game data that the filter test program runs on. OldTvFilterGame_Build
 * fills one CGameDataWriter step by step with header, code units, scripts, sprites, shaders,
 * objects and a single room, then asks it for the finished byte image. Code is referred to by unit
 * name, so the list from OldTvFilterGame_UnitNames goes both to the writer and to the objects that
 * bind their events from it. Objects, sprites and shaders are found by their position in the
 * vectors, which makes slot numbers and push order part of the result. A helper that fails returns
 * false with the reason in the error string, and the build stops there.
 */
#include "game/EndToEnd/OldTvFilterGameData.h"

#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "tools/assets/FilterPatterns.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

// Objects() writes each row into the slot given by its index, so row order is free, but every
// index must stay below kOldTvObjectSlots (27). Parent 6 is the first row's own index.
const OldTvPresetObject kOldTvPresets[kOldTvPresetCount] = {
    {6, "obj_OLDTVFilter_PresetBase", -1},    {8, "obj_OLDTVFilter_BW", 6},         {11, "obj_OLDTVFilter_VHS", 6},
    {12, "obj_OLDTVFilter_Composite", 6},     {13, "obj_OLDTVFilter_RGB", 6},       {15, "obj_OLDTVFilter_SVideo", 6},
    {19, "obj_OLDTVFilter_Scanline_Only", 6}, {20, "obj_OLDTVFilter_Tube_Only", 6}, {26, "obj_OLDTVFilter_Logo", 6},
};

// Position is the shader index: AddShaders pushes in this order, so a brokenShader of 3 hits
// shd_television. Each name is also the file stem of its .vsh and .fsh.
const char* const kOldTvShaderNames[kOldTvShaderCount] = {
    "shd_chromatic", "shd_tube", "shd_composite", "shd_television", "shd_bleeding", "shd_scanline", "shd_noise",
};

namespace
{

// Length of each object's outer event list. Types in kEventSuffixes index that list, so they must
// stay below this; the highest there is 14.
constexpr int32_t kEventTypes = 15;
// Room() counts up from here: painter 100001, reader 100002, and the preset, if there is one,
// 100003.
constexpr int32_t kInstanceIdBase = 100001;
constexpr int32_t kPresetLayerDepth = 0;
// Nearer than every other layer: the reader's Draw GUI End runs last.
constexpr int32_t kReaderLayerDepth = -1000;
constexpr int32_t kSpriteSlots = 35;
// The name undefined_value is declared nowhere, so the fragment stage fails to compile while the
// vertex stage keeps its real source.
constexpr const char* kBrokenFragment = "#version 120\nvoid main() { gl_FragColor = undefined_value; }\n";
// The probe's copy shader: the filter shaders' vertex stage; the fragment
// stage samples the texture and writes it.
constexpr const char* kCopyVertex = "#version 120\n"
                                    "attribute vec3 in_Position;\n"
                                    "attribute vec4 in_Colour;\n"
                                    "attribute vec2 in_TextureCoord;\n"
                                    "uniform mat4 vl_Matrices[5];\n"
                                    "varying vec2 v_vTexcoord;\n"
                                    "varying vec4 v_vColour;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    gl_Position = vl_Matrices[4] * vec4(in_Position, 1.0);\n"
                                    "    v_vColour = in_Colour;\n"
                                    "    v_vTexcoord = in_TextureCoord;\n"
                                    "}\n";
// The varying v_vTexcoord must match the vertex stage in name and type. The vertex colour is not
// read here, so it cannot tint the copy.
constexpr const char* kCopyFragment = "#version 120\n"
                                      "varying vec2 v_vTexcoord;\n"
                                      "uniform sampler2D vl_BaseTexture;\n"
                                      "void main()\n"
                                      "{\n"
                                      "    gl_FragColor = texture2D(vl_BaseTexture, v_vTexcoord);\n"
                                      "}\n";
static_assert(kOldTvProbeCopyShader == kOldTvShaderCount, "the copy shader follows the filter's");

// Event suffixes of unit names and the event address each one stands for.
struct EventSuffix
{
    const char* suffix;
    int32_t type;
    int32_t number;
};
// For example "vls_Object_obj_OLDTVFilter_BW_Draw_75" becomes type 8, number 75 of
// obj_OLDTVFilter_BW. A unit with a suffix not listed here is bound to no object, and nothing
// reports it.
constexpr EventSuffix kEventSuffixes[] = {
    {"_Create_0", 0, 0}, {"_Draw_75", 8, 75}, {"_Draw_74", 8, 74}, {"_Draw_0", 8, 0}, {"_PreCreate_0", 14, 0},
};

// Each name yields two units in OldTvFilterGame_Build, one with the prefix vls_Script_ and one
// with vls_GlobalScript_; both must exist in the unit table under exactly these names.
const char* const kScriptNames[] = {"scr_OLDTVFilter_Settings", "scr_OLDTVFilter_Setup", "scr_OLDTVFilter_Draw"};

// Every "vls_Object_<object><suffix>" unit of the table becomes an event of
// the object of that name.
void BindEvents(GameDataObject& object, const std::vector<std::string>& units)
{
    // The lists must exist before the loop indexes them by type; a type without a unit keeps an
    // empty list.
    object.events.resize(kEventTypes);
    // The name must already be set, as it is dereferenced here. Prefix plus suffix is compared
    // with the whole unit name, so an object whose name begins another object's name does not pick
    // up that one's events.
    const std::string prefix = "vls_Object_" + *object.name;
    for (const std::string& unit : units)
        for (const EventSuffix& event : kEventSuffixes)
            if (unit == prefix + event.suffix)
                object.events[size_t(event.type)].push_back(
                    GameDataObjectEvent{event.number, GameDataCodeRef::Unit(unit)});
    // Units arrive in table order, so the draw events could come as 75, 74, 0; sorting leaves
    // every list ascending by number: 0, 74, 75.
    for (std::vector<GameDataObjectEvent>& list : object.events)
        std::sort(list.begin(), list.end(),
                  [](const GameDataObjectEvent& a, const GameDataObjectEvent& b) { return a.number < b.number; });
}

GameDataObject NamedObject(const std::string& name, int32_t parent, const std::vector<std::string>& units)
{
    GameDataObject object;
    object.name = name;
    object.parent = parent;
    BindEvents(object, units);
    return object;
}

GameDataObjects Objects(const std::vector<std::string>& units)
{
    GameDataObjects objects(kOldTvObjectSlots);
    // Every slot gets a named placeholder first, so slots that nothing below claims still hold a
    // parentless object.
    for (int32_t i = 0; i < kOldTvObjectSlots; ++i)
        objects[size_t(i)] = NamedObject("obj_unused_" + std::to_string(i), -1, units);
    // The probe objects go in before the presets, so a probe index equal to a preset index would
    // be overwritten by the preset.
    objects[kOldTvProbePainterObject] = NamedObject("obj_probe_painter", -1, units);
    objects[kOldTvProbeReaderObject] = NamedObject("obj_probe_reader", -1, units);
    for (const OldTvPresetObject& preset : kOldTvPresets)
        objects[size_t(preset.index)] = NamedObject(preset.name, preset.parent, units);
    return objects;
}

// Each pattern alone on its own page, untrimmed, filling it.
bool AddPatternSprites(CGameDataWriter& writer, std::string* error)
{
    GameDataSprites sprites(kSpriteSlots);
    for (const FilterPatternSprite& entry : kFilterPatternSprites)
    {
        const FilterPattern pattern = entry.make();
        std::vector<uint8_t> png;
        if (!GameDataPng_Encode(pattern.rgba.data(), pattern.width, pattern.height, &png))
        {
            *error = std::string("cannot encode the pattern ") + entry.name;
            return false;
        }
        const int page = writer.AddTexturePage({0, 0, png});
        GameDataTexturePageEntry frame;
        frame.name = entry.name;
        // All three widths, and below all three heights, are equal, which is what makes the frame
        // untrimmed. The cast limits a pattern to 32767 pixels a side.
        frame.width = frame.drawnWidth = frame.frameWidth = static_cast<int16_t>(pattern.width);
        frame.height = frame.drawnHeight = frame.frameHeight = static_cast<int16_t>(pattern.height);
        frame.page = static_cast<int16_t>(page);
        writer.AddTexturePageEntry(frame);

        GameDataSprite sprite;
        sprite.name = std::string(entry.name);
        sprite.width = pattern.width;
        sprite.height = pattern.height;
        // The box edges are inclusive: a pattern 64 pixels wide has its right edge at 63.
        sprite.bboxRight = pattern.width - 1;
        sprite.bboxBottom = pattern.height - 1;
        sprite.bboxMode = 1;
        // The sprite refers to its frame by name, so this must equal the frame.name registered
        // above.
        sprite.frames = {entry.name};
        if (entry.spriteIndex < 0 || entry.spriteIndex >= kSpriteSlots)
        {
            *error = std::string("pattern sprite index out of range: ") + entry.name;
            return false;
        }
        sprites[size_t(entry.spriteIndex)] = sprite;
    }
    writer.SetSprites(sprites);
    return true;
}

bool ReadText(const std::string& path, std::string* text)
{
    // Binary mode keeps the source bytes as they are, without newline translation. An empty file
    // counts as read and gives empty text.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

bool AddShaders(CGameDataWriter& writer, const OldTvFilterGameOptions& options, std::string* error)
{
    GameDataShaders shaders;
    for (int i = 0; i < kOldTvShaderCount; ++i)
    {
        const std::string base = options.assetsDir + "/shaders/" + kOldTvShaderNames[i];
        std::string vertex;
        std::string fragment;
        if (!ReadText(base + ".vsh", &vertex) || !ReadText(base + ".fsh", &fragment))
        {
            *error = "cannot read the shader sources " + base + ".vsh/.fsh";
            return false;
        }
        GameDataShader shader;
        shader.name = std::string(kOldTvShaderNames[i]);
        shader.sources[2] = vertex;
        // The real fragment file is read even when it is replaced, so a missing file still fails
        // the build. The default of -1 equals no loop index and breaks nothing.
        shader.sources[3] = i == options.brokenShader ? std::string(kBrokenFragment) : fragment;
        shader.attributes = {std::string("in_Position"), std::string("in_Colour"), std::string("in_TextureCoord")};
        shaders.push_back(shader);
    }
    // Pushed after the loop's seven, the copy shader lands at index 7, the position the
    // static_assert ties to kOldTvProbeCopyShader.
    GameDataShader copy;
    copy.name = std::string(kOldTvProbeCopyShaderName);
    copy.sources[2] = std::string(kCopyVertex);
    copy.sources[3] = std::string(kCopyFragment);
    copy.attributes = {std::string("in_Position"), std::string("in_Colour"), std::string("in_TextureCoord")};
    shaders.push_back(copy);
    writer.SetShaders(shaders);
    return true;
}

GameDataRoomInstance Placement(int32_t object, int32_t id)
{
    GameDataRoomInstance placement;
    placement.object = object;
    placement.id = id;
    return placement;
}

GameDataRoomLayer InstanceLayer(const char* name, int32_t id, int32_t depth, std::vector<int32_t> instances)
{
    GameDataRoomLayer layer;
    layer.name = std::string(name);
    layer.id = id;
    layer.type = kGameDataLayerInstances;
    layer.depth = depth;
    layer.instances = std::move(instances);
    return layer;
}

GameDataRoom Room(const OldTvFilterGameOptions& options)
{
    GameDataRoom room;
    room.name = std::string("rm_oldtv");
    room.width = options.width;
    room.height = options.height;
    room.speed = options.roomSpeed;
    room.colour = kOldTvPictureBackground;
    room.showColour = true;
    int32_t nextId = kInstanceIdBase;
    const int32_t painter = nextId++;
    const int32_t reader = nextId++;
    // Layers list instances by id only, so each id used in a layer needs its placement here, with
    // the object it belongs to.
    room.instances = {Placement(kOldTvProbePainterObject, painter), Placement(kOldTvProbeReaderObject, reader)};
    // The painter and the optional preset share this layer at depth 0, painter first; the reader
    // has a layer of its own.
    std::vector<int32_t> farLayer = {painter};
    if (options.presetObject >= 0)
    {
        const int32_t preset = nextId++;
        room.instances.push_back(Placement(options.presetObject, preset));
        farLayer.push_back(preset);
    }
    room.layers = {InstanceLayer("Reader", 1, kReaderLayerDepth, {reader}),
                   InstanceLayer("Instances", 2, kPresetLayerDepth, farLayer)};
    return room;
}

} // namespace

std::vector<std::string> OldTvFilterGame_UnitNames()
{
    // The macro joins stringized tokens into one literal: kind Script and rest
    // scr_OLDTVFilter_Draw give "vls_Script_scr_OLDTVFilter_Draw".
    std::vector<std::string> names = {
#define ZK_OLDTV_MANIFEST_NAME(kind, rest) "vls_" #kind "_" #rest,
        ZK_GAME_UNITS(ZK_OLDTV_MANIFEST_NAME)
#undef ZK_OLDTV_MANIFEST_NAME
    };
// Only the unit name is used here. Appending the probe units keeps the manifest's units at their
// own positions in the table.
#define ZK_OLDTV_PROBE_NAME(function, unitName) names.push_back(unitName);
    ZK_OLDTV_PROBE_UNITS(ZK_OLDTV_PROBE_NAME)
#undef ZK_OLDTV_PROBE_NAME
    return names;
}

bool OldTvFilterGame_Build(const OldTvFilterGameOptions& options, std::vector<uint8_t>* image, std::string* error)
{
    const std::vector<std::string> units = OldTvFilterGame_UnitNames();
    CGameDataWriter writer;
    GameDataHeader header;
    header.windowWidth = options.width;
    header.windowHeight = options.height;
    header.gameSpeed = static_cast<float>(options.roomSpeed);
    header.lastInstanceId = kInstanceIdBase + 10;
    // Index 0 is the only room, the one passed to SetRooms below.
    header.roomOrder = {0};
    writer.SetHeader(header);
    GameDataOptions gameOptions;
    gameOptions.windowColour = 0;
    writer.SetOptions(gameOptions);
    writer.SetCodeUnits(units);
    writer.SetVariables(GameDataVariables::Compiled(uint32_t(kGameGlobalVariableCount), 0));
    writer.SetCodeFromUnits();

    GameDataScripts scripts;
    std::vector<GameDataCodeRef> bodies;
    for (const char* script : kScriptNames)
    {
        GameDataScript record;
        record.name = std::string("vls_Script_") + script;
        record.code = GameDataCodeRef::Unit(*record.name);
        scripts.push_back(record);
        bodies.push_back(GameDataCodeRef::Unit(std::string("vls_GlobalScript_") + script));
    }
    writer.SetScripts(scripts);
    writer.SetGlobalInit(bodies);

    // The second call is skipped once the first fails, so error keeps the message of the step that
    // went wrong.
    if (!AddPatternSprites(writer, error) || !AddShaders(writer, options, error))
        return false;
    writer.SetObjects(Objects(units));
    writer.SetRooms({Room(options)});
    // A GameDataWriterError becomes the false-and-text form that callers expect. The assignment
    // happens only after Build returns, so a throw leaves *image as it was.
    try
    {
        *image = writer.Build();
    }
    catch (const GameDataWriterError& failure)
    {
        *error = failure.what();
        return false;
    }
    return true;
}
