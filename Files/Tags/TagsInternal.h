// The tag store's two maps, shared by its files.
#pragma once

#include "Files/Tags/Tags.h"

// A name map entry: the interned text, and whether the store owns it (a
// run-time copy) rather than pointing into the loaded game data.
struct TagName
{
    const char* text;
    bool owned;
};

using TagNameMap = HashMap<const char*, TagName, HashStringKey>;
using AssetTagMap = HashMap<int32_t, TagList*, HashIntKey>;

extern TagNameMap g_TagNames;
extern AssetTagMap g_AssetTags;

// Creates both maps when they do not exist; false when memory ran out.
bool Tags_EnsureMaps();
// The interned pointer of `text`, entering `text` itself (not a copy) when
// it is new. Null when memory ran out.
const char* Tags_InternBorrowed(const char* text);
