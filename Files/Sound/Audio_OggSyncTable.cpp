// The Ogg layer's table of sync groups and the operations the engine calls
// on them by index (main thread).
#include "Files/Sound/AudioSound.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggSync.h"
#include "Platform/MemoryManager.h"

namespace
{
// Moves the table to a larger one, with the new slots null because the memory comes zeroed. With
// capacity 8 and growth 8 the new capacity is 16. If the allocation fails the old table and
// capacity stay as they were.
bool GrowTable(COggAudio& ogg)
{
    int grown = ogg.syncGroupCapacity + ogg.syncGroupGrowth;
    auto* table = static_cast<COggSyncGroup**>(ZK_ALLOC_ZEROED(sizeof(COggSyncGroup*) * static_cast<size_t>(grown)));
    if (table == nullptr)
        return false;
    for (int i = 0; i < ogg.syncGroupCapacity && ogg.syncGroups != nullptr; ++i)
        table[i] = ogg.syncGroups[i];
    ZK_FREE(ogg.syncGroups);
    ogg.syncGroups = table;
    ogg.syncGroupCapacity = grown;
    return true;
}

// The first empty slot below the used count, else the next slot (the table
// grown when full); -1 when the table cannot grow.
int FreeSlot(COggAudio& ogg)
{
    // Reusing emptied slots first means an index can come back for a new group, so a caller must
    // drop its index once the group is destroyed.
    for (int i = 0; i < ogg.syncGroupCount; ++i)
        if (ogg.syncGroups[i] == nullptr)
            return i;
    if (ogg.syncGroups == nullptr || ogg.syncGroupCount >= ogg.syncGroupCapacity)
        if (!GrowTable(ogg))
            return -1;
    return ogg.syncGroupCount;
}
} // namespace

// The index check that the calls below rely on. Null means the index is out of range or its slot
// has been emptied.
COggSyncGroup* COggAudio::SyncGroup(int index) const
{
    if (syncGroups == nullptr || index < 0 || index >= syncGroupCount)
        return nullptr;
    return syncGroups[index];
}

// Returns the new group's index, or -1 when there are no streaming threads, no slot or the group
// will not start.
int COggAudio::CreateSyncGroup(bool loop)
{
    // Also guards the division below.
    if (threadCount <= 0)
        return -1;
    int slot = FreeSlot(*this);
    if (slot < 0)
        return -1;
    auto* group = new COggSyncGroup();
    // The group's size is one thread's share of the channels: 64 channels on 4 threads give 16. On
    // failure the slot is still null and the count unchanged, so nothing needs undoing.
    if (!group->Start(slot, channelTotal / threadCount, loop))
    {
        delete group;
        return -1;
    }
    syncGroups[slot] = group;
    if (slot >= syncGroupCount)
        syncGroupCount = slot + 1;
    return slot;
}

// Leaves the count alone, so the other groups keep their indexes; the null slot is what FreeSlot
// later finds.
void COggAudio::DestroySyncGroup(int index)
{
    COggSyncGroup* group = SyncGroup(index);
    if (group == nullptr)
        return;
    // Stop comes before the delete because the group has a thread that works on its members.
    group->Stop();
    delete group;
    syncGroups[index] = nullptr;
    // Otherwise the overlay would show whichever group next takes this slot.
    if (debugSyncGroup == index)
        debugSyncGroup = -1;
}

// Passes the request on; StartGroup does the starting later, on the group's thread. An index
// without a group is ignored, here and in the three calls below.
void COggAudio::PlaySyncGroup(int index)
{
    if (COggSyncGroup* group = SyncGroup(index))
        group->RequestPlay();
}

void COggAudio::StopSyncGroup(int index)
{
    if (COggSyncGroup* group = SyncGroup(index))
        group->RequestStop();
}

void COggAudio::PauseSyncGroup(int index)
{
    if (COggSyncGroup* group = SyncGroup(index))
        group->RequestPause();
}

void COggAudio::ResumeSyncGroup(int index)
{
    if (COggSyncGroup* group = SyncGroup(index))
        group->RequestResume();
}

// Position in seconds, -1 for an unknown index and 0 for a group without channels. It adds the
// source's offset to the group's frame position and divides by the first sound's rate: 88200
// frames at 44100 Hz are 2.0 seconds.
float COggAudio::GetSyncGroupPosition(int index)
{
    COggSyncGroup* group = SyncGroup(index);
    if (group == nullptr)
        return -1.0f;
    if (group->channels == nullptr)
        return 0.0f;
    ALint offset = 0;
    alGetSourcei(group->source, AL_SAMPLE_OFFSET, &offset);
    CSoundAsset* first = nullptr;
    {
        // Just the pointer is read under the lock; probing happens after it, so it does not hold
        // up the group's thread.
        MutexLock lock(&group->mutex);
        first = group->channels[0].pendingSound;
    }
    int rate = OGG_SYNC_DEFAULT_RATE;
    if (first != nullptr)
    {
        // A rate below 1 means not known yet. If probing does not supply one, the default rate
        // stands, so the divisor is not 0.
        if (first->sampleRate < 1)
            ProbeStream(first);
        if (first->sampleRate >= 1)
            rate = first->sampleRate;
    }
    int64_t frames = group->position.load(std::memory_order_acquire) + offset;
    return static_cast<float>(static_cast<double>(frames) / static_cast<double>(rate));
}

bool COggAudio::IsSyncGroupPlaying(int index) const
{
    COggSyncGroup* group = SyncGroup(index);
    return group != nullptr && group->playing.load(std::memory_order_acquire) != 0;
}

// Takes any value: -1 hides the panel, and an index without a group makes it show just the slot
// count.
void COggAudio::SetDebugSyncGroup(int index)
{
    debugSyncGroup = index;
}

// Tells whether a sound is still referred to by a group. Both pointers count, since after a change
// of pendingSound the thread may go on decoding currentSound until its next pass.
bool COggAudio::SyncGroupsUse(const CSoundAsset* sound)
{
    for (int i = 0; i < syncGroupCount && syncGroups != nullptr; ++i)
    {
        COggSyncGroup* group = syncGroups[i];
        if (group == nullptr || group->channels == nullptr)
            continue;
        MutexLock lock(&group->mutex);
        for (int k = 0; k < group->capacity; ++k)
            if (group->channels[k].pendingSound == sound || group->channels[k].currentSound == sound)
                return true;
    }
    return false;
}

// Destroying a group inside the loop is fine, because it empties the slot without moving others or
// lowering the count.
void COggAudio::TickSyncGroups()
{
    for (int i = 0; i < syncGroupCount && syncGroups != nullptr; ++i)
    {
        COggSyncGroup* group = syncGroups[i];
        if (group == nullptr)
            continue;
        if (group->FlushLog())
            DestroySyncGroup(i);
        else
            group->PublishGains();
    }
}

// The table and the count remain, so later groups fill the slots again from index 0.
void COggAudio::DestroyAllSyncGroups()
{
    for (int i = 0; i < syncGroupCount && syncGroups != nullptr; ++i)
        DestroySyncGroup(i);
}
