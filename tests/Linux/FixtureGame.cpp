/*
 * Builds game-data images in memory for tests and patches their bytes afterwards. The two writer
 * makers return a filled writer, so a test can still change it before calling Build; the chunk and
 * length helpers work on the built bytes, where the FORM length has to follow each change of size.
 */
#include "FixtureGame.h"

namespace
{

constexpr size_t kFormLengthOffset = 4;
// Tag plus length, four bytes each; the file and an appended chunk both start with a head of this
// size.
constexpr size_t kFormHead = 8;
constexpr uint32_t kByteBits = 8;
constexpr uint32_t kWordBytes = 4;

void StoreU32(uint8_t* at, uint32_t value)
{
    // Lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    for (uint32_t i = 0; i < kWordBytes; i++)
        at[i] = static_cast<uint8_t>(value >> (i * kByteBits));
}

} // namespace

const std::vector<std::string> kMinimalGameUnits = {"vls_GlobalScript_scr_hello", "vls_Script_scr_add",
                                                    "vls_Object_obj_test_Create_0"};

std::string FixtureGame_MinimalProgram()
{
    return std::string(ZK_TEST_GAMES_DIR) + "/gamedata_minimal";
}

CGameDataWriter FixtureGame_Plain(int32_t windowWidth, int32_t windowHeight)
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.windowWidth = windowWidth;
    header.windowHeight = windowHeight;
    writer.SetHeader(header);
    writer.SetOptions(GameDataOptions{});
    return writer;
}

CGameDataWriter FixtureGame_Minimal()
{
    CGameDataWriter writer = FixtureGame_Plain(320, 240);
    writer.SetCodeUnits(kMinimalGameUnits);
    // The link record's counts: one global variable, one user variable.
    writer.SetVariables(GameDataVariables::Compiled(1, 1));
    writer.SetCodeFromUnits();
    GameDataScript add;
    add.name = "vls_Script_scr_add";
    add.code = GameDataCodeRef::Unit("vls_Script_scr_add");
    writer.SetScripts({add});
    // This name and the script's above are spelled as in kMinimalGameUnits.
    writer.SetGlobalInit({GameDataCodeRef::Unit("vls_GlobalScript_scr_hello")});
    return writer;
}

std::vector<uint8_t> FixtureGame_AppendChunk(std::vector<uint8_t> image, const char tag[4],
                                             const std::vector<uint8_t>& data)
{
    const size_t at = image.size();
    image.resize(at + kFormHead + data.size());
    // Exactly four characters are read, so the tag needs no terminator.
    for (size_t i = 0; i < kWordBytes; i++)
        image[at + i] = static_cast<uint8_t>(tag[i]);
    StoreU32(image.data() + at + kWordBytes, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(at + kFormHead));
    // The FORM length leaves out its own head: four data bytes add 12 to both the image and this
    // length.
    FixtureGame_SetFormLength(&image, static_cast<uint32_t>(image.size() - kFormHead));
    return image;
}

uint32_t FixtureGame_FormLength(const std::vector<uint8_t>& image)
{
    uint32_t length = 0;
    // Needs an image of at least 8 bytes. Widening before the shift keeps a high top byte out of
    // the sign bit of int.
    for (uint32_t i = 0; i < kWordBytes; i++)
        length |= static_cast<uint32_t>(image[kFormLengthOffset + i]) << (i * kByteBits);
    return length;
}

void FixtureGame_SetFormLength(std::vector<uint8_t>* image, uint32_t length)
{
    StoreU32(image->data() + kFormLengthOffset, length);
}
