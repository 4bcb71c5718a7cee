// OBJT: object records with their physics block and event lists.
#include "tools/gamedata/GameDataObjectEncode.h"

namespace
{

// Builds the names that tie offsets to their targets. The object index is part of each, so event 1
// of type 0 in object 4 ends in "OBJT.4.event.0.1" and cannot clash with another object's.
std::string Label(size_t object, const std::string& what)
{
    return std::string(kGameDataInternalLabel) + "OBJT." + std::to_string(object) + "." + what;
}

std::string Describe(const GameDataObject& object, size_t index)
{
    return "OBJT object " + (object.name ? "\"" + *object.name + "\"" : "#" + std::to_string(index));
}

// The block grows with the format: nothing up to 5, nine words for 6 to 8, and twelve from 9 on,
// followed by the points.
void EncodePhysics(CGameDataBlock& block, const GameDataObject& object, uint8_t format)
{
    if (format <= kGameDataObjectFormatLastWithoutPhysics)
        return;
    block.U32(object.physicsEnabled ? 1 : 0);
    block.U32(object.sensor ? 1 : 0);
    block.I32(object.shape);
    block.F32(object.density);
    block.F32(object.restitution);
    block.I32(object.group);
    block.F32(object.linearDamping);
    block.F32(object.angularDamping);
    // The point count stays ahead of the friction words, while the points come after them. A
    // reader must therefore hold on to the count across the three extra words of newer formats.
    block.U32(static_cast<uint32_t>(object.points.size()));
    if (format > kGameDataObjectFormatLastWithoutFriction)
    {
        block.F32(object.friction);
        block.U32(object.awake ? 1 : 0);
        block.U32(object.kinematic ? 1 : 0);
    }
    for (const auto& [x, y] : object.points)
    {
        block.F32(x);
        block.F32(y);
    }
}

// The event-list block right after the record, then each type's list and its
// entries.
void EncodeEvents(CGameDataBlock& block, const GameDataObject& object, size_t index, const GameDataCodeTable& table,
                  std::vector<std::string>& errors)
{
    const std::string context = Describe(object, index);
    block.U32(static_cast<uint32_t>(object.events.size()));
    // Every type gets an offset, even one without events. Its list is then a lone count of 0,
    // unlike the empty object slots, which have a 0 offset.
    for (size_t t = 0; t < object.events.size(); t++)
        block.LabelRef(Label(index, "type." + std::to_string(t)), context);
    for (size_t t = 0; t < object.events.size(); t++)
    {
        const std::vector<GameDataObjectEvent>& entries = object.events[t];
        block.Label(Label(index, "type." + std::to_string(t)));
        block.U32(static_cast<uint32_t>(entries.size()));
        for (size_t e = 0; e < entries.size(); e++)
            block.LabelRef(Label(index, "event." + std::to_string(t) + "." + std::to_string(e)), context);
        for (size_t e = 0; e < entries.size(); e++)
        {
            // Labels use the position e and not the event number, so two entries with the same
            // number in one type still get separate labels.
            block.Label(Label(index, "event." + std::to_string(t) + "." + std::to_string(e)));
            block.I32(entries[e].number);
            block.I32(GameDataCodeTable_Resolve(
                table, entries[e].code, true,
                context + " event (" + std::to_string(t) + ", " + std::to_string(entries[e].number) + ")", errors));
        }
    }
}

} // namespace

CGameDataBlock GameDataEncode_Objects(const GameDataObjects& objects, uint8_t formatVersion,
                                      const GameDataCodeTable& table, std::vector<std::string>& errors)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(objects.size()));
    for (size_t i = 0; i < objects.size(); i++)
    {
        if (objects[i])
            block.LabelRef(Label(i, "record"), "OBJT");
        else
            block.U32(0);
    }
    // Repeats the null test of the offset table, so that every label referenced there is placed.
    for (size_t i = 0; i < objects.size(); i++)
    {
        if (!objects[i])
            continue;
        const GameDataObject& object = *objects[i];
        block.Label(Label(i, "record"));
        block.String(object.name, Describe(object, i));
        block.I32(object.sprite);
        block.U32(object.visible ? 1 : 0);
        block.U32(object.solid ? 1 : 0);
        block.I32(object.depth);
        block.U32(object.persistent ? 1 : 0);
        block.I32(object.parent);
        block.I32(object.mask);
        // No offset in the record leads to the physics block or the event lists; they are found by
        // position alone. They must be written right here, in this order and before the next
        // record.
        EncodePhysics(block, object, formatVersion);
        EncodeEvents(block, object, i, table, errors);
    }
    return block;
}
