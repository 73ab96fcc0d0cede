// The velocity proxy's calls on a wrapped file format.
#include "framework/engine/playback_velocity_proxy_ff.h"

// Connects the velocity proxy to a wrapped file format. The proxy base reaches the format through
// _Seek and _GetPacket, while the header calls go straight to it and its answers come back to the
// proxy as its response. InitFileFormat has to come first to set up that path, and once the format
// is closed the forwarded calls return QZR_UNEXPECTED.
CQZPlaybackVelocityProxyFF::CQZPlaybackVelocityProxyFF(IUnknown* pContext, IQZFileFormatObject* pFormat)
    : CQZPlaybackVelocityProxy(pContext), m_pFormat(pFormat)
{
    if (m_pFormat)
        m_pFormat->AddRef();
}

CQZPlaybackVelocityProxyFF::~CQZPlaybackVelocityProxyFF()
{
    CloseFormat();
}

QZRESULT CQZPlaybackVelocityProxyFF::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_NOINTERFACE;
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFileFormatObject), QZ_QI_UNKNOWN_ENTRY(IQZFileFormatObject)};
    // The order matters: the format is asked last, so it cannot answer for an interface the proxy
    // provides itself.
    if (QIFind(entries, iid, out) == QZR_OK || QueryProxyInterface(iid, out) == QZR_OK)
        return QZR_OK;
    return QueryWrapped(iid, out);
}

// Clears the pointer, so the destructor does nothing more after an explicit Close.
void CQZPlaybackVelocityProxyFF::CloseFormat()
{
    if (m_pFormat) {
        m_pFormat->Close();
        QZReleaseAndNull(m_pFormat);
    }
}

QZRESULT CQZPlaybackVelocityProxyFF::Close()
{
    CloseFormat();
    CloseProxy();
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxyFF::GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                                                       const char**& ppFileOpenNames)
{
    return m_pFormat ? m_pFormat->GetFileFormatInfo(ppFileMimeTypes, ppFileExtensions, ppFileOpenNames)
                     : QZR_UNEXPECTED;
}

QZRESULT CQZPlaybackVelocityProxyFF::InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse,
                                                    IQZFileObject* pFileObject)
{
    if (!m_pFormat)
        return QZR_UNEXPECTED;
    // The consumer's response is taken before the format receives the proxy, as the format may
    // answer from inside InitFileFormat.
    const QZRESULT res = Init(pResponse);
    if (QZ_FAILED(res))
        return res;
    return m_pFormat->InitFileFormat(pRequest, this, pFileObject);
}

QZRESULT CQZPlaybackVelocityProxyFF::GetFileHeader()
{
    return m_pFormat ? m_pFormat->GetFileHeader() : QZR_UNEXPECTED;
}

QZRESULT CQZPlaybackVelocityProxyFF::GetStreamHeader(uint16_t unStreamNumber)
{
    return m_pFormat ? m_pFormat->GetStreamHeader(unStreamNumber) : QZR_UNEXPECTED;
}

QZRESULT CQZPlaybackVelocityProxyFF::_Seek(uint32_t ulTime)
{
    return m_pFormat ? m_pFormat->Seek(ulTime) : QZR_UNEXPECTED;
}

// Without a format, the caller gets the error from _Seek.
QZRESULT CQZPlaybackVelocityProxyFF::SeekAnswer(QZRESULT wrappedResult)
{
    return m_pFormat ? QZR_OK : wrappedResult;
}

QZRESULT CQZPlaybackVelocityProxyFF::_GetPacket(CORE_CQZStreamInfo* pRecord)
{
    if (!pRecord || !m_pFormat)
        return QZR_UNEXPECTED;
    return m_pFormat->GetPacket(static_cast<uint16_t>(pRecord->ulStreamNumber));
}
