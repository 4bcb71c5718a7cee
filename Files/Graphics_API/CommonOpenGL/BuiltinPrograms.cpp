// The built-in programs drawn with when no script shader is current: four
// families (textured, textured with normals, lit, colour-only), each in a
// variant per fog and alpha-test switch, the lit family also per light class.
// Each program text is a header, the variant's defines, the common code of
// its stage and the family's body.
#include <cstdio>
#include <cstring>

#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Platform/MemoryManager.h"

// Builds the GLSL text of the fallback programs and keeps the indices that ShaderProgram_Add
// returns for them. BuiltinShaders_Create walks a table of families, and AddVariant turns each
// variant number into a set of defines, joins the pieces with Assemble and registers the resulting
// pair. The indices land in this global, where -1 means not created yet. Creation skips a family
// that already has an index, so after BuiltinShaders_Reset the next BuiltinShaders_Create
// registers everything again.
BuiltinPrograms g_BuiltinPrograms = {
    {-1, -1, -1, -1},
    {-1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1},
};

namespace
{
// GLSL accepts only white space and comments before #version, so the header has to stay the first
// piece. LOWPREC expands to nothing, which leaves plain declarations in the bodies.
constexpr const char* kVertexHeader = "#version 120\n#define LOWPREC \n";
constexpr const char* kFragmentHeader = "#version 120\n#define HIGHPREC \n#define LOWPREC \n";
constexpr const char* kFogDefine = "#define USE_FOG\n";
constexpr const char* kAlphaTestDefine = "#define USE_ALPHATEST\n";
constexpr const char* kLightsDefine = "#define MAX_VS_LIGHTS ";
// Room for the light-count define ("#define MAX_VS_LIGHTS 8\n").
constexpr int kLightsDefineSize = 64;

// Comes after the defines because USE_FOG and MAX_VS_LIGHTS are tested here; the fallback of 8
// serves the unlit families, which get no light define. The fog factor is left unclamped: with a
// start of 100 and a reciprocal range of 0.005, a view depth of 200 gives 0.5 and one of 400 gives
// 1.5. DoLighting negates the normal because light vectors run from the light to the vertex. A
// point light has no falloff, just a cut at its range. Ambient is added after the vertex colour is
// multiplied in, and alpha stays the vertex's own.
constexpr const char* kCommonVertex = R"(#define MATRIX_VIEW 0
#define MATRIX_PROJECTION 1
#define MATRIX_WORLD 2
#define MATRIX_WORLD_VIEW 3
#define MATRIX_WORLD_VIEW_PROJECTION 4
#define MATRICES_MAX 5

uniform mat4 vl_Matrices[MATRICES_MAX];
uniform bool vl_LightingEnabled;
uniform bool vl_VS_FogEnabled;
uniform float vl_FogStart;
uniform float vl_RcpFogRange;

#ifndef MAX_VS_LIGHTS
#define MAX_VS_LIGHTS 8
#endif

struct LightEnv
{
    vec4 ambientcol;
    vec4 m_dirLights_dir[MAX_VS_LIGHTS];
    vec4 m_dirLights_diffusecol[MAX_VS_LIGHTS];
    vec4 m_pointLights_posrange[MAX_VS_LIGHTS];
    vec4 m_pointLights_diffusecol[MAX_VS_LIGHTS];
};
uniform LightEnv u_LightEnv;

float CalcFogFactor(vec4 pos)
{
#ifdef USE_FOG
    vec4 viewpos = vl_Matrices[MATRIX_WORLD_VIEW] * pos;
    return (viewpos.z - vl_FogStart) * vl_RcpFogRange;
#else
    return 0.0;
#endif
}

vec4 DoDirLight(vec3 ws_normal, vec4 dir, vec4 diffusecol)
{
    return max(0.0, dot(ws_normal, dir.xyz)) * diffusecol;
}

vec4 DoPointLight(vec3 ws_pos, vec3 ws_normal, vec4 posrange, vec4 diffusecol)
{
    vec3 diffvec = ws_pos - posrange.xyz;
    float veclen = length(diffvec);
    diffvec /= veclen;
    float atten = (veclen < posrange.w) ? 1.0 : 0.0;
    return max(0.0, dot(ws_normal, diffvec)) * atten * diffusecol;
}

vec4 DoLighting(vec4 vertexcolour, vec4 objectspacepos, vec3 objectspacenormal)
{
    vec3 wsnormal = -normalize((vl_Matrices[MATRIX_WORLD] * vec4(objectspacenormal, 0.0)).xyz);
    vec3 wspos = (vl_Matrices[MATRIX_WORLD] * objectspacepos).xyz;
    vec4 accumcol = vec4(0.0);
    for (int i = 0; i < MAX_VS_LIGHTS; i++)
        accumcol += DoDirLight(wsnormal, u_LightEnv.m_dirLights_dir[i], u_LightEnv.m_dirLights_diffusecol[i]);
    for (int i = 0; i < MAX_VS_LIGHTS; i++)
        accumcol += DoPointLight(wspos, wsnormal, u_LightEnv.m_pointLights_posrange[i],
                                 u_LightEnv.m_pointLights_diffusecol[i]);
    accumcol *= vertexcolour;
    accumcol += u_LightEnv.ambientcol;
    accumcol = min(vec4(1.0), accumcol);
    accumcol.a = vertexcolour.a;
    return accumcol;
}
)";

// The alpha test also discards a value equal to the reference: at 0.5, an alpha of 0.5 is dropped.
// DoFog clamps the factor that the vertex stage left unclamped and mixes only rgb, so fog does not
// change alpha.
constexpr const char* kCommonFragment = R"(uniform sampler2D vl_BaseTexture;
uniform bool vl_PS_FogEnabled;
uniform vec4 vl_FogColour;
uniform bool vl_AlphaTestEnabled;
uniform float vl_AlphaRefValue;

void DoAlphaTest(vec4 SrcColour)
{
#ifdef USE_ALPHATEST
    if (SrcColour.a <= vl_AlphaRefValue)
        discard;
#endif
}

vec4 DoFog(vec4 SrcColour, float fogval)
{
#ifdef USE_FOG
    SrcColour.rgb = mix(SrcColour.rgb, vl_FogColour.rgb, clamp(fogval, 0.0, 1.0));
#endif
    return SrcColour;
}
)";

constexpr const char* kTexturedVertexBody = R"(attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;

varying vec2 v_vTexcoord;
varying LOWPREC vec4 v_vColour;
varying float v_vFogVal;

void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = vl_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    v_vFogVal = CalcFogFactor(pos);
}
)";

// Declares the same three varyings as the textured vertex body, which lets both share
// kTexturedFragmentBody. Lighting happens per vertex, and its result simply takes the place of the
// vertex colour.
constexpr const char* kLitVertexBody = R"(attribute vec3 in_Position;
attribute vec3 in_Normal;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;

varying vec2 v_vTexcoord;
varying LOWPREC vec4 v_vColour;
varying float v_vFogVal;

void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = vl_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = DoLighting(in_Colour, pos, in_Normal);
    v_vTexcoord = in_TextureCoord;
    v_vFogVal = CalcFogFactor(pos);
}
)";

constexpr const char* kColourVertexBody = R"(attribute vec3 in_Position;
attribute vec4 in_Colour;

varying LOWPREC vec4 v_vColour;
varying float v_vFogVal;

void main()
{
    vec4 pos = vec4(in_Position, 1.0);
    gl_Position = vl_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_vFogVal = CalcFogFactor(pos);
}
)";

constexpr const char* kTexturedFragmentBody = R"(varying vec2 v_vTexcoord;
varying LOWPREC vec4 v_vColour;
varying float v_vFogVal;

void main()
{
    vec4 combinedcol = v_vColour * texture2D(vl_BaseTexture, v_vTexcoord);
    DoAlphaTest(combinedcol);
    gl_FragColor = DoFog(combinedcol, v_vFogVal);
}
)";

// Kept apart from the textured body because the colour-only vertex stage writes no v_vTexcoord,
// and a fragment stage that reads a varying its vertex stage lacks does not link.
constexpr const char* kColourFragmentBody = R"(varying LOWPREC vec4 v_vColour;
varying float v_vFogVal;

void main()
{
    vec4 combinedcol = v_vColour;
    DoAlphaTest(combinedcol);
    gl_FragColor = DoFog(combinedcol, v_vFogVal);
}
)";

struct BuiltinFamily
{
    // Points into one of the arrays of g_BuiltinPrograms, so results are written straight to the
    // global; variantCount must not exceed that array's length.
    int* indices;
    int variantCount;
    bool lit; // variants carry a light class in bits 2..3
    const char* vertexBody;
    const char* fragmentBody;
};

// Concatenation into one engine-allocated text.
char* Assemble(const char* const* pieces, int count)
{
    // The first pass measures and the second copies, so both must see the same pieces. The extra
    // byte holds the terminator, and the caller releases the text with ZK_FREE.
    size_t length = 0;
    for (int i = 0; i < count; i++)
        length += std::strlen(pieces[i]);
    auto* text = static_cast<char*>(ZK_ALLOC(length + 1));
    char* end = text;
    for (int i = 0; i < count; i++)
    {
        const size_t pieceLength = std::strlen(pieces[i]);
        std::memcpy(end, pieces[i], pieceLength);
        end += pieceLength;
    }
    *end = '\0';
    return text;
}

int AddVariant(const BuiltinFamily& family, int variant)
{
    // At its longest the text is 16 bytes for fog, 22 for the alpha test and 24 for the lights, 62
    // plus the terminator, well inside 128. A longer define has to be checked against this size.
    char defines[kLightsDefineSize * 2];
    std::snprintf(defines, sizeof(defines), "%s%s", (variant & kBuiltinVariantFog) != 0 ? kFogDefine : "",
                  (variant & kBuiltinVariantAlphaTest) != 0 ? kAlphaTestDefine : "");
    if (family.lit)
    {
        // The bits above the two switches select the light count as a power of two. Variant 9 is
        // class 2 with low bits 1, so it gets MAX_VS_LIGHTS 4; classes 0 to 3 give 1, 2, 4 and 8.
        const int lightClass = variant / kBuiltinVariants;
        char lights[kLightsDefineSize];
        std::snprintf(lights, sizeof(lights), "%s%d\n", kLightsDefine, 1 << lightClass);
        std::strncat(defines, lights, sizeof(defines) - std::strlen(defines) - 1);
    }
    const char* vertexPieces[] = {kVertexHeader, defines, kCommonVertex, family.vertexBody};
    const char* fragmentPieces[] = {kFragmentHeader, defines, kCommonFragment, family.fragmentBody};
    char* vertex = Assemble(vertexPieces, 4);
    char* fragment = Assemble(fragmentPieces, 4);
    const int index = ShaderProgram_Add(vertex, fragment, nullptr, nullptr, 0, nullptr);
    // Both texts belong to this function and end here, so only the returned index may be used
    // afterwards.
    ZK_FREE(vertex);
    ZK_FREE(fragment);
    return index;
}
} // namespace

void BuiltinShaders_Create()
{
    const BuiltinFamily families[] = {
        {g_BuiltinPrograms.textured, kBuiltinVariants, false, kTexturedVertexBody, kTexturedFragmentBody},
        {g_BuiltinPrograms.texturedNormals, kBuiltinVariants, false, kTexturedVertexBody, kTexturedFragmentBody},
        {g_BuiltinPrograms.lit, kBuiltinLitVariants, true, kLitVertexBody, kTexturedFragmentBody},
        {g_BuiltinPrograms.colourOnly, kBuiltinVariants, false, kColourVertexBody, kColourFragmentBody},
    };
    for (const BuiltinFamily& family : families)
    {
        // The first variant stands for the whole family, since the loop below fills all of them in
        // one go. This makes a repeated call harmless.
        if (family.indices[0] != -1)
            continue;
        for (int variant = 0; variant < family.variantCount; variant++)
            family.indices[variant] = AddVariant(family, variant);
    }
}

void BuiltinShaders_Reset()
{
    // Only forgets the indices and releases no program itself.
    for (int& index : g_BuiltinPrograms.textured)
        index = -1;
    for (int& index : g_BuiltinPrograms.texturedNormals)
        index = -1;
    for (int& index : g_BuiltinPrograms.lit)
        index = -1;
    for (int& index : g_BuiltinPrograms.colourOnly)
        index = -1;
}
