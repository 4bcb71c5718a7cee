/*
 * Swaps process-wide state (HOME, the working directory and the load/save settings) for a
 * temporary tree and later puts it back. Enter builds the tree and moves into it first, and
 * touches its fields and HOME only once that has worked. Leave works from those saved fields and
 * does nothing unless Enter succeeded.
 */
#include "support/FileAreaSandbox.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include "Files/IO/LoadSave.h"

namespace fs = std::filesystem;

bool TestFileAreas::Enter(const std::string& gameName)
{
    Leave();

    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    if (error)
        return false;
    std::string pattern = (temp / "zk_files_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    const fs::path root = pattern;
    fs::create_directories(root / "home", error);
    // Each step runs only while `error` is clear, so the first failure falls through to the one
    // clean-up below.
    if (!error)
        fs::create_directories(root / "work" / "assets", error);
    fs::path oldCwd;
    if (!error)
        oldCwd = fs::current_path(error);
    if (!error)
        fs::current_path(root / "work", error);
    // Changing directory is the last step checked, so on failure the old directory still holds and
    // only the tree has to go.
    if (error)
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
        return false;
    }

    m_entered = true;
    m_root = root;
    m_gameName = gameName;
    m_oldCwd = oldCwd;
    const char* home = getenv("HOME");
    m_hadHome = home != nullptr;
    // Copied before setenv, which may invalidate getenv's pointer; m_hadHome tells an unset HOME
    // from an empty one.
    m_oldHome = m_hadHome ? home : "";
    setenv("HOME", (m_root / "home").c_str(), 1);

    LoadSave_ResetSavePrefix();
    LoadSave_SetGameName(m_gameName.c_str());
    LoadSave_SetWorkingDirectory(kBundlePrefix);
    LoadSave_SetSandboxOff(false);
    return true;
}

void TestFileAreas::Leave()
{
    if (!m_entered)
        return;
    m_entered = false;

    std::error_code ignored;
    fs::current_path(m_oldCwd, ignored);
    if (m_hadHome)
        setenv("HOME", m_oldHome.c_str(), 1);
    else
        unsetenv("HOME");

    LoadSave_ResetSavePrefix();
    LoadSave_SetGameName(nullptr);
    LoadSave_SetWorkingDirectory(nullptr);
    LoadSave_SetSandboxOff(false);
    LoadSave_WhitelistFree(&g_pFileWhitelist);
    LoadSave_WhitelistFree(&g_pFileWhitelist2);

    fs::remove_all(m_root, ignored);
    m_root.clear();
    m_gameName.clear();
    m_oldCwd.clear();
    m_hadHome = false;
    m_oldHome.clear();
}

void TestFileAreas::WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string TestFileAreas::ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
