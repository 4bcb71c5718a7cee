// The debugger wire's primitives, value encoding, object references, member
// lists, the instance snapshot and the handles the debugger sends back.
#include "Files/Debug/DebugWire.h"

#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"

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

std::vector<uint8_t> Bytes(const std::function<void(IBuffer*)>& write)
{
    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    write(reply.get());
    return std::vector<uint8_t>(reply->m_pData, reply->m_pData + reply->m_Position);
}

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
            const int at = DebugWire_BeginCount(b);
            DebugWire_U16(b, 0x0102);
            DebugWire_EndCount(b, at, 0x05060708);
            DebugWire_U8(b, 0xBB);
        });
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xAA, 0x08, 0x07, 0x06, 0x05, 0x02, 0x01, 0xBB}));
}

TEST(DebugWirePrimitives, StringsCarryTheirNulAndShortStringsStopAt255Bytes)
{
    EXPECT_EQ(Bytes([](IBuffer* b) { Debug_WriteString(b, "ab"); }), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 0}));
    EXPECT_EQ(Bytes([](IBuffer* b) { Debug_WriteString(b, ""); }), (std::vector<uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes([](IBuffer* b) { Debug_WriteString(b, nullptr); }),
              (std::vector<uint8_t>{7, 0, 0, 0, '<', 'n', 'u', 'l', 'l', '>', 0}));

    const std::string exact(255, 'e');
    const std::vector<uint8_t> kept = Bytes([&](IBuffer* b) { Debug_WriteShortString(b, exact.c_str()); });
    ASSERT_EQ(kept.size(), 4u + 256u);
    EXPECT_EQ(kept[0], 0x00);
    EXPECT_EQ(kept[1], 0x01);
    EXPECT_EQ(kept.back(), 0);

    const std::string longer(300, 'x');
    const std::vector<uint8_t> cut = Bytes([&](IBuffer* b) { Debug_WriteShortString(b, longer.c_str()); });
    ASSERT_EQ(cut.size(), 4u + 256u);
    EXPECT_EQ(cut[0], 0x00);
    EXPECT_EQ(cut[1], 0x01); // n = 256
    EXPECT_EQ(cut[4 + 254], 'x');
    EXPECT_EQ(cut[4 + 255], 0);
}

TEST(DebugWirePrimitives, CallStackTextIsEmpty)
{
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
    array.ptr = reinterpret_cast<void*>(uintptr_t(0x00007F0080001234ull));
    RValue noRecord = RValue_MakeKind(kRValueString);
    noRecord.pString = nullptr;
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

class DebugWireObjects : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        for (ZkObjectBase* object : m_objects)
        {
            if (object->slotIndex >= 0)
                GC_FreeObject(object, false);
        }
    }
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
    EXPECT_EQ(reader.U32(), uint32_t(kRValueObject));
    EXPECT_EQ(reader.U64(), Debug_ObjectHandle(object));
    EXPECT_EQ(reader.S32(), kObjectKindStruct);
    EXPECT_EQ(reader.Left(), 0u);
}

TEST_F(DebugWireObjects, StructAndMissingObjectAsSelfGoAsValues)
{
    ZkObjectBase* object = Struct();
    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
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
    Debug_WriteMembersById(reply.get(), locals, false);
    Debug_WriteMembersById(reply.get(), nullptr, true);
    Debug_WriteMembersById(reply.get(), locals, true);
    WireReader reader(*reply);
    EXPECT_EQ(reader.U32(), 0u) << "without the flag";
    EXPECT_EQ(reader.U32(), 0u) << "without the object";
    ASSERT_EQ(reader.U32(), 2u);
    std::map<int32_t, uint32_t> kinds;
    for (int i = 0; i < 2; ++i)
    {
        const int32_t id = reader.S32();
        kinds[id] = reader.U32();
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
    ZkObjectBase* globals = Struct();
    ZkObjectBase* function = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindScriptRef, false);
    m_objects.push_back(function);
    ZkObjectBase* data = Struct();
    *globals->FindOrAddMember(100003) = RValue_MakeReal(4.0);  // sent as id 3
    *globals->FindOrAddMember(100004) = ObjectValue(data);     // a struct is sent
    *globals->FindOrAddMember(100005) = ObjectValue(function); // functions are not
    *globals->FindOrAddMember(100006) = ObjectValue(nullptr);  // nor null objects
    globals->FindOrAddMember(100007);                          // nor unset cells
    *globals->FindOrAddMember(12) = RValue_MakeReal(1.0);      // nor built-in ids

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
        reader.Skip(kinds[id] == kRValueReal ? 8 : 12);
    }
    EXPECT_EQ(kinds[3], uint32_t(kRValueReal));
    EXPECT_EQ(kinds[4], uint32_t(kRValueObject));
    EXPECT_EQ(reader.Left(), 0u);
}

// ---- Handles ------------------------------------------------------------------------

TEST_F(DebugWireObjects, HandlesResolveOnlyToLiveObjectsOfTheRightKind)
{
    ZkObjectBase* object = Struct();
    RefDynamicArrayOfRValue* array = Array_New();
    int local = 0;

    EXPECT_EQ(Debug_LiveObject(Debug_ObjectHandle(object)), object);
    EXPECT_EQ(Debug_LiveArray(Debug_ObjectHandle(object)), nullptr) << "a struct is no array";
    EXPECT_EQ(Debug_LiveArray(Debug_ObjectHandle(array)), array);
    EXPECT_EQ(Debug_LiveObject(0), nullptr);
    EXPECT_EQ(Debug_LiveObject(Debug_ObjectHandle(&local)), nullptr) << "memory that is no object";
    EXPECT_EQ(Debug_LiveObject(Debug_ObjectHandle(object) + 8), nullptr) << "inside an object";
    EXPECT_EQ(Debug_LiveObject(Debug_ObjectHandle(object) | 0xFFFF000000000000ull), nullptr)
        << "the high bits take part";
    delete array;
}

TEST_F(DebugWireObjects, HandlesOfDeadObjectsAreRefusedWithoutTouchingThem)
{
    // The array's memory is gone: following the handle would be a
    // use-after-free report.
    RefDynamicArrayOfRValue* array = Array_New();
    const uint64_t arrayHandle = Debug_ObjectHandle(array);
    delete array;
    EXPECT_EQ(Debug_LiveArray(arrayHandle), nullptr);
    EXPECT_EQ(Debug_LiveObject(arrayHandle), nullptr);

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
    ASSERT_EQ(instance->pathTimeline, nullptr);
    instance->alarms[2] = 9;

    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteObjectRef(reply.get(), instance);
    Debug_WriteInstance(reply.get(), instance);
    WireReader reader(*reply);
    EXPECT_EQ(reader.U32(), 100123u) << "an instance with an id goes by the id alone";
    EXPECT_EQ(reader.U32(), 100123u);
    EXPECT_EQ(reader.S32(), -1);
    EXPECT_EQ(reader.F32(), 3.0f);
    EXPECT_EQ(reader.F32(), 4.0f);
    reader.Skip(7 * 4 + 2 * 4 + 4 + 2 * 4 + 4 + 4 + 4 + 3 * 4); // motion to image_yscale
    for (int alarm = 0; alarm < kInstanceAlarmCount; ++alarm)
        EXPECT_EQ(reader.S32(), alarm == 2 ? 9 : -1) << "alarm " << alarm;
    EXPECT_EQ(reader.U32(), kDebugNoData) << "path_index";
    EXPECT_EQ(reader.F32(), 0.0f);
    EXPECT_EQ(reader.F32(), 0.0f);
    EXPECT_EQ(reader.U32(), 0u) << "path_endaction";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reader.F32(), 0.0f);
    reader.Skip(2 * 4 + 4 + 4 + 4 + 4 + 4 + 4 * 4 + 4 * 4); // xstart to the sprite's size
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(reader.U32(), 0u) << "physics field " << i << " without a body";
    EXPECT_EQ(reader.U32(), kDebugNoData) << "timeline_index";
    EXPECT_EQ(reader.U32(), 0u) << "timeline_running";
    EXPECT_EQ(reader.F32(), -1.0f) << "timeline_speed";
    EXPECT_EQ(reader.F32(), -1.0f) << "timeline_position";
    EXPECT_EQ(reader.U32(), 0u) << "timeline_loop";
    delete instance;
}

} // namespace
