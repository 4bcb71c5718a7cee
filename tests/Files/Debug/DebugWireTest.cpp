// The debugger wire's primitives, value encoding, object references, member
// lists, the instance snapshot and the handles the debugger sends back.
#include "Files/Debug/DebugWire.h"

#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Debug/Debugger.h"
#include "Files/Graphics/DrawPrimitives.h"

#include "DebugWireReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using dbgtest::WireReader;

namespace
{

// Runs one writer on a fresh reply and returns what it appended. The copy ends at m_Position, so
// spare capacity after the last written byte does not show up and a test can compare the whole
// result exactly.
std::vector<uint8_t> Bytes(const std::function<void(IBuffer*)>& write)
{
    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    write(reply.get());
    return std::vector<uint8_t>(reply->m_pData, reply->m_pData + reply->m_Position);
}

// Stores the pointer in the value as it is. A nullptr is allowed and gives a value of object kind
// without an object, which the writers must cope with.
RValue ObjectValue(ZkObjectBase* object)
{
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = object;
    return value;
}

// ---- Primitives -------------------------------------------------------------------

struct PrimitiveCase
{
    const char* name;
    std::function<void(IBuffer*)> write;
    std::vector<uint8_t> bytes;
};

TEST(DebugWirePrimitives, EachWidthIsLittleEndianAndConvertsDoubles)
{
    // Each row's bytes are in wire order, lowest first: 1.5 as a single is 0x3FC00000, so it ends
    // in C0 3F. The conversions from a real clamp to different types at the two ends: 1e30 gives
    // 0xFFFFFFFF, the unsigned maximum, while -1e30 gives 0x80000000, the signed minimum. That
    // range is what lets -1.0 through as 0xFFFFFFFF.
    const PrimitiveCase cases[] = {
        {"u8 keeps the low byte", [](IBuffer* b) { DebugWire_U8(b, 0x1AB); }, {0xAB}},
        {"u16", [](IBuffer* b) { DebugWire_U16(b, 0xBEEF); }, {0xEF, 0xBE}},
        {"u32", [](IBuffer* b) { DebugWire_U32(b, 0xBE11C0DE); }, {0xDE, 0xC0, 0x11, 0xBE}},
        {"s32 -2", [](IBuffer* b) { DebugWire_S32(b, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"f32 rounds to single", [](IBuffer* b) { DebugWire_F32(b, 1.5); }, {0x00, 0x00, 0xC0, 0x3F}},
        {"f64", [](IBuffer* b) { DebugWire_F64(b, -2.0); }, {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
        {"u64 full width",
         [](IBuffer* b) { DebugWire_U64(b, 0x8877665544332211ull); },
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {"u32 from -1 is two's complement",
         [](IBuffer* b) { DebugWire_U32FromReal(b, -1.0); },
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"u32 from 7.9 truncates", [](IBuffer* b) { DebugWire_U32FromReal(b, 7.9); }, {7, 0, 0, 0}},
        {"u32 from a huge real clamps", [](IBuffer* b) { DebugWire_U32FromReal(b, 1e30); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"u32 from a huge negative clamps", [](IBuffer* b) { DebugWire_U32FromReal(b, -1e30); }, {0, 0, 0, 0x80}},
        {"u32 from NaN is 0", [](IBuffer* b) { DebugWire_U32FromReal(b, std::nan("")); }, {0, 0, 0, 0}},
        {"bytes", [](IBuffer* b) { DebugWire_Bytes(b, "xyz", 3); }, {'x', 'y', 'z'}},
        {"no data marker", [](IBuffer* b) { Debug_WriteNoData(b); }, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const PrimitiveCase& c : cases)
        EXPECT_EQ(Bytes(c.write), c.bytes) << c.name;
}

TEST(DebugWirePrimitives, PatchedCountLandsAtItsPlaceAndWritingGoesOnAtTheEnd)
{
    const std::vector<uint8_t> bytes = Bytes(
        [](IBuffer* b)
        {
            DebugWire_U8(b, 0xAA);
            // The place returned here is offset 1, behind the 0xAA. Four bytes are reserved there,
            // so the u16 that follows lands at offsets 5 and 6.
            const int at = DebugWire_BeginCount(b);
            DebugWire_U16(b, 0x0102);
            // Fills offsets 1 to 4 and must leave the write position at the end. If it stayed
            // behind the patched count, the 0xBB would overwrite the 0x02 at offset 5 instead of
            // landing at offset 7.
            DebugWire_EndCount(b, at, 0x05060708);
            DebugWire_U8(b, 0xBB);
        });
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xAA, 0x08, 0x07, 0x06, 0x05, 0x02, 0x01, 0xBB}));
}

TEST(DebugWirePrimitives, StringsCarryTheirNulAndShortStringsStopAt255Bytes)
{
    // The length word counts the NUL, so "ab" announces 3 and an empty string still announces 1. A
    // null pointer is sent as the text <null>, six characters and the NUL, which makes 7.
    EXPECT_EQ(Bytes([](IBuffer* b) { Debug_WriteString(b, "ab"); }), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 0}));
    EXPECT_EQ(Bytes([](IBuffer* b) { Debug_WriteString(b, ""); }), (std::vector<uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes([](IBuffer* b) { Debug_WriteString(b, nullptr); }),
              (std::vector<uint8_t>{7, 0, 0, 0, '<', 'n', 'u', 'l', 'l', '>', 0}));

    // The longest text that passes uncut: 255 characters and the NUL make n = 256, and the length
    // word brings the reply to 260 bytes.
    const std::string exact(255, 'e');
    const std::vector<uint8_t> kept = Bytes([&](IBuffer* b) { Debug_WriteShortString(b, exact.c_str()); });
    ASSERT_EQ(kept.size(), 4u + 256u);
    // 256 is 0x00000100, so its low byte is 0 and the second byte is 1.
    EXPECT_EQ(kept[0], 0x00);
    EXPECT_EQ(kept[1], 0x01);
    EXPECT_EQ(kept.back(), 0);

    // 45 characters too long, so the reply must have the same size as the one for exactly 255.
    const std::string longer(300, 'x');
    const std::vector<uint8_t> cut = Bytes([&](IBuffer* b) { Debug_WriteShortString(b, longer.c_str()); });
    ASSERT_EQ(cut.size(), 4u + 256u);
    EXPECT_EQ(cut[0], 0x00);
    EXPECT_EQ(cut[1], 0x01); // n = 256
    // Offset 4 steps over the length word. Index 254 is the last character kept, and index 255
    // must be the NUL, not a 256th character.
    EXPECT_EQ(cut[4 + 254], 'x');
    EXPECT_EQ(cut[4 + 255], 0);
}

TEST(DebugWirePrimitives, CallStackTextIsEmpty)
{
    // The comparison is by content and also fails on a null pointer, so the function has to return
    // a real, empty string.
    EXPECT_STREQ(GetCallStackText(), "");
}

// ---- Values -------------------------------------------------------------------------

struct ValueCase
{
    const char* name;
    RValue value;
    std::vector<uint8_t> bytes;
};

TEST(DebugWireValues, EncodingsByKind)
{
    RValue flagged = RValue_MakeInt32(-3);
    flagged.kind |= 0x40000000u; // flag bits travel in the kind word and do not change the body
    RValue array = RValue_MakeKind(kRValueArray);
    // No array lives at this address, so the row also shows that the writer sends the pointer
    // without following it. Bit 31 and some bits above it are set, so a handle cut to 32 bits or
    // sign-extended from them would give other bytes.
    array.ptr = reinterpret_cast<void*>(uintptr_t(0x00007F0080001234ull));
    // The kind says string but there is no record behind it. The writer has to check the pointer
    // and falls back to the same <null> text as for a null C string.
    RValue noRecord = RValue_MakeKind(kRValueString);
    noRecord.pString = nullptr;
    // The first four bytes of each row are the kind word, and the rest is the body, whose size
    // depends on the kind. A bool travels as an f64, so true has the same body as the real 1.0.
    // The null object still has its full body of 12 bytes: an 8-byte handle and a 4-byte object
    // kind, all zero.
    const ValueCase cases[] = {
        {"vec3 is its kind word alone", RValue_MakeKind(kRValueVec3), {4, 0, 0, 0}},
        {"accessor", RValue_MakeKind(kRValueAccessor), {11, 0, 0, 0}},
        {"null", RValue_MakeKind(kRValueNull), {12, 0, 0, 0}},
        {"undefined", RValue_MakeUndefined(), {5, 0, 0, 0}},
        {"unset", RValue_MakeKind(kRValueUnset), {0xFF, 0xFF, 0xFF, 0x00}},
        {"real", RValue_MakeReal(1.0), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"bool", RValue_MakeBool(true), {13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"int32", RValue_MakeInt32(-2), {7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"int32 with flag bits", flagged, {7, 0, 0, 0x40, 0xFD, 0xFF, 0xFF, 0xFF}},
        {"int64", RValue_MakeInt64(-1), {10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"array as its full 64-bit handle", array, {2, 0, 0, 0, 0x34, 0x12, 0x00, 0x80, 0x00, 0x7F, 0x00, 0x00}},
        {"string without a record", noRecord, {1, 0, 0, 0, 7, 0, 0, 0, '<', 'n', 'u', 'l', 'l', '>', 0}},
        {"null object has object kind 0", ObjectValue(nullptr), {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // The name is printed on a mismatch, since the byte lists alone do not tell which row failed.
    for (const ValueCase& c : cases)
        EXPECT_EQ(Bytes([&](IBuffer* b) { Debug_WriteValue(b, &c.value); }), c.bytes) << c.name;
}

TEST(DebugWireValues, StringValueSendsItsText)
{
    HeldValue text;
    RValue_SetString(&text.value, "hi");
    EXPECT_EQ(Bytes([&](IBuffer* b) { Debug_WriteValue(b, &text.value); }),
              (std::vector<uint8_t>{1, 0, 0, 0, 3, 0, 0, 0, 'h', 'i', 0}));
}

// Keeps the objects a test allocates and frees them afterwards, also when an ASSERT leaves the
// test early. Tests may link the objects to each other freely, because the fixture frees each one
// through its own list and does not follow members or prototypes.
class DebugWireObjects : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        for (ZkObjectBase* object : m_objects)
        {
            // A test may have freed an object itself and left it in the list. A negative slotIndex
            // is taken as the sign of that, and freeing it a second time is avoided.
            if (object->slotIndex >= 0)
                GC_FreeObject(object, false);
        }
    }
    // Structs needed by a test come from here so that TearDown knows them. An object allocated in
    // another way has to be added to m_objects by hand.
    ZkObjectBase* Struct()
    {
        ZkObjectBase* object = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
        m_objects.push_back(object);
        return object;
    }
    std::vector<ZkObjectBase*> m_objects;
};

TEST_F(DebugWireObjects, ObjectValueSendsHandleAndObjectKind)
{
    ZkObjectBase* object = Struct();
    const RValue value = ObjectValue(object);
    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteValue(reply.get(), &value);
    WireReader reader(*reply);
    // An object value takes 16 bytes: the kind word, the 64-bit handle and the object kind. The
    // final check on Left makes sure that no member data follows it.
    EXPECT_EQ(reader.U32(), uint32_t(kRValueObject));
    EXPECT_EQ(reader.U64(), Debug_ObjectHandle(object));
    EXPECT_EQ(reader.S32(), kObjectKindStruct);
    EXPECT_EQ(reader.Left(), 0u);
}

TEST_F(DebugWireObjects, StructAndMissingObjectAsSelfGoAsValues)
{
    ZkObjectBase* object = Struct();
    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    // Two references go into one reply, so the second is found only if the first has the expected
    // length. The struct takes 20 bytes, the marker and a 16-byte value; the missing object takes
    // 8, the marker and an unset kind word without a body.
    Debug_WriteObjectRef(reply.get(), object);
    Debug_WriteObjectRef(reply.get(), nullptr);
    WireReader reader(*reply);
    EXPECT_EQ(reader.U32(), kDebugNoData);
    EXPECT_EQ(reader.U32(), uint32_t(kRValueObject));
    EXPECT_EQ(reader.U64(), Debug_ObjectHandle(object));
    EXPECT_EQ(reader.S32(), kObjectKindStruct);
    EXPECT_EQ(reader.U32(), kDebugNoData);
    EXPECT_EQ(reader.U32(), uint32_t(kRValueUnset));
    EXPECT_EQ(reader.Left(), 0u);
}

TEST_F(DebugWireObjects, MembersByIdFollowTheFlagAndKeepUnsetCells)
{
    ZkObjectBase* locals = Struct();
    *locals->FindOrAddMember(7) = RValue_MakeReal(2.5);
    locals->FindOrAddMember(9); // a cell nothing wrote

    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    // The two refused calls must still write a count of 0. A reader that expects a list at this
    // place would otherwise take the next section's first word for the count.
    Debug_WriteMembersById(reply.get(), locals, false);
    Debug_WriteMembersById(reply.get(), nullptr, true);
    Debug_WriteMembersById(reply.get(), locals, true);
    WireReader reader(*reply);
    EXPECT_EQ(reader.U32(), 0u) << "without the flag";
    EXPECT_EQ(reader.U32(), 0u) << "without the object";
    ASSERT_EQ(reader.U32(), 2u);
    // Collected by id because the order in which an object yields its members is no part of what
    // is tested here.
    std::map<int32_t, uint32_t> kinds;
    for (int i = 0; i < 2; ++i)
    {
        const int32_t id = reader.S32();
        kinds[id] = reader.U32();
        // Only the real has a body. It must be read here, or the next round would take its eight
        // bytes for an id and a kind.
        if (kinds[id] == kRValueReal)
        {
            EXPECT_EQ(reader.F64(), 2.5);
        }
    }
    EXPECT_EQ(kinds[7], uint32_t(kRValueReal));
    EXPECT_EQ(kinds[9], uint32_t(kRValueUnset));
    EXPECT_EQ(reader.Left(), 0u);
}

TEST_F(DebugWireObjects, GlobalsListOnlyUserVariablesWithValues)
{
    // The object holds six members of which two may be sent. Ids of user variables start at 100000
    // in memory and lose that offset on the wire, so 100003 arrives as 3.
    ZkObjectBase* globals = Struct();
    // Allocated directly because Struct() makes only objects of struct kind, and the kind is what
    // keeps this one out of the list.
    ZkObjectBase* function = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindScriptRef, false);
    m_objects.push_back(function);
    ZkObjectBase* data = Struct();
    *globals->FindOrAddMember(100003) = RValue_MakeReal(4.0);  // sent as id 3
    *globals->FindOrAddMember(100004) = ObjectValue(data);     // a struct is sent
    *globals->FindOrAddMember(100005) = ObjectValue(function); // functions are not
    *globals->FindOrAddMember(100006) = ObjectValue(nullptr);  // nor null objects
    globals->FindOrAddMember(100007);                          // nor unset cells
    *globals->FindOrAddMember(12) = RValue_MakeReal(1.0);      // nor built-in ids

    // Debug_WriteGlobals reads the global object and takes none as an argument, so the test puts
    // its own in place. The old one goes back before the first ASSERT, which could leave the test
    // and keep later tests on a freed object.
    ZkObjectBase* saved = g_pGlobalObject;
    g_pGlobalObject = globals;
    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteGlobals(reply.get(), false);
    Debug_WriteGlobals(reply.get(), true);
    g_pGlobalObject = saved;

    WireReader reader(*reply);
    EXPECT_EQ(reader.U32(), 0u) << "without the flag";
    ASSERT_EQ(reader.U32(), 2u);
    std::map<int32_t, uint32_t> kinds;
    for (int i = 0; i < 2; ++i)
    {
        const int32_t id = reader.S32();
        kinds[id] = reader.U32();
        // Steps over the value's body: 8 bytes for the f64 of a real, 12 for an object's handle
        // and object kind. Other kinds would need other sizes, but only these two are expected.
        reader.Skip(kinds[id] == kRValueReal ? 8 : 12);
    }
    EXPECT_EQ(kinds[3], uint32_t(kRValueReal));
    EXPECT_EQ(kinds[4], uint32_t(kRValueObject));
    EXPECT_EQ(reader.Left(), 0u);
}

// Registers a name and returns the id that the tests then use as the member's key. The second call
// gets the id from the first, so their order is fixed.
int32_t NamedId(const char* name)
{
    const int32_t id = Variable_AddLoadedName(name);
    Variable_RecordUserName(name, id);
    return id;
}

TEST_F(DebugWireObjects, MembersByNameWalkThePrototypeChainAndSkipMethodObjects)
{
    const int32_t own = NamedId("dbgwire_own");
    const int32_t blank = NamedId("dbgwire_blank");
    const int32_t never = NamedId("dbgwire_never");
    const int32_t hidden = NamedId("dbgwire_hidden");
    const int32_t inherited = NamedId("dbgwire_inherited");
    // The chain is child, then method, then base. Of the five names three are sent: own and blank
    // from child, and inherited from base.
    ZkObjectBase* child = Struct();
    ZkObjectBase* method = Struct();
    ZkObjectBase* base = Struct();
    // The class name is all that sets this object apart, as it is allocated like the other two.
    // The walk must leave out its members but still follow its prototype, or base would never be
    // reached.
    method->className = "[[Method]]";
    child->prototype = method;
    method->prototype = base;
    *child->FindOrAddMember(own) = RValue_MakeReal(1.0);
    *child->FindOrAddMember(blank) = RValue_MakeUndefined(); // sent as stored
    child->FindOrAddMember(never);                           // unset: left out
    *method->FindOrAddMember(hidden) = RValue_MakeReal(4.0); // in a skipped object
    *base->FindOrAddMember(inherited) = RValue_MakeReal(5.0);

    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteMembersByName(reply.get(), child, false);
    Debug_WriteMembersByName(reply.get(), child, true);
    WireReader reader(*reply);
    EXPECT_EQ(reader.U32(), 0u) << "without the flag";
    ASSERT_EQ(reader.U32(), 3u);
    std::map<std::string, double> reals;
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i)
    {
        const std::string name = reader.String();
        order.push_back(name);
        const uint32_t kind = reader.U32();
        // An undefined value ends with its kind word, so an f64 is read only for a real. The -1.0
        // just marks a name that came without a real.
        reals[name] = kind == kRValueReal ? reader.F64() : -1.0;
        if (name == "dbgwire_blank")
        {
            EXPECT_EQ(kind, uint32_t(kRValueUndefined));
        }
    }
    EXPECT_EQ(reader.Left(), 0u);
    EXPECT_EQ(reals["dbgwire_own"], 1.0);
    EXPECT_EQ(reals.count("dbgwire_blank"), 1u);
    // Asked with count() because operator[] would insert the missing name.
    EXPECT_EQ(reals.count("dbgwire_hidden"), 0u) << "members of a method object stay out";
    // Only the last place is checked; whether own or blank comes first is left open.
    EXPECT_EQ(order.back(), "dbgwire_inherited") << "the prototype's members come after the object's own";
    EXPECT_EQ(reals["dbgwire_inherited"], 5.0);
    EXPECT_EQ(child->FindMember(inherited), nullptr) << "inspecting adds no member that would hide the inherited one";
}

TEST(DebugWireSections, RoomGraphicsAndTexturesFollowTheirFlags)
{
    Draw_SetColourRGBAlpha(0x11, 0x22, 0x33, 0.5f);
    // Read back from the drawing code so that the expected word includes its channel order and its
    // rounding of the alpha 0.5.
    const uint32_t colour = Draw_GetColour();
    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteGraphicsState(reply.get(), false);
    // Without the flag this one call writes two zero counts, one for textures and one for
    // surfaces. Together with the graphics count that makes the three zeros read below.
    Debug_WriteTextures(reply.get(), false);
    Debug_WriteGraphicsState(reply.get(), true);
    WireReader reader(*reply);
    EXPECT_EQ(reader.U32(), 0u) << "graphics without the flag";
    EXPECT_EQ(reader.U32(), 0u) << "textures without the flag";
    EXPECT_EQ(reader.U32(), 0u) << "surfaces without the flag";
    // The count is in 32-bit words: 35 are stepped over and the last three are checked, which
    // makes 38.
    ASSERT_EQ(reader.U32(), 38u);
    reader.Skip(35 * 4);
    EXPECT_EQ(reader.U32(), colour);
    // The alpha sits in the top byte of the colour word, and the state sends it once more as a
    // number of its own.
    EXPECT_EQ(reader.U32(), colour >> 24) << "the draw alpha, 0 to 255";
    EXPECT_EQ(reader.U32(), 0u);
    EXPECT_EQ(reader.Left(), 0u);
}

TEST_F(DebugWireObjects, RunningSummaryIsGlobalsTableSizesAndRoomInstances)
{
    ZkObjectBase* globals = Struct();
    *globals->FindOrAddMember(100001) = RValue_MakeInt32(8);
    ZkObjectBase* saved = g_pGlobalObject;
    g_pGlobalObject = globals;
    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    // Flag 0x08 asks for the globals and 0x01 for the room's instances. The second call asks for
    // neither, and both summaries still have the same sections in the same order.
    Debug_WriteSummary(reply.get(), 0x08 | 0x01);
    Debug_WriteSummary(reply.get(), 0);
    g_pGlobalObject = saved;

    WireReader reader(*reply);
    ASSERT_EQ(reader.U32(), 1u);
    // The member id 100001 without the offset of 100000.
    EXPECT_EQ(reader.S32(), 1);
    EXPECT_EQ(reader.U32(), uint32_t(kRValueInt32));
    EXPECT_EQ(reader.S32(), 8);
    // The six table sizes depend on what the process has loaded, so only their place is checked.
    // They are sent whatever the flags say, as the second summary shows.
    reader.Skip(6 * 4);
    EXPECT_EQ(reader.U32(), 0u) << "no current room, no instances";
    EXPECT_EQ(reader.U32(), 0u) << "globals without flag 0x08";
    reader.Skip(6 * 4);
    EXPECT_EQ(reader.U32(), 0u);
    EXPECT_EQ(reader.Left(), 0u);
}

// ---- Handles ------------------------------------------------------------------------

TEST_F(DebugWireObjects, HandlesResolveOnlyToLiveObjectsOfTheRightKind)
{
    ZkObjectBase* object = Struct();
    RefDynamicArrayOfRValue* array = Array_New();
    int local = 0;

    // A handle is looked up among the live objects and is not simply turned back into a pointer.
    // The cases below are addresses which such a cast would accept.
    EXPECT_EQ(Debug_LiveObject(Debug_ObjectHandle(object)), object);
    EXPECT_EQ(Debug_LiveArray(Debug_ObjectHandle(object)), nullptr) << "a struct is no array";
    EXPECT_EQ(Debug_LiveArray(Debug_ObjectHandle(array)), array);
    EXPECT_EQ(Debug_LiveObject(0), nullptr);
    EXPECT_EQ(Debug_LiveObject(Debug_ObjectHandle(&local)), nullptr) << "memory that is no object";
    // A handle has to be an object's start address; one that falls within its memory is not
    // rounded down to the start.
    EXPECT_EQ(Debug_LiveObject(Debug_ObjectHandle(object) + 8), nullptr) << "inside an object";
    // Sets the top 16 bits and keeps the rest, so a comparison of only the low 48 bits would find
    // the object.
    EXPECT_EQ(Debug_LiveObject(Debug_ObjectHandle(object) | 0xFFFF000000000000ull), nullptr)
        << "the high bits take part";
    // The fixture tracks no arrays, so the test deletes this one itself.
    delete array;
}

TEST_F(DebugWireObjects, HandlesOfDeadObjectsAreRefusedWithoutTouchingThem)
{
    // The array's memory is gone: following the handle would be a
    // use-after-free report.
    RefDynamicArrayOfRValue* array = Array_New();
    // Taken while the array still exists, as a debugger would hold on to it. From here on it is
    // only a number to look up.
    const uint64_t arrayHandle = Debug_ObjectHandle(array);
    delete array;
    EXPECT_EQ(Debug_LiveArray(arrayHandle), nullptr);
    EXPECT_EQ(Debug_LiveObject(arrayHandle), nullptr);

    // A struct differs from the array in that GC_FreeObject may keep its memory for reuse, so the
    // lookup must notice that it is dead and not just find its address. The struct stays in
    // m_objects, where TearDown passes over it.
    ZkObjectBase* object = Struct();
    const uint64_t handle = Debug_ObjectHandle(object);
    GC_FreeObject(object, false);
    EXPECT_EQ(Debug_LiveObject(handle), nullptr) << "a freed struct waiting for reuse";
}

// ---- Instance snapshot ----------------------------------------------------------------

TEST(DebugWireInstance, InstanceWithoutPathOrTimelineSendsTheMarkers)
{
    CInstance* instance = CInstance_New(100123, -1, false, 3.0f, 4.0f);
    ASSERT_NE(instance, nullptr);
    // The path and timeline checks below hold only for an instance without this record, so the
    // test stops here if a new instance ever comes with one.
    ASSERT_EQ(instance->pathTimeline, nullptr);
    // One alarm gets a value of its own. The others are expected at -1, so the loop below also
    // proves that the alarms arrive in index order.
    instance->alarms[2] = 9;

    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteObjectRef(reply.get(), instance);
    Debug_WriteInstance(reply.get(), instance);
    WireReader reader(*reply);
    // The reference is this single word, with no marker and no value behind it. The same id read
    // next already belongs to the snapshot.
    EXPECT_EQ(reader.U32(), 100123u) << "an instance with an id goes by the id alone";
    EXPECT_EQ(reader.U32(), 100123u);
    EXPECT_EQ(reader.S32(), -1);
    EXPECT_EQ(reader.F32(), 3.0f);
    EXPECT_EQ(reader.F32(), 4.0f);
    // Steps over 72 bytes, that is 18 fields of four bytes. Adding, removing or widening a field
    // in this stretch shifts everything read after it, so the sum must follow the writer.
    reader.Skip(7 * 4 + 2 * 4 + 4 + 2 * 4 + 4 + 4 + 4 + 3 * 4); // motion to image_yscale
    for (int alarm = 0; alarm < kInstanceAlarmCount; ++alarm)
        EXPECT_EQ(reader.S32(), alarm == 2 ? 9 : -1) << "alarm " << alarm;
    EXPECT_EQ(reader.U32(), kDebugNoData) << "path_index";
    EXPECT_EQ(reader.F32(), 0.0f);
    EXPECT_EQ(reader.F32(), 0.0f);
    EXPECT_EQ(reader.U32(), 0u) << "path_endaction";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reader.F32(), 0.0f);
    // 60 bytes, or 15 words. As above, the terms follow the groups of fields, and the first
    // physics word must come right after them.
    reader.Skip(2 * 4 + 4 + 4 + 4 + 4 + 4 + 4 * 4 + 4 * 4); // xstart to the sprite's size
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(reader.U32(), 0u) << "physics field " << i << " without a body";
    // A missing timeline is not all zeros as the path's other fields are: speed and position are
    // sent as -1, while the running and loop flags are 0.
    EXPECT_EQ(reader.U32(), kDebugNoData) << "timeline_index";
    EXPECT_EQ(reader.U32(), 0u) << "timeline_running";
    EXPECT_EQ(reader.F32(), -1.0f) << "timeline_speed";
    EXPECT_EQ(reader.F32(), -1.0f) << "timeline_position";
    EXPECT_EQ(reader.U32(), 0u) << "timeline_loop";
    delete instance;
}

// ---- Call stack and state -------------------------------------------------------------

// Two interpreter states: the inner one runs a callee whose frame records its
// caller; below that frame lies a run's first frame (no buffer). The outer
// state called into the inner one.
class DebugWireCallStack : public DebugWireObjects
{
  protected:
    // The offsets below count back from the end of this block. The current frame thus starts at
    // byte 4096 - 256 = 3840, the first frame at 3584 and the caller's argument at 4032.
    static constexpr int32_t kStackBytes = 4096;
    static constexpr int32_t kFrameOffset = 256;
    static constexpr int32_t kFirstFrameOffset = 512;
    static constexpr int32_t kFrameArgsOffset = 64;

    void SetUp() override
    {
        // Storage in 64-bit words keeps the frames and values placed in it aligned. Assigning also
        // zeroes the block again, so frame fields that are not set below are null or 0.
        m_block.assign(kStackBytes / 8, 0);
        uint8_t* block = reinterpret_cast<uint8_t*>(m_block.data());
        uint8_t* end = block + kStackBytes;
        // SetUp can run more than once in a test, so the buffer of the previous run goes first. On
        // the first run the pointer is null, which delete accepts.
        delete m_callerCode;
        m_callerCode = new VMBuffer(16, 0, 0, new uint8_t[16]());

        m_inner.stackBlock = block;
        m_inner.stackSize = kStackBytes;
        m_inner.codeWords = m_innerCode;
        m_inner.position = 12;
        m_inner.arguments = m_innerArgs;
        m_inner.argumentCount = 2;
        // Two frames may be visited, which is just enough for the caller's frame and the first
        // frame.
        m_inner.depth = 2;
        m_inner.previous = &m_outer;
        m_inner.currentFrame = reinterpret_cast<VMCallFrame*>(end - kFrameOffset);

        VMCallFrame* frame = m_inner.currentFrame;
        frame->marker = kVMCallFrameMarker;
        frame->position = 40;
        frame->buffer = m_callerCode;
        frame->argumentCount = 1;
        // Like the frame links, this is a distance back from the end of the block, which is why
        // the value is stored at end - kFrameArgsOffset.
        frame->argumentOffset = kFrameArgsOffset;
        *reinterpret_cast<RValue*>(end - kFrameArgsOffset) = RValue_MakeReal(7.0);
        // The link to the next older frame is an offset and no pointer, so the walk can check it
        // against the size of the block before using it.
        frame->previousFrame = kFirstFrameOffset;
        m_callerLocals = Struct();
        *m_callerLocals->FindOrAddMember(5) = RValue_MakeInt32(99);
        frame->locals = m_callerLocals;
        // The caller's self is a struct, so its entry has the longer form with marker and value.
        // No other object is set, and the zeroed block leaves that one null.
        m_caller = Struct();
        frame->self = static_cast<CInstance*>(m_caller);

        // The oldest frame has no caller's buffer. It passes the marker check but adds no entry,
        // and the walk goes on with the outer state.
        VMCallFrame* first = reinterpret_cast<VMCallFrame*>(end - kFirstFrameOffset);
        first->marker = kVMCallFrameMarker;
        first->buffer = nullptr;
        first->previousFrame = kVMNoPreviousFrame;

        // The outer state has only its code and position. Its frame, arguments and objects stay
        // null from the initializer, so it adds exactly one entry.
        m_outer.codeWords = m_outerCode;
        m_outer.position = 8;
    }

    void TearDown() override
    {
        delete m_callerCode;
        // Replaces the base version, so it has to be called here, or the structs made in SetUp
        // would not be freed.
        DebugWireObjects::TearDown();
    }

    // The caller's frame entry, as the inner state's first entry.
    void ExpectCallerEntry(WireReader& reader)
    {
        // An entry is the code's handle, the position, two object references, the arguments and
        // the locals. The code is the one the frame recorded as its caller's, with position 40,
        // and not the callee's m_innerCode.
        EXPECT_EQ(reader.U64(), Debug_ObjectHandle(m_callerCode->code));
        EXPECT_EQ(reader.U32(), 40u);
        EXPECT_EQ(reader.U32(), kDebugNoData) << "a struct as self";
        EXPECT_EQ(reader.U32(), uint32_t(kRValueObject));
        EXPECT_EQ(reader.U64(), Debug_ObjectHandle(m_caller));
        EXPECT_EQ(reader.S32(), kObjectKindStruct);
        ExpectNoObject(reader);
        // An ASSERT in this helper leaves only the helper. The calling test goes on reading from
        // wherever the reader stopped, so the first failure reported is the one that counts.
        ASSERT_EQ(reader.U32(), 1u);
        EXPECT_EQ(dbgtest::RealValue(reader), 7.0);
        ASSERT_EQ(reader.U32(), 1u) << "the caller's locals";
        EXPECT_EQ(reader.S32(), 5);
        EXPECT_EQ(reader.U32(), uint32_t(kRValueInt32));
        EXPECT_EQ(reader.S32(), 99);
    }

    void ExpectOuterEntry(WireReader& reader)
    {
        // The same layout as a frame's entry, though the values come from the state itself. With
        // nothing but code and position it takes 36 bytes: 8 + 4, twice 8 for the missing objects,
        // and two zero counts.
        EXPECT_EQ(reader.U64(), Debug_ObjectHandle(m_outerCode));
        EXPECT_EQ(reader.U32(), 8u);
        ExpectNoObject(reader);
        ExpectNoObject(reader);
        EXPECT_EQ(reader.U32(), 0u) << "no arguments";
        EXPECT_EQ(reader.U32(), 0u) << "no locals";
    }

    static void ExpectNoObject(WireReader& reader)
    {
        EXPECT_EQ(reader.U32(), kDebugNoData);
        EXPECT_EQ(reader.U32(), uint32_t(kRValueUnset));
    }

    void ExpectArguments(WireReader& reader)
    {
        // The running code's own arguments stand before the entry count and belong to no entry,
        // since the entries describe only the callers.
        ASSERT_EQ(reader.U32(), 2u);
        EXPECT_EQ(dbgtest::RealValue(reader), 1.0);
        EXPECT_EQ(dbgtest::RealValue(reader), 2.0);
    }

    std::vector<uint64_t> m_block;
    uint8_t m_innerCode[8] = {};
    uint8_t m_outerCode[8] = {};
    RValue m_innerArgs[2] = {RValue_MakeReal(1.0), RValue_MakeReal(2.0)};
    VMBuffer* m_callerCode = nullptr;
    ZkObjectBase* m_callerLocals = nullptr;
    ZkObjectBase* m_caller = nullptr;
    VMExecState m_inner = {};
    VMExecState m_outer = {};
};

TEST_F(DebugWireCallStack, WalksFramesToTheRunsFirstFrameThenTheOuterStates)
{
    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteCallStack(reply.get(), &m_inner, false);
    Debug_WriteCallStack(reply.get(), &m_inner, true);
    WireReader reader(*reply);
    EXPECT_EQ(reader.U32(), kDebugNoData) << "without the flag";
    ExpectArguments(reader);
    // The caller's frame and the outer state. The first frame is visited too but must not be
    // counted.
    ASSERT_EQ(reader.U32(), 2u);
    ExpectCallerEntry(reader);
    ExpectOuterEntry(reader);
    EXPECT_EQ(reader.Left(), 0u);
}

TEST_F(DebugWireCallStack, FrameWalkStopsAtABrokenMarkerOrTheDepth)
{
    // Each case spoils one condition of the frame walk. The walk must then add no frame at all but
    // still go on to the outer state.
    struct Case
    {
        const char* name;
        std::function<void(VMExecState&)> change;
    };
    const Case cases[] = {
        {"a frame without the marker", [](VMExecState& s) { s.currentFrame->marker = 0x12345678u; }},
        {"depth 0", [](VMExecState& s) { s.depth = 0; }},
    };
    for (const Case& c : cases)
    {
        // Restores the intact stack before every change. The fixture has already run this once,
        // and the structs of each extra run are freed in TearDown with the others.
        SetUp();
        c.change(m_inner);
        std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
        Debug_WriteCallStack(reply.get(), &m_inner, true);
        WireReader reader(*reply);
        ExpectArguments(reader);
        ASSERT_EQ(reader.U32(), 1u) << c.name;
        ExpectOuterEntry(reader);
        EXPECT_EQ(reader.Left(), 0u) << c.name;
    }
}

TEST_F(DebugWireCallStack, FrameLinkOutsideTheStackBlockEndsTheWalk)
{
    // 16384 bytes back from the end is 12288 bytes before the block starts.
    m_inner.currentFrame->previousFrame = kStackBytes * 4; // would lie before the block
    // Raised so that the depth cannot be what ends the walk; only the bad link is left to stop it.
    m_inner.depth = 5;
    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteCallStack(reply.get(), &m_inner, true);
    WireReader reader(*reply);
    ExpectArguments(reader);
    // The link is judged after the frame that holds it has been sent, so the caller's entry is
    // still there.
    ASSERT_EQ(reader.U32(), 2u);
    ExpectCallerEntry(reader);
    ExpectOuterEntry(reader);
    EXPECT_EQ(reader.Left(), 0u);
}

TEST_F(DebugWireCallStack, PausedStateStartsWithTheRunningCode)
{
    // Debug_WriteState takes the state from the interpreter. It is reset before the first check,
    // since a failing ASSERT would leave it pointing into a destroyed fixture.
    VM_SetCurrentState(&m_inner);
    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteState(reply.get(), 0x40);
    VM_SetCurrentState(nullptr);
    WireReader reader(*reply);
    EXPECT_EQ(reader.U64(), Debug_ObjectHandle(m_innerCode));
    EXPECT_EQ(reader.U32(), 12u);
    ExpectNoObject(reader);
    ExpectNoObject(reader);
    // A section whose flag is missing still takes one zero word, so the call stack asked for by
    // 0x40 keeps its place.
    EXPECT_EQ(reader.U32(), 0u) << "locals without flag 0x10";
    EXPECT_EQ(reader.U32(), 0u) << "no instance snapshot without flag 0x20";
    ExpectArguments(reader);
    ASSERT_EQ(reader.U32(), 2u);
    ExpectCallerEntry(reader);
    ExpectOuterEntry(reader);
    // The reply goes on after this count, so Left is not checked here.
    EXPECT_EQ(reader.U32(), 0u) << "globals without flag 0x08";
}

TEST_F(DebugWireObjects, PausedStateWithoutRunningCodeSendsAllOnesThenTheGlobals)
{
    // The test is about the case without a running state; one left behind by an earlier test would
    // change the whole reply.
    ASSERT_EQ(VM_CurrentState(), nullptr);
    ZkObjectBase* globals = Struct();
    *globals->FindOrAddMember(100002) = RValue_MakeReal(6.0);
    ZkObjectBase* saved = g_pGlobalObject;
    g_pGlobalObject = globals;
    // The text and the error are queued before either reply is written. The first reply must use
    // up both, which the second one shows.
    Debug_ForwardConsoleText("said");
    Debugger_SetPendingError("boom");

    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteState(reply.get(), 0x08);
    std::unique_ptr<IBuffer> again(dbgtest::NewReply());
    Debug_WriteState(again.get(), 0);
    g_pGlobalObject = saved;

    WireReader reader(*reply);
    // This marker stands in place of the code's handle. Position, objects, locals and call stack
    // are left out altogether and do not appear as empty sections.
    EXPECT_EQ(reader.U64(), ~uint64_t(0));
    ASSERT_EQ(reader.U32(), 1u) << "the globals follow directly";
    EXPECT_EQ(reader.S32(), 2);
    EXPECT_EQ(dbgtest::RealValue(reader), 6.0);
    EXPECT_EQ(reader.String(), "said");
    reader.Skip(6 * 4); // table sizes
    EXPECT_EQ(reader.U32(), 0u) << "room instances without flag 0x01";
    EXPECT_EQ(reader.U32(), 0u) << "graphics without flag 0x02";
    EXPECT_EQ(reader.U32(), 0u) << "textures without flag 0x04";
    EXPECT_EQ(reader.U32(), 0u) << "surfaces without flag 0x04";
    EXPECT_EQ(reader.String(), "boom");
    EXPECT_EQ(reader.Left(), 0u);

    WireReader second(*again);
    EXPECT_EQ(second.U64(), ~uint64_t(0));
    EXPECT_EQ(second.U32(), 0u);
    EXPECT_EQ(second.String(), "") << "forwarded text is sent once";
    // The six table sizes and then the four zero counts for room instances, graphics, textures and
    // surfaces.
    second.Skip(6 * 4 + 4 * 4);
    EXPECT_EQ(second.String(), "") << "the pending error is forgotten once sent";
    EXPECT_EQ(second.Left(), 0u);
}

} // namespace
