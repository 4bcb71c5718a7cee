// The OBJT chunk: the object records with their physics settings and event
// lists. Every offset and count is checked through the reader; bad data fails
// the load and leaves the definitions read so far in the table (the next
// reset frees them).
#include "Files/Base/Console.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectInternal.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Turns the object chunk into definitions in g_ObjectTable. Object_Load supplies the format
// version to Object_LoadLayout, which empties a filled table, adds one definition per nonzero
// record offset and has ReadRecord fill it: the fixed fields, then ReadPhysics, whose return value
// tells ReadEventBlock where the event lists begin. Parents are linked and events inherited only
// after the last record, because a parent may have a higher index than its child. Read errors
// collect in the reader's failed flag, which is tested after groups of reads rather than after
// each one.
uint32_t g_spriteMarker = 0;

// Record layout.
constexpr uint32_t kRecordName = 0;
constexpr uint32_t kRecordSprite = 4;
constexpr uint32_t kRecordVisible = 8;
constexpr uint32_t kRecordSolid = 12;
constexpr uint32_t kRecordDepth = 16;
constexpr uint32_t kRecordPersistent = 20;
constexpr uint32_t kRecordParent = 24;
constexpr uint32_t kRecordMask = 28;
// Byte 32 has two meanings: up to format version 5 the event block starts here, in later versions
// it is the word that enables physics. The version must pick the layout before this word is read.
constexpr uint32_t kRecordEventsNoPhysics = 32;
constexpr uint32_t kRecordPhysicsEnabled = 32;
constexpr uint32_t kRecordSensor = 36;
constexpr uint32_t kRecordShape = 40;
constexpr uint32_t kRecordDensity = 44;
constexpr uint32_t kRecordRestitution = 48;
constexpr uint32_t kRecordGroup = 52;
constexpr uint32_t kRecordLinearDamping = 56;
constexpr uint32_t kRecordAngularDamping = 60;
constexpr uint32_t kRecordPointCount = 64;
constexpr uint32_t kRecordFriction = 68;
constexpr uint32_t kRecordAwake = 72;
constexpr uint32_t kRecordKinematic = 76;
// The points follow the last fixed word. With friction, awake and kinematic at 68, 72 and 76 they
// start at 80; without those three words they start at 68, where the newer layout has friction.
constexpr uint32_t kRecordPointsWithFriction = 80;
constexpr uint32_t kRecordPointsWithoutFriction = 68;
constexpr uint32_t kPointSize = 8;

// Format versions of the record layout.
constexpr int32_t kFormatLastWithoutPhysics = 5;
constexpr int32_t kFormatLastWithoutFriction = 8;
// Physics defaults of format versions 6 to 8.
constexpr float kDefaultFriction = 0.2f;
constexpr uint8_t kDefaultAwake = 1;

// Sprite words: with none of bits 28..30 set, bit 31 is a marker.
constexpr uint32_t kSpriteHighBits = 0x70000000u;
constexpr uint32_t kSpriteMarkerBit = 0x80000000u;

constexpr uint32_t kWord = 4;

// Gives the definition a copy of its own. The result is null for a null text and when memory runs
// out, so code that reads a definition's name has to allow for null.
char* CopyName(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = strlen(text) + 1;
    auto* copy = static_cast<char*>(ZK_ALLOC(length));
    if (copy != nullptr)
        memcpy(copy, text, length);
    return copy;
}

// Splits the marker off a sprite word. 0x80000005 has bits 28..30 clear, so bit 31 goes into
// g_spriteMarker and 5 is returned. 0xFFFFFFFF has those bits set, so it passes through unchanged
// and comes out as -1.
int32_t ReadSpriteWord(uint32_t word)
{
    if ((word & kSpriteHighBits) == 0)
    {
        g_spriteMarker |= word & kSpriteMarkerBit;
        word &= ~kSpriteMarkerBit;
    }
    return static_cast<int32_t>(word);
}

// `count` words from a file offset lie inside the image.
bool CheckWords(GameDataReader* reader, uint32_t fileOffset, uint32_t count)
{
    // The count is widened before the multiplication. In 32 bits a count of 0x40000001 times 4
    // would wrap to 4 and pass the check.
    return GameDataReader_CheckAt(reader, fileOffset, uint64_t(count) * kWord);
}

// An offset of a type or entry list must name something.
uint32_t ReadListOffset(GameDataReader* reader, uint32_t at)
{
    const uint32_t offset = GameDataReader_U32At(reader, at);
    // A failed read is already reported by the reader; testing the flag keeps a zero that came
    // from such a read from being reported a second time as a bad offset.
    if (offset == 0 && !reader->failed)
        GameDataReader_Fail(reader, "event list offset of 0");
    return offset;
}

// The physics block; answers the file offset of the event-list block.
uint32_t ReadPhysics(GameDataReader* reader, CObjectDefinition* def, uint32_t record, int32_t format)
{
    // These versions carry no physics words, so the physics fields keep the values the definition
    // was created with.
    if (format <= kFormatLastWithoutPhysics)
        return record + kRecordEventsNoPhysics;
    def->physicsEnabled = GameDataReader_U32At(reader, record + kRecordPhysicsEnabled) != 0;
    def->physicsSensor = GameDataReader_U32At(reader, record + kRecordSensor) != 0;
    def->physicsShape = GameDataReader_I32At(reader, record + kRecordShape);
    def->physicsDensity = GameDataReader_F32At(reader, record + kRecordDensity);
    def->physicsRestitution = GameDataReader_F32At(reader, record + kRecordRestitution);
    def->physicsGroup = GameDataReader_I32At(reader, record + kRecordGroup);
    def->physicsLinearDamping = GameDataReader_F32At(reader, record + kRecordLinearDamping);
    def->physicsAngularDamping = GameDataReader_F32At(reader, record + kRecordAngularDamping);
    // The point count sits at the same offset in both physics layouts, so it is read before the
    // version decides where the points start.
    const int32_t pointCount = GameDataReader_I32At(reader, record + kRecordPointCount);
    uint32_t points = record + kRecordPointsWithoutFriction;
    if (format > kFormatLastWithoutFriction)
    {
        def->physicsFriction = GameDataReader_F32At(reader, record + kRecordFriction);
        def->physicsAwake = GameDataReader_U32At(reader, record + kRecordAwake) != 0;
        def->physicsKinematic = GameDataReader_U32At(reader, record + kRecordKinematic) != 0;
        points = record + kRecordPointsWithFriction;
    }
    else
    {
        def->physicsFriction = kDefaultFriction;
        def->physicsAwake = kDefaultAwake;
        def->physicsKinematic = 0;
    }
    // The 0 returned here is no offset. ReadRecord tests the failed flag before it uses the
    // result.
    if (reader->failed)
        return 0;
    // Must come before the conversion to uint64_t below, which would turn a negative count into a
    // huge byte size.
    if (pointCount < 0)
    {
        GameDataReader_Fail(reader, "negative physics point count");
        return 0;
    }
    // A point is two floats, 8 bytes. Three points take 24 bytes, so in the layout with friction
    // the points run from record + 80 and the event block starts at record + 104.
    const uint64_t pointBytes = uint64_t(pointCount) * kPointSize;
    if (!GameDataReader_CheckAt(reader, points, pointBytes))
        return 0;
    def->physicsPointCount = pointCount;
    if (pointCount > 0)
    {
        def->physicsPoints = static_cast<float*>(ZK_ALLOC(static_cast<size_t>(pointBytes)));
        // Runs over single floats, two for each point: three points fill indexes 0 to 5.
        for (int32_t p = 0; p < pointCount * 2 && def->physicsPoints != nullptr; ++p)
            def->physicsPoints[p] = GameDataReader_F32At(reader, points + uint32_t(p) * kWord);
    }
    return points + static_cast<uint32_t>(pointBytes);
}

// One event type's entries: each an event number and one code index.
bool ReadEventEntries(GameDataReader* reader, CObjectDefinition* def, int32_t type, uint32_t list)
{
    // A list is a count word followed by that many entry offsets, so entry 2 has its offset at
    // list + 12. The whole offset array is checked before the loop, which bounds the loop by the
    // size of the data.
    const uint32_t count = GameDataReader_U32At(reader, list);
    if (reader->failed || !CheckWords(reader, list + kWord, count))
        return false;
    for (uint32_t e = 0; e < count; ++e)
    {
        const uint32_t entry = ReadListOffset(reader, list + kWord + e * kWord);
        const int32_t number = GameDataReader_I32At(reader, entry);
        const int32_t codeIndex = GameDataReader_I32At(reader, entry + kWord);
        // The code index is checked before a handler is made, so a bad index adds nothing to the
        // handler registry.
        if (reader->failed || !GameData_CheckCodeId(reader, codeIndex))
            return false;
        // The registry owns the handler from here on. When a later entry fails, the handlers made
        // so far stay there until EventHandler_FreeAll.
        CEventHandler* handler = EventHandler_New(def->objectIndex);
        if (handler == nullptr)
            return false;
        handler->LoadCode(codeIndex);
        def->InsertEvent(Event_MakeKey(type, number), handler);
    }
    return true;
}

// The position in the type list is the event type itself; no type number is stored. A type without
// events therefore still needs a list, one with a count of 0, because an offset of 0 fails the
// load.
bool ReadEventBlock(GameDataReader* reader, CObjectDefinition* def, uint32_t block)
{
    const uint32_t typeCount = GameDataReader_U32At(reader, block);
    if (reader->failed || !CheckWords(reader, block + kWord, typeCount))
        return false;
    for (uint32_t t = 0; t < typeCount; ++t)
    {
        const uint32_t list = ReadListOffset(reader, block + kWord + t * kWord);
        if (reader->failed || !ReadEventEntries(reader, def, static_cast<int32_t>(t), list))
            return false;
    }
    return true;
}

bool ReadRecord(GameDataReader* reader, CObjectDefinition* def, uint32_t record, int32_t format)
{
    const uint32_t nameOffset = GameDataReader_U32At(reader, record + kRecordName);
    def->name = CopyName(GameDataReader_String(reader, nameOffset));
    def->spriteIndex = ReadSpriteWord(GameDataReader_U32At(reader, record + kRecordSprite));
    // Only a zero word touches the visible flag. Any other value leaves it as the new definition
    // has it, while solid and persistent are switched on by a nonzero word.
    if (GameDataReader_U32At(reader, record + kRecordVisible) == 0)
        def->flags &= ~kObjectDefFlagVisible;
    if (GameDataReader_U32At(reader, record + kRecordSolid) != 0)
        def->flags |= kObjectDefFlagSolid;
    def->depth = GameDataReader_I32At(reader, record + kRecordDepth);
    if (GameDataReader_U32At(reader, record + kRecordPersistent) != 0)
        def->flags |= kObjectDefFlagPersistent;
    // Kept as a plain index for now, since the parent's record may not have been read yet.
    // Object_LinkParents turns it into a pointer.
    def->parentIndex = GameDataReader_I32At(reader, record + kRecordParent);
    def->maskIndex = GameDataReader_I32At(reader, record + kRecordMask);
    if (reader->failed)
        return false;
    const uint32_t block = ReadPhysics(reader, def, record, format);
    return !reader->failed && ReadEventBlock(reader, def, block);
}

} // namespace

// Bits are only ever ORed into the marker, so the answer is 0 or 0x80000000, and one marked sprite
// word among the records is enough to set it.
uint32_t Object_SpriteMarker()
{
    return g_spriteMarker;
}

bool Object_SpriteMarkerSet()
{
    return g_spriteMarker != 0;
}

bool Object_LoadLayout(const GameDataChunk& chunk, int32_t formatVersion)
{
    // The main pass resets the table before its walk; a load without that
    // reset still starts from an empty table.
    if (g_ObjectTable.count > 0)
        Object_ResetTable();
    if (!ObjectTable_Ensure())
        return false;
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    if (reader.failed || !GameDataReader_CheckCount(&reader, kWord, count, kWord))
        return false;
    // Object indexes have to stay below the limit: parent links outside the range are ignored, and
    // CWithIterator::Init takes target values from the limit upward as instance ids or special
    // targets. The test also makes the cast to int32_t below lossless.
    if (count > uint32_t(kObjectIndexLimit))
    {
        GameDataReader_Fail(&reader, "object count above the object index range");
        return false;
    }
    g_ObjectCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t record = GameDataReader_U32(&reader, kWord + i * kWord);
        // An offset of 0 is an empty slot. Its index stays reserved: with five slots and slot 2
        // empty, the definitions get indexes 0, 1, 3 and 4, and g_ObjectCount is still 5.
        if (record == 0)
            continue;
        auto* def = new CObjectDefinition(static_cast<int32_t>(i));
        // The definition enters the table before its record is read, so that a failing record
        // leaves it owned by the table. Only when the insertion itself fails must it be deleted
        // here.
        if (g_ObjectTable.Add(def->objectIndex, def) == nullptr)
        {
            delete def;
            return false;
        }
        if (!ReadRecord(&reader, def, record, formatVersion))
            return false;
    }
    if (!Object_LinkParents())
    {
        GameDataReader_Fail(&reader, "object parents form a loop");
        return false;
    }
    const int64_t start = Timing_Time();
    // Needs the parent pointers and children maps made by Object_LinkParents, and its upward walks
    // end only because loops were refused above.
    Object_InheritAll();
    g_pConsole->Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(Timing_Time() - start));
    // Added after linking and inheriting, so the internal object takes no part in either. It gets
    // the index right after the loaded slots.
    Object_SetInternalIndex(Object_AddInternal());
    return true;
}

bool Object_Load(const GameDataChunk& chunk)
{
    return Object_LoadLayout(chunk, GameData_FormatVersion());
}
