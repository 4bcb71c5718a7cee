/*
 * Loads a vertex and a fragment text for each listed shader name and hands the finished list to
 * the writer. ReadSource does the reading and refuses texts the data could not hold; the position
 * of a name in the list becomes the shader's index.
 */
#include "tools/gamebuild/GameBuildShaders.h"

#include "tools/gamebuild/GameBuildSounds.h"

#include <algorithm>

const char* const kGameBuildShaderNames[kGameBuildShaderCount] = {
    "shd_chromatic", "shd_tube", "shd_composite", "shd_television", "shd_bleeding", "shd_scanline", "shd_noise",
};

namespace
{

const char* const kAttributes[] = {"in_Position", "in_Colour", "in_TextureCoord"};

bool ReadSource(const std::string& path, std::string& text, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!GameBuild_ReadFile(path, bytes))
    {
        error = "cannot read " + path;
        return false;
    }
    if (bytes.empty())
    {
        error = path + " is empty";
        return false;
    }
    if (std::find(bytes.begin(), bytes.end(), uint8_t(0)) != bytes.end())
    {
        error = path + " holds a NUL byte";
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace

bool GameBuild_AddShaders(CGameDataWriter& writer, const std::string& shaderDir, std::string& error)
{
    GameDataShaders shaders;
    for (const char* name : kGameBuildShaderNames)
    {
        const std::string base = shaderDir + "/" + name;
        std::string vertex;
        std::string fragment;
        // The vertex text is read first, so if both files are missing the error names the .vsh.
        if (!ReadSource(base + ".vsh", vertex, error) || !ReadSource(base + ".fsh", fragment, error))
            return false;
        GameDataShader shader;
        shader.name = std::string(name);
        // The other source positions keep the defaults of GameDataShader.
        shader.sources[kGameBuildVertexSource] = vertex;
        shader.sources[kGameBuildFragmentSource] = fragment;
        for (const char* attribute : kAttributes)
            shader.attributes.push_back(std::string(attribute));
        shaders.push_back(shader);
    }
    // Reached only when each shader has loaded, so a failure hands the writer no partial list.
    writer.SetShaders(shaders);
    return true;
}
