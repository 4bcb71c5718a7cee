// Seeds of the header, options, languages and code chunks (GEN8, GEN7, GENL,
// OPTN, LANG, STRG, VARI, FUNC, CODE, SCPT, GLOB, VLEN).
#include "tools/fuzz/GameDataSeeds.h"

namespace
{

// Sets nothing but the header. The tag is chosen apart from the format, so HeaderOnly(7) and
// HeaderOnly(7, "GEN7") hold the same fields under different tags.
std::vector<uint8_t> HeaderOnly(uint8_t format, const char* tag = "GEN8")
{
    CGameDataWriter writer;
    GameDataHeader header = GameDataSeed_Header(format);
    header.tag = tag;
    writer.SetHeader(header);
    return writer.Build();
}

std::vector<uint8_t> WithLanguagesAndOldOptions()
{
    CGameDataWriter writer = GameDataSeed_CompiledGame();
    GameDataOptions options;
    // The base was given options of the newer layout; these take their place, with one constant of
    // their own.
    options.oldLayout = true;
    options.constants = {{std::string("name"), std::string("value")}};
    writer.SetOptions(options);
    GameDataLanguages languages;
    languages.keys = {std::string("hello"), std::string("bye")};
    // The texts of a language follow the order of the keys: "Hello" belongs to "hello" and "Bye"
    // to "bye". German has no second text, but its empty slot stays so that the list is as long as
    // the keys.
    languages.languages = {{std::string("English"), std::string("en"), {std::string("Hello"), std::string("Bye")}},
                           {std::string("Deutsch"), std::string("de"), {std::string("Hallo"), std::nullopt}}};
    writer.SetLanguages(languages);
    return writer.Build();
}

std::vector<uint8_t> OlderCodeLayouts()
{
    // Starts from a bare writer, not from the compiled game, because this seed brings its own byte
    // code and a header of format 14.
    CGameDataWriter writer;
    writer.SetHeader(GameDataSeed_Header(14));
    GameDataVariables variables;
    // Variables given by name alone; the other members keep their defaults, unlike the records in
    // NewerCodeLayouts.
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

// The newest code layout with byte code of its own: variables with a use
// chain into the code, functions, the code-locals table, scripts, global init
// and game end.
std::vector<uint8_t> NewerCodeLayouts()
{
    CGameDataWriter writer;
    // Lists the units in the order of the code entries below, script first and global script
    // second. The references made with GameDataCodeRef::Unit use these same strings, so the names
    // have to agree throughout the function.
    writer.SetCodeUnits({"vls_Script_scr_new", "vls_GlobalScript_scr_new"});
    writer.SetHeader(GameDataSeed_Header(17));
    GameDataVariables variables;
    variables.globalCount = 1;
    variables.instanceCount = 2;
    variables.maxLocals = 1;
    variables.records = {GameDataVariable{std::string("score"), 0, 0, 0, 0},
                         GameDataVariable{std::string("speed_x"), 1, 0, 0, 0}};
    writer.SetVariables(variables);
    GameDataFunctions functions;
    functions.functions = {GameDataFunction{std::string("show_debug_message")}};
    // The row is tied to its code entry by name and lists two locals, 0 and 1.
    functions.codeLocals = {
        GameDataCodeLocals{std::string("vls_Script_scr_new"),
                           {GameDataLocal{0, std::string("arguments")}, GameDataLocal{1, std::string("total")}}}};
    writer.SetFunctions(functions);
    GameDataCode code;
    GameDataCodeEntry script;
    script.name = std::string("vls_Script_scr_new");
    // A push of a 32-bit operand and a return.
    script.byteCode = {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0xDA, 0x84, 0x00, 0x00, 0x00, 0x9C};
    // Two, the number of locals listed for this unit above.
    script.localCount = 2;
    script.argumentWord = 1;
    // Copies the byte code and the counts; only the name tells the two entries apart.
    GameDataCodeEntry global = script;
    global.name = std::string("vls_GlobalScript_scr_new");
    code.entries = {script, global};
    writer.SetCode(code);
    // The two scripts point at different units and differ in their last member, so that both
    // values of the flag occur.
    writer.SetScripts(
        {GameDataScript{std::string("scr_new"), GameDataCodeRef::Unit("vls_Script_scr_new"), false},
         GameDataScript{std::string("scr_flagged"), GameDataCodeRef::Unit("vls_GlobalScript_scr_new"), true}});
    writer.SetGlobalInit({GameDataCodeRef::Unit("vls_GlobalScript_scr_new")});
    writer.SetGameEnd({GameDataCodeRef::Unit("vls_Script_scr_new")});
    return writer.Build();
}

} // namespace

// Makes the header the seeds build on. Of the formats they ask for, 7 takes the branch below,
// while 8, 11, 14, 16 and 17 keep the default project name and version.
GameDataHeader GameDataSeed_Header(uint8_t format)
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

// Other seeds pick units by position: [0] for object events and the timeline, [1] for the room's
// creation code. A new unit belongs at the end, so that these positions hold.
std::vector<std::string> GameDataSeed_Units()
{
    return {"vls_Object_obj_seed_Create_0", "vls_Script_scr_seed", "vls_GlobalScript_scr_seed"};
}

// Returns the writer unbuilt, so that a caller can add its chunks or set one again before Build.
// Most of the seed families start from it, so a change here alters many corpus files.
CGameDataWriter GameDataSeed_CompiledGame()
{
    CGameDataWriter writer;
    // The units have to be named before SetCodeFromUnits, which takes the code entries from them.
    writer.SetCodeUnits(GameDataSeed_Units());
    writer.SetHeader(GameDataSeed_Header(17));
    GameDataOptions options;
    // Adds the two flags with |= to keep those GameDataOptions sets by default.
    options.flags |= kGameDataOptionNewAudio | kGameDataOptionCopyOnWrite;
    options.constants = {{std::string("VersionMajor"), std::string("1")},
                         {std::string("VersionMinor"), std::string("2")},
                         {std::string("@@DrawColour"), std::string("0xFF0000FF")},
                         {std::string("@@SleepMargin"), std::string("4")}};
    writer.SetOptions(options);
    writer.SetVariables(GameDataVariables::Compiled(2, 3));
    writer.SetFunctions(GameDataFunctions());
    writer.SetCodeFromUnits();
    // The script record carries the full unit name here, where NewerCodeLayouts uses the bare
    // "scr_new". The second slot is empty.
    writer.SetScripts(
        {GameDataScript{std::string("vls_Script_scr_seed"), GameDataCodeRef::Unit("vls_Script_scr_seed"), false},
         std::nullopt});
    writer.SetGlobalInit({GameDataCodeRef::Unit("vls_GlobalScript_scr_seed")});
    // Uses the object event's unit for game end, so that the three units are each referenced or
    // available to the families.
    writer.SetGameEnd({GameDataCodeRef::Unit("vls_Object_obj_seed_Create_0")});
    return writer;
}

std::vector<GameDataSeed> GameDataSeeds_Code()
{
    // HeaderOnly pairs each special tag with a format that also appears under the default tag: 7
    // with GEN7 and 11 with GENL.
    return {
        {"header-17.unx", HeaderOnly(17)},
        {"header-7.unx", HeaderOnly(7)},
        {"header-11.unx", HeaderOnly(11)},
        {"header-gen7.unx", HeaderOnly(7, "GEN7")},
        {"header-genl.unx", HeaderOnly(11, "GENL")},
        {"compiled-game.unx", GameDataSeed_CompiledGame().Build()},
        {"languages-old-options.unx", WithLanguagesAndOldOptions()},
        {"older-code.unx", OlderCodeLayouts()},
        {"newer-code.unx", NewerCodeLayouts()},
    };
}
