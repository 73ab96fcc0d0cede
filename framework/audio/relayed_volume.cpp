/*
 * Pairs a volume with a relay registered as its advise sink, and on Drop unregisters the relay,
 * releases the volume, then detaches and releases the relay.
 */
#include "framework/audio/relayed_volume.h"

#include "framework/audio/qz_volume.h"
#include "framework/audio/volume_sink_relay.h"
#include "framework/runtime/unknown.h"

QZRESULT QZRelayedVolume::Make(IQZVolumeAdviseSink* pOwner)
{
    if (QZ_FAILED(CQZVolume::Make(m_pVolume)))
        return QZR_OUTOFMEMORY;
    m_pRelay = QZVolumeSinkRelay::Create(pOwner);
    if (!m_pRelay)
        return QZR_OUTOFMEMORY;
    m_pVolume->AddAdviseSink(m_pRelay);
    return QZR_OK;
}

void QZRelayedVolume::Drop()
{
    if (m_pVolume) {
        // The relay is null here if Make got a volume but no relay.
        if (m_pRelay)
            m_pVolume->RemoveAdviseSink(m_pRelay);
        QZReleaseAndNull(m_pVolume);
    }
    if (m_pRelay) {
        m_pRelay->Detach();
        QZReleaseAndNull(m_pRelay);
    }
}

IQZVolume* QZRelayedVolume::Share() const
{
    if (m_pVolume)
        m_pVolume->AddRef();
    return m_pVolume;
}
