// A private pair of file areas for tests of the file layer. Enter() makes a
// temporary root, points HOME at <root>/home (so the save area is
// <root>/home/.config/<game name>/), changes the working directory to
// <root>/work, which holds the bundle folder "assets/", and sets the load/save
// start-up state (game name, working-directory text "assets/", sandbox on).
// Leave() (or the destructor) undoes all of it: the working directory and HOME
// are restored, the load/save state is cleared, both file whitelists are
// emptied and the temporary tree is removed.
#pragma once

#include <filesystem>
#include <string>

class TestFileAreas
{
  public:
    TestFileAreas() = default;
    ~TestFileAreas() { Leave(); }
    TestFileAreas(const TestFileAreas&) = delete;
    TestFileAreas& operator=(const TestFileAreas&) = delete;

    // Returns false (with nothing left changed) when the tree could not be
    // made. Entering again first leaves the current tree.
    bool Enter(const std::string& gameName);
    void Leave();

    bool Entered() const { return m_entered; }
    // The temporary root; empty while not entered.
    const std::filesystem::path& Root() const { return m_root; }
    // <root>/home/.config/<game name>
    std::filesystem::path SaveDir() const { return m_root / "home" / ".config" / m_gameName; }
    // <root>/work/assets
    std::filesystem::path BundleDir() const { return m_root / "work" / "assets"; }

    // Writes `bytes` to `path`, creating its directories.
    static void WriteFile(const std::filesystem::path& path, const std::string& bytes);
    // The whole contents of `path`; "" when it cannot be read.
    static std::string ReadFile(const std::filesystem::path& path);

  private:
    bool m_entered = false;
    std::filesystem::path m_root;
    std::string m_gameName;
    std::filesystem::path m_oldCwd;
    bool m_hadHome = false;
    std::string m_oldHome;
};
