// Seeds of the game world: objects with events and physics shapes (OBJT),
// rooms with backgrounds, views, placements, tiles, sequences and a layer of
// every type (ROOM), paths (PATH) and asset tags (TAGS).
#include "tools/fuzz/GameDataSeeds.h"

namespace
{

// Cell bits of a tilemap: mirror, flip, rotate.
constexpr uint32_t kCellMirror = 0x10000000u;
// The flags are single bits above the tile number, so they combine with it by |: tile 3 flipped is
// 0x20000003.
constexpr uint32_t kCellFlip = 0x20000000u;
constexpr uint32_t kCellRotate = 0x40000000u;
// Event types an object record lists (create, destroy, alarm, step, ...).
constexpr size_t kEventTypes = 15;

// Makes a parent at index 0, an empty slot and a child at index 2. The rooms refer to these
// positions, so the order must hold.
GameDataObjects Objects(uint8_t format)
{
    GameDataObject parent;
    parent.name = std::string("obj_parent");
    // Gives each event type its list first, so that the indexing below is in range; types without
    // events keep an empty list.
    parent.events.resize(kEventTypes);
    parent.events[0].push_back({0, GameDataCodeRef::Unit(GameDataSeed_Units()[0])});
    // An event without code, next to the one above that has a unit.
    parent.events[3].push_back({1, GameDataCodeRef::None()});
    // The child copies the parent's events too, and adds one of its own in list 2.
    GameDataObject child = parent;
    child.name = std::string("obj_child");
    child.parent = 0;
    child.sprite = 0;
    child.mask = 0;
    child.solid = true;
    // Set for format 17 but not for 8, which lies just on the lower side of the test.
    child.persistent = format > 8;
    child.depth = -10;
    child.physicsEnabled = true;
    child.shape = 2;
    child.points = {{0.0f, 0.0f}, {16.0f, 0.0f}, {8.0f, 16.0f}};
    child.events[2].push_back({11, GameDataCodeRef::Unit(GameDataSeed_Units()[0])});
    return {parent, std::nullopt, child};
}

// Fills what the layer types share; the caller then sets the members that belong to the type.
GameDataRoomLayer Layer(const char* name, int32_t id, int32_t type, int32_t depth)
{
    GameDataRoomLayer layer;
    layer.name = std::string(name);
    layer.id = id;
    layer.type = type;
    layer.depth = depth;
    return layer;
}

std::vector<GameDataRoomLayer> Layers()
{
    GameDataRoomLayer background = Layer("Background", 1, kGameDataLayerBackground, 1000);
    background.background.sprite = 0;
    background.background.tileH = true;
    background.background.stretch = true;
    background.background.animationSpeed = 0.5f;
    background.background.speedType = 1;
    GameDataRoomLayer instances = Layer("Instances", 2, kGameDataLayerInstances, 0);
    // These ids have to be those of the two instances in Room, since the layer refers to its
    // instances by id.
    instances.instances = {100001, 100002};
    GameDataRoomLayer assets = Layer("Assets", 3, kGameDataLayerAssets, -100);
    GameDataLayerTile tile;
    tile.tileset = 0;
    tile.width = 8;
    tile.height = 8;
    tile.xScale = 2.0f;
    // Tiles, sprites and sequences are each given a list here; a list that is not assigned keeps
    // its default state.
    assets.tiles = std::vector<GameDataLayerTile>{tile};
    GameDataLayerAsset sprite;
    sprite.name = std::string("graphic_1");
    sprite.asset = 0;
    sprite.x = 32;
    sprite.rotation = 45.0f;
    assets.sprites = std::vector<GameDataLayerAsset>{sprite};
    // Copies the sprite's asset number, position and rotation, so the two differ in name and in
    // the list that holds them.
    GameDataLayerAsset sequence = sprite;
    sequence.name = std::string("graphic_2");
    assets.sequences = std::vector<GameDataLayerAsset>{sequence};
    GameDataRoomLayer tilemap = Layer("Tiles", 4, kGameDataLayerTilemap, 500);
    tilemap.tileset = 0;
    tilemap.tilemapWidth = 3;
    tilemap.tilemapHeight = 2;
    // Six cells for the 3 x 2 map. They cover a plain tile, each flag alone, an empty 0 and a
    // large number, 0x7FFFF, whose 19 bits stay below the flags.
    tilemap.cells = {1, 2 | kCellMirror, 3 | kCellFlip, 4 | kCellRotate, 0, 0x7FFFFu};
    GameDataRoomLayer effect = Layer("Effect", 6, kGameDataLayerEffect, -200);
    effect.effectType = std::string("_filter_tint");
    // The values are texts whatever the property is: a number, a colour and a sprite name. The
    // effect and property names are those of the "_filter_tint" description in the media seeds.
    effect.properties = {{0, std::string("g_Strength"), std::string("0.5")},
                         {1, std::string("g_Colour"), std::string("#FF8000FF")},
                         {2, std::string("g_Texture"), std::string("spr_plain")}};
    GameDataRoomLayer empty = Layer("Empty", 5, kGameDataLayerEmpty, 100);
    empty.visible = false;
    empty.speedH = 1.5f;
    // The list follows neither id nor depth: the effect with id 6 comes before the empty layer
    // with id 5, and the depths run 1000, 0, -100, 500, -200, 100.
    return {background, instances, assets, tilemap, effect, empty};
}

GameDataRoom Room()
{
    GameDataRoom room;
    room.name = std::string("rm_seed");
    room.caption = std::string("Seed room");
    room.persistent = true;
    room.creationCode = GameDataCodeRef::Unit(GameDataSeed_Units()[1]);
    room.enableViews = true;
    room.recordVersion = 3;
    GameDataRoomBackground background;
    background.visible = true;
    background.index = 0;
    background.stretch = true;
    // A filled background beside a default one; the views below are paired the same way.
    room.backgrounds = {background, GameDataRoomBackground()};
    GameDataRoomView view;
    view.visible = true;
    view.follow = 2;
    room.views = {view, GameDataRoomView()};
    GameDataRoomInstance first;
    first.x = 10;
    first.y = 20;
    first.object = 0;
    first.id = 100001;
    first.creationCode = GameDataCodeRef::Unit(GameDataSeed_Units()[1]);
    first.rotation = 90.0f;
    // Keeps the position and rotation of the first. Object 2 is the child, past the empty slot in
    // the object list.
    GameDataRoomInstance second = first;
    second.object = 2;
    second.id = 100002;
    // The copied creation code is removed and pre-create code set instead, so the two instances
    // have one kind of code each.
    second.creationCode = GameDataCodeRef::None();
    second.preCreateCode = GameDataCodeRef::Unit(GameDataSeed_Units()[0]);
    room.instances = {first, second};
    GameDataRoomTile tile;
    tile.background = 0;
    tile.width = 16;
    tile.height = 16;
    tile.depth = 1000;
    tile.id = 10000001;
    room.tiles = {tile};
    room.physicsWorld = true;
    room.gravityY = 9.5f;
    room.layers = Layers();
    room.sequences = {0, 1};
    return room;
}

std::vector<uint8_t> ObjectsAndRooms(uint8_t format)
{
    CGameDataWriter writer = GameDataSeed_CompiledGame();
    GameDataHeader header = GameDataSeed_Header(format);
    // Rooms 0 and 2 are the filled slots of the list set below; 1 is empty and therefore left out.
    header.roomOrder = {0, 2};
    writer.SetHeader(header);
    writer.SetObjects(Objects(format));
    // Drops the layers and sequences and lowers the record version from 3 to 1, while the
    // backgrounds, views, instances and tiles stay.
    GameDataRoom older = Room();
    older.name = std::string("rm_older");
    older.recordVersion = 1;
    older.layers = {};
    older.sequences = {};
    writer.SetRooms({Room(), std::nullopt, older});
    return writer.Build();
}

// An effect layer whose number property is no number: converting it raises a
// runtime error in the middle of the room's load.
std::vector<uint8_t> EffectPropertyNotANumber()
{
    CGameDataWriter writer;
    writer.SetHeader(GameDataSeed_Header(17));
    GameDataRoom room;
    room.name = std::string("rm_effect");
    GameDataRoomLayer effect = Layer("Effect", 1, kGameDataLayerEffect, 0);
    effect.effectType = std::string("_filter_tint");
    // The same property is "0.5" in Layers; here the text is a word, and nothing else in the room
    // is set beyond its name and this layer.
    effect.properties = {{0, std::string("g_Strength"), std::string("strong")}};
    room.layers = {effect};
    writer.SetRooms({room});
    return writer.Build();
}

std::vector<uint8_t> PathsAndTags()
{
    CGameDataWriter writer = GameDataSeed_CompiledGame();
    GameDataPath straight;
    straight.name = std::string("pth_straight");
    straight.points = {{0.0f, 0.0f, 100.0f}, {64.0f, 0.0f, 50.0f}, {64.0f, 64.0f, 100.0f}};
    // Shares the three points of the straight path, so that kind, closing and precision make the
    // difference.
    GameDataPath smooth = straight;
    smooth.name = std::string("pth_smooth");
    smooth.kind = 1;
    smooth.closed = true;
    smooth.precision = 8;
    // A path with a name but no points, the smallest record of the list.
    GameDataPath empty;
    empty.name = std::string("pth_empty");
    writer.SetPaths({straight, std::nullopt, smooth, empty});
    GameDataTags tags;
    tags.names = {std::string("enemy"), std::string("level1"), std::nullopt};
    // Assets name their tags by text, and both texts also stand in the name list above, whose
    // third slot is empty.
    tags.assets = {{1, 0, {std::string("enemy"), std::string("level1")}}, {3, 2, {std::string("level1")}}};
    writer.SetTags(tags);
    return writer.Build();
}

} // namespace

std::vector<GameDataSeed> GameDataSeeds_World()
{
    // Formats 17 and 8 lie on either side of the format > 8 test in Objects. The property that
    // fails to convert has a file to itself, so that its error does not cut the other loads short.
    return {
        {"objects-rooms.unx", ObjectsAndRooms(17)},
        {"objects-rooms-8.unx", ObjectsAndRooms(8)},
        {"effect-property-not-number.unx", EffectPropertyNotANumber()},
        {"paths-tags.unx", PathsAndTags()},
    };
}
