// What the player offers its groups besides the group-host interface. Persistent components
// and source entries are not built yet: no component is found, and an entry yields no source.
#include "framework/engine/qz_player.h"

IQZNestingComponent* QZPlayer::GetPersistentComponent(uint32_t) { return nullptr; }

QZRESULT QZPlayer::GetEntryStreamSource(SourceInfo*, IQZStreamSource*& pSource)
{
    pSource = nullptr;
    return QZR_FAIL;
}
