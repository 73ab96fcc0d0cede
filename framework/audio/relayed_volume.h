// QZRelayedVolume: the volume object of a player or a stream, which tells its owner of every
// volume and mute change through a relay, so that the volume and its owner do not keep each
// other alive.
#pragma once

#include "framework/audio/audio_interfaces.h"
#include "framework/runtime/qz_result.h"

class CQZVolume;
class QZVolumeSinkRelay;

class QZRelayedVolume {
public:
    QZRelayedVolume() = default;
    ~QZRelayedVolume() { Drop(); }
    QZRelayedVolume(const QZRelayedVolume&) = delete;
    QZRelayedVolume& operator=(const QZRelayedVolume&) = delete;

    // Makes the volume and its relay to pOwner; QZR_OUTOFMEMORY when either cannot be had (a
    // volume made before the failure is kept).
    QZRESULT Make(IQZVolumeAdviseSink* pOwner);
    // Detaches the owner and lets the volume and the relay go.
    void Drop();
    // The volume, or null before Make.
    CQZVolume* Volume() const { return m_pVolume; }
    // The volume with a reference for the caller, or null.
    IQZVolume* Share() const;

private:
    CQZVolume* m_pVolume = nullptr;
    QZVolumeSinkRelay* m_pRelay = nullptr;
};
