// Adding, replacing, deleting and copying backgrounds while the game runs.
#include "Files/Background/BackgroundRuntime.h"

#include <cstring>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundDownload.h"
#include "Files/Background/BackgroundTableInternal.h"
#include "Files/IO/LoadSave.h"

namespace
{

// Puts images into the background table while the game runs, from files, URLs or other
// backgrounds. The functions that take a name split on its prefix or go straight to files: a file
// is decoded at once through AddFile or ReplaceFile, while a URL only prepares the slot and hands
// its index to BackgroundDownload_Start. Slots change only through the append, fill and empty
// functions of the table, which keep its two arrays in step.
constexpr const char* kHttpPrefix = "http://";
constexpr const char* kHttpsPrefix = "https://";

bool IsUrl(const char* name)
{
    return std::strncmp(name, kHttpPrefix, std::strlen(kHttpPrefix)) == 0 ||
           std::strncmp(name, kHttpsPrefix, std::strlen(kHttpsPrefix)) == 0;
}

bool FileFound(const char* name)
{
    return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name);
}

// A new slot loaded from the file; a file that does not decode leaves its
// slot empty (the index is not reused) and gives -1.
int32_t AddFile(const char* name, bool removeBackground, bool smooth, bool preload, bool keepFormat)
{
    // Tested before the slot is made, so a missing file does not use up an index.
    if (name == nullptr || !FileFound(name))
        return -1;
    const int32_t index = Background_Create();
    if (Background_Get(index)->LoadFromFile(name, removeBackground, smooth, preload, keepFormat))
        return index;
    Background_EmptySlot(index);
    return -1;
}

// Callers must have checked the index and the name, because the result of Background_FillSlot is
// used without a null test.
int32_t ReplaceFile(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload, bool keepFormat)
{
    if (!FileFound(name))
        return 0;
    CBackgroundImage* background = Background_FillSlot(index);
    return background->LoadFromFile(name, removeBackground, smooth, preload, keepFormat) ? 1 : 0;
}

} // namespace

CBackgroundImage* Background_AddEmpty()
{
    auto* background = new CBackgroundImage();
    Background_AppendSlot(background);
    return background;
}

int32_t Background_Create()
{
    return Background_AppendSlot(new CBackgroundImage());
}

int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload)
{
    if (name == nullptr)
        return -1;
    // Here keepFormat is the opposite of removeBackground, whereas Background_AddFromFile passes
    // true for both.
    if (!IsUrl(name))
        return AddFile(name, removeBackground, smooth, preload, !removeBackground);
    const int32_t index = Background_Create();
    BackgroundDownload_Start(index, name, removeBackground, smooth, preload);
    return index;
}

int32_t Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload)
{
    if (index < 0 || index >= Background_Count() || name == nullptr)
        return 0;
    if (!IsUrl(name))
        return ReplaceFile(index, name, removeBackground, smooth, preload, !removeBackground);
    // Gives an empty slot a background for the reply to land in; one already there is kept.
    Background_FillSlot(index);
    BackgroundDownload_Start(index, name, removeBackground, smooth, preload);
    return 0;
}

int32_t Background_AddFromFile(const char* name, bool preload)
{
    return AddFile(name, true, false, preload, true);
}

int32_t Background_ReplaceFromFile(int32_t index, const char* name, bool preload)
{
    if (index < 0 || index >= Background_Count() || name == nullptr)
        return 0;
    return ReplaceFile(index, name, true, false, preload, true);
}

int32_t Background_Delete(int32_t index)
{
    return Background_EmptySlot(index) ? 1 : 0;
}

int32_t Background_Duplicate(int32_t index)
{
    const CBackgroundImage* source = Background_Get(index);
    if (source == nullptr)
        return -1;
    // Growing the table moves its array of pointers, not the backgrounds themselves, so `source`
    // still points at the same object afterwards.
    const int32_t copy = Background_Create();
    CBackgroundImage* background = Background_Get(copy);
    background->CopyFrom(*source);
    // Has to follow CopyFrom, as it works on what the copy holds by then. Background_Assign leaves
    // this step out.
    background->ExtractBitmap();
    return copy;
}

int32_t Background_Assign(int32_t destination, int32_t source)
{
    const int32_t count = Background_Count();
    if (destination < 0 || destination >= count || source < 0 || source >= count)
        return 0;
    const CBackgroundImage* from = Background_Get(source);
    if (from == nullptr)
        return 0;
    // The destination is filled only once the source is known to exist, so a failed call leaves an
    // empty slot empty.
    Background_FillSlot(destination)->CopyFrom(*from);
    return 1;
}
