/*
 * Fills in plain descriptions of the header, options, rooms, scripts and global bodies; nothing is
 * encoded here. The room table feeds two of them: the header takes its room order from the rows,
 * and each room is built from its own row. Scripts and global bodies are picked out of the unit
 * names by prefix and keep the order of that list. Only the script step can fail.
 */
#include "tools/gamebuild/GameBuildTables.h"

#include "tools/gamebuild/GameBuildObjects.h"
#include "tools/gamebuild/GameBuildUnits.h"

// The index is used as the position in the rooms list, so the rows must cover 0 to
// kGameBuildRoomCount - 1 without repeats. The highest instance id here equals
// kGameBuildLastInstanceId, so a row with a higher id needs that constant raised too.
const GameBuildRoomRow kGameBuildRooms[kGameBuildRoomCount] = {
    {0, "rm_start", kObj_obj_HTML5PAD, kGameBuildStartPadId},
    {1, "rm_map", kObj_CTRL, kGameBuildControllerId},
};

namespace
{

constexpr const char* kMethodMarker = "_vls_Object_";
constexpr const char* kConfigurationName = "Default";
constexpr const char* kInstanceLayerName = "Instances";
constexpr int32_t kInstanceLayerId = 1;

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// never scanned.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

GameDataRoomView MainView()
{
    GameDataRoomView view;
    view.visible = true;
    view.width = view.portWidth = kGameBuildViewWidth;
    view.height = view.portHeight = kGameBuildViewHeight;
    view.borderH = view.borderV = 0;
    return view;
}

GameDataRoom Room(const GameBuildRoomRow& row)
{
    GameDataRoom room;
    room.name = std::string(row.name);
    room.width = kGameBuildViewWidth;
    room.height = kGameBuildViewHeight;
    room.speed = kGameBuildRoomSpeed;
    room.persistent = false;
    room.colour = kGameBuildRoomColour;
    room.showColour = true;
    room.enableViews = true;
    room.views.assign(kGameBuildRoomViews, GameDataRoomView{});
    room.views[0] = MainView();
    // Views 1 to 7 get the same 480 by 270 geometry but stay hidden, which leaves view 0 as the
    // one that shows.
    for (size_t v = 1; v < room.views.size(); ++v)
    {
        room.views[v] = MainView();
        room.views[v].visible = false;
    }
    GameDataRoomInstance placement;
    placement.object = row.object;
    placement.id = row.instanceId;
    room.instances = {placement};
    GameDataRoomLayer layer;
    layer.name = std::string(kInstanceLayerName);
    layer.id = kInstanceLayerId;
    layer.type = kGameDataLayerInstances;
    layer.depth = 0;
    // The layer names its instance by id, so this must be the id given to the placement above.
    layer.instances = {row.instanceId};
    room.layers = {layer};
    return room;
}

} // namespace

GameDataHeader GameBuild_Header()
{
    GameDataHeader header;
    header.debugByte = kGameBuildDebugByte;
    header.formatVersion = kGameBuildFormatVersion;
    header.majorVersion = kGameBuildMajorVersion;
    header.gameName = std::string(kGameBuildGameName);
    header.projectName = std::string(kGameBuildGameName);
    header.displayName = std::string(kGameBuildDisplayName);
    header.configurationName = std::string(kConfigurationName);
    header.lastInstanceId = kGameBuildLastInstanceId;
    header.windowWidth = kGameBuildViewWidth;
    header.windowHeight = kGameBuildViewHeight;
    header.windowFlags = kGameBuildWindowFlags;
    header.featureMask = 0;
    header.debuggerPort = kGameDataWriterDefaultPort;
    header.gameSpeed = kGameBuildGameSpeed;
    for (const GameBuildRoomRow& row : kGameBuildRooms)
        header.roomOrder.push_back(row.index);
    return header;
}

GameDataOptions GameBuild_Options()
{
    GameDataOptions options;
    options.flags = kGameBuildOptionFlags;
    options.windowColour = kGameBuildWindowColour;
    options.constants = {{std::string(kGameBuildDrawColourName), std::string(kGameBuildDrawColourValue)}};
    return options;
}

GameDataRooms GameBuild_Rooms()
{
    GameDataRooms rooms(kGameBuildRoomCount);
    for (const GameBuildRoomRow& row : kGameBuildRooms)
        rooms[static_cast<size_t>(row.index)] = Room(row);
    return rooms;
}

bool GameBuild_Scripts(const std::vector<std::string>& units, GameDataScripts& scripts, std::string& error)
{
    scripts.clear();
    for (size_t position = 0; position < units.size(); ++position)
    {
        const std::string& unit = units[position];
        if (!StartsWith(unit, kGameBuildScriptUnitPrefix) || unit.find(kMethodMarker) != std::string::npos)
            continue;
        // Scripts must therefore fill the front of the unit list without a gap. With units script
        // A, object event, script B, the last is met at position 2 while only one script is
        // stored, so the build stops. A method unit between two scripts has the same effect. On
        // failure `scripts` keeps those added so far.
        if (scripts.size() != position)
        {
            error = "script " + unit + " sits at table position " + std::to_string(position) + ", not at SCPT index " +
                    std::to_string(scripts.size());
            return false;
        }
        GameDataScript script;
        script.name = unit;
        script.code = GameDataCodeRef::Unit(unit);
        scripts.push_back(script);
    }
    return true;
}

// Bodies refer to their units by name, so unlike scripts they may sit anywhere in the list.
std::vector<GameDataCodeRef> GameBuild_GlobalBodies(const std::vector<std::string>& units)
{
    std::vector<GameDataCodeRef> bodies;
    for (const std::string& unit : units)
        if (StartsWith(unit, kGameBuildGlobalUnitPrefix))
            bodies.push_back(GameDataCodeRef::Unit(unit));
    return bodies;
}
