// Player operations whose behaviour belongs to the player's later features; until those are
// built each does nothing and answers what is noted.
#include "framework/engine/qz_player.h"

uint32_t QZPlayer::GetCurrentPlayTime()
{
    // The timeline loop fills this in.
    return m_ulCurrentPlayTime;
}

// Opening URLs fills these in.
QZRESULT QZPlayer::OpenURL(const char*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::OpenRequest(IQZRequest*) { return QZR_NOTIMPL; }
SourceInfo* QZPlayer::NewSourceInfo() { return nullptr; }
QZFileSource* QZPlayer::NewFileSource() { return nullptr; }
QZNetSource* QZPlayer::NewNetSource() { return nullptr; }

// Transport control fills these in.
QZRESULT QZPlayer::Begin() { return QZR_NOTIMPL; }
QZRESULT QZPlayer::Stop() { return QZR_NOTIMPL; }
QZRESULT QZPlayer::Pause() { return QZR_NOTIMPL; }
QZRESULT QZPlayer::Seek(uint32_t) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::Seek(uint32_t, bool) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::QuickSeek(uint32_t) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::InternalReset() { return QZR_NOTIMPL; }
QZRESULT QZPlayer::InternalPause() { return QZR_NOTIMPL; }
void QZPlayer::StopAllStreams(uint32_t) {}
void QZPlayer::ResetPlayer() {}
void QZPlayer::CloseAllRenderers(uint16_t) {}

// The timeline loop and event delivery fill these in.
QZRESULT QZPlayer::ProcessIdle(bool) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::OnTimeSync(uint32_t) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::EventOccurred(const QZPlatformEvent*) { return QZR_OK; }
QZRESULT QZPlayer::SendPacket(CQZEvent*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::EventReady(QZSource*, CQZEvent*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::SetGranularity(QZSource*, uint16_t, uint32_t) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::AccelerateEventsForSource(QZSource*) { return QZR_NOTIMPL; }
bool QZPlayer::CanBeStarted(QZSource*, SourceInfo*, bool) { return false; }
bool QZPlayer::CanBeFastStarted(SourceInfo*) { return false; }
QZRESULT QZPlayer::DisableScreenSaver() { return QZR_OK; }

// Error routing and statistics fill these in.
QZRESULT QZPlayer::Report(uint8_t, QZRESULT, uint32_t, const char*, const char*) { return QZR_NOTIMPL; }
IQZBuffer* QZPlayer::GetErrorText(QZRESULT) { return nullptr; }
QZRESULT QZPlayer::ReportError(QZSource*, QZRESULT, const char*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::SetStatsGranularity(uint32_t) { return QZR_NOTIMPL; }
void QZPlayer::UpdateStatistics() {}

// Authentication and download status fill these in.
QZRESULT QZPlayer::GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone)
{
    unStatusCode = 0;
    pStatusDesc = nullptr;
    unPercentDone = 0;
    return QZR_NOTIMPL;
}
QZRESULT QZPlayer::HandleAuthenticationRequest(IQZAuthenticationManagerResponse*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::HandleAuthenticationRequest2(IQZAuthenticationManagerResponse*, IQZValues*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::AuthenticationRequestDone(QZRESULT, const char*, const char*) { return QZR_NOTIMPL; }
void QZPlayer::ProcessPendingAuthentication(void*) {}
QZRESULT QZPlayer::AddObserver(IQZPDStatusObserver*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::RemoveObserver(IQZPDStatusObserver*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::SetStatusUpdateGranularityMsec(uint32_t) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::OnDownloadProgress(IUnknown*, uint32_t, uint32_t, int32_t) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::OnTotalDurChanged(IUnknown*, uint32_t) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::OnDownloadComplete(IUnknown*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::SrcClaimsSeekSupport(IUnknown*, bool) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::OnDownloadPause(IUnknown*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::OnDownloadResume(IUnknown*) { return QZR_NOTIMPL; }

// Groups and tracks fill these in.
QZRESULT QZPlayer::TrackAdded(uint16_t, uint16_t, IQZValues*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::CurrentGroupSet(uint16_t, IQZGroup*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::BeginTrack(uint16_t, uint16_t, IQZValues*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::PauseTrack(uint16_t, uint16_t, IQZValues*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::SeekTrack(uint16_t, uint16_t, IQZValues*, uint32_t) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::StopTrack(uint16_t, uint16_t, IQZValues*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::RemoveTrack(uint16_t, uint16_t, IQZValues*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::UpdateTrack(uint16_t, uint16_t, IQZValues*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::RepeatTrackAdded(uint16_t, uint16_t, IQZValues*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::SetSoundLevel(uint16_t, uint16_t, uint16_t, bool) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::AddPrefetchTrack(uint16_t, uint16_t, IQZValues*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::UpdatePrefetchTrack(uint16_t, uint16_t, IQZValues*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::RemovePrefetchTrack(uint16_t, uint16_t, IQZValues*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::NextGroupSet(uint16_t) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::SetPresentationTime(uint32_t) { return QZR_NOTIMPL; }
SourceInfo* QZPlayer::GetSourceInfo(uint16_t, uint16_t) { return nullptr; }

// Layout and display sites fill these in.
QZRESULT QZPlayer::AddLayoutSiteGroup(IUnknown*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::RemoveLayoutSiteGroup(IUnknown*) { return QZR_NOTIMPL; }

// Velocity control fills these in.
QZRESULT QZPlayer::InitVelocityControl(IQZPlaybackVelocityResponse*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    pCaps = nullptr;
    return QZR_NOTIMPL;
}
QZRESULT QZPlayer::SetVelocity(int32_t, bool, bool) { return QZR_NOTIMPL; }
int32_t QZPlayer::GetVelocity() { return m_lVelocity; }
QZRESULT QZPlayer::SetKeyFrameMode(bool) { return QZR_NOTIMPL; }
bool QZPlayer::GetKeyFrameMode() { return m_bKeyFrameMode; }
uint32_t QZPlayer::GetKeyFrameInterval() { return m_ulKeyFrameInterval; }
QZRESULT QZPlayer::CloseVelocityControl() { return QZR_NOTIMPL; }
QZRESULT QZPlayer::UpdateVelocityCaps(IQZPlaybackVelocityCaps*) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::UpdateVelocity(int32_t) { return QZR_NOTIMPL; }
QZRESULT QZPlayer::UpdateKeyFrameMode(bool) { return QZR_NOTIMPL; }
