// Seeds of shaders (SHDR), effect types (FEDS), sounds, audio groups and
// audio (SOND, AGRP, AUDO), extension packages (EXTN), and of the chunks the
// loader accepts without reading (TMLN, SEQN, ACRV, DAFL, PSPS, STAT, RASP,
// HELP, NINE).
#include "tools/fuzz/GameDataSeeds.h"

namespace
{

// Slots of GameDataShader::sources that the shaders below fill; the remaining slots keep their
// defaults.
constexpr size_t kVertexSource = 3;
constexpr size_t kFragmentSource = 4;

std::vector<uint8_t> ShadersAndEffects()
{
    CGameDataWriter writer = GameDataSeed_CompiledGame();
    GameDataShader plain;
    plain.name = std::string("sh_plain");
    plain.sources[kVertexSource] = std::string("attribute vec3 in_Position;\n"
                                               "void main() { gl_Position = vec4(in_Position, 1.0); }\n");
    plain.sources[kFragmentSource] = std::string("uniform float g_Strength;\n"
                                                 "void main() { gl_FragColor = vec4(g_Strength); }\n");
    // The second attribute has no name, so the list holds a present and an absent string.
    plain.attributes = {std::string("in_Position"), std::nullopt};
    // Takes over the sources and attributes of the plain shader, then adds the extension with two
    // of its blobs.
    GameDataShader extended = plain;
    extended.name = std::string("sh_extended");
    extended.type = 2;
    extended.extension = true;
    extended.blobs[1] = {7, 8, 9};
    extended.blobs[5] = {1};
    GameDataShader older = extended;
    older.name = std::string("sh_older");
    older.extensionVersion = 1;
    // Clears the blob copied from the extended shader; with extension version 1 just blob 1 stays
    // filled.
    older.blobs[5] = {};
    writer.SetShaders({plain, std::nullopt, extended, older});
    GameDataEffects effects;
    // The raw strings of the first entry join into one JSON object, so the commas at their ends
    // matter. Its "name" repeats the entry's name, and "shader" names sh_plain from above. A
    // parameter of one element gives "default", one of several gives "defaults" with as many
    // values: four for g_Colour, two for g_Count. The second entry has no shader and no
    // parameters.
    effects.entries = {
        {std::string("_filter_tint"),
         std::string(R"({"name":"_filter_tint","type":"filter","shader":"sh_plain","parameters":[)"
                     R"({"name":"g_Strength","type":"float","elements":1,"default":0.5},)"
                     R"({"name":"g_Colour","type":"float","elements":4,"defaults":[1,0.5,0,1]},)"
                     R"({"name":"g_Count","type":"int","elements":2,"defaults":[3,4]},)"
                     R"({"name":"g_On","type":"bool","elements":1,"default":true},)"
                     R"({"name":"g_Texture","type":"sampler","default":"spr_plain","repeat":true,"filter":false}]})")},
        {std::string("_effect_script"), std::string(R"({"name":"_effect_script","type":"effect"})")},
    };
    writer.SetEffects(effects);
    return writer.Build();
}

// An effect description that is no JSON: the load raises a runtime error.
std::vector<uint8_t> BrokenEffect()
{
    // Uses a bare writer with just a header, so that the failing effect is not mixed with the
    // valid ones of ShadersAndEffects.
    CGameDataWriter writer;
    writer.SetHeader(GameDataSeed_Header(17));
    GameDataEffects effects;
    // The text stops after a comma with the object still open, which no JSON parser may accept.
    effects.entries = {{std::string("_filter_broken"), std::string(R"({"type":"filter",)")}};
    writer.SetEffects(effects);
    return writer.Build();
}

// A RIFF/WAVE image: 8-bit mono at 8000 Hz, four samples.
std::vector<uint8_t> Wave()
{
    // The sizes inside have to follow the length. The image is 48 bytes and the RIFF size counts
    // what comes after its own field, 48 - 8 = 40; the data size is the 4 sample bytes at the end.
    return {'R', 'I', 'F', 'F', 40,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't',  ' ',
            16,  0,   0,   0,   1,   0,   1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F, 0,    0,
            1,   0,   8,   0,   'd', 'a', 't', 'a', 4,    0,    0,   0,   0x80, 0xFF, 0x80, 0x00};
}

// Ties the sounds to the audio list by index, so that the list's empty slot 1 is left without a
// user.
std::vector<uint8_t> Sounds()
{
    CGameDataWriter writer = GameDataSeed_CompiledGame();
    GameDataSound wave;
    wave.name = std::string("snd_wave");
    wave.fileName = std::string("wave.wav");
    wave.audioIndex = 0;
    GameDataSound streamed = wave;
    streamed.name = std::string("snd_music");
    streamed.fileName = std::string("music.ogg");
    streamed.kind = 1;
    // -1 because this sound has a file name but no entry in the audio list.
    streamed.audioIndex = -1;
    // Copied from the wave, not from the streamed sound, so it keeps the file name "wave.wav".
    GameDataSound grouped = wave;
    grouped.name = std::string("snd_grouped");
    grouped.kind = 102;
    grouped.volume = 0.5f;
    // Index 1 is the second group below, "audiogroup_music"; audioIndex 2 is the last of the three
    // audio slots.
    grouped.audioGroup = 1;
    grouped.audioIndex = 2;
    writer.SetSounds({wave, std::nullopt, streamed, grouped});
    writer.SetAudioGroups({{std::string("audiogroup_default")}, {std::string("audiogroup_music")}});
    writer.SetAudio({Wave(), std::nullopt, Wave()});
    return writer.Build();
}

// Derives the external name from the name, as in "seed_any" and "seed_any_native", and moves the
// argument types in. The argument count is not set here; a caller that needs another value sets it
// afterwards.
GameDataExtensionFunction ExtensionFunction(const char* name, int32_t id, std::vector<int32_t> types)
{
    GameDataExtensionFunction function;
    function.name = std::string(name);
    function.externalName = std::string(name) + "_native";
    function.id = id;
    function.argTypes = std::move(types);
    return function;
}

// Packages with a library and a script file, an empty file slot, a function
// of any arguments, one of more than sixteen, and the reserved package.
std::vector<uint8_t> Extensions()
{
    CGameDataWriter writer;
    writer.SetHeader(GameDataSeed_Header(17));
    GameDataExtensionFile library;
    library.fileName = std::string("libseed.so");
    library.initFunction = std::string("seed_init");
    library.finalFunction = std::string("seed_final");
    GameDataExtensionFunction any = ExtensionFunction("seed_any", 2, {});
    // The type list is empty, so it is -1 that says the function takes any arguments.
    any.argCount = -1;
    GameDataExtensionFunction text = ExtensionFunction("seed_text", 0, {1, 2, 1});
    text.returnType = 1;
    text.kind = 11;
    // The ids 0, 2 and 5 leave gaps, so an id is not a position in this list. The last function
    // has 18 argument types, two beyond sixteen.
    library.functions = {text, any, ExtensionFunction("seed_wide", 5, std::vector<int32_t>(18, 2))};
    GameDataExtensionFile scripts;
    scripts.fileName = std::string("seed.vls");
    // This file has an init function but neither a final function nor any functions of its own.
    scripts.initFunction = std::string("seed_script_init");
    GameDataExtensionPackage package;
    package.name = std::string("Seed");
    package.secondText = std::string("1.0.0");
    package.files = {library, std::nullopt, scripts};
    GameDataExtensionFile reservedFile;
    reservedFile.fileName = std::string("reserved.so");
    reservedFile.functions = {ExtensionFunction("reserved_call", 40, {2})};
    GameDataExtensionPackage reserved;
    reserved.name = std::string("ZekkoGames");
    reserved.files = {reservedFile};
    // The empty package slot in the middle mirrors the empty file slot inside the first package.
    writer.SetExtensions({package, std::nullopt, reserved});
    return writer.Build();
}

// Every tag the loader accepts and skips, with a few bytes each.
std::vector<uint8_t> SkippedChunks()
{
    CGameDataWriter writer;
    writer.SetHeader(GameDataSeed_Header(17));
    // The tags are written out here, so one added to the skipped set needs an item in this list.
    // Each gets the same four zero bytes as its content.
    for (const char* tag : {"TMLN", "SEQN", "ACRV", "DAFL", "PSPS", "STAT", "RASP", "HELP", "NINE"})
        writer.AddRawChunk(tag, std::vector<uint8_t>{0, 0, 0, 0});
    return writer.Build();
}

} // namespace

std::vector<GameDataSeed> GameDataSeeds_Media()
{
    // The broken effect has a file to itself, as its load ends in an error.
    return {
        {"shaders-effects.unx", ShadersAndEffects()},
        {"effect-not-json.unx", BrokenEffect()},
        {"sounds.unx", Sounds()},
        {"extensions.unx", Extensions()},
        {"skipped-chunks.unx", SkippedChunks()},
    };
}
