// The id rules the room_ids test program checks after every op, read from
// the engine's own tables. Each counter holds the last id handed out.
//
// - A live room (the current one and every kept room at rest) holds each
//   instance id once over its active and deactivated lists together, each
//   layer id once and each legacy tile id once.
// - Every id a live room holds lies at or below its counter: instances the
//   instance id counter, tiles the tile id counter, layers the last layer id.
// - Every room resource (the room table's templates, also those made at run
//   time) places each instance id once, at or below the instance id counter,
//   each tile id at or below the tile id counter, and holds layer ids at or
//   below the last layer id: the next visit makes them.
// - The instance-id map names exactly the instances of the current room's
//   two lists, each under its own id and once.
// - Between steps every instance of a live room lies in the list its flags
//   say, and none is marked destroyed.
// - Every obj_plain instance of a live room has run its Create event, which
//   sets its image_speed to kRoomIdsCreatedImageSpeed.
// - instance_number(all) is the count of the current room's active
//   instances, instance_number(obj) the count of those of obj.
#pragma once

#include <string>
#include <vector>

constexpr double kRoomIdsCreatedImageSpeed = 0.0;

// Every broken rule, one line each ("room 1 (rm_b) holds instance id 100011
// twice: obj_pers active, obj_pers deactivated"); none when all hold.
std::vector<std::string> RoomIdsRules_Check();

// The engine's own check of its instance lists, run after every op, also
// between the ops of one event; its broken invariant, one line, or none.
std::vector<std::string> RoomIdsRules_CheckEngine();
