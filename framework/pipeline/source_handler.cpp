/*
 * Relays each event to the sink given by InitSourceHandler, so a derived stage overrides just the
 * events it changes. Termination also lets the sink go, and closing and destruction run through
 * that same path with QZR_CLOSED.
 */
#include "framework/pipeline/source_handler.h"

CSourceHandler::CSourceHandler(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CSourceHandler::~CSourceHandler()
{
    _Close();
    QZReleaseAndNull(m_pContext);
}

QZRESULT CSourceHandler::QueryInterface(const GUID& iid, void** out)
{
    IQZSourceHandler* pHandler = this;
    const QZInterfaceEntry entries[] = {
        {&IID_IUnknown, pHandler}, {&IID_IQZSourceHandler, pHandler}, {&IID_IQZSourceInput, pHandler}};
    return QIFindChecked(entries, iid, out);
}

QZRESULT CSourceHandler::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    if (m_pSink)
        m_pSink->OnFileHeader(status, pHeader);
    return QZR_OK;
}

QZRESULT CSourceHandler::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    if (m_pSink)
        m_pSink->OnStreamHeader(status, pHeader);
    return QZR_OK;
}

QZRESULT CSourceHandler::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    if (m_pSink)
        m_pSink->OnStreamDone(status, unStreamNumber);
    return QZR_OK;
}

QZRESULT CSourceHandler::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    return m_pSink ? m_pSink->OnPacket(status, pPacket) : QZR_OK;
}

QZRESULT CSourceHandler::OnTermination(QZRESULT status)
{
    IQZSourceInput* pSink = m_pSink;
    if (!pSink)
        return QZR_OK;
    // Clearing the member first makes a nested or repeated termination find no sink, while the
    // local pointer keeps the reference until the call returns.
    m_pSink = nullptr;
    const QZRESULT res = pSink->OnTermination(status);
    pSink->Release();
    return res;
}

QZRESULT CSourceHandler::InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions)
{
    // New references are taken before old ones go, so passing the objects already held cannot
    // destroy them.
    if (pSink)
        pSink->AddRef();
    if (pOptions)
        pOptions->AddRef();
    QZReleaseAndNull(m_pSink);
    QZReleaseAndNull(m_pOptions);
    m_pSink = pSink;
    m_pOptions = pOptions;
    return QZR_OK;
}

QZRESULT CSourceHandler::Close()
{
    return _Close();
}

QZRESULT CSourceHandler::_Close()
{
    // The qualified call bypasses overrides in derived stages; after an earlier termination it
    // finds no sink and yields QZR_OK.
    const QZRESULT res = CSourceHandler::OnTermination(QZR_CLOSED);
    QZReleaseAndNull(m_pOptions);
    return res;
}
