// The reader's object, its opening (the file must begin with a Header Object) and the header
// walk: every object of the header, the Data Object's fixed part, then a probe for an index
// behind the data, before the file header goes out.
#include <algorithm>
#include <cstring>
#include <new>

#include "framework/formats/asf/asf_file_reader.h"
#include "framework/runtime/qz_log.h"

namespace {

// Drives a chain of asynchronous answers: SeekTo and ReadBytes ask the file object for one step,
// and SeekDone and ReadDone look at m_ulState to choose the next. The state is therefore set
// before the request, because an answer may come inside the call. m_ullConsumed follows the file
// position, and the handlers work out an object's offset from it. Opening checks the first object
// and stops in kReady; GetFileHeader then walks object by object to the data and ends in
// FinishHeaderWalk, which returns to the first packet.
const char* const kAsfReaderMimeTypes[] = {"application/vnd.ms-asf", "audio/x-ms-wma", "video/x-ms-wmv", nullptr};
const char* const kAsfReaderExtensions[] = {"asf", "wma", "wmv", nullptr};
const char* const kAsfReaderOpenNames[] = {"Windows Media files (*.asf, *.wma, *.wmv)", nullptr};

// Bytes read after the object header of the objects whose children are walked as if they
// stood at the top level, and of the Data Object (file id and packet count).
constexpr uint32_t kAsfHeaderObjectFixedPart = 6;
constexpr uint32_t kAsfHeaderExtensionFixedPart = 22;
// After these bytes m_ullConsumed stands at the first data packet, which is where OnObjectBody
// takes m_ullDataStart, the origin of the packet arithmetic.
constexpr uint32_t kAsfDataObjectFixedPart = 26;

}  // namespace

QZRESULT CASFFileFormatFile::QZCreateFFInstance(IUnknown** ppObject)
{
    if (!ppObject)
        return QZR_FAIL;
    *ppObject = nullptr;
    auto* pReader = new (std::nothrow) CASFFileFormatFile;
    if (!pReader)
        return QZR_OUTOFMEMORY;
    QZRESULT res = pReader->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
    if (QZ_FAILED(res))
        delete pReader;
    return res;
}

CASFFileFormatFile::CASFFileFormatFile()
{
    // With every byte 0xFF an unmapped stream number reads as all ones; zeros would name group 0,
    // which is a real group.
    std::memset(m_StreamToGroup, 0xFF, sizeof(m_StreamToGroup));
    std::memset(m_StreamToSubStream, 0xFF, sizeof(m_StreamToSubStream));
}

CASFFileFormatFile::~CASFFileFormatFile()
{
    Close();
}

QZRESULT CASFFileFormatFile::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin),     QZ_QI_ENTRY(IQZPlugin),
                                        QZ_QI_ENTRY(IQZFileFormatObject),   QZ_QI_ENTRY(IQZFileResponse),
                                        QZ_QI_ENTRY(IQZInterruptSafe),      QZ_QI_ENTRY(IQZASMSource),
                                        QZ_QI_ENTRY(IQZAdvise)};
    return QIFind(entries, iid, out);
}

QZRESULT CASFFileFormatFile::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription,
                                           const char*& pszCopyright, const char*& pszMoreInfoURL,
                                           uint32_t& ulVersionNumber)
{
    bLoadMultiple = true;
    pszDescription = "Vortane ASF File Format Plugin";
    pszCopyright = "Copyright (c) Mirovo developers";
    pszMoreInfoURL = "https://mirovo.org/";
    ulVersionNumber = QZ_ASF_PLUGIN_VERSION;
    return QZR_OK;
}

QZRESULT CASFFileFormatFile::InitPlugin(IUnknown* pContext)
{
    if (!pContext)
        return QZR_FAIL;
    // The new context is referenced before the old one is dropped, so passing the same context
    // again cannot destroy it in between. If a query below fails, the context stays stored and
    // Close releases it.
    pContext->AddRef();
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    QZReleaseAndNull(m_pClassFactory);
    QZReleaseAndNull(m_pScheduler);
    QZRESULT res = m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pClassFactory));
    if (QZ_FAILED(res))
        return res;
    return m_pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
}

QZRESULT CASFFileFormatFile::GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                                               const char**& ppFileOpenNames)
{
    ppFileMimeTypes = const_cast<const char**>(kAsfReaderMimeTypes);
    ppFileExtensions = const_cast<const char**>(kAsfReaderExtensions);
    ppFileOpenNames = const_cast<const char**>(kAsfReaderOpenNames);
    return QZR_OK;
}

QZRESULT CASFFileFormatFile::InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse,
                                            IQZFileObject* pFileObject)
{
    if (!pRequest)
        return QZR_INVALID_PARAMETER;
    const char* pszURL = nullptr;
    pRequest->GetURL(pszURL);
    if (!pResponse || !pFileObject)
        return QZR_INVALID_PARAMETER;
    pRequest->AddRef();
    pResponse->AddRef();
    pFileObject->AddRef();
    QZReleaseAndNull(m_pRequest);
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pFileObject2);
    QZReleaseAndNull(m_pFileObject);
    m_pRequest = pRequest;
    m_pResponse = pResponse;
    m_pFileObject = pFileObject;
    // The second interface is optional. Without it SeekTo refuses positions above 32 bits and
    // HeaderObjectLimit has no file size to compare with.
    if (QZ_FAILED(m_pFileObject->QueryInterface(IID_IQZFileObject2, reinterpret_cast<void**>(&m_pFileObject2))))
        m_pFileObject2 = nullptr;
    // Set before Init, since InitDone accepts an answer in kOpening only and may be called before
    // Init returns.
    m_ulState = kOpening;
    return m_pFileObject->Init(IQZFileObject::kRead | IQZFileObject::kBinary, static_cast<IQZFileResponse*>(this));
}

QZRESULT CASFFileFormatFile::GetFileHeader()
{
    if (m_ulState != kReady)
        return QZR_UNEXPECTED;
    // A header asked again is walked afresh.
    ReleaseRoles();
    ReleaseHeaderObjects();
    m_ulState = kHeaderSeek;
    SeekTo(0);
    return QZR_OK;
}

QZRESULT CASFFileFormatFile::SeekTo(uint64_t ullPosition)
{
    // SeekDone copies this target to m_ullConsumed when the seek succeeds; ProcessParsedPacket
    // also compares against it to judge a step back.
    m_ullTarget = ullPosition;
    if (m_pFileObject2)
        return m_pFileObject2->Seek(ullPosition, false, 0);
    // The plain interface takes 32 bits: 0x100000000 would be cut to 0 and read the file's start.
    // The failure is sent through SeekDone, so the current state handles it like a failed seek.
    if (ullPosition > 0xFFFFFFFFu)
        return SeekDone(QZR_FAIL);
    return m_pFileObject->Seek(uint32_t(ullPosition), false);
}

QZRESULT CASFFileFormatFile::ReadBytes(uint32_t ulCount)
{
    return m_pFileObject->Read(ulCount);
}

QZRESULT CASFFileFormatFile::InitDone(QZRESULT status)
{
    if (m_ulState != kOpening)
        return QZR_UNEXPECTED;
    if (QZ_FAILED(status)) {
        FailOpen(status);
        return QZR_OK;
    }
    m_ulState = kCheckSeek;
    SeekTo(0);
    return QZR_OK;
}

void CASFFileFormatFile::FailOpen(QZRESULT status)
{
    m_ulState = kClosed;
    if (m_pResponse)
        m_pResponse->InitDone(status);
}

void CASFFileFormatFile::FailHeaderWalk(QZRESULT status)
{
    // Back to kReady rather than kClosed, so GetFileHeader can be called again after a failed
    // walk.
    m_ulState = kReady;
    if (m_pResponse)
        m_pResponse->FileHeaderReady(status, nullptr);
}

QZRESULT CASFFileFormatFile::SeekDone(QZRESULT status)
{
    if (QZ_SUCCEEDED(status))
        m_ullConsumed = m_ullTarget;
    switch (m_ulState) {
    case kCheckSeek:
        if (QZ_FAILED(status)) {
            FailOpen(status);
            break;
        }
        m_ulState = kCheckRead;
        ReadBytes(QZ_ASF_OBJECT_HEADER_SIZE);
        break;
    case kHeaderSeek:
        if (QZ_FAILED(status)) {
            FailHeaderWalk(status);
            break;
        }
        m_ulState = kObjectHeader;
        ReadBytes(QZ_ASF_OBJECT_HEADER_SIZE);
        break;
    case kProbeSeek:
        if (QZ_FAILED(status)) {
            // Nothing can be read behind the data: no index.
            m_bIndexProbePending = false;
            m_bSeekable = false;
            FinishHeaderWalk();
            break;
        }
        m_ulState = kProbeHeader;
        ReadBytes(QZ_ASF_OBJECT_HEADER_SIZE);
        break;
    // GetPacket only marks a group while this seek is under way, so the requests gathered since
    // the header went out are served here. If the seek failed, m_bPositionLost makes that call end
    // the streams instead of reading.
    case kDataStartSeek:
        m_ulState = kReady;
        m_bPositionLost = QZ_FAILED(status);
        SendPacketsAndReadIfNeed();
        break;
    case kPacketSeek:
        // ReSeek and the engine's Seek share this state. The reader's own step back is not
        // reported, as the engine did not ask for it, and reading goes on at once.
        if (m_bReSeekInProgress) {
            m_bReSeekInProgress = false;
            if (QZ_FAILED(status)) {
                m_bPositionLost = true;
                EndAllStreams();
                break;
            }
            ReadNextPacket();
            break;
        }
        m_ulState = kReady;
        m_bPositionLost = QZ_FAILED(status);
        if (m_pResponse)
            m_pResponse->SeekDone(status);
        break;
    case kIndexSeek:
        OnIndexSeekDone(status);
        break;
    // A seek that steps over a header object is answered here in kObjectHeader: the position has
    // been updated above, and the read asked along with it carries the walk on.
    default:
        return QZR_UNEXPECTED;
    }
    return QZR_OK;
}

QZRESULT CASFFileFormatFile::ReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    const uint32_t ulRead = QZ_SUCCEEDED(status) && pBuffer ? pBuffer->GetSize() : 0;
    // Advanced before the handlers run, because they subtract what was read to find where an
    // object or packet begins. A failed read adds 0 and a short one only what arrived.
    m_ullConsumed += ulRead;
    switch (m_ulState) {
    case kCheckRead: {
        if (QZ_FAILED(status) || !pBuffer) {
            FailOpen(QZ_FAILED(status) ? status : QZR_FAIL);
            break;
        }
        uint32_t ulType = 0;
        uint64_t ullSize = 0;
        const QZRESULT res = UnpackASFObjectHeader(pBuffer->GetBuffer(), ulRead, &ulType, &ullSize);
        if (QZ_FAILED(res)) {
            FailOpen(res);
            break;
        }
        if (ulType != QZ_ASF_Header_Object) {
            FailOpen(QZR_INVALID_FILE);
            break;
        }
        // Set before the response hears of it, so GetFileHeader is accepted from within InitDone.
        m_ulState = kReady;
        m_pResponse->InitDone(QZR_OK);
        break;
    }
    case kObjectHeader:
        if (QZ_FAILED(status) || !pBuffer) {
            FailHeaderWalk(QZ_FAILED(status) ? status : QZR_FAIL);
            break;
        }
        OnObjectHeader(pBuffer);
        break;
    // Failures go through unfiltered, because QZR_OUTOFMEMORY makes OnObjectBody step over the
    // object instead of ending the walk.
    case kObjectBody:
        OnObjectBody(status, pBuffer, ulRead);
        break;
    case kProbeHeader:
        OnProbeHeader(status, pBuffer);
        break;
    case kPacketRead:
        OnPacketRead(status, pBuffer);
        break;
    case kIndexHeader:
        OnIndexHeader(status, pBuffer);
        break;
    case kIndexBody:
        OnIndexBody(status, pBuffer);
        break;
    default:
        return QZR_UNEXPECTED;
    }
    return QZR_OK;
}

// Gives the largest total size, object header included, at which an object is still read into
// memory. The position is already past the object's header, so its size is added back: with 24
// byte object headers, a header ending at 1000 and a position of 924, the limit is 76 + 24 = 100,
// and an object of exactly 100 fits.
uint64_t CASFFileFormatFile::HeaderObjectLimit() const
{
    uint64_t ullLimit = QZ_ASF_MAX_HEADER_OBJECT_SIZE;
    if (m_ullHeaderEnd > m_ullConsumed)
        ullLimit = std::min(ullLimit, m_ullHeaderEnd - m_ullConsumed + QZ_ASF_OBJECT_HEADER_SIZE);
    if (m_pFileObject2) {
        const uint64_t ullFileSize = m_pFileObject2->GetFileSize64();
        // A file size below the position is ignored, since the unsigned subtraction would wrap.
        if (ullFileSize >= m_ullConsumed)
            ullLimit = std::min(ullLimit, ullFileSize - m_ullConsumed + QZ_ASF_OBJECT_HEADER_SIZE);
    }
    return ullLimit;
}

void CASFFileFormatFile::OnObjectHeader(IQZBuffer* pBuffer)
{
    uint32_t ulType = 0;
    uint64_t ullSize = 0;
    QZRESULT res = UnpackASFObjectHeader(pBuffer->GetBuffer(), pBuffer->GetSize(), &ulType, &ullSize);
    if (QZ_FAILED(res)) {
        FailHeaderWalk(res);
        return;
    }
    m_ulObjectType = ulType;
    m_ullObjectSize = ullSize;
    // Without this the subtraction of the object header below would wrap to a huge amount.
    if (ullSize < QZ_ASF_OBJECT_HEADER_SIZE) {
        FailHeaderWalk(QZR_FAIL);
        return;
    }
    const uint64_t ullObjectStart = m_ullConsumed - QZ_ASF_OBJECT_HEADER_SIZE;
    // Unsigned wrap test: a start of 100 and a size of 2^64 - 50 add up to 50, which is less than
    // the start.
    if (ullObjectStart + ullSize < ullObjectStart) {
        FailHeaderWalk(QZR_CORRUPT_FILE);
        return;
    }
    uint64_t ullAmount = ullSize - QZ_ASF_OBJECT_HEADER_SIZE;
    if (ulType == QZ_ASF_Header_Object) {
        ullAmount = kAsfHeaderObjectFixedPart;
        // Bounds the children through HeaderObjectLimit: one that claims to reach past this end is
        // stepped over, not read.
        m_ullHeaderEnd = ullObjectStart + ullSize;
    } else if (ulType == QZ_ASF_Header_Extension_Object) {
        ullAmount = kAsfHeaderExtensionFixedPart;
    } else if (ulType == QZ_ASF_Data_Object) {
        ullAmount = kAsfDataObjectFixedPart;
    } else if (ullSize > HeaderObjectLimit()) {
        // Too large to hold or beyond what is there: stepped over unread.
        OnObjectBody(QZR_OUTOFMEMORY, nullptr, 0);
        return;
    }
    m_ulState = kObjectBody;
    ReadBytes(uint32_t(ullAmount));
}

void CASFFileFormatFile::OnObjectBody(QZRESULT status, IQZBuffer* pBuffer, uint32_t ulRead)
{
    // Reached both for an object OnObjectHeader judged too large and for a read that ran out of
    // memory. In either case m_ullConsumed stands just behind the object header: at 1024, with an
    // object size of 5024, the next header lies at 1024 + 5000 = 6024.
    if (status == QZR_OUTOFMEMORY && m_ullObjectSize >= QZ_ASF_OBJECT_HEADER_SIZE) {
        const uint64_t ullAmount = m_ullObjectSize - QZ_ASF_OBJECT_HEADER_SIZE;
        if (m_ullConsumed + ullAmount < m_ullConsumed) {
            FailHeaderWalk(QZR_CORRUPT_FILE);
            return;
        }
        // The seek's answer only moves the position (no state takes it); the next header is
        // read at once.
        m_ulState = kObjectHeader;
        SeekTo(m_ullConsumed + ullAmount);
        ReadBytes(QZ_ASF_OBJECT_HEADER_SIZE);
        return;
    }
    if (QZ_FAILED(status) || !pBuffer) {
        FailHeaderWalk(QZ_FAILED(status) ? status : QZR_FAIL);
        return;
    }
    // ReadDone has already counted the body: 24 header bytes and 76 body bytes from 500 leave the
    // position at 600, and 600 - 76 - 24 gives 500 again.
    const uint64_t ullObjectStart = m_ullConsumed - ulRead - QZ_ASF_OBJECT_HEADER_SIZE;
    CQZASFObject* pObject = nullptr;
    QZRESULT res = CQZASFObject::CreateASFObject(m_ulObjectType, m_ullObjectSize, ullObjectStart, &pObject);
    if (res == QZR_IGNORE) {
        m_ulState = kObjectHeader;
        ReadBytes(QZ_ASF_OBJECT_HEADER_SIZE);
        return;
    }
    if (QZ_SUCCEEDED(res))
        res = pObject->Unpack(pBuffer->GetBuffer(), ulRead);
    if (QZ_FAILED(res)) {
        if (pObject)
            pObject->Release();
        FailHeaderWalk(res);
        return;
    }
    // The list takes over the reference from creation; ReleaseHeaderObjects gives it back.
    m_HeaderObjects.push_back(pObject);
    if (m_ulObjectType != QZ_ASF_Data_Object) {
        m_ulState = kObjectHeader;
        ReadBytes(QZ_ASF_OBJECT_HEADER_SIZE);
        return;
    }
    for (CQZASFObject* pListed : m_HeaderObjects)
        pListed->LogInfo();
    m_ullPacketNumber = 0;
    m_ullDataStart = m_ullConsumed;
    m_bSeekable = true;
    // A broadcast file (written to a pipe) has no data size and no index: packets run to the
    // end of the file.
    const CQZASFFilePropertiesObject* pProperties = nullptr;
    for (CQZASFObject* pListed : m_HeaderObjects) {
        if (pListed->m_ulObjectType == QZ_ASF_File_Properties_Object)
            pProperties = static_cast<const CQZASFFilePropertiesObject*>(pListed);
    }
    if (pProperties && (pProperties->m_ulFlags & 1)) {
        m_bIndexProbePending = false;
        m_bSeekable = false;
        FinishHeaderWalk();
        return;
    }
    // Behind the Data Object lies all of the media: a file object that reads in order reaches
    // it only by downloading everything first. There the probe is not made: the file is taken as
    // seekable, and its seeks go through the data in order, as such a source reads.
    if (FileObjectPrefersLinear()) {
        m_bIndexProbePending = false;
        FinishHeaderWalk();
        return;
    }
    m_bIndexProbePending = true;
    if (ullObjectStart + m_ullObjectSize < ullObjectStart) {
        FailHeaderWalk(QZR_CORRUPT_FILE);
        return;
    }
    m_ulState = kProbeSeek;
    SeekTo(ullObjectStart + m_ullObjectSize);
}

void CASFFileFormatFile::OnProbeHeader(QZRESULT status, IQZBuffer* pBuffer)
{
    // Running out of file is a normal end of the probe: the header still goes out, but the file
    // counts as not seekable.
    if (QZ_FAILED(status) || !pBuffer) {
        if (m_bIndexProbePending) {
            m_bSeekable = false;
            m_bIndexProbePending = false;
        }
        FinishHeaderWalk();
        return;
    }
    uint32_t ulType = 0;
    uint64_t ullSize = 0;
    if (QZ_FAILED(UnpackASFObjectHeader(pBuffer->GetBuffer(), pBuffer->GetSize(), &ulType, &ullSize)) ||
        (ullSize != 0 && ullSize < QZ_ASF_OBJECT_HEADER_SIZE) ||
        m_ullConsumed + ullSize - QZ_ASF_OBJECT_HEADER_SIZE < m_ullConsumed - QZ_ASF_OBJECT_HEADER_SIZE) {
        // Unreadable, too small to step over or running past every offset: no index here.
        if (m_bIndexProbePending) {
            m_bSeekable = false;
            m_bIndexProbePending = false;
        }
        FinishHeaderWalk();
        return;
    }
    const bool bIndex = ulType == QZ_ASF_Simple_Index_Object || ulType == QZ_ASF_Index_Object;
    // A size of 0 cannot be stepped over, since the target would be the same header again and the
    // probe would not end. Otherwise, from a position of 5024 a size of 300 leads to 5024 + 300 -
    // 24 = 5300, the object's start at 5000 plus its size.
    if (!bIndex && ullSize != 0) {
        m_ulState = kProbeSeek;
        SeekTo(m_ullConsumed + ullSize - QZ_ASF_OBJECT_HEADER_SIZE);
        return;
    }
    if (m_bIndexProbePending) {
        m_bIndexProbePending = false;
        // Also reached with a size of 0, whatever the type, which counts as no index.
        m_bSeekable = ullSize != 0;
    }
    FinishHeaderWalk();
}

void CASFFileFormatFile::FinishHeaderWalk()
{
    const QZRESULT res = SendFileHeader();
    if (QZ_FAILED(res)) {
        FailHeaderWalk(res);
        return;
    }
    // If SendFileHeader comes back in another state, such as kClosed after a Close from within it,
    // a seek here would overwrite that state.
    if (m_ulState != kReady)
        return;
    m_ulState = kDataStartSeek;
    SeekTo(m_ullDataStart);
}

void CASFFileFormatFile::ReleaseRoles()
{
    // The roles hold references apart from the ones in m_HeaderObjects, so this and
    // ReleaseHeaderObjects must both run before the reader has let go of an object.
    QZReleaseAndNull(m_pFileProperties);
    QZReleaseAndNull(m_pContentDescription);
    QZReleaseAndNull(m_pExtendedContentDescription);
    QZReleaseAndNull(m_pStreamBitrateProperties);
    QZReleaseAndNull(m_pMetadata);
    QZReleaseAndNull(m_pMetadataLibrary);
    QZReleaseAndNull(m_pIndexParameters);
    QZReleaseAndNull(m_pDataObject);
    for (auto& entry : m_StreamProperties)
        entry.second->Release();
    m_StreamProperties.clear();
    for (auto& entry : m_ExtendedStreamProperties)
        entry.second->Release();
    m_ExtendedStreamProperties.clear();
}

void CASFFileFormatFile::ReleaseHeaderObjects()
{
    for (CQZASFObject* pObject : m_HeaderObjects)
        pObject->Release();
    m_HeaderObjects.clear();
    for (CQZASFMutualExclusionObject* pExclusion : m_MutualExclusions)
        pExclusion->Release();
    m_MutualExclusions.clear();
}
