// The service tables of the instance record; each starts empty.
#include "Files/Code/InstanceServices.h"

namespace
{
// Value-initialised, so every entry is a null pointer until a setter runs; a caller tests an entry
// before using it, as SaveState does with computeBoundingBox.
InstanceGameLoopServices g_gameLoop{};
InstanceAssetServices g_assets{};
InstancePhysicsServices g_physics{};
InstanceRoomServices g_rooms{};
InstanceCodeServices g_code{};

// The table is replaced whole, not merged: an entry left null in the new table drops the one set
// before. To change a single entry, pass a full copy with that entry altered.
template <typename T> void CopyOrClear(T* table, const T* services)
{
    *table = services != nullptr ? *services : T{};
}
} // namespace

void Instance_SetGameLoopServices(const InstanceGameLoopServices* services)
{
    CopyOrClear(&g_gameLoop, services);
}

void Instance_SetAssetServices(const InstanceAssetServices* services)
{
    CopyOrClear(&g_assets, services);
}

void Instance_SetPhysicsServices(const InstancePhysicsServices* services)
{
    CopyOrClear(&g_physics, services);
}

void Instance_SetRoomServices(const InstanceRoomServices* services)
{
    CopyOrClear(&g_rooms, services);
}

void Instance_SetCodeServices(const InstanceCodeServices* services)
{
    CopyOrClear(&g_code, services);
}

// The reference names the live table, so a later setter call shows through it.
const InstanceGameLoopServices& Instance_GameLoop()
{
    return g_gameLoop;
}

const InstanceAssetServices& Instance_Assets()
{
    return g_assets;
}

const InstancePhysicsServices& Instance_Physics()
{
    return g_physics;
}

const InstanceRoomServices& Instance_Rooms()
{
    return g_rooms;
}

const InstanceCodeServices& Instance_Code()
{
    return g_code;
}
