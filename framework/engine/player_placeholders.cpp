// Player operations whose behaviour belongs to later features of the player. Until those are
// built each is the least form noted with it: nothing is pretended to have happened.
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"

// The sources themselves come with the sources' subsystem: until it is built the player
// makes none, so opening a track fails as when the source cannot be made.
QZFileSource* QZPlayer::NewFileSource() { return nullptr; }
QZNetSource* QZPlayer::NewNetSource() { return nullptr; }

// Velocity control: the player plays at normal speed only; a velocity change is never
// cached, so the timeline loop applies none.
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
