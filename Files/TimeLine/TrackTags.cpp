/*
 * Builds the tag object for a type number; linkedTrackId matters to link tags only, and the caller
 * owns the result.
 */
#include "Files/TimeLine/TrackTags.h"

TrackTag::~TrackTag() = default;

TrackTag* TrackTag_New(int32_t type, int32_t linkedTrackId)
{
    switch (type)
    {
    case kTrackTagLink:
        return new TagLink(linkedTrackId);
    case kTrackTagInvisible:
        return new TagInvisible();
    case kTrackTagDisable:
        return new TagDisable();
    default:
        return nullptr;
    }
}
