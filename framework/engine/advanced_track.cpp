#include "framework/engine/advanced_track.h"

#include "framework/engine/advanced_group.h"
#include "framework/engine/basic_group_manager.h"

QZAdvancedTrack::QZAdvancedTrack(QZAdvancedGroup* pGroup) : QZBasicTrack(pGroup) {}

QZAdvancedTrack::~QZAdvancedTrack() { QZAdvancedTrack::Close(); }

QZRESULT QZAdvancedTrack::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZTrack), QZ_QI_UNKNOWN_ENTRY(IQZTrack), QZ_QI_ENTRY(IQZAudioHook)};
    return QIFind(entries, iid, out);
}

QZAdvancedGroup* QZAdvancedTrack::Group() const { return static_cast<QZAdvancedGroup*>(m_pGroup); }

QZRESULT QZAdvancedTrack::Begin()
{
    return Group() ? Group()->BeginTrack(GetTrackIndex(), m_pProperties) : QZR_UNEXPECTED;
}

QZRESULT QZAdvancedTrack::Pause()
{
    return Group() ? Group()->PauseTrack(GetTrackIndex(), m_pProperties) : QZR_UNEXPECTED;
}

QZRESULT QZAdvancedTrack::Seek(uint32_t ulSeekTime)
{
    return Group() ? Group()->SeekTrack(GetTrackIndex(), m_pProperties, ulSeekTime) : QZR_UNEXPECTED;
}

QZRESULT QZAdvancedTrack::Stop()
{
    return Group() ? Group()->StopTrack(GetTrackIndex(), m_pProperties) : QZR_UNEXPECTED;
}

QZRESULT QZAdvancedTrack::AddRepeat(IQZValues* pRequest)
{
    if (!Group() || !pRequest)
        return QZR_UNEXPECTED;
    pRequest->AddRef();
    m_repeats.push_back(pRequest);
    IQZGroupPlayerHost* pPlayer = Group()->GetPlayer();
    if (Group()->IsInManager() && pPlayer)
        pPlayer->RepeatTrackAdded(Group()->GetGroupIndex(), GetTrackIndex(), pRequest);
    return QZR_OK;
}

void QZAdvancedTrack::HandRepeatsTo(IQZGroupPlayerHost* pPlayer, uint16_t unGroupIndex)
{
    for (IQZValues* pRequest : m_repeats)
        pPlayer->RepeatTrackAdded(unGroupIndex, GetTrackIndex(), pRequest);
}

QZRESULT QZAdvancedTrack::GetSource(IQZStreamSource*& pSource)
{
    pSource = nullptr;
    if (!Group())
        return QZR_UNEXPECTED;
    IQZGroupPlayerHost* pPlayer = Group()->GetPlayer();
    IQZGroupPlayerServices* pServices = Group()->GetManager()->GetServices();
    SourceInfo* pEntry = pPlayer ? pPlayer->GetSourceInfo(Group()->GetGroupIndex(), GetTrackIndex()) : nullptr;
    if (!pEntry || !pServices)
        return QZR_FAIL;
    return pServices->GetEntryStreamSource(pEntry, pSource);
}

QZRESULT QZAdvancedTrack::SetSoundLevel(uint16_t unLevel)
{
    if (!Group())
        return QZR_UNEXPECTED;
    if (unLevel == m_unSoundLevel)
        return QZR_OK;
    m_unSoundLevel = unLevel;
    IQZGroupPlayerHost* pPlayer = Group()->GetPlayer();
    if (!pPlayer)
        return QZR_UNEXPECTED;
    return pPlayer->SetSoundLevel(Group()->GetGroupIndex(), GetTrackIndex(), unLevel, !m_bAnimating);
}

void QZAdvancedTrack::Close()
{
    if (m_bAnimating)
        EndSoundLevelAnimation(0);
    for (IQZValues* pRequest : m_repeats)
        pRequest->Release();
    m_repeats.clear();
    QZAdvancedTrack::LeaveGroup();
    QZBasicTrack::Close();
}
