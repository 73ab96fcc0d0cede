/*
 * Collects a metafile through an IQZFileObject and hands it on as one stream with one packet.
 * InitFileFormat opens the file, InitDone asks for the first chunk, and ReadDone joins each chunk
 * to m_pData and asks for the next until a read fails or comes back empty. m_state guards the
 * order: InitDone counts only while opening, ReadDone only while reading, and headers and the
 * packet are given only when it is idle. The consumer has to ask for the stream header before the
 * packet.
 */
#include "framework/sources/metafile_format.h"

#include <cstring>
#include <new>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/playback_velocity_caps.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_validator.h"
#include "framework/sources/file_view_source_interfaces.h"
#include "framework/sources/metafile_view_source.h"

std::atomic<int32_t> CEWMFileFormat::s_lLiveCount{0};

CEWMFileFormat::CEWMFileFormat()
{
    s_lLiveCount.fetch_add(1);
}

CEWMFileFormat::~CEWMFileFormat()
{
    Close();
    s_lLiveCount.fetch_sub(1);
}

QZRESULT CEWMFileFormat::QueryInterface(const GUID& iid, void** out)
{
    if (out && IsEqualGUID(iid, IID_IQZFileViewSource)) {
        *out = nullptr;
        // Each request makes a separate view, so asking twice gives two objects. The temporary
        // reference is released after the query: the view lives on through the caller's reference,
        // or is destroyed when the query fails.
        auto* pView = new (std::nothrow) CEWMViewSource(m_pContext, static_cast<IQZFileFormatObject*>(this));
        if (!pView)
            return QZR_FAIL;
        pView->AddRef();
        const QZRESULT res = pView->QueryInterface(iid, out);
        pView->Release();
        return res;
    }
    const QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZPlugin),  QZ_QI_ENTRY(IQZPlugin),           QZ_QI_ENTRY(IQZFileFormatObject),
        QZ_QI_ENTRY(IQZFileResponse),    QZ_QI_ENTRY(IQZPlaybackVelocity),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CEWMFileFormat::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                       const char*& pszMoreInfo, uint32_t& ulVersion)
{
    bLoadMultiple = true;
    pszDescription = kDescription;
    pszCopyright = "";
    pszMoreInfo = "";
    ulVersion = kPluginVersion;
    return QZR_OK;
}

QZRESULT CEWMFileFormat::InitPlugin(IUnknown* pContext)
{
    // The new context is referenced before the old one is released, so passing the same context
    // again does not destroy it.
    if (pContext)
        pContext->AddRef();
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    QZReleaseAndNull(m_pFactory);
    m_pFactory = QZQueryAs<IQZCommonClassFactory>(m_pContext, IID_IQZCommonClassFactory);
    return QZR_OK;
}

QZRESULT CEWMFileFormat::GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                                           const char**& ppFileOpenNames)
{
    static const char* mimeTypes[] = {"application/ewm", "audio/x-selvorn-stream", nullptr};
    static const char* extensions[] = {"ewm", "kdm", "xqs", nullptr};
    static const char* openNames[] = {"EWM Meta File (*.ewm, *.kdm, *.xqs)", nullptr};
    ppFileMimeTypes = mimeTypes;
    ppFileExtensions = extensions;
    ppFileOpenNames = openNames;
    return QZR_OK;
}

QZRESULT CEWMFileFormat::InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse,
                                        IQZFileObject* pFileObject)
{
    if (!pRequest || !pResponse)
        return QZR_INVALID_PARAMETER;
    pRequest->AddRef();
    QZReleaseAndNull(m_pRequest);
    m_pRequest = pRequest;
    pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    if (pFileObject)
        pFileObject->AddRef();
    QZReleaseAndNull(m_pFileObject);
    m_pFileObject = pFileObject;
    m_status = QZR_OK;
    m_state = kOpening;
    // Callbacks may run inside Init and drop the last outside reference, so this one keeps the
    // object alive until m_status has been copied.
    AddRef();
    if (m_pFileObject)
        m_pFileObject->Init(IQZFileObject::kRead, this);
    else
        InitDone(QZR_FAIL);
    const QZRESULT status = m_status;
    Release();
    // Only these three results are returned; another failure, such as QZR_FAIL from the validator,
    // reaches the consumer through InitDone while the call returns QZR_OK.
    if (status == QZR_DOC_MISSING || status == QZR_INVALID_METAFILE || status == QZR_OUTOFMEMORY)
        return status;
    m_status = QZR_OK;
    return QZR_OK;
}

// m_state is left at kReading, so after a failure headers and packets are still refused with
// QZR_UNEXPECTED.
void CEWMFileFormat::FailReading(QZRESULT status, bool bSeekBack)
{
    if (bSeekBack && m_pFileObject)
        m_pFileObject->Seek(0, false);
    m_status = status;
    if (m_pResponse)
        m_pResponse->InitDone(m_status);
}

QZRESULT CEWMFileFormat::InitDone(QZRESULT status)
{
    if (m_state != kOpening)
        return QZR_UNEXPECTED;
    // Set before the read is asked for, because ReadDone may arrive inside Read and is refused in
    // any other state.
    m_state = kReading;
    if (QZ_FAILED(status)) {
        FailReading(QZR_DOC_MISSING, false);
        return QZR_OK;
    }
    if (m_status == QZR_OK && m_pFileObject)
        m_pFileObject->Read(kReadSize);
    else if (m_pResponse)
        m_pResponse->InitDone(m_status);
    return QZR_OK;
}

QZRESULT CEWMFileFormat::ReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    if (m_state != kReading)
        return QZR_UNEXPECTED;
    // A failed read ends the file; so does an empty one, which would otherwise be asked again
    // without end.
    if (QZ_FAILED(status) || !pBuffer || pBuffer->GetSize() == 0) {
        // With text already collected this is the normal end; without it the file was empty or
        // unreadable and is refused.
        if (m_pData && m_pData->GetSize() != 0) {
            m_status = QZR_OK;
            m_state = kIdle;
            if (m_pResponse)
                m_pResponse->InitDone(QZR_OK);
        } else {
            FailReading(QZR_INVALID_METAFILE, true);
        }
        return QZR_OK;
    }
    // Runs until a first chunk has passed. No validator in the context means no check, and a
    // refusal ends the reading with the validator's own status.
    if (m_bValidateFirstRead) {
        if (IQZValidator* pValidator = QZQueryAs<IQZValidator>(m_pContext, IID_IQZValidator)) {
            const QZRESULT valid = pValidator->ValidateMetaFile(m_pRequest, pBuffer);
            pValidator->Release();
            if (QZ_FAILED(valid)) {
                FailReading(valid, true);
                return QZR_OK;
            }
        }
        IQZValues* pHeaders = nullptr;
        if (m_pRequest && QZ_SUCCEEDED(m_pRequest->GetResponseHeaders(pHeaders)) && pHeaders)
            pHeaders->GetPropertyULONG32("PersistentVersion", m_ulPersistentVersion);
        QZReleaseAndNull(pHeaders);
        m_bValidateFirstRead = false;
    }
    const uint32_t ulHave = m_pData ? m_pData->GetSize() : 0;
    const uint32_t ulChunk = pBuffer->GetSize();
    // The sum is made in 64 bits so it cannot wrap. Exactly 0x100000 bytes pass; one more is
    // refused.
    if (uint64_t{ulHave} + ulChunk > kMaxSize) {
        FailReading(QZR_INVALID_METAFILE, false);
        return QZR_OK;
    }
    // Each chunk makes a new buffer of the full size so far: a file of 20000 bytes goes through
    // 8192, 16384 and 20000 bytes.
    IQZBuffer* pJoined = nullptr;
    QZRESULT res = CreateBufferCCF(pJoined, m_pContext);
    if (QZ_SUCCEEDED(res))
        res = pJoined->SetSize(ulHave + ulChunk);
    if (QZ_FAILED(res)) {
        QZReleaseAndNull(pJoined);
        FailReading(res, true);
        return QZR_OK;
    }
    if (ulHave)
        std::memcpy(pJoined->GetBuffer(), m_pData->GetBuffer(), ulHave);
    if (ulChunk)
        std::memcpy(pJoined->GetBuffer() + ulHave, pBuffer->GetBuffer(), ulChunk);
    // The old text is released only after it was copied, and m_pData is replaced before the next
    // Read, whose answer may come inside the call and would append to it.
    QZReleaseAndNull(m_pData);
    m_pData = pJoined;
    if (m_pFileObject)
        m_pFileObject->Read(kReadSize);
    return QZR_OK;
}

QZRESULT CEWMFileFormat::GetFileHeader()
{
    if (m_state != kIdle || !m_pResponse)
        return QZR_UNEXPECTED;
    IQZValues* pHeader = nullptr;
    if (QZ_FAILED(CreateValuesCCF(pHeader, m_pContext)) || !pHeader)
        return QZR_UNEXPECTED;
    pHeader->SetPropertyULONG32("StreamCount", 1);
    m_pResponse->FileHeaderReady(QZR_OK, pHeader);
    pHeader->Release();
    return QZR_OK;
}

QZRESULT CEWMFileFormat::GetStreamHeader(uint16_t unStreamNumber)
{
    if (m_state != kIdle || !m_pResponse)
        return QZR_UNEXPECTED;
    IQZValues* pHeader = nullptr;
    if (QZ_FAILED(CreateValuesCCF(pHeader, m_pContext)) || !pHeader)
        return QZR_UNEXPECTED;
    SetCStringPropertyCCF(pHeader, "MimeType", kStreamMimeType, m_pContext);
    pHeader->SetPropertyULONG32("Duration", 0);
    pHeader->SetPropertyULONG32("StreamNumber", unStreamNumber);
    pHeader->SetPropertyULONG32("AvgBitRate", 1000);
    pHeader->SetPropertyULONG32("PersistentVersion", m_ulPersistentVersion);
    // Set before the callback, so a consumer that asks for the packet inside StreamHeaderReady is
    // not refused.
    m_bStreamHeaderSent = true;
    m_pResponse->StreamHeaderReady(QZR_OK, pHeader);
    pHeader->Release();
    return QZR_OK;
}

QZRESULT CEWMFileFormat::GetPacket(uint16_t unStreamNumber)
{
    if (m_state != kIdle || !m_bStreamHeaderSent || !m_pResponse)
        return QZR_UNEXPECTED;
    // No text left means that the packet has gone out, so the stream ends.
    if (!m_pData)
        return m_pResponse->StreamDone(unStreamNumber);
    IQZPacket* pPacket = nullptr;
    QZRESULT res = CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&pPacket), m_pContext);
    if (QZ_FAILED(res) || !pPacket)
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    pPacket->Set(m_pData, 0, unStreamNumber, 1, 0);
    // Dropped before PacketReady, so a GetPacket from inside the callback gets StreamDone and not
    // the text twice.
    QZReleaseAndNull(m_pData);
    // The extra reference keeps the response alive if the consumer calls Close inside PacketReady.
    IQZFormatResponse* pResponse = m_pResponse;
    pResponse->AddRef();
    pResponse->PacketReady(QZR_OK, pPacket);
    pResponse->Release();
    pPacket->Release();
    return QZR_OK;
}

QZRESULT CEWMFileFormat::Seek(uint32_t)
{
    // Only acknowledges: a packet already delivered is not offered again.
    return m_pResponse ? m_pResponse->SeekDone(QZR_OK) : QZR_OK;
}

QZRESULT CEWMFileFormat::Close()
{
    // Each pointer is null afterwards, so the destructor can call this again after an explicit
    // Close.
    QZReleaseAndNull(m_pData);
    QZReleaseAndNull(m_pRequest);
    QZReleaseAndNull(m_pFileObject);
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pFactory);
    QZReleaseAndNull(m_pContext);
    return QZR_OK;
}

QZRESULT CEWMFileFormat::QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    pCaps = nullptr;
    return QZR_NOTIMPL;
}

QZRESULT EWMFF_QZCREATEINSTANCE(IUnknown** ppObject)
{
    if (!ppObject)
        return QZR_INVALID_PARAMETER;
    *ppObject = nullptr;
    auto* pFormat = new (std::nothrow) CEWMFileFormat;
    if (!pFormat)
        return QZR_OUTOFMEMORY;
    *ppObject = static_cast<IQZPlugin*>(pFormat);
    pFormat->AddRef();
    return QZR_OK;
}
