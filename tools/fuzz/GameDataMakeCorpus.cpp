// Writes the seed corpus of the game-data fuzz target: small valid images
// that reach every loader the runner has, in the newest and the older
// layouts. Usage: gamedata_make_corpus <directory>.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace
{

GameDataHeader Header(uint8_t format)
{
    GameDataHeader header;
    header.formatVersion = format;
    header.displayName = std::string("Seed");
    header.roomOrder = {0};
    if (format < 8)
    {
        // Below format 8 the room order lies over the fields from offset 36.
        header.projectName.reset();
        header.majorVersion = 0;
    }
    return header;
}

CGameDataWriter CompiledGame()
{
    CGameDataWriter writer;
    writer.SetCodeUnits({"vls_Object_obj_seed_Create_0", "vls_Script_scr_seed", "vls_GlobalScript_scr_seed"});
    writer.SetHeader(Header(17));
    GameDataOptions options;
    options.flags |= kGameDataOptionNewAudio | kGameDataOptionCopyOnWrite;
    options.constants = {{std::string("VersionMajor"), std::string("1")},
                         {std::string("VersionMinor"), std::string("2")},
                         {std::string("@@DrawColour"), std::string("0xFF0000FF")},
                         {std::string("@@SleepMargin"), std::string("4")}};
    writer.SetOptions(options);
    writer.SetVariables(GameDataVariables::Compiled(2, 3));
    writer.SetFunctions(GameDataFunctions());
    writer.SetCodeFromUnits();
    writer.SetScripts({GameDataScript{std::string("vls_Script_scr_seed"), GameDataCodeRef::Unit("vls_Script_scr_seed"),
                                      false},
                       std::nullopt});
    writer.SetGlobalInit({GameDataCodeRef::Unit("vls_GlobalScript_scr_seed")});
    writer.SetGameEnd({GameDataCodeRef::Unit("vls_Object_obj_seed_Create_0")});
    return writer;
}

std::vector<uint8_t> HeaderOnly(uint8_t format)
{
    CGameDataWriter writer;
    writer.SetHeader(Header(format));
    return writer.Build();
}

std::vector<uint8_t> WithLanguagesAndOldOptions()
{
    CGameDataWriter writer = CompiledGame();
    GameDataOptions options;
    options.oldLayout = true;
    options.constants = {{std::string("name"), std::string("value")}};
    writer.SetOptions(options);
    GameDataLanguages languages;
    languages.keys = {std::string("hello"), std::string("bye")};
    languages.languages = {{std::string("English"), std::string("en"), {std::string("Hello"), std::string("Bye")}},
                           {std::string("Deutsch"), std::string("de"), {std::string("Hallo"), std::nullopt}}};
    writer.SetLanguages(languages);
    return writer.Build();
}

std::vector<uint8_t> WithTextures()
{
    CGameDataWriter writer = CompiledGame();
    for (int page = 0; page < 2; ++page)
    {
        GameDataTexturePage texturePage;
        texturePage.flags = uint32_t(page);
        texturePage.value = uint32_t(page * 7);
        texturePage.blob = {0x89, 'P', 'N', 'G', uint8_t(page)};
        writer.AddTexturePage(texturePage);
    }
    for (int entry = 0; entry < 3; ++entry)
    {
        GameDataTexturePageEntry pageEntry;
        pageEntry.name = "entry" + std::to_string(entry);
        pageEntry.width = int16_t(8 + entry);
        pageEntry.height = 8;
        pageEntry.page = int16_t(entry % 2);
        writer.AddTexturePageEntry(pageEntry);
    }
    return writer.Build();
}

std::vector<uint8_t> OlderCodeLayouts()
{
    CGameDataWriter writer;
    writer.SetHeader(Header(14));
    GameDataVariables variables;
    variables.records = {GameDataVariable{std::string("x")}, GameDataVariable{std::string("seed_value")}};
    writer.SetVariables(variables);
    GameDataCode code;
    GameDataCodeEntry entry;
    entry.name = std::string("vls_Script_scr_old");
    // A push of a 32-bit operand (bit 30 set, type 2) and a comparison of the
    // older instruction set.
    entry.byteCode = {0x00, 0x00, 0x02, 0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12};
    code.entries = {entry};
    writer.SetCode(code);
    return writer.Build();
}

bool Write(const std::string& directory, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::string path = directory + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 1;
    }
    try
    {
        const std::string directory = argv[1];
        CGameDataWriter game = CompiledGame();
        const bool ok = Write(directory, "header-17.unx", HeaderOnly(17)) &&
                        Write(directory, "header-7.unx", HeaderOnly(7)) &&
                        Write(directory, "header-11.unx", HeaderOnly(11)) &&
                        Write(directory, "compiled-game.unx", game.Build()) &&
                        Write(directory, "languages-old-options.unx", WithLanguagesAndOldOptions()) &&
                        Write(directory, "textures.unx", WithTextures()) &&
                        Write(directory, "older-code.unx", OlderCodeLayouts());
        return ok ? 0 : 1;
    }
    catch (const GameDataWriterError& error)
    {
        fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
