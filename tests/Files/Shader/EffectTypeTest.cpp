// Effect types: descriptions parsed from JSON, types made from a name or from
// a "<name>_info" global, and the FEDS chunk read from writer-made game data,
// including chunks whose offsets or counts do not fit.
#include "Files/Shader/EffectType.h"

#include "Files/Base/Console.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Shader/EffectsManager.h"
#include "support/CapturingConsole.h"
#include "support/GameDataChunkAt.h"
#include "support/TestRootContainer.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

std::string ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<none>";
}

// The low byte goes first: 1000000 is 0x000F4240 and is stored as 40 42 0F 00. The at() access
// throws when a patch aims outside the image, so a wrong offset in a test cannot write over other
// memory.
void StoreU32(std::vector<uint8_t>& image, uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        image.at(at + i) = uint8_t(value >> (8 * i));
}

// The counterpart of StoreU32, used to follow an offset stored in the image to the place it names,
// so that a patch can change the entry behind it.
uint32_t ReadU32(const std::vector<uint8_t>& image, uint32_t at)
{
    return uint32_t(image.at(at)) | (uint32_t(image.at(at + 1)) << 8) | (uint32_t(image.at(at + 2)) << 16) |
           (uint32_t(image.at(at + 3)) << 24);
}

// The real variable registry and object model (the JSON conversion makes
// structs), an empty effect-type map and a console that keeps its lines.
class EffectTypeTest : public ::testing::Test
{
  protected:
    // The tables and services must be in place before the first JSON text is parsed, since objects
    // in it become structs with named members. The type map is emptied last, so TypeCount starts
    // from 0.
    void SetUp() override
    {
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        Wire_VariableNameServices();
        CompiledCode_InstallServices();
        Properties_InstallServices();
        Wire_ObjectModelServices();
        EffectsManager_FreeTypes();
    }

    void TearDown() override
    {
        EffectsManager_FreeTypes();
        // The global image holds a bare pointer into m_image, which goes away with the fixture, so
        // it is reset here. The types are freed before the variable tables and object services are
        // taken down.
        g_GameDataImage = {nullptr, 0};
        ObjectMembers_SetModelServices(nullptr);
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        g_pConsole = m_saved;
    }

    // The map key is "t" whatever name the JSON carries, so a test can give any name or none. A
    // second call replaces the entry under that key; treat a pointer from an earlier call as gone.
    EffectType* Parse(const std::string& json)
    {
        EffectsManager_AddType("t", json.c_str());
        return EffectsManager_FindType("t");
    }

    // Builds the image with `effects`, lets `patch` change it and runs the
    // FEDS loader on it.
    bool Load(const GameDataEffects& effects,
              const std::function<void(std::vector<uint8_t>&, uint32_t)>& patch = nullptr)
    {
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader());
        writer.SetEffects(effects);
        // The image is kept in a member because g_GameDataImage stores only its address and size,
        // and these must stay valid after Load returns.
        m_image = writer.Build();
        // This is the offset of the chunk's head. The patch gets the offset of the data behind the
        // head, so its additions such as 4 or 8 count from the start of the data, while the chunk
        // lookup below takes the head itself.
        const uint32_t at = writer.ChunkOffset("FEDS");
        EXPECT_NE(at, 0u);
        if (patch)
            patch(m_image, at + kGameDataChunkHead);
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        return EffectsManager_LoadChunk(TestGameData_ChunkAt(m_image, at));
    }

    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
    std::vector<uint8_t> m_image;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(EffectTypeTest, FilterDescriptionFillsEveryField)
{
    // The name in the JSON, not the map key "t", leads to the implementation: "glow" with
    // "_shader" added. Each of the six parameters tries a different type or a different way to
    // give its values.
    EffectType* type = Parse(R"({"name":"glow","displayname":"Glow","type":"filter","parameters":[
        {"name":"g_amount","displayname":"Amount","type":"float","elements":1,"default":0.5,"min":0,"max":2},
        {"name":"g_tint","type":"float","elements":4,"defaults":[1,0.5],"min":[0,0,0,0],"max":[1,1,1,1]},
        {"name":"g_count","type":"int","elements":1,"defaults":[3]},
        {"name":"g_on","type":"bool","elements":1,"default":true,"min":0},
        {"name":"g_pattern","type":"sampler","elements":1,"default":"spr_noise","options":"repeat|filter|x"},
        {"name":"g_odd","type":"matrix","elements":2}]})");
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->name, "glow");
    EXPECT_STREQ(type->displayName, "Glow");
    EXPECT_EQ(type->kind, kEffectKindFilter);
    EXPECT_STREQ(type->implementationName, "glow_shader");
    ASSERT_EQ(type->paramCount, 6);

    const EffectParam& amount = type->params[0];
    EXPECT_STREQ(amount.displayName, "Amount");
    EXPECT_EQ(amount.type, kEffectParamFloat);
    EXPECT_EQ(EffectParam_ValueCount(amount), 1);
    EXPECT_FLOAT_EQ(static_cast<float*>(amount.defaults)[0], 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float*>(amount.maximums)[0], 2.0f);

    // Four values: the two given, the rest zero-filled.
    const EffectParam& tint = type->params[1];
    EXPECT_EQ(EffectParam_ValueCount(tint), 4);
    const float* tintDefaults = static_cast<float*>(tint.defaults);
    EXPECT_EQ(std::vector<float>(tintDefaults, tintDefaults + 4), (std::vector<float>{1.0f, 0.5f, 0.0f, 0.0f}));

    // The single value was given as the list "defaults":[3] with no "default" beside it, so a
    // one-value parameter takes the list as well when nothing else is there.
    EXPECT_EQ(type->params[2].type, kEffectParamInt);
    EXPECT_EQ(static_cast<int32_t*>(type->params[2].defaults)[0], 3);

    // Bools keep no bounds.
    const EffectParam& on = type->params[3];
    EXPECT_EQ(static_cast<uint8_t*>(on.defaults)[0], 1);
    EXPECT_EQ(on.minimums, nullptr);

    // A sampler's defaults are an array of texts, so the value is read through char** and stays
    // the sprite's name; turning it into an index is left to the instance. The options are split
    // at the bars, and the unknown "x" has no effect on the two flags.
    const EffectParam& pattern = type->params[4];
    EXPECT_EQ(pattern.type, kEffectParamSampler);
    EXPECT_STREQ(static_cast<char**>(pattern.defaults)[0], "spr_noise");
    EXPECT_EQ(pattern.repeat, 1);
    EXPECT_EQ(pattern.filter, 1);

    // An unknown type does not drop the parameter. It keeps its place in the list, so the count is
    // 6, but it carries no values.
    EXPECT_EQ(type->params[5].type, kEffectParamUnknown);
    EXPECT_EQ(type->params[5].defaults, nullptr);
}

TEST_F(EffectTypeTest, SingleValueRuleDecidesBetweenDefaultAndDefaults)
{
    // One value: "default" wins; an array: "defaults" wins; a lone number is
    // no default of an array parameter.
    EffectType* type = Parse(R"({"type":"filter","parameters":[
        {"name":"a","type":"float","elements":1,"default":7,"defaults":[9]},
        {"name":"b","type":"float","elements":2,"default":[7,7],"defaults":[9,8]},
        {"name":"c","type":"float","elements":2,"default":5},
        {"name":"d","type":"int","elements":1,"arraysize":3,"defaults":[1,2,3,4]},
        {"name":"e","type":"float","elements":100000,"arraysize":100000,"defaults":[1]},
        {"name":"f","type":"float","elements":-2,"defaults":[1]}]})");
    // Parameters whose values are refused still count. For e the product is 100000 times 100000,
    // which is 10,000,000,000 and more than a 32-bit count can hold, so it must end without
    // defaults rather than with a wrapped size.
    ASSERT_EQ(type->paramCount, 6);
    // Value counts from the data that no allocation should follow.
    EXPECT_EQ(type->params[4].defaults, nullptr);
    // A negative element count becomes 0 instead of being passed on, so callers can use the count
    // as a loop bound.
    EXPECT_EQ(EffectParam_ValueCount(type->params[5]), 0);
    EXPECT_EQ(type->params[5].defaults, nullptr);
    EXPECT_FLOAT_EQ(static_cast<float*>(type->params[0].defaults)[0], 7.0f);
    // The second value tells the two lists apart: "defaults" has 8 there and "default" has 7.
    EXPECT_FLOAT_EQ(static_cast<float*>(type->params[1].defaults)[1], 8.0f);
    EXPECT_EQ(type->params[2].defaults, nullptr);
    // The count is elements times arraysize, 1 times 3. Four values were given, so the fourth is
    // cut off and the array keeps 1, 2, 3.
    EXPECT_EQ(EffectParam_ValueCount(type->params[3]), 3);
    const int32_t* d = static_cast<int32_t*>(type->params[3].defaults);
    EXPECT_EQ(std::vector<int32_t>(d, d + 3), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(EffectTypeTest, KindsAndMalformedParameters)
{
    // The number 5 in the list is not an object. It is reported once and skipped, and p moves up
    // to index 0, so an index in the result need not match the position in the JSON.
    EffectType* script =
        Parse(R"({"name":"_effect_x","type":"effect","parameters":[5,{"name":"p","type":"int","elements":1}]})");
    EXPECT_EQ(script->kind, kEffectKindScript);
    EXPECT_STREQ(script->implementationName, "_effect_x");
    EXPECT_EQ(script->paramCount, 1);
    EXPECT_STREQ(script->params[0].name, "p");
    EXPECT_EQ(m_console.text, "Malformed parameter in filter/effect _effect_x\n");

    // A type word that is not known gives no kind, yet the implementation name still gets the
    // "_shader" ending. Only "effect" uses the plain name, so the name alone does not show that a
    // type is usable.
    EffectType* other = Parse(R"({"name":"q","type":"blur"})");
    EXPECT_EQ(other->kind, kEffectKindNone);
    EXPECT_STREQ(other->implementationName, "q_shader");
    // No "type" at all: kind 0 as well.
    EXPECT_EQ(Parse(R"({"name":"q"})")->kind, kEffectKindNone);
    // Not an object: empty.
    EffectType* empty = Parse("[1,2]");
    // The caller still gets a type, with a null name and no parameters, so code that reads the
    // name has to allow for null.
    EXPECT_EQ(empty->name, nullptr);
    EXPECT_EQ(empty->paramCount, 0);
}

TEST_F(EffectTypeTest, BadJsonRaisesAndLeavesAnEmptyType)
{
    // The type is entered in the map before the text is parsed, or at least survives the failure:
    // the lookup afterwards finds it. With no kind set it can make no instance, so a bad
    // description does no more than disable the effect.
    EXPECT_EQ(ErrorOf([] { EffectsManager_AddType("bad", "{\"type\": "); }), "JSON parse error");
    EffectType* type = EffectsManager_FindType("bad");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->kind, kEffectKindNone);
    EXPECT_EQ(EffectsManager_CreateInstance("bad"), nullptr);
}

TEST_F(EffectTypeTest, TypeFromNameAlone)
{
    struct Case
    {
        const char* name;
        int32_t kind;
        const char* implementation;
    };
    // Only the start of the name decides. "effect_" with or without a leading underscore gives a
    // script, and the rest are filters: "x_effect_" merely contains the word, so it gets the
    // ending and becomes "x_effect__shader" with two underscores.
    const Case cases[] = {
        {"_filter_glow", kEffectKindFilter, "_filter_glow_shader"},
        {"effect_wave", kEffectKindScript, "effect_wave"},
        {"_effect_wave", kEffectKindScript, "_effect_wave"},
        {"x_effect_", kEffectKindFilter, "x_effect__shader"},
    };
    for (const Case& c : cases)
    {
        EffectType* type = EffectsManager_FindOrAddType(c.name);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_EQ(type->kind, c.kind) << c.name;
        EXPECT_STREQ(type->implementationName, c.implementation) << c.name;
        EXPECT_STREQ(type->displayName, c.name);
        EXPECT_EQ(EffectsManager_FindOrAddType(c.name), type) << "found again, not made again";
    }
    // Eight lookups by four names leave four types, which confirms that the second lookup added
    // nothing. A null name adds none either.
    EXPECT_EQ(EffectsManager_TypeCount(), 4);
    EXPECT_EQ(EffectsManager_FindOrAddType(nullptr), nullptr);
}

TEST_F(EffectTypeTest, InfoGlobalDescribesTheTypeOnce)
{
    ZkObjectBase* global = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
    ZkObjectBase* saved = g_pGlobalObject;
    // The info text is looked up as a global variable, so the test puts its own struct in place of
    // the global object. The variable's name is the type's name with "_info" added.
    g_pGlobalObject = global;
    const int32_t id = Variable_FindOrAdd("_filter_glow_info");
    ASSERT_GE(id, 0);
    RValue* cell = global->FindOrAddMember(id);
    const char* json =
        R"({"name":"_filter_glow","type":"filter","parameters":[{"name":"u","type":"float","elements":1,"default":2}]})";
    RValue_SetString(cell, json);

    EffectType* type = EffectsManager_FindOrAddType("_filter_glow");
    // The second call has to find the finished type. If it read the info text again, the message
    // would stand twice in the console and the exact comparison below would fail.
    EffectsManager_FindOrAddType("_filter_glow");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->paramCount, 1);
    EXPECT_EQ(m_console.text, std::string("Info string found for filter/effect \"_filter_glow\":\n") + json + "\n");

    // The old global object goes back before the struct is released, so the global pointer does
    // not refer to a released object at any time.
    g_pGlobalObject = saved;
    global->Release(false);
}

TEST_F(EffectTypeTest, ChunkRoundTripEntersEveryEntry)
{
    GameDataEffects effects;
    effects.entries = {
        {"_filter_a",
         R"({"name":"_filter_a","type":"filter","parameters":[{"name":"k","type":"int","elements":1,"default":4}]})"},
        {"_effect_b", R"({"name":"_effect_b","type":"effect"})"},
        // The same name again: the later entry replaces the earlier.
        {"_filter_a", R"({"name":"_filter_a","type":"filter"})"},
    };
    ASSERT_TRUE(Load(effects));
    // Three entries give two types, because the name is the key. The first _filter_a had one
    // parameter and the last has none, so the count of 0 below shows which of them stayed.
    EXPECT_EQ(EffectsManager_TypeCount(), 2);
    EXPECT_EQ(EffectsManager_FindType("_filter_a")->paramCount, 0);
    EXPECT_EQ(EffectsManager_FindType("_effect_b")->kind, kEffectKindScript);
}

TEST_F(EffectTypeTest, EmptyChunkLoads)
{
    // A chunk with no entries is valid game data: the load succeeds and simply adds nothing.
    ASSERT_TRUE(Load(GameDataEffects()));
    EXPECT_EQ(EffectsManager_TypeCount(), 0);
}

TEST_F(EffectTypeTest, OffsetsAndCountsThatDoNotFitFailTheLoad)
{
    GameDataEffects effects;
    // The descriptions carry no names, so the map keys can come only from the name offsets in the
    // chunk's entries.
    effects.entries = {{"_filter_a", R"({"type":"filter"})"}, {"_filter_b", R"({"type":"filter"})"}};
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&, uint32_t)> patch;
        int32_t typesLeft; // entered before the fault
    };
    // As the patches use it, the data has the entry count at 4 and the two entry offsets at 8 and
    // 12. An entry holds a name offset and, 4 bytes on, a description offset, counted from the
    // start of the image. An entry at size minus 4 has room for just one of its two fields.
    const Case cases[] = {
        {"count past the chunk", [](std::vector<uint8_t>& image, uint32_t data) { StoreU32(image, data + 4, 1000000); },
         0},
        {"entry offset 0", [](std::vector<uint8_t>& image, uint32_t data) { StoreU32(image, data + 12, 0); }, 1},
        {"entry past the image",
         [](std::vector<uint8_t>& image, uint32_t data) { StoreU32(image, data + 8, uint32_t(image.size()) - 4); }, 0},
        {"name offset 0",
         [](std::vector<uint8_t>& image, uint32_t data) { StoreU32(image, ReadU32(image, data + 8), 0); }, 0},
        {"description past the image",
         [](std::vector<uint8_t>& image, uint32_t data)
         { StoreU32(image, ReadU32(image, data + 12) + 4, uint32_t(image.size()) + 100); },
         1},
    };
    // The loader does not take back what it has entered: a fault in the second entry leaves 1
    // type, and one in the count or the first entry leaves 0. The types and console text are
    // cleared per case so that neither check sees the case before.
    for (const Case& c : cases)
    {
        EffectsManager_FreeTypes();
        m_console.text.clear();
        EXPECT_FALSE(Load(effects, c.patch)) << c.what;
        EXPECT_EQ(EffectsManager_TypeCount(), c.typesLeft) << c.what;
        EXPECT_NE(m_console.text.find("bad game data"), std::string::npos) << c.what << ": " << m_console.text;
    }
}

} // namespace
