/*
 * Stores the volume and mute values and passes each set call on to the sinks, even when the value
 * is unchanged. The sink list exists only after Init; before that the setters still succeed, with
 * no one to tell.
 */
#include "framework/audio/qz_volume.h"

#include <new>

#include "framework/audio/held_interfaces.h"

CQZVolume::~CQZVolume()
{
    ReleaseSinks();
}

QZRESULT CQZVolume::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZVolume), QZ_QI_ENTRY(IQZVolume)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZVolume::SetVolume(uint16_t uVolume)
{
    // Stored before the sinks are told, so a sink calling GetVolume sees the new value.
    m_uVolume = uVolume;
    if (m_pSinks) {
        // A sink may remove itself while it is told; walk a copy.
        const std::vector<IQZVolumeAdviseSink*> sinks = *m_pSinks;
        for (IQZVolumeAdviseSink* sink : sinks)
            sink->OnVolumeChange(uVolume);
    }
    return QZR_OK;
}

QZRESULT CQZVolume::SetMute(bool bMute)
{
    m_bMute = bMute;
    if (m_pSinks) {
        const std::vector<IQZVolumeAdviseSink*> sinks = *m_pSinks;
        for (IQZVolumeAdviseSink* sink : sinks)
            sink->OnMuteChange(bMute);
    }
    return QZR_OK;
}

QZRESULT CQZVolume::AddAdviseSink(IQZVolumeAdviseSink* pSink)
{
    return m_pSinks && QZHoldOnce(*m_pSinks, pSink) ? QZR_OK : QZR_FAIL;
}

QZRESULT CQZVolume::RemoveAdviseSink(IQZVolumeAdviseSink* pSink)
{
    return m_pSinks && QZLetGo(*m_pSinks, pSink) ? QZR_OK : QZR_FAIL;
}

QZRESULT CQZVolume::Init()
{
    // A repeated Init drops the earlier sinks, even if the new list cannot be allocated.
    ReleaseSinks();
    m_pSinks.reset(new (std::nothrow) std::vector<IQZVolumeAdviseSink*>);
    return m_pSinks ? QZR_OK : QZR_FAIL;
}

QZRESULT CQZVolume::Make(CQZVolume*& rpVolume)
{
    rpVolume = new (std::nothrow) CQZVolume;
    if (!rpVolume)
        return QZR_OUTOFMEMORY;
    // Taken before Init, so after a failed Init the caller still holds a reference to release.
    rpVolume->AddRef();
    if (QZ_FAILED(rpVolume->Init()))
        return QZR_OUTOFMEMORY;
    return QZR_OK;
}

void CQZVolume::ReleaseSinks()
{
    if (!m_pSinks)
        return;
    QZLetGoAll(*m_pSinks);
    m_pSinks.reset();
}
