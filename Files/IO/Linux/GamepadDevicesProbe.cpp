// Probing a freshly opened event device: is it a gamepad, what is it, which
// buttons, axes and hats does it have.
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/GamepadMapping.h"
#include "Files/IO/Linux/GamepadDevices.h"
#include "Files/IO/Linux/GamepadSource.h"

namespace
{

// Mice, tablets, keyboards and other devices that report EV_KEY, ABS_X and
// ABS_Y like a pad (vendor << 16 | product).
constexpr uint32_t kNonGamepadIds[] = {
    0x045e009d, 0x045e00b0, 0x045e00b4, 0x045e0730, 0x045e0745, 0x045e0748, 0x045e0750, 0x045e0768,
    0x045e0773, 0x045e07a5, 0x045e07b2, 0x045e0800, 0x056a0010, 0x056a0011, 0x056a0012, 0x056a0013,
    0x056a0014, 0x056a0015, 0x056a0016, 0x056a0017, 0x056a0016, 0x056a0017, 0x056a0018, 0x056a0019,
    0x056a00d1, 0x09da054f, 0x09da3043, 0x09da31b5, 0x09da3997, 0x09da3f8b, 0x09da51f4, 0x09da5589,
    0x09da7b22, 0x09da7f2d, 0x09da8090, 0x09da9066, 0x09da9090, 0x09da90c0, 0x09daf012, 0x09daf32a,
    0x09daf613, 0x09daf624, 0x1d57ad03, 0x1e7d2e4a, 0x20a0422d, 0x2516001f, 0x25160028,
};

// 47 entries: 056a:0016 and 056a:0017 are listed twice.
static_assert(sizeof(kNonGamepadIds) / sizeof(kNonGamepadIds[0]) == 47);

// 96 bytes give 768 bits, enough for every code up to kGamepadLastProbedKey (766).
constexpr int kLayoutKeyBits = kGamepadKeyBitBytes * 8;

// Bits are numbered from the lowest bit of the first byte: code 304 is bit 0 of byte 38. A code
// outside the buffer reads as absent.
bool TestBit(const uint8_t* bits, int bitCount, int bit)
{
    return bit >= 0 && bit < bitCount && (bits[bit / 8] & (1u << (bit % 8))) != 0;
}

void LogValues(const input_absinfo& info)
{
    g_pConsole->Output("Values = { %d, %d, %d, %d, %d }\n", info.value, info.minimum, info.maximum, info.fuzz,
                       info.flat);
}

// The checks that tell a gamepad: type, key and axis bits, name, id and the
// table of known non-gamepads. Fills the name and GUID of one that passes.
bool IdentifyDevice(GamepadSource* source, GamepadDeviceSlot* slot, uint8_t* keyBits, uint8_t* absBits)
{
    uint8_t typeBits[kGamepadTypeBitBytes] = {};
    const int nEv = source->Bits(slot->handle, 0, typeBits, sizeof(typeBits));
    const int nKey = source->Bits(slot->handle, EV_KEY, keyBits, kGamepadKeyBitBytes);
    const int nAbs = source->Bits(slot->handle, EV_ABS, absBits, kGamepadAbsBitBytes);
    // Only a negative result counts as failure. A shorter answer is fine, because the buffers
    // start zeroed and the bits not delivered read as absent.
    if (nEv < 0 || nKey < 0 || nAbs < 0)
    {
        g_pConsole->Output("Something not big enough 1 : nEVBIT=%d, nKEYBIT=%d, nABSBIT=%d\n", nEv, nKey, nAbs);
        return false;
    }
    constexpr int typeBitCount = kGamepadTypeBitBytes * 8;
    constexpr int absBitCount = kGamepadAbsBitBytes * 8;
    // A gamepad must report keys and both main stick axes, which stops plain keyboards and mice
    // here. Tablets and some other devices pass too, so the id table is still needed below.
    if (!TestBit(typeBits, typeBitCount, EV_KEY) || !TestBit(typeBits, typeBitCount, EV_ABS) ||
        !TestBit(absBits, absBitCount, ABS_X) || !TestBit(absBits, absBitCount, ABS_Y))
    {
        g_pConsole->Output("Something not big enough 2\n");
        return false;
    }
    // One byte is held back from the read, so the name stays terminated even when it fills the
    // buffer.
    char name[kGamepadNameSize] = {};
    const bool named = source->Name(slot->handle, name, sizeof(name) - 1) >= 0;
    if (!named)
        g_pConsole->Output("Nae name\n");
    input_id id = {};
    const bool identified = source->Id(slot->handle, &id) >= 0;
    if (!identified)
        g_pConsole->Output("no EBIOCGID\n");
    // Tested only after both queries, so the log shows each one that failed.
    if (!named || !identified || Gamepad_IsNonGamepadId(id.vendor, id.product))
        return false;

    // Nothing is written to the slot before the device has passed every check. The name has to be
    // copied first, as the GUID may be built from it.
    snprintf(slot->name, sizeof(slot->name), "%s", name);
    g_pConsole->Output("Joystick: %s, bustype = %d, vendor = 0x%.4x, product = 0x%.4x, version = %d\n", slot->name,
                       id.bustype, id.vendor, id.product, id.version);
    Gamepad_MakeGuid(id, slot->name, slot->guid);
    const uint8_t* g = slot->guid;
    g_pConsole->Output("looks like a joystick with guid : "
                       "%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x\n",
                       g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14],
                       g[15]);
    return true;
}

// The count before the increment is the new button's raw index, so indexes have no gaps.
void AddButton(GamepadDeviceSlot* slot, int code)
{
    slot->buttonByCode[code] = int16_t(slot->buttonCount++);
    g_pConsole->Output("Joystick has button: 0x%x\n", code);
}

// Joystick buttons (288 and up) take the first raw indexes.
void FindButtons(GamepadDeviceSlot* slot, const uint8_t* keyBits)
{
    // A device with codes 172, 304 and 305 gets 304 as button 0, 305 as button 1 and 172 as button
    // 2. Bindings refer to buttons by this raw index, so another scan order would make existing
    // mappings point at the wrong ones.
    for (int code = kGamepadFirstJoystickKey; code <= kGamepadLastProbedKey; ++code)
        if (TestBit(keyBits, kLayoutKeyBits, code))
            AddButton(slot, code);
    for (int code = 0; code < kGamepadFirstJoystickKey; ++code)
        if (TestBit(keyBits, kLayoutKeyBits, code))
            AddButton(slot, code);
}

void FindAxes(GamepadSource* source, GamepadDeviceSlot* slot, const uint8_t* absBits)
{
    for (int code = 0; code <= kGamepadLastProbedAxis; ++code)
    {
        // Hat codes take no axis index; FindHats handles them, and counting them here would shift
        // the axes after them.
        if (code >= kGamepadFirstHatCode && code <= kGamepadLastHatCode)
            continue;
        input_absinfo info = {};
        // An axis whose range can't be read takes no index either. With codes 0, 1, 3 and 4
        // present and 3 unreadable, code 4 becomes axis 2.
        if (!TestBit(absBits, kGamepadAbsBitBytes * 8, code) || source->Abs(slot->handle, code, &info) < 0)
            continue;
        const int index = slot->axisCount++;
        slot->axisByCode[code] = int8_t(index);
        // The way back from index to code, which Gamepad_ReReadAxes needs to query the device.
        slot->axisCode[index] = uint16_t(code);
        g_pConsole->Output("Joystick has absolute axis: 0x%.2x\n", code);
        LogValues(info);
        GamepadAxis_SetUp(&slot->correction[index], info);
    }
}

// Hats are packed like axes: a device with hats 0 and 2 gets them as indexes 0 and 1, and
// hatByNumber[2] = 1 sends codes 20 and 21 to the second.
void FindHats(GamepadSource* source, GamepadDeviceSlot* slot, const uint8_t* absBits)
{
    for (int hat = 0; hat < kGamepadHatsPerDevice; ++hat)
    {
        const int xCode = kGamepadFirstHatCode + 2 * hat;
        const bool present =
            TestBit(absBits, kGamepadAbsBitBytes * 8, xCode) || TestBit(absBits, kGamepadAbsBitBytes * 8, xCode + 1);
        input_absinfo info = {};
        if (!present || source->Abs(slot->handle, xCode, &info) < 0)
            continue;
        g_pConsole->Output("Joystick has hat %d\n", hat);
        LogValues(info);
        const int index = slot->hatCount++;
        slot->hatByNumber[hat] = int8_t(index);
        // A cleared slot holds 0 here, which means negative. Left so, a first push left or up
        // would look like no change and be dropped, and a push right would combine with a false
        // up.
        slot->hatAxes[index][0] = kHatCentred;
        slot->hatAxes[index][1] = kHatCentred;
    }
}

} // namespace

bool Gamepad_IsNonGamepadId(uint16_t vendor, uint16_t product)
{
    const uint32_t id = uint32_t(vendor) << 16 | product;
    for (uint32_t listed : kNonGamepadIds)
        if (listed == id)
            return true;
    return false;
}

void Gamepad_MakeGuid(const input_id& id, const char* name, uint8_t guid[kGamepadGuidBytes])
{
    memset(guid, 0, kGamepadGuidBytes);
    // The low byte comes first whatever the machine's byte order: vendor 0x1234 is stored as 34 12
    // in bytes 4 and 5.
    const uint16_t words[] = {id.bustype, id.vendor, id.product, id.version};
    for (int i = 0; i < 4; ++i)
    {
        guid[4 * i] = uint8_t(words[i] & 0xff);
        guid[4 * i + 1] = uint8_t(words[i] >> 8);
    }
    if (id.vendor != 0 && id.product != 0)
        return;
    // Wipes the vendor, product and version written above, so that a short name is followed by
    // zeros. The bus in bytes 0 to 3 stays. A name of 12 or more characters fills the rest without
    // a terminator.
    memset(guid + 4, 0, kGamepadGuidBytes - 4);
    const size_t length = strnlen(name, kGamepadGuidBytes - 4);
    memcpy(guid + 4, name, length);
}

// Expects a cleared slot with an open handle, since the button, axis and hat counts are raised
// from their present values. When it returns false the pad has not been touched.
bool Gamepad_ProbeDevice(GamepadSource* source, GamepadDeviceSlot* slot, CGamepad* pad)
{
    g_pConsole->Output("GAMEPAD: Enumerating %d\n", slot->handle);
    uint8_t keyBits[kGamepadKeyBitBytes] = {};
    uint8_t absBits[kGamepadAbsBitBytes] = {};
    if (!IdentifyDevice(source, slot, keyBits, absBits))
    {
        g_pConsole->Output("!!!!!Hmmmm we don't think this is a joystick!!!!!\n");
        return false;
    }
    // Needs the GUID that IdentifyDevice has just filled in. Finding no mapping is not a failure:
    // the pad can still be updated from the raw values.
    slot->mapping = GamepadMappings_Find(slot->guid);
    if (slot->mapping == nullptr)
        g_pConsole->Output("Unable to find mapping for device \"%s\"\n", slot->name);
    // Gamepad_ReadEvents reads until nothing is waiting; on a blocking handle that last read would
    // stall the step.
    source->SetNonBlocking(slot->handle);
    FindButtons(slot, keyBits);
    FindAxes(source, slot, absBits);
    FindHats(source, slot, absBits);
    slot->axesRead = false;
    pad->Resize(slot->buttonCount, slot->axisCount, slot->hatCount);
    pad->SetDescription(slot->mapping != nullptr && slot->mapping->name != nullptr ? slot->mapping->name : slot->name);
    // Being disconnected is what makes the next poll announce the pad.
    pad->SetConnected(false);
    return true;
}
