/*
 * Assembles the image in memory, then puts it on disk. GameBuild_Make fills one local writer with
 * the tables, scripts, objects, sounds, shaders and sprites and lets it serialise them; the first
 * step that fails ends the run with the reason in `error`. GameBuild_Write calls it before opening
 * a file, so a failed make leaves the disk untouched.
 */
#include "tools/gamebuild/GameBuild.h"

#include "tools/gamebuild/GameBuildObjects.h"
#include "tools/gamebuild/GameBuildShaders.h"
#include "tools/gamebuild/GameBuildSounds.h"
#include "tools/gamebuild/GameBuildSprites.h"
#include "tools/gamebuild/GameBuildTables.h"
#include "tools/gamebuild/GameBuildUnits.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstdio>
#include <fstream>

namespace
{
constexpr const char* kTemporarySuffix = ".part";
} // namespace

bool GameBuild_Make(const GameBuildInputs& inputs, std::vector<uint8_t>& image, std::string& error)
{
    const std::vector<std::string>& units = GameBuild_UnitNames();
    CGameDataWriter writer;
    writer.SetHeader(GameBuild_Header());
    writer.SetOptions(GameBuild_Options());
    writer.SetCodeUnits(units);

    GameDataScripts scripts;
    if (!GameBuild_Scripts(units, scripts, error))
        return false;
    writer.SetScripts(scripts);
    writer.SetGlobalInit(GameBuild_GlobalBodies(units));
    writer.SetObjects(GameBuild_Objects(units));
    writer.SetRooms(GameBuild_Rooms());

    GameBuildArtOptions art;
    art.styleKeys = inputs.styleKeys;
    if (!GameBuild_AddSounds(writer, inputs.oggDir, error) || !GameBuild_AddShaders(writer, inputs.shaderDir, error) ||
        !GameBuild_AddSpritesAndFont(writer, art, error))
        return false;
    // Build reports failure by throwing, while the callers expect a bool. When it throws, the
    // assignment never happens and `image` keeps what it held.
    try
    {
        image = writer.Build();
    }
    catch (const GameDataWriterError& failure)
    {
        error = failure.what();
        return false;
    }
    return true;
}

bool GameBuild_Write(const GameBuildInputs& inputs, const std::string& path, std::string& error)
{
    std::vector<uint8_t> image;
    if (!GameBuild_Make(inputs, image, error))
        return false;
    const std::string temporary = path + kTemporarySuffix;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
        {
            error = "cannot write " + temporary;
            return false;
        }
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        // Closing flushes the buffered bytes, so the test after it also sees a disk that fills up
        // only now; the destructor would drop that error.
        file.close();
        if (!file)
        {
            std::remove(temporary.c_str());
            error = "cannot write " + temporary;
            return false;
        }
    }
    // The suffix is only appended, so both names lie in one directory.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        error = "cannot move " + temporary + " to " + path;
        return false;
    }
    return true;
}
