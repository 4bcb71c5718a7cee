// The sequences a room record lists: one "Sequence" layer at depth 0 with an
// element per sequence that exists.
#include "Files/Room/Layer.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceManager.h"

#include <algorithm>

namespace
{

// Turns a list of sequence ids into elements on one new layer of a room, in list order, passing
// over ids that name no sequence and making nothing when the arguments are unusable.
constexpr const char* kRoomSequenceLayerName = "Sequence";
constexpr int32_t kRoomSequenceLayerDepth = 0;
constexpr int32_t kNoSequenceInstance = -1;

} // namespace

void CSequenceManager::AddRoomSequences(CRoomLayers* room, const int32_t* list, int32_t count)
{
    if (room == nullptr || list == nullptr || count <= 0)
        return;
    CLayerRecord* layer = RoomLayers_CreateLayer(room, kRoomSequenceLayerDepth, kRoomSequenceLayerName);
    if (layer == nullptr)
        return;
    // The maximum may only go up, so a larger id already recorded is kept.
    RoomLayers_SetLoadedLayerIdMax(std::max(RoomLayers_GetLoadedLayerIdMax(), layer->id));
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = list[i];
        if (id < 0 || id >= sequenceCount || id >= sequenceCapacity || sequences[id] == nullptr)
            continue;
        SequenceElement* element = RoomLayers_NewSequenceElement();
        // Elements added before this point stay on the layer.
        if (element == nullptr)
            return;
        element->sequence = id;
        // GetInstance returns null for this negative id, so the element starts out with no
        // instance.
        element->sequenceInstance = kNoSequenceInstance;
        element->x = 0.0f;
        element->y = 0.0f;
        RoomLayers_AddElement(room, layer, element, false);
    }
}
