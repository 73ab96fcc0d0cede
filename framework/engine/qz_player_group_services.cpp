// What the player offers its groups besides the group-host interface.
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"

QZRESULT QZPlayer::GetEntryStreamSource(SourceInfo* pEntry, IQZStreamSource*& pSource)
{
    pSource = nullptr;
    if (!pEntry || !pEntry->m_pSource)
        return QZR_FAIL;
    pSource = static_cast<IQZStreamSource*>(pEntry->m_pSource);
    pSource->AddRef();
    return QZR_OK;
}
