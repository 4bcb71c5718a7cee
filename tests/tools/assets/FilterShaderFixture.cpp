/*
 * Loads the filter shaders through the engine's own game data path and runs single filter passes
 * on a test GL context. FilterShaders_Start builds a game data image in memory, has the engine
 * read its header and shaders, registers the needed built-ins and uploads the pattern textures;
 * FilterShaders_Run then drives a pass by calling those built-ins by name. Everything made on the
 * way is held in the one s_state, which FilterShaders_Stop takes apart, also after a start that
 * failed halfway. A start must therefore be paired with a stop before the next start.
 */
#include "tests/tools/assets/FilterShaderFixture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Function/Function_GraphicsSurface.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Shader/Shader.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/GameDataChunkAt.h"
#include "tools/gamedata/GameDataWriter.h"
// Last: Xlib defines names (None) that the headers above use.
#include "support/GraphicsTestContext.h"

// LoadShaders writes the shaders in this order and the engine numbers them by position, so the
// order must match the kShd constants: shd_composite stands third because kShdComposite is 2.
const char* const kFilterShaderNames[kFilterShaderCount] = {
    "shd_chromatic", "shd_tube", "shd_composite", "shd_television", "shd_bleeding", "shd_scanline", "shd_noise",
};

namespace
{

// The context's own window stays small: every pass draws into surfaces.
constexpr int kContextSize = 32;
constexpr uint32_t kNewerFormat = 2;

// Plain pointers, so that FilterShaders_Stop decides the order of destruction instead of static
// destructors at exit. The image has to outlive the loaded shaders' use of g_GameDataImage, which
// points into it.
struct FixtureState
{
    TestGraphics* gl = nullptr;
    CapturingConsole* console = nullptr;
    tagIConsole* savedConsole = nullptr;
    std::vector<uint8_t>* image = nullptr;
    std::string loadLog;
    std::vector<std::pair<int32_t, int32_t>> patterns; // sprite index, texture id
};
FixtureState s_state;

RValue Real(double x)
{
    return RValue_MakeReal(x);
}

void Release(std::vector<RValue>& values)
{
    // Drops one reference for each value that holds one; plain numbers need nothing. The vector
    // keeps its stale entries, so it must not be passed on afterwards.
    for (RValue& v : values)
        if (RValue_IsRefKind(RValue_Kind(&v)))
            RValue_DropRef(&v);
}

// Calls a built-in by name; the result's real (NaN for another kind).
double Call(const char* name, std::vector<RValue>& args)
{
    int32_t id = kFunctionIdNone;
    BuiltinRecord* entry = nullptr;
    // NaN stays the answer for an unknown built-in or a result that is not a real. It fails
    // ordered comparisons, so a check such as "at least 0" cannot pass by accident.
    double answer = std::nan("");
    if (!Function_FindByName(name, &id) || !Builtin_Get(id, &entry, nullptr, nullptr))
    {
        ADD_FAILURE() << "no built-in " << name;
    }
    else
    {
        RValue result = RValue_MakeUndefined();
        Builtin_Call(entry, result, nullptr, nullptr, int(args.size()), args.data());
        // The number is read before the result's reference is dropped; a string or array result is
        // released here without being looked at.
        if (RValue_Kind(&result) == kRValueReal)
            answer = result.val;
        if (RValue_IsRefKind(RValue_Kind(&result)))
            RValue_DropRef(&result);
    }
    // Call uses up its arguments, whether or not the built-in was found, so callers build a fresh
    // list each time and release nothing themselves.
    Release(args);
    return answer;
}

double CallReals(const char* name, std::initializer_list<double> reals)
{
    std::vector<RValue> args;
    for (double x : reals)
        args.push_back(Real(x));
    return Call(name, args);
}

double Lookup(const char* builtin, int32_t shader, const std::string& name)
{
    std::vector<RValue> args{Real(shader), RValue_MakeUndefined()};
    // The string is made in place inside the vector, which makes it one of the arguments that Call
    // releases.
    RValue_InitString(&args[1], name.c_str());
    return Call(builtin, args);
}

RValue NumberArray(const std::vector<double>& numbers)
{
    RValue v = RValue_MakeUndefined();
    RefDynamicArrayOfRValue* array = Array_New();
    for (double x : numbers)
    {
        const RValue number = RValue_MakeReal(x);
        Array_PushValue(array, &number);
    }
    // From here the value carries the array. Put into an argument list, it is released by Call
    // along with the other arguments.
    v.ptr = array;
    v.kind = kRValueArray;
    return v;
}

// The shaders in an SHDR chunk of a game data image of the newer format
// (whose GPU built-ins the filter calls), its header read first.
bool LoadShaders(std::string& error)
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.majorVersion = kNewerFormat;
    writer.SetHeader(header);
    GameDataShaders shaders;
    for (const char* name : kFilterShaderNames)
    {
        GameDataShader shader;
        shader.name = name;
        const std::string vertex = FilterShaders_ReadSource(name, "vsh");
        const std::string fragment = FilterShaders_ReadSource(name, "fsh");
        shader.sources[kShaderVertexSource] = vertex;
        shader.sources[kShaderFragmentSource] = fragment;
        // FilterShaders_ReadSource answers a missing file with an empty string, so this is where a
        // wrong assets directory shows up, with the shader's name, before anything is handed to
        // the engine.
        if (vertex.empty() || fragment.empty())
        {
            error = std::string("missing source of ") + name + " under " ZK_ASSETS_DIR;
            return false;
        }
        shader.attributes = {std::string("in_Position"), std::string("in_Colour"), std::string("in_TextureCoord")};
        shaders.push_back(shader);
    }
    writer.SetShaders(shaders);
    // Kept on the heap in s_state because g_GameDataImage stores just a pointer and a size; a
    // local vector would leave it dangling once this function returned.
    s_state.image = new std::vector<uint8_t>(writer.Build());
    g_GameDataImage = {s_state.image->data(), uint32_t(s_state.image->size())};
    // The header must be read before the SHDR chunk, since it carries the format version set
    // above.
    if (!GameHeader_FirstPass(TestGameData_ChunkAt(*s_state.image, writer.ChunkOffset("GEN8"))))
    {
        error = "the header did not load: " + s_state.console->text;
        return false;
    }
    // What registering every family wrote (the gamepad start, for one);
    // the log keeps what compiling and linking say.
    s_state.console->text.clear();
    if (!Shader_Load(TestGameData_ChunkAt(*s_state.image, writer.ChunkOffset("SHDR"))))
    {
        error = "the SHDR chunk did not load: " + s_state.console->text;
        return false;
    }
    return true;
}

} // namespace

Picture Picture::Filled(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    // The buffer gets its full size before FillRect writes through At. The factors are widened
    // first so that the product is not computed in 32 bits; 640x360 needs 921600 bytes.
    picture.rgba.resize(size_t(width) * size_t(height) * 4);
    picture.FillRect(0, 0, width, height, r, g, b);
    return picture;
}

void Picture::FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b)
{
    // The right and bottom edges are exclusive, so rectangles that share an edge do not overlap
    // and x0 == x1 draws nothing. Nothing is clipped: the caller keeps the rectangle inside the
    // picture. Alpha is set to opaque.
    for (int32_t y = y0; y < y1; y++)
    {
        for (int32_t x = x0; x < x1; x++)
        {
            uint8_t* p = At(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    }
}

double Picture::Luma(int32_t x, int32_t y) const
{
    const uint8_t* p = At(x, y);
    // The weights add up to 1, so white gives 255. The red (220, 30, 30) gives 65.78 + 17.61 +
    // 3.42 = 86.81.
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

std::string FilterShaders_ReadSource(const std::string& name, const char* extension)
{
    std::ifstream file(std::string(ZK_ASSETS_DIR) + "/shaders/" + name + "." + extension);
    std::stringstream text;
    // If the file did not open, nothing is inserted and no exception is thrown, so the text stays
    // empty. A missing file and an empty one look the same to the caller.
    text << file.rdbuf();
    return text.str();
}

bool FilterShaders_Start(std::string& error)
{
    // Each object goes into s_state as soon as it exists, so that any return of false below leaves
    // a state FilterShaders_Stop can clean up.
    s_state.gl = new TestGraphics();
    if (!s_state.gl->Start(kContextSize, kContextSize))
    {
        error = s_state.gl->Error();
        return false;
    }
    // Made after GL has started: a non-null console is how FilterShaders_Stop knows that engine
    // state was touched. It must be in place before LoadShaders, which quotes its text in error
    // messages.
    s_state.console = new CapturingConsole();
    s_state.savedConsole = g_pConsole;
    g_pConsole = s_state.console;
    // Empties the shader table first, because the kShd constants hold only if loading starts at
    // index 0.
    Shader_FreeAll();
    if (!LoadShaders(error))
        return false;
    // The header's first pass registered every family; the fixture keeps
    // only those the filter's passes call.
    Builtin_FreeAll();
    Shader_RegisterBuiltins();
    GraphicsSurface_RegisterBuiltins();
    Gpu_RegisterBuiltins();
    // Copied before the patterns are uploaded and the passes run, so later console output cannot
    // get into the load log.
    s_state.loadLog = s_state.console->text;
    for (const FilterPatternSprite& sprite : kFilterPatternSprites)
    {
        const FilterPattern pattern = sprite.make();
        const int32_t id =
            Texture_CreateFromPixels(pattern.width, pattern.height, pattern.rgba.data(), uint32_t(pattern.rgba.size()));
        if (id < 0)
        {
            error = std::string("no texture for ") + sprite.name;
            return false;
        }
        // Stored one at a time, so a failure at a later sprite still leaves the earlier textures
        // listed for deletion.
        s_state.patterns.emplace_back(sprite.spriteIndex, id);
    }
    return true;
}

void FilterShaders_Stop()
{
    // Without a console the start ended at the GL context, so there are no engine objects to free
    // and no saved console to put back.
    if (s_state.console != nullptr)
    {
        // Textures, surfaces and shaders are freed while the GL context still exists; it is
        // deleted further down.
        for (const auto& [sprite, id] : s_state.patterns)
            Texture_Delete(id);
        s_state.patterns.clear();
        Surface_FreeAll();
        Shader_FreeAll();
        Builtin_FreeAll();
        RenderState_Construct();
        GameHeader_Reset();
        // The previous console goes back before the capturing one is deleted, or g_pConsole would
        // point at freed memory. The image pointer below is cleared ahead of its buffer for the
        // same reason.
        g_pConsole = s_state.savedConsole;
    }
    g_GameDataImage = {nullptr, 0};
    delete s_state.gl;
    delete s_state.console;
    delete s_state.image;
    // Resets all pointers to null, so a repeated stop finds nothing to free and a new start begins
    // empty.
    s_state = FixtureState();
}

const std::string& FilterShaders_LoadLog()
{
    return s_state.loadLog;
}

int32_t FilterShaders_PatternTexture(int32_t spriteIndex)
{
    // Gives -1 for a sprite without a pattern, and for any sprite before FilterShaders_Start has
    // run.
    for (const auto& [sprite, id] : s_state.patterns)
        if (sprite == spriteIndex)
            return id;
    return -1;
}

double FilterShaders_CallReal(const char* name, std::vector<double> reals, const char* text)
{
    std::vector<RValue> args;
    for (double x : reals)
        args.push_back(Real(x));
    // The text, when given, becomes the last argument: {4} with "f_bleeding" calls the built-in as
    // (4, "f_bleeding").
    if (text != nullptr)
    {
        args.push_back(RValue_MakeUndefined());
        RValue_InitString(&args.back(), text);
    }
    return Call(name, args);
}

std::string FilterShaders_ErrorOfArrayUpload(int32_t shader, const char* uniform, int32_t count)
{
    std::string message;
    CallReals("shader_set", {double(shader)});
    const double handle = Lookup("shader_get_uniform", shader, uniform);
    try
    {
        std::vector<RValue> args{Real(handle), NumberArray(std::vector<double>(size_t(count), 1.0))};
        Call("shader_set_uniform_f_array", args);
    }
    catch (const ZkVLSException& exception)
    {
        message = exception.Message();
    }
    // Reached whether or not the upload threw. Both the current shader and the raised-error flag
    // are reset, so one refused upload does not carry over into the next call.
    CallReals("shader_reset", {});
    Error_SetRaised(false);
    return message;
}

Picture FilterShaders_Run(const Picture& input, const FilterPass& pass)
{
    // Source and target have the input's size and the source is drawn at (0, 0), so a pass maps
    // pixel to pixel without scaling.
    const int32_t source = Surface_Create(input.width, input.height, -1);
    const int32_t target = Surface_Create(input.width, input.height, -1);
    Texture_WritePixels(input.rgba.data(), Texture_GetObject(Surface_GetTexture(source)), 0, 0, input.width,
                        input.height);

    // As the draw pass: linear filtering, pattern stages repeating.
    CallReals("gpu_set_tex_filter", {1});
    for (const auto& [name, texture] : pass.samplers)
        CallReals("gpu_set_texrepeat_ext", {Lookup("shader_get_sampler_index", pass.shader, name), 1});
    CallReals("surface_set_target", {double(target)});
    // The shader has to be current before stages and uniforms are set, because the upload
    // built-ins take a handle and no shader index.
    CallReals("shader_set", {double(pass.shader)});
    for (const auto& [name, texture] : pass.samplers)
        CallReals("texture_set_stage", {Lookup("shader_get_sampler_index", pass.shader, name), double(texture)});
    for (const auto& [name, values] : pass.uniforms)
    {
        const double handle = Lookup("shader_get_uniform", pass.shader, name);
        // The number of values picks the built-in: a single float goes through
        // shader_set_uniform_f, and a_kernel with its three values through the array form.
        if (values.size() == 1)
        {
            CallReals("shader_set_uniform_f", {handle, values[0]});
        }
        else
        {
            std::vector<RValue> args{Real(handle), NumberArray(values)};
            Call("shader_set_uniform_f_array", args);
        }
    }
    CallReals("draw_surface", {double(source), 0, 0});
    // From here the state set above is undone (shader, target, filtering, repeat), so that each
    // pass starts from the same state whatever ran before it.
    CallReals("shader_reset", {});
    CallReals("surface_reset_target", {});
    CallReals("gpu_set_tex_filter", {0});
    for (const auto& [name, texture] : pass.samplers)
        CallReals("gpu_set_texrepeat_ext", {Lookup("shader_get_sampler_index", pass.shader, name), 0});

    Picture output;
    output.width = input.width;
    output.height = input.height;
    uint8_t* pixels =
        Surface_ReadPixels(Texture_GetObject(Surface_GetTexture(target)), 0, 0, input.width, input.height);
    if (pixels != nullptr)
    {
        // Four bytes per pixel are copied out before the engine's buffer is released, so the
        // returned picture owns its data. If the read gave null, rgba stays empty while width and
        // height are set.
        output.rgba.assign(pixels, pixels + size_t(input.width) * size_t(input.height) * 4);
        ZK_FREE(pixels);
    }
    // Both surfaces last for one pass; a chain of seven passes would otherwise leave fourteen
    // behind.
    Surface_Free(source, true);
    Surface_Free(target, true);
    return output;
}

bool FilterShaders_SavePng(const Picture& picture, const std::string& path)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(picture.width);
    image.height = uint32_t(picture.height);
    image.format = PNG_FORMAT_RGBA;
    // The zeros ask libpng for no conversion to 8 bits and for tightly packed rows, which is how
    // Picture stores them. libpng returns 0 on failure.
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr) != 0;
}
