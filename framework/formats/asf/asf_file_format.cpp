/*
 * Stands between the engine and the ASF reader, forwarding requests one way and answers the other.
 * The file source makes the object through a hook; InitPlugin then stores the context, and
 * InitFileFormat stores the engine's response, makes a reader and starts it with this object as
 * its response. From then on requests go to m_pReader and its answers come back through
 * m_pResponse with status and data unchanged. Close drops the reader, the context and the
 * response, so InitPlugin must run again before the object is reused. Without the pointer it
 * needs, a forwarding call returns an error and does nothing else.
 */
#include "framework/formats/asf/asf_file_format.h"

#include <new>

#include "framework/formats/asf/asf_file_reader.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_log.h"
#include "framework/sources/file_source_hooks.h"

// These tables are handed out as bare pointers without a length, so the closing nullptr is what
// ends a caller's loop.
const char* const CASFFileFormatXPlatform::m_ppszFileMimeTypes[] = {"application/vnd.ms-asf", "audio/x-ms-wma",
                                                                    "video/x-ms-wmv", "video/x-ms-asf", nullptr};
const char* const CASFFileFormatXPlatform::m_ppszFileExtensions[] = {"asf", "wma", "wmv", nullptr};
const char* const CASFFileFormatXPlatform::m_ppszFileOpenNames[] = {"Windows Media files (*.asf, *.wma, *.wmv)",
                                                                    nullptr};
// Holds bare schemes and scheme:extension pairs side by side. GetProperties joins them in this
// order, so the order shows in the published text.
const char* const CASFFileFormatXPlatform::m_ppszSchemeExtensionInfo[] = {
    "mms",      "mmsu",     "mmst",      "rtspu",     "rtspt",     "rtsp",      "httpt", "rtsp:asf",
    "rtsp:wma", "rtsp:wmv", "rtspu:wma", "rtspt:wma", "rtspu:wmv", "rtspt:wmv", nullptr};

QZRESULT ASFF_QZCREATEINSTANCE(IUnknown** ppObject)
{
    return CASFFileFormatXPlatform::QZCreateFFInstance(ppObject);
}

void InstallASFFileFormatHook()
{
    QZFileSourceHooks::SetASFFormatHook(&ASFF_QZCREATEINSTANCE);
}

// On success the caller owns the one reference that QueryInterface took. On failure nobody holds a
// reference, so the object is deleted directly, and the null stored at the start guards callers
// that look at the pointer without the result.
QZRESULT CASFFileFormatXPlatform::QZCreateFFInstance(IUnknown** ppObject)
{
    if (!ppObject)
        return QZR_FAIL;
    *ppObject = nullptr;
    auto* pFront = new (std::nothrow) CASFFileFormatXPlatform;
    if (!pFront)
        return QZR_OUTOFMEMORY;
    QZRESULT res = pFront->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
    if (QZ_FAILED(res))
        delete pFront;
    return res;
}

CASFFileFormatXPlatform::~CASFFileFormatXPlatform()
{
    // Covers an owner that lets go without closing. After an earlier Close the pointers are null
    // and this does nothing more.
    Close();
}

QZRESULT CASFFileFormatXPlatform::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_INVALID_PARAMETER;
    // IUnknown is reached through several bases; the answer is the one under IQZPlugin, so code
    // that casts an IUnknown back to this class must go through IQZPlugin too.
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin),    QZ_QI_ENTRY(IQZPlugin),
                                        QZ_QI_ENTRY(IQZPluginProperties),  QZ_QI_ENTRY(IQZFileFormatObject),
                                        QZ_QI_ENTRY(IQZFormatResponse),    QZ_QI_ENTRY(IQZInterruptSafe),
                                        QZ_QI_ENTRY(IQZASMSource),         QZ_QI_ENTRY(IQZAdvise)};
    return QIFind(entries, iid, out);
}

QZRESULT CASFFileFormatXPlatform::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription,
                                                const char*& pszCopyright, const char*& pszMoreInfoURL,
                                                uint32_t& ulVersionNumber)
{
    bLoadMultiple = true;
    pszDescription = "Tessolan Windows Media ASF File Format Plugin (implemented with WMF SDK 9.5)";
    pszCopyright = "Copyright (c) Mirovo developers";
    pszMoreInfoURL = "https://mirovo.org/";
    ulVersionNumber = QZ_ASF_PLUGIN_VERSION;
    return QZR_OK;
}

QZRESULT CASFFileFormatXPlatform::InitPlugin(IUnknown* pContext)
{
    if (!pContext)
        return QZR_FAIL;
    QZEnableLogging(pContext);
    // The new reference is taken before the old one is dropped: if the same context is passed
    // again and this object holds its last reference, the other order would destroy it.
    pContext->AddRef();
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    return QZR_OK;
}

QZRESULT CASFFileFormatXPlatform::GetProperties(IQZValues*& pProperties)
{
    // The output stays null until the whole set is built, so a failure hands out nothing. On
    // success the caller owns the reference.
    pProperties = nullptr;
    if (!m_pContext)
        return QZR_UNEXPECTED;
    IQZValues* pValues = nullptr;
    QZRESULT res = CreateValuesCCF(pValues, m_pContext);
    if (QZ_FAILED(res))
        return res;
    IQZBuffer* pText = nullptr;
    // The strings are joined with a bar between neighbours: "mms", "mmsu" and "mmst" give
    // "mms|mmsu|mmst".
    res = CatStringsCCF(pText, const_cast<const char**>(m_ppszSchemeExtensionInfo), "|", m_pContext);
    if (QZ_SUCCEEDED(res))
        res = pValues->SetPropertyCString("ClaimedSchemeExtensionPairs", pText);
    if (pText)
        pText->Release();
    if (QZ_FAILED(res)) {
        pValues->Release();
        return res;
    }
    pProperties = pValues;
    return QZR_OK;
}

QZRESULT CASFFileFormatXPlatform::GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                                                    const char**& ppFileOpenNames)
{
    // The casts only fit the interface's signature. The tables are static and shared by all
    // instances, so callers must neither change nor free them.
    ppFileMimeTypes = const_cast<const char**>(m_ppszFileMimeTypes);
    ppFileExtensions = const_cast<const char**>(m_ppszFileExtensions);
    ppFileOpenNames = const_cast<const char**>(m_ppszFileOpenNames);
    return QZR_OK;
}

// A failure before the last line is told by the return value alone, without an InitDone to the
// response. The context from InitPlugin is passed on to the new reader, so InitPlugin has to come
// first.
QZRESULT CASFFileFormatXPlatform::InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse,
                                                 IQZFileObject* pFileObject)
{
    if (!pRequest || !pResponse)
        return QZR_INVALID_PARAMETER;
    // The response is kept before the URL and the file object are checked, so it stays in place
    // even when those checks fail.
    pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    const char* pszURL = nullptr;
    QZRESULT res = pRequest->GetURL(pszURL);
    if (QZ_FAILED(res))
        return res;
    if (!pFileObject)
        return QZR_FAIL;
    IUnknown* pUnknown = nullptr;
    res = CASFFileFormatFile::QZCreateFFInstance(&pUnknown);
    if (QZ_FAILED(res))
        return res;
    IQZPlugin* pPlugin = nullptr;
    res = pUnknown->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&pPlugin));
    if (QZ_SUCCEEDED(res)) {
        res = pPlugin->InitPlugin(m_pContext);
        pPlugin->Release();
    }
    IQZFileFormatObject* pReader = nullptr;
    if (QZ_SUCCEEDED(res))
        res = pUnknown->QueryInterface(IID_IQZFileFormatObject, reinterpret_cast<void**>(&pReader));
    // Drops the creation reference. If the steps above succeeded, pReader still holds its own and
    // keeps the reader alive; otherwise this lets the half-made reader go.
    pUnknown->Release();
    if (QZ_FAILED(res))
        return res;
    // The old reader is replaced only now, so a failure to make the new one leaves it in place.
    if (m_pReader) {
        m_pReader->Close();
        m_pReader->Release();
    }
    // Must be set before the reader starts: the file object may answer inside the call, and an
    // engine that asks for the file header from within InitDone needs m_pReader by then.
    m_pReader = pReader;
    return m_pReader->InitFileFormat(pRequest, static_cast<IQZFormatResponse*>(this), pFileObject);
}

QZRESULT CASFFileFormatXPlatform::GetFileHeader()
{
    return m_pReader ? m_pReader->GetFileHeader() : QZR_UNEXPECTED;
}

QZRESULT CASFFileFormatXPlatform::GetStreamHeader(uint16_t unStreamNumber)
{
    // The number is an engine stream, which the reader takes as a group index from 0, not an ASF
    // stream number.
    return m_pReader ? m_pReader->GetStreamHeader(unStreamNumber) : QZR_UNEXPECTED;
}

QZRESULT CASFFileFormatXPlatform::GetPacket(uint16_t unStreamNumber)
{
    return m_pReader ? m_pReader->GetPacket(unStreamNumber) : QZR_UNEXPECTED;
}

QZRESULT CASFFileFormatXPlatform::Seek(uint32_t ulTime)
{
    return m_pReader ? m_pReader->Seek(ulTime) : QZR_UNEXPECTED;
}

QZRESULT CASFFileFormatXPlatform::Close()
{
    IQZFileFormatObject* pReader = m_pReader;
    // The member is cleared before the reader is closed, so a request that arrives during the
    // closing finds no reader and gets QZR_UNEXPECTED.
    m_pReader = nullptr;
    if (pReader) {
        pReader->Close();
        pReader->Release();
    }
    QZReleaseAndNull(m_pContext);
    // Released after the reader has closed, so an answer given while closing still reaches the
    // engine.
    QZReleaseAndNull(m_pResponse);
    return QZR_OK;
}

QZRESULT CASFFileFormatXPlatform::InitDone(QZRESULT status)
{
    return m_pResponse ? m_pResponse->InitDone(status) : QZR_UNEXPECTED;
}

QZRESULT CASFFileFormatXPlatform::PacketReady(QZRESULT status, IQZPacket* pPacket)
{
    return m_pResponse ? m_pResponse->PacketReady(status, pPacket) : QZR_UNEXPECTED;
}

QZRESULT CASFFileFormatXPlatform::SeekDone(QZRESULT status)
{
    return m_pResponse ? m_pResponse->SeekDone(status) : QZR_UNEXPECTED;
}

QZRESULT CASFFileFormatXPlatform::FileHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    return m_pResponse ? m_pResponse->FileHeaderReady(status, pHeader) : QZR_UNEXPECTED;
}

QZRESULT CASFFileFormatXPlatform::StreamHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    return m_pResponse ? m_pResponse->StreamHeaderReady(status, pHeader) : QZR_UNEXPECTED;
}

QZRESULT CASFFileFormatXPlatform::StreamDone(uint16_t unStreamNumber)
{
    return m_pResponse ? m_pResponse->StreamDone(unStreamNumber) : QZR_UNEXPECTED;
}

QZRESULT CASFFileFormatXPlatform::CallReaderASMSource(
    QZRESULT (IQZASMSource::*pCall)(uint16_t, uint16_t), uint16_t unStreamNumber, uint16_t unRuleNumber)
{
    if (!m_pReader)
        return QZR_UNEXPECTED;
    IQZASMSource* pSource = nullptr;
    QZRESULT res = m_pReader->QueryInterface(IID_IQZASMSource, reinterpret_cast<void**>(&pSource));
    if (QZ_FAILED(res))
        return res;
    // The member pointer calls the reader's own override, which lets Subscribe and Unsubscribe
    // share the query and the release around it.
    res = (pSource->*pCall)(unStreamNumber, unRuleNumber);
    pSource->Release();
    return res;
}

QZRESULT CASFFileFormatXPlatform::Subscribe(uint16_t unStreamNumber, uint16_t unRuleNumber)
{
    return CallReaderASMSource(&IQZASMSource::Subscribe, unStreamNumber, unRuleNumber);
}

QZRESULT CASFFileFormatXPlatform::Unsubscribe(uint16_t unStreamNumber, uint16_t unRuleNumber)
{
    return CallReaderASMSource(&IQZASMSource::Unsubscribe, unStreamNumber, unRuleNumber);
}

QZRESULT CASFFileFormatXPlatform::Advise(uint32_t ulInfo)
{
    if (!m_pReader)
        return QZR_FAIL;
    IQZAdvise* pAdvise = nullptr;
    QZRESULT res = m_pReader->QueryInterface(IID_IQZAdvise, reinterpret_cast<void**>(&pAdvise));
    if (QZ_FAILED(res))
        return res;
    res = pAdvise->Advise(ulInfo);
    pAdvise->Release();
    return res;
}
