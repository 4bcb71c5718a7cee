// The saves a room move holds until it is complete (SavedGameMoveHold,
// SavedGame.h).
#include "Files/Run/SavedGame.h"
#include "Files/Run/SavedGameInternal.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"

#include <string>
#include <utility>
#include <vector>

namespace
{

// A kept save: a file name, or a buffer index when `toFile` is false, with
// the buffer the index named then: a buffer made later under a deleted
// one's index is never written.
struct KeptSave
{
    bool toFile;
    std::string name;
    int32_t buffer;
    const IBuffer* target;
};

int32_t s_openHolds = 0;
std::vector<KeptSave> s_kept;

// Ends one hold; true when it was the outermost.
bool CloseHold()
{
    --s_openHolds;
    return s_openHolds == 0;
}

} // namespace

bool SavedGameHold_Keep(const char* name, int32_t index)
{
    if (s_openHolds == 0)
        return false;
    s_kept.push_back(name != nullptr ? KeptSave{true, name, kBufferNoIndex, nullptr}
                                     : KeptSave{false, {}, index, Buffer_Get(index)});
    return true;
}

SavedGameMoveHold::SavedGameMoveHold()
{
    ++s_openHolds;
}

SavedGameMoveHold::~SavedGameMoveHold()
{
    if (m_open && CloseHold())
        s_kept.clear();
}

void SavedGameMoveHold::Complete()
{
    if (!m_open)
        return;
    m_open = false;
    if (!CloseHold())
        return;
    // Taken first: a save that raises leaves nothing kept behind.
    const std::vector<KeptSave> saves = std::move(s_kept);
    s_kept.clear();
    for (const KeptSave& save : saves)
    {
        if (save.toFile)
            SavedGame_Save(save.name.c_str());
        else if (save.target == nullptr || Buffer_Get(save.buffer) != save.target)
            g_pConsole->Output(kSavedGameHeldBufferGoneWarning, save.buffer);
        else
            SavedGame_SaveBuffer(save.buffer);
    }
}
