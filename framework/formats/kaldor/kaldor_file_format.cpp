/*
 * Reads the container's header chunks as a chain of asynchronous steps and then starts the reader
 * that will serve packets. InitFileFormat opens the chunk reader; each RIFF callback checks
 * m_ulState, which names the step in flight, and starts the next find or read, so state is set
 * before the call that may answer it. The last MDPR leads to ChooseReadingPath, which starts the
 * interleaved reader or the logical streams, while a file of another type is rewound and passed to
 * the plain audio reader. A failed step ends the open through EndOpen, and StreamInitDone reports
 * the result once the started streams have answered. Close takes down whichever reader was
 * started.
 */
#include "framework/formats/kaldor/kaldor_file_format.h"

#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/formats/kaldor/internal_timestamps.h"
#include "framework/formats/kaldor/kd_view_source.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/sources/file_source_hooks.h"

namespace {

constexpr uint32_t kKaldorPluginVersion = 0xA0000000;

}  // namespace

// The three tables end in nullptr because GetFileFormatInfo hands them out without a length; a new
// entry goes before that terminator.
const char* const CKaldorFileFormat::zm_pFileMimeTypes[] = {
    "audio/x-qj-auvela",           "application/x-qj-kaldor",       "video/x-qj-vistrel-encrypted",
    "audio/x-qj-auvela-encrypted", "application/vnd.tq-kaldor-secure", "application/x-selvorn-download",
    "application/vnd.tq-kaldor-vbr", "application/x-selvorn-stream", nullptr};
const char* const CKaldorFileFormat::zm_pFileExtensions[] = {"ew",  "kd",  "kdd", "kdj", "kds", "xqd", "kdc",
                                                             "kdvb", "xqs", "mrc", "ewx", "twx", "tw",  nullptr};
const char* const CKaldorFileFormat::zm_pFileOpenNames[] = {
    "Kaldor Files (*.ew, *.kd, *.kdj, *.kds, *.xqd, *.kdc, *.kdvb, *.xqs, *.mrc, *.ewx, *.twx, *.tw)", nullptr};

// Writes null to the output before anything can fail, so a caller that checks the pointer instead
// of the result sees no stale value. The caller's reference comes from QueryInterface; when that
// fails nobody else holds the object, and a plain delete is the right end for it.
QZRESULT CreateKaldorFileFormat(IUnknown** ppObject)
{
    if (!ppObject)
        return QZR_FAIL;
    *ppObject = nullptr;
    auto* pFormat = new (std::nothrow) CKaldorFileFormat;
    if (!pFormat)
        return QZR_FAIL;
    QZRESULT res = pFormat->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
    if (QZ_FAILED(res))
        delete pFormat;
    return res;
}

QZRESULT KDFF_QZCREATEINSTANCE(IUnknown** ppObject)
{
    return CreateKaldorFileFormat(ppObject);
}

void InstallKaldorFileFormatHook()
{
    QZFileSourceHooks::SetContainerFormatHook(&CreateKaldorFileFormat);
}

CKaldorFileFormat::CKaldorFileFormat() = default;

// Repeats much of Close, because an object may be released without ever being closed. After a
// Close most of these members are already null and their blocks do nothing. The chunk reader is
// the exception: Close closes it but keeps the reference, which is dropped here. The context goes
// last, after the objects that were created with it.
CKaldorFileFormat::~CKaldorFileFormat()
{
    ReleaseLogicalStreams();
    DestroyPacketList();
    ClearStreamHeaders();
    for (IQZBuffer*& pMime : m_ppStreamMimeTypes)
        QZReleaseAndNull(pMime);
    ReleaseObservers();
    QZReleaseAndNull(m_pFileStatusMgr);
    QZReleaseAndNull(m_pFileInfoValues);
    QZReleaseAndNull(m_pBandwidthInfo);
    QZReleaseAndNull(m_pFileStat);
    QZReleaseAndNull(m_pFileSystemManager);
    QZReleaseAndNull(m_pDirHandler);
    QZReleaseAndNull(m_pSavedFileObject);
    QZReleaseAndNull(m_pAuvelaResponse);
    // The file object, chunk reader, interleaved reader and plain reader are each closed before
    // their reference is dropped, since another holder may keep the object alive after this
    // release.
    if (m_pFileObject) {
        m_pFileObject->Close();
        QZReleaseAndNull(m_pFileObject);
    }
    if (m_pRIFFReader) {
        m_pRIFFReader->Close();
        QZReleaseAndNull(m_pRIFFReader);
    }
    if (m_pInterleavedStreams) {
        m_pInterleavedStreams->Close(0);
        QZReleaseAndNull(m_pInterleavedStreams);
    }
    if (m_pPlainAudioFormat) {
        m_pPlainAudioFormat->Close();
        QZReleaseAndNull(m_pPlainAudioFormat);
    }
    QZReleaseAndNull(m_pPacketTimeOffsetHandler);
    QZReleaseAndNull(m_pErrorMessages);
    QZReleaseAndNull(m_pFormatResponse);
    QZReleaseAndNull(m_pRequest);
    QZReleaseAndNull(m_pAcceptMetaInfo);
    QZReleaseAndNull(m_pClassFactory);
    QZReleaseAndNull(m_pContext);
}

QZRESULT CKaldorFileFormat::QueryInterface(const GUID& iid, void** out)
{
    // The table serves the interfaces this object implements itself. Two more are answered below
    // by separate objects, so asking those for IUnknown need not lead back to this format.
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin),
                                        QZ_QI_ENTRY(IQZPlugin),
                                        QZ_QI_ENTRY(IQZContentRecordability),
                                        QZ_QI_ENTRY(IQZFileFormatObject),
                                        QZ_QI_ENTRY(IQZPendingStatus),
                                        QZ_QI_ENTRY(IQZBandwidthNegotiator),
                                        QZ_QI_ENTRY(IQZFileStatResponse),
                                        QZ_QI_ENTRY(IQZFileSystemManagerResponse),
                                        QZ_QI_ENTRY(IQZDirHandlerResponse),
                                        QZ_QI_ENTRY(IQZASMSource),
                                        QZ_QI_ENTRY(IQZInterruptSafe),
                                        QZ_QI_ENTRY(IQZLiveFileFormatInfo),
                                        QZ_QI_ENTRY(IQZThreadSafeMethods),
                                        QZ_QI_ENTRY(IQZAdvise),
                                        QZ_QI_ENTRY(IQZPDStatusMgr),
                                        QZ_QI_ENTRY(IQZPDStatusObserver),
                                        QZ_QI_ENTRY(IQZMediaBytesToMediaDur),
                                        QZ_QI_ENTRY(IQZPlaybackVelocity),
                                        QZ_QI_ENTRY(CStreamResponse)};
    if (QIFind(entries, iid, out) == QZR_OK)
        return QZR_OK;
    // Every request makes a new view source over the format.
    if (IsEqualGUID(iid, IID_IQZFileViewSource)) {
        // The view source gets the context as it stands now, so InitPlugin has to come before a
        // request for this interface.
        auto* pViewSource = new (std::nothrow) CKDViewSource(m_pContext, static_cast<IQZPlugin*>(this));
        if (!pViewSource) {
            *out = nullptr;
            return QZR_OUTOFMEMORY;
        }
        pViewSource->AddRef();
        *out = static_cast<IQZFileViewSource*>(pViewSource);
        return QZR_OK;
    }
    if (IsEqualGUID(iid, IID_IQZPacketTimeOffsetHandler)) {
        // The handler is made on the first request and then shared: m_pPacketTimeOffsetHandler
        // keeps one reference and each caller gets its own. Close drops the member, so a request
        // after it creates another handler.
        if (!m_pPacketTimeOffsetHandler &&
            QZ_FAILED(CreatePacketTimeOffsetHandler(static_cast<IQZPlugin*>(this), m_pPacketTimeOffsetHandler))) {
            *out = nullptr;
            return QZR_NOINTERFACE;
        }
        m_pPacketTimeOffsetHandler->AddRef();
        *out = m_pPacketTimeOffsetHandler;
        return QZR_OK;
    }
    *out = nullptr;
    return QZR_NOINTERFACE;
}

QZRESULT CKaldorFileFormat::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                          const char*& pszMoreInfoURL, uint32_t& ulVersionNumber)
{
    bLoadMultiple = true;
    pszDescription = "Tessolan Kaldor File Format Plugin";
    pszCopyright = "(c) Tessolan";
    pszMoreInfoURL = "http://www.tessolan.com";
    ulVersionNumber = kKaldorPluginVersion;
    return QZR_OK;
}

// The class factory is required and is fetched before any member changes, so a context without one
// fails and leaves the earlier context and factory in place. The error message interface is
// optional; without it Report stays silent.
QZRESULT CKaldorFileFormat::InitPlugin(IUnknown* pContext)
{
    QZEnableLogging(pContext);
    if (!pContext)
        return QZR_UNEXPECTED;
    IQZCommonClassFactory* pFactory = nullptr;
    if (QZ_FAILED(pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&pFactory))))
        return QZR_UNEXPECTED;
    QZReleaseAndNull(m_pClassFactory);
    m_pClassFactory = pFactory;
    QZReleaseAndNull(m_pErrorMessages);
    void* pMessages = nullptr;
    if (QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZErrorMessages, &pMessages)))
        m_pErrorMessages = static_cast<IQZErrorMessages*>(pMessages);
    // The new context is referenced before the old one is released, so passing the same context
    // twice can't destroy it in between.
    pContext->AddRef();
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    return QZR_OK;
}

void CKaldorFileFormat::CopyMetaInfo(IQZValues*, IQZValues*) {}

QZRESULT CKaldorFileFormat::GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                                              const char**& ppFileOpenNames)
{
    // The casts only fit the interface's signature. The arrays are static and shared by every
    // instance, so a caller must neither free nor write them.
    ppFileMimeTypes = const_cast<const char**>(zm_pFileMimeTypes);
    ppFileExtensions = const_cast<const char**>(zm_pFileExtensions);
    ppFileOpenNames = const_cast<const char**>(zm_pFileOpenNames);
    return QZR_OK;
}

// Asks the file object whether it prefers front-to-back reading. Without a file object the answer
// is false, which counts as seekable.
bool CKaldorFileFormat::AdviseLinear()
{
    return m_pFileObject && m_pFileObject->Advise(QZ_ADVISE_LINEAR) == QZR_ADVISE_PREFER_LINEAR;
}

// Stores the request, file object and response, then starts the open. The result normally comes
// later through InitDone on the response. InitPlugin must have supplied a context first, and a
// closed object is refused as well, because its state is KDStateClosed and not KDStateReady.
QZRESULT CKaldorFileFormat::InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse,
                                           IQZFileObject* pFileObject)
{
    if (!m_pContext)
        return QZR_UNEXPECTED;
    // One open per object: a second one before Close would mix two files' state.
    if (m_pRIFFReader || m_bPlainAudio || m_pInterleavedStreams || m_ulState != KDStateReady)
        return QZR_UNEXPECTED;
    // New pointers are referenced before the old ones are released, here and for the file object
    // and response below, so the same object passed again survives the exchange. Null is accepted
    // for each of them.
    if (pRequest)
        pRequest->AddRef();
    QZReleaseAndNull(m_pRequest);
    m_pRequest = pRequest;
    if (m_pRequest) {
        IQZValues* pHeaders = nullptr;
        if (QZ_SUCCEEDED(m_pRequest->GetRequestHeaders(pHeaders)) && pHeaders) {
            IQZBuffer* pBandwidth = nullptr;
            if (QZ_SUCCEEDED(pHeaders->GetPropertyCString("Bandwidth", pBandwidth)) && pBandwidth) {
                // The header's decimal text is divided by 800 in whole numbers: "56000" gives 70
                // and "799" gives 0. Text that doesn't start with a number also gives 0.
                m_ulClientBandwidth = uint32_t(strtoul(reinterpret_cast<const char*>(pBandwidth->GetBuffer()), nullptr, 10) / 800);
                pBandwidth->Release();
            }
            QZReleaseAndNull(m_pAcceptMetaInfo);
            pHeaders->GetPropertyCString("AcceptMetaInfo", m_pAcceptMetaInfo);
            pHeaders->Release();
        }
        const char* pszURL = nullptr;
        m_pRequest->GetURL(pszURL);
        // A request without a URL counts as remote. The scheme is compared with case, so "file:"
        // is local while "FILE:" is not.
        m_bRemoteURL = !pszURL || strncmp(pszURL, "file:", 5) != 0;
    }
    if (pFileObject)
        pFileObject->AddRef();
    QZReleaseAndNull(m_pFileObject);
    m_pFileObject = pFileObject;
    m_bLinearFileSystem = AdviseLinear();
    if (m_pFileObject) {
        // If the file object can report download status, this format registers as its observer.
        // Close removes that registration before it drops the pointer.
        QZReleaseAndNull(m_pFileStatusMgr);
        if (QZ_SUCCEEDED(m_pFileObject->QueryInterface(IID_IQZPDStatusMgr, reinterpret_cast<void**>(&m_pFileStatusMgr))) &&
            m_pFileStatusMgr)
            m_pFileStatusMgr->AddObserver(static_cast<IQZPDStatusObserver*>(this));
    }
    if (pResponse)
        pResponse->AddRef();
    QZReleaseAndNull(m_pFormatResponse);
    m_pFormatResponse = pResponse;

    // With bandwidth information set and a file object that offers IQZFileStat, the open begins
    // with a Stat call and goes on from its StatDone answer. Otherwise the container is opened at
    // once.
    if (m_pBandwidthInfo && m_pFileObject &&
        QZ_SUCCEEDED(m_pFileObject->QueryInterface(IID_IQZFileStat, reinterpret_cast<void**>(&m_pFileStat))) &&
        m_pFileStat) {
        m_pFileStat->Stat(this);
        return QZR_OK;
    }
    return OpenContainer();
}

// Makes a new chunk reader that calls back into this object, and takes the first reference on it.
// The state becomes KDStateOpenPending before Open is called, because RIFFOpenDone rejects an
// answer that finds another state.
QZRESULT CKaldorFileFormat::OpenContainer()
{
    QZReleaseAndNull(m_pRIFFReader);
    m_pRIFFReader = new (std::nothrow) CRIFFReader(m_pContext, this, m_pFileObject);
    if (!m_pRIFFReader)
        return QZR_OUTOFMEMORY;
    m_pRIFFReader->AddRef();
    if (m_ulState != KDStateReady)
        return QZR_FAIL;
    m_ulState = KDStateOpenPending;
    return m_pRIFFReader->Open(nullptr);
}

// Ends an open that did not reach its streams and tells the response why. The state is Ready
// before InitDone runs, so code called from there, or the caller further up, can tell that the
// open is over. Ready alone doesn't permit another InitFileFormat, which also refuses while the
// chunk reader exists.
void CKaldorFileFormat::EndOpen(QZRESULT status)
{
    m_ulState = KDStateReady;
    if (m_pFormatResponse)
        m_pFormatResponse->InitDone(status);
}

// Builds the message as first part, quoted file name, closing part: for a file a.kd the name
// appears as "a.kd". A missing or empty name is shown as one blank in quotes. Reporting doesn't
// end the open; callers still have to return the failure or call EndOpen.
void CKaldorFileFormat::Report(QZRESULT code, const char* pszFirst, const char* pszClosing)
{
    if (!m_pErrorMessages)
        return;
    const char* pszName = nullptr;
    if (m_pFileObject)
        m_pFileObject->GetFilename(pszName);
    const std::string text = std::string(pszFirst) + "\"" + (pszName && *pszName ? pszName : " ") + "\"" + pszClosing;
    m_pErrorMessages->Report(1, code, 0, text.c_str(), nullptr);
}

// Starts the search for one chunk. A failure to start ends the open here with QZR_FAIL and leaves
// the state Ready, which tells RIFFReadDone not to report it again. bFromLast is handed on to
// FindChunk; it is true for the second and later MDPR searches and false for the others.
QZRESULT CKaldorFileFormat::StartFind(KaldorState state, uint32_t ulId, bool bFromLast)
{
    m_ulState = state;
    QZRESULT res = m_pRIFFReader ? m_pRIFFReader->FindChunk(ulId, bFromLast) : QZR_UNEXPECTED;
    if (QZ_FAILED(res))
        EndOpen(QZR_FAIL);
    return res;
}

QZRESULT CKaldorFileFormat::RIFFOpenDone(QZRESULT status)
{
    if (m_ulState != KDStateOpenPending) {
        m_ulState = KDStateReady;
        return QZR_UNEXPECTED;
    }
    if (QZ_FAILED(status)) {
        // Not found, no connection and not authorized reach the response unchanged, because they
        // say something about access to the file. Other failures become QZR_INVALID_FILE.
        const bool bPassed = status == QZR_DOC_MISSING || status == QZR_NET_CONNECT || status == QZR_NOT_AUTHORIZED;
        EndOpen(bPassed ? status : QZR_INVALID_FILE);
        return QZR_OK;
    }
    // The file type alone decides between container and plain audio. Either header type is used
    // again as the chunk id to look for, so the first find matches the type that was seen.
    const uint32_t ulType = m_pRIFFReader->FileType();
    if (ulType == KD_FILE_HEADER_ID || ulType == KD_STREAM_FILE_HEADER_ID)
        return StartFind(KDStateFindFileHeader, ulType, false);
    m_ulState = KDStateRewindForAudio;
    // The chunk reader's absolute seek needs the file size; a file of unknown size (still
    // arriving over HTTP) is rewound by a seek back over what has been read.
    QZRESULT res = m_pRIFFReader->GetFileSize() ? m_pRIFFReader->FileSeek(0)
                                                : m_pRIFFReader->Seek(-int64_t(m_pRIFFReader->GetOffset()), true);
    if (QZ_FAILED(res))
        EndOpen(res);
    return QZR_OK;
}

// Turns each find state into its read state and asks for the whole chunk. An answer that arrives
// in any other state is rejected and puts the state back to Ready.
QZRESULT CKaldorFileFormat::RIFFFindChunkDone(QZRESULT status, uint32_t ulChunkSize)
{
    KaldorState read;
    switch (m_ulState) {
    case KDStateFindFileHeader:
        read = KDStateReadFileHeader;
        break;
    case KDStateFindProp:
        read = KDStateReadProp;
        break;
    case KDStateFindCont:
        read = KDStateReadCont;
        break;
    case KDStateFindMdpr:
        read = KDStateReadMdpr;
        break;
    default:
        m_ulState = KDStateReady;
        return QZR_UNEXPECTED;
    }
    if (QZ_FAILED(status)) {
        // CONT is optional. When it isn't found the search moves on to the first MDPR, and
        // m_pContent stays the default record made in PropRead. A missing file header, PROP or
        // MDPR ends the open.
        if (m_ulState == KDStateFindCont)
            return StartFind(KDStateFindMdpr, KD_MDPR_ID, false);
        EndOpen(QZR_FAIL);
        return QZR_UNEXPECTED;
    }
    // State and size are stored before Read, since RIFFReadDone needs both: the state to pick the
    // parser and the size to check the buffer's length.
    m_ulState = read;
    m_ulChunkSize = ulChunkSize;
    QZRESULT res = m_pRIFFReader->Read(ulChunkSize);
    if (QZ_FAILED(res))
        EndOpen(res);
    return res;
}

QZRESULT CKaldorFileFormat::RIFFReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    // The steps below can call the response, which may drop its last reference to this format. The
    // hold keeps the object alive until the members used after the switch have been read.
    KaldorFormatHold hold(this);
    // The handlers move m_ulState on to the next step, so the switch works from this copy of the
    // state the read belonged to.
    const KaldorState state = m_ulState;
    if (state != KDStateReadFileHeader && state != KDStateReadProp && state != KDStateReadCont &&
        state != KDStateReadMdpr) {
        EndOpen(QZR_UNEXPECTED);
        return QZR_UNEXPECTED;
    }
    if (QZ_FAILED(status)) {
        EndOpen(status == QZR_FAIL ? QZR_INVALID_FILE : status);
        return status;
    }
    // Truncated data is refused before a parser sees it. MDPR is left out here because
    // MediaPropReadDone makes the same check itself.
    if (state != KDStateReadMdpr && (!pBuffer || pBuffer->GetSize() != m_ulChunkSize)) {
        EndOpen(QZR_UNEXPECTED);
        return QZR_UNEXPECTED;
    }
    QZRESULT res = QZR_OK;
    switch (state) {
    case KDStateReadFileHeader:
        res = FileHeaderRead(pBuffer);
        break;
    case KDStateReadProp:
        res = PropRead(pBuffer);
        break;
    case KDStateReadCont:
        m_pContent->unpack(pBuffer);
        return StartFind(KDStateFindMdpr, KD_MDPR_ID, false);
    default:
        res = MediaPropReadDone(pBuffer);
        break;
    }
    // Ready means that EndOpen already ran for this failure, for example inside StartFind, and the
    // response must not hear of it twice.
    if (QZ_FAILED(res) && m_ulState != KDStateReady)
        EndOpen(res);
    return res;
}

// An empty header chunk is accepted and leaves the file version as it was, 0 for a new object.
// Otherwise at least 6 bytes are needed: a 16-bit version of 0 or 1, then a 32-bit file version of
// 0 or 1. The bytes 00 00 00 00 00 01 give file version 1, while a 4-byte chunk is invalid.
QZRESULT CKaldorFileFormat::FileHeaderRead(IQZBuffer* pBuffer)
{
    const uint32_t ulSize = pBuffer->GetSize();
    if (ulSize) {
        const uint8_t* p = pBuffer->GetBuffer();
        if (ulSize < 6 || QZReadBE16(p) > 1 || QZReadBE32(p + 2) > 1)
            return QZR_INVALID_FILE;
        m_ulFileVersion = QZReadBE32(p + 2);
    }
    return StartFind(KDStateFindProp, KD_PROP_ID, false);
}

QZRESULT CKaldorFileFormat::PropRead(IQZBuffer* pBuffer)
{
    auto pProperties = std::make_unique<KDFFPLINProperties>();
    // A PROP of another object version, or one too short, leaves the file's layout unknown.
    if (!pProperties->unpack(pBuffer->GetBuffer(), pBuffer->GetSize()) || pProperties->object_version != 0)
        return QZR_INVALID_FILE;
    m_ulDataOffset = pProperties->data_offset;
    m_ulIndexOffset = pProperties->index_offset;
    m_unNumStreams = pProperties->num_streams;
    m_unFileFlags = pProperties->flags;
    // This sets how many slots exist, and so which stream numbers are accepted. File version 1
    // with 4 streams gives 2 * 4 - 2 = 6 slots, numbers 0 to 5; with 2 streams it gives 2. File
    // version 0 has one slot per stream. The number of MDPR chunks to read remains m_unNumStreams
    // in each case.
    m_unMaxMediaProps = m_ulFileVersion != 0 && m_unNumStreams >= 3 ? uint16_t(2 * m_unNumStreams - 2) : m_unNumStreams;
    m_pProperties = std::move(pProperties);
    m_pContent = std::make_unique<KDFFPLINContent>();
    // A file that announces no streams has no MDPR to wait for and is refused here.
    if (m_unMaxMediaProps == 0)
        return QZR_INVALID_FILE;
    // A new vector replaces the old one, so every slot starts unfilled. MediaPropReadDone later
    // indexes it by stream number.
    m_mediaProperties = std::vector<MediaSlot>(m_unMaxMediaProps);
    return StartFind(KDStateFindCont, KD_CONT_ID, false);
}

// Compares without regard to case and tests the stored length first, so a type shorter than the
// prefix is never read past its end. "logical-" therefore also matches "Logical-fileinfo".
bool CKaldorFileFormat::MimeBegins(const KDFFPLINMediaProperties& media, const char* pszPrefix) const
{
    const size_t n = strlen(pszPrefix);
    return media.mime_type_size >= n && strncasecmp(reinterpret_cast<const char*>(media.mime_type), pszPrefix, n) == 0;
}

// Takes in one MDPR, sorts the stream into file information, logical or physical, and then either
// looks for the next MDPR or chooses the reading path. Parse failures are returned, and
// RIFFReadDone ends the open with them.
QZRESULT CKaldorFileFormat::MediaPropReadDone(IQZBuffer* pBuffer)
{
    if (!pBuffer || pBuffer->GetSize() != m_ulChunkSize)
        return QZR_UNEXPECTED;
    const uint8_t* p = pBuffer->GetBuffer();
    const uint32_t ulSize = pBuffer->GetSize();
    // The number in bytes 2 and 3 is checked against the slot count before the record is unpacked.
    // With 6 slots, 5 passes and 6 is refused.
    if (ulSize >= 4 && QZReadBE16(p + 2) >= m_unMaxMediaProps)
        return QZR_UNEXPECTED;
    KDFFPLINMediaProperties media;
    const uint8_t* pEnd = media.unpack(pBuffer);
    if (!pEnd || media.object_version != 0 || ulSize < 4) {
        // A record that unpacks but carries another object version is reported as a version
        // problem. One that can't be unpacked, or is too short, is a parse error.
        const QZRESULT code = pEnd && media.object_version != 0 ? QZR_INVALID_VERSION : QZR_PARSE_ERROR;
        Report(code, "Kaldor File Format:  Invalid MediaProperties header in file ", ".  The file is unreadable.");
        return code;
    }
    MediaSlot& slot = m_mediaProperties[media.stream_number];
    // Slots are addressed by stream number and not by order of arrival. A repeated number
    // overwrites the slot, yet still counts as one of the chunks read.
    slot.bFilled = true;
    slot.media = media;
    ++m_unMediaPropsRead;
    // This test has to come before the one for "logical-", which matches the same types and would
    // treat a file information record as a logical stream.
    if (MimeBegins(media, "logical-fileinfo")) {
        auto pRecord = std::make_unique<KDFFPLINLogicalStream>();
        if (!pRecord->unpack(pBuffer, media.type_specific_data, media.type_specific_len) ||
            pRecord->m_logicalStream.object_version != 0) {
            Report(QZR_FAIL, "Kaldor File Format:  Invalid logical file header in file ", ".  The file is unreadable.");
            return QZR_FAIL;
        }
        // The first record describes the file. Later ones belong to streams and are keyed by their
        // distance from it: with the first at number 4, number 5 goes to key 0 and number 7 to key
        // 2. A later record whose number isn't higher than the first is left out.
        if (!m_pFileInfo) {
            m_pFileInfo = std::move(pRecord);
            m_unFileInfoStreamNumber = media.stream_number;
        } else if (media.stream_number > m_unFileInfoStreamNumber) {
            m_StreamFileInfo[uint16_t(media.stream_number - m_unFileInfoStreamNumber - 1)] = std::move(pRecord);
        }
    } else if (MimeBegins(media, "logical-")) {
        // One logical stream is enough to turn the whole file into a multi-rate one;
        // ChooseReadingPath sets the flag back if it has to fall back to physical streams.
        m_bInterleaved = false;
        CLogicalStream* pStream = CLogicalStream::CreateLogicalStream(media);
        if (!pStream || !pStream->unpack(pBuffer, media.type_specific_data, media.type_specific_len) ||
            pStream->m_logicalStream.object_version != 0) {
            if (pStream)
                pStream->Release();
            Report(QZR_INVALID_FILE, "Kaldor File Format: Corrupt Media File ", ". The file is unreadable.");
            return QZR_INVALID_FILE;
        }
        m_LogicalStreams.push_back(pStream);
        ++m_unStreamCount;
    } else {
        ++m_unPhysicalStreamCount;
    }
    if (m_unMediaPropsRead < m_unNumStreams)
        return StartFind(KDStateFindMdpr, KD_MDPR_ID, true);
    return ChooseReadingPath();
}

// Runs once, after the last MDPR. A file without logical streams goes to the interleaved reader. A
// multi-rate file uses its logical streams when the file system can seek, and otherwise is reduced
// to physical streams that can be read in order.
QZRESULT CKaldorFileFormat::ChooseReadingPath()
{
    // The file system was already asked in InitFileFormat. It is asked again because its answer
    // may differ now that the headers have been read.
    if (m_pFileObject)
        m_bLinearFileSystem = AdviseLinear();
    KaldorFormatHold hold(this);
    if (!m_bInterleaved) {
        if (!m_bLinearFileSystem)
            return StartLogical();
        if (SetupForInterleavedStream() != QZR_OK) {
            Report(QZR_KALDOR_LINEAR_UNSUPPORTED, "Kaldor File Format:  File ",
                   " does not support playback over linear file systems (e.g. HTTP 1.0).");
            EndOpen(QZR_KALDOR_LINEAR_UNSUPPORTED);
            return QZR_KALDOR_LINEAR_UNSUPPORTED;
        }
        m_bInterleaved = true;
    }
    return StartInterleaved();
}

// Reduces a multi-rate file to the physical streams that no logical stream lists. Take 4 streams
// in 6 slots, where number 3 is logical and lists 0 and 1: slots 0 to 3 start as kept, 0 and 1 are
// struck out as listed, 3 as logical, and only number 2 remains.
QZRESULT CKaldorFileFormat::SetupForInterleavedStream()
{
    std::vector<bool> kept(m_mediaProperties.size(), false);
    for (size_t i = 0; i < m_mediaProperties.size() && i < m_unNumStreams; ++i)
        kept[i] = true;
    // The listed numbers come from the file: one beyond the slots is no stream of it.
    for (const auto& pLogical : m_LogicalStreams)
        for (uint16_t number : pLogical->m_logicalStream.physical_stream_numbers)
            if (number < kept.size())
                kept[number] = false;
    // Unfilled slots and logical descriptions can't be read as packets. The prefix also covers
    // "logical-fileinfo".
    for (size_t i = 0; i < m_mediaProperties.size(); ++i)
        if (!m_mediaProperties[i].bFilled || MimeBegins(m_mediaProperties[i].media, "logical-"))
            kept[i] = false;
    std::vector<MediaSlot> remaining;
    for (size_t i = 0; i < m_mediaProperties.size(); ++i)
        if (kept[i])
            remaining.push_back(m_mediaProperties[i]);
    // Nothing has been changed at this point, so the caller finds the logical streams and slots as
    // they were when it reports the failure.
    if (remaining.empty())
        return QZR_NO_DATA;
    ReleaseLogicalStreams();
    // The slots are packed together here, so from now on an index into m_mediaProperties is a
    // position and no longer the stream number.
    m_mediaProperties = std::move(remaining);
    m_unPhysicalStreamCount = uint16_t(m_mediaProperties.size());
    return QZR_OK;
}

// Copies the physical media records into an array, gives it to a new interleaved reader and starts
// it. Slots are walked in index order, and that order decides the stream numbers the reader
// serves.
QZRESULT CKaldorFileFormat::StartInterleaved()
{
    // The readable streams, in stream-number order.
    std::vector<const KDFFPLINMediaProperties*> physical;
    for (const MediaSlot& slot : m_mediaProperties)
        if (slot.bFilled && !MimeBegins(slot.media, "logical-"))
            physical.push_back(&slot.media);
    m_unStreamCount = uint16_t(physical.size());
    m_pInterleavedStreams = new (std::nothrow) CInterleavedStreams(m_ulFileVersion);
    auto* pMedia = new (std::nothrow) KDFFPLINMediaProperties[physical.size() ? physical.size() : 1];
    if (!m_pInterleavedStreams || !pMedia) {
        // The reader has no reference yet, so it is deleted directly. Deleting null is harmless,
        // which lets one block serve either failed allocation.
        delete m_pInterleavedStreams;
        m_pInterleavedStreams = nullptr;
        delete[] pMedia;
        EndOpen(QZR_OUTOFMEMORY);
        return QZR_OUTOFMEMORY;
    }
    m_pInterleavedStreams->AddRef();
    for (size_t i = 0; i < physical.size(); ++i)
        pMedia[i] = *physical[i];
    bool bPlayer = false;
    IUnknown* pPlayer = nullptr;
    // The context is asked for IQZPlayer just to learn whether it offers one. The reference from
    // that question is given back at once.
    if (QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZPlayer, reinterpret_cast<void**>(&pPlayer))) && pPlayer) {
        pPlayer->Release();
        bPlayer = true;
    }
    // The PROP record leaves m_pProperties here, which is null afterwards, and the media array is
    // likewise no longer freed by this method.
    m_pInterleavedStreams->CreateStreamStructures(m_unStreamCount, pMedia, m_pProperties.release(), bPlayer);
    m_ulState = KDStateStreamInit;
    // The interleaved reader answers once for all its streams, so one reply is awaited. Count and
    // state are set before Init, so an answer given inside that call is counted correctly.
    m_unPending = 1;
    m_lInitStatus = QZR_OK;
    // On a linear file system the index offset is passed as 0, so the reader isn't given an index
    // position in a file that is to be read front to back.
    QZRESULT res = m_pInterleavedStreams->Init(0, m_pContext, m_pClassFactory, this, m_pFormatResponse, m_pFileObject,
                                               m_ulDataOffset, m_bLinearFileSystem ? 0 : m_ulIndexOffset);
    if (QZ_FAILED(res) && m_ulState == KDStateStreamInit)
        EndOpen(res);
    return res;
}

QZRESULT CKaldorFileFormat::StartLogical()
{
    // The array keeps the slot positions, so the physical numbers listed by a logical stream can
    // be used as indexes. Unfilled slots stay default records.
    std::vector<KDFFPLINMediaProperties> media(m_mediaProperties.size());
    for (size_t i = 0; i < m_mediaProperties.size(); ++i)
        if (m_mediaProperties[i].bFilled)
            media[i] = m_mediaProperties[i].media;
    // The full count is set before the first Init. If it grew inside the loop, an early answer
    // from the first of three streams would bring it to 0 and report the open as finished.
    m_unPending = m_unStreamCount;
    m_lInitStatus = QZR_OK;
    m_ulState = KDStateStreamInit;
    QZRESULT res = QZR_OK;
    const std::vector<CLogicalStream*> streams = m_LogicalStreams;
    for (uint16_t i = 0; i < streams.size(); ++i) {
        res = streams[i]->CreateStreamStructures(media.data(), uint16_t(media.size()));
        if (QZ_FAILED(res)) {
            EndOpen(res);
            return res;
        }
        res = streams[i]->Init(i, m_pContext, m_pClassFactory, this, m_pFileObject, m_ulDataOffset, m_ulIndexOffset);
    }
    // The logical streams hold the file object from here on.
    QZReleaseAndNull(m_pFileObject);
    return res;
}

// Closes, detaches and releases each logical stream, in that order. The list is emptied first, so
// a call that comes back into this object during Close finds no streams and can't release them a
// second time.
void CKaldorFileFormat::ReleaseLogicalStreams()
{
    const std::vector<CLogicalStream*> streams = std::move(m_LogicalStreams);
    m_LogicalStreams.clear();
    for (size_t i = 0; i < streams.size(); ++i) {
        streams[i]->Close(uint16_t(i));
        streams[i]->Detach();
        streams[i]->Release();
    }
}

// Collects the answers of the started streams and reports once, after the last. The first failure
// is kept: answers of success, failure, success lead to InitDone with the failure. An answer that
// comes when none is pending changes no count, which keeps m_unPending from wrapping below 0.
QZRESULT CKaldorFileFormat::StreamInitDone(uint16_t, QZRESULT status)
{
    if (QZ_SUCCEEDED(m_lInitStatus))
        m_lInitStatus = status;
    if (m_unPending && --m_unPending == 0) {
        m_ulState = KDStateInitDone;
        if (m_pFormatResponse)
            m_pFormatResponse->InitDone(m_lInitStatus);
    }
    return QZR_OK;
}

// The single seek made during an open is the rewind for plain audio, so a seek answer in another
// state ends the open as unexpected.
QZRESULT CKaldorFileFormat::RIFFSeekDone(QZRESULT status)
{
    if (m_ulState != KDStateRewindForAudio) {
        EndOpen(QZR_UNEXPECTED);
        return QZR_UNEXPECTED;
    }
    if (QZ_FAILED(status)) {
        EndOpen(status);
        return QZR_OK;
    }
    return HandOverToPlainAudio();
}

// Gives the request and file object to a plain audio reader, whose answers come back through a
// CAuvelaResponse adapter. After a successful start the plain reader also receives the real
// response directly.
QZRESULT CKaldorFileFormat::HandOverToPlainAudio()
{
    KaldorFormatHold hold(this);
    m_bPlainAudio = true;
    m_bNoRestart = true;
    m_ulState = KDStateReady;
    if (m_pSavedFileObject) {
        m_pSavedFileObject->Release();
        m_pSavedFileObject = nullptr;
    }
    QZReleaseAndNull(m_pAuvelaResponse);
    m_pAuvelaResponse = new (std::nothrow) CAuvelaResponse(this, nullptr);
    if (m_pAuvelaResponse)
        m_pAuvelaResponse->AddRef();
    QZRESULT res = m_pAuvelaResponse ? CreateKaldorAuvelaFileFormat(m_pContext, m_pFileObject, m_pPlainAudioFormat)
                                     : QZR_OUTOFMEMORY;
    if (QZ_SUCCEEDED(res)) {
        // The local pointer has its own reference because a Close during InitFileFormat clears
        // m_pPlainAudioFormat and releases it.
        CKaldorAuvelaFileFormat* pPlain = m_pPlainAudioFormat;
        pPlain->AddRef();
        res = pPlain->InitFileFormat(m_pRequest, m_pAuvelaResponse, m_pFileObject);
        if (QZ_SUCCEEDED(res))
            pPlain->SetDirectResponse(m_pFormatResponse);
        pPlain->Release();
    }
    // The plain reader reads the file from now on.
    QZReleaseAndNull(m_pFileObject);
    if (QZ_FAILED(res)) {
        EndOpen(res);
        return res;
    }
    return QZR_OK;
}

// Stops whichever reader is active and drops the response. Where a member is closed, it is mostly
// copied to a local and nulled first, so a nested call can't close it twice. The state stays
// KDStateClosed, and InitFileFormat then refuses to open this object again.
QZRESULT CKaldorFileFormat::Close()
{
    // Releasing the response or a reader can give up the last outside reference to this format;
    // the hold delays destruction until the end of the method.
    KaldorFormatHold hold(this);
    m_ulState = KDStateClosed;
    QZReleaseAndNull(m_pPacketTimeOffsetHandler);
    QZReleaseAndNull(m_pFileSystemManager);
    QZReleaseAndNull(m_pFileStat);
    if (m_pDirHandler) {
        m_pDirHandler->CloseDirHandler();
        QZReleaseAndNull(m_pDirHandler);
    }
    if (m_pRIFFReader)
        m_pRIFFReader->Close();
    if (m_pFileObject) {
        IQZFileObject* pFile = m_pFileObject;
        m_pFileObject = nullptr;
        pFile->Close();
        pFile->Release();
    }
    QZReleaseAndNull(m_pFormatResponse);
    QZReleaseAndNull(m_pAuvelaResponse);
    if (m_pPlainAudioFormat) {
        IQZFileFormatObject* pPlain = m_pPlainAudioFormat;
        m_pPlainAudioFormat = nullptr;
        pPlain->Close();
        pPlain->Release();
    }
    if (m_pInterleavedStreams) {
        CInterleavedStreams* pStreams = m_pInterleavedStreams;
        m_pInterleavedStreams = nullptr;
        pStreams->Close(0);
        pStreams->Release();
        m_bInterleaved = false;
    }
    ReleaseLogicalStreams();
    DestroyPacketList();
    if (m_pFileStatusMgr) {
        m_pFileStatusMgr->RemoveObserver(static_cast<IQZPDStatusObserver*>(this));
        QZReleaseAndNull(m_pFileStatusMgr);
    }
    ReleaseObservers();
    // These values return to what a new object has; 0xFFFFFFFF is their starting value, distinct
    // from a real size or duration of 0.
    m_ulTotalFileSize = m_ulTotalDuration = m_ulDurationSoFar = 0xFFFFFFFF;
    m_bDownloadCompleteReported = m_bTotalDurationReported = false;
    return QZR_OK;
}

// Asks the active reader for its status. If there is none yet, if logical streams are in use, or
// if the plain reader lacks the interface, the outputs get fixed values and the result is
// QZR_NOTIMPL.
QZRESULT CKaldorFileFormat::GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone)
{
    if (m_bPlainAudio && m_pPlainAudioFormat) {
        IQZPendingStatus* pStatus = nullptr;
        if (QZ_SUCCEEDED(m_pPlainAudioFormat->QueryInterface(IID_IQZPendingStatus, reinterpret_cast<void**>(&pStatus)))) {
            QZRESULT res = pStatus->GetStatus(unStatusCode, pStatusDesc, unPercentDone);
            pStatus->Release();
            return res;
        }
    } else if (m_bInterleaved && m_pInterleavedStreams) {
        return m_pInterleavedStreams->GetStatus(unStatusCode, pStatusDesc, unPercentDone);
    }
    unStatusCode = 4;
    pStatusDesc = nullptr;
    unPercentDone = 0;
    return QZR_NOTIMPL;
}

// Passes a rule subscription to the reader that owns the stream. Plain audio accepts every stream
// and rule without action. Otherwise the number must be below m_unStreamCount, which counts served
// streams and not the MDPR chunks.
QZRESULT CKaldorFileFormat::Subscribe(uint16_t unStreamNumber, uint16_t unRuleNumber)
{
    if (m_bPlainAudio)
        return QZR_OK;
    if (unStreamNumber >= m_unStreamCount)
        return QZR_UNEXPECTED;
    if (m_bInterleaved && m_pInterleavedStreams)
        return m_pInterleavedStreams->Subscribe(unStreamNumber, unRuleNumber);
    CLogicalStream* pStream = LogicalStream(unStreamNumber);
    return pStream ? pStream->Subscribe(unStreamNumber, unRuleNumber) : QZR_UNEXPECTED;
}

QZRESULT CKaldorFileFormat::Unsubscribe(uint16_t unStreamNumber, uint16_t unRuleNumber)
{
    if (m_bPlainAudio)
        return QZR_OK;
    if (unStreamNumber >= m_unStreamCount)
        return QZR_UNEXPECTED;
    if (m_bInterleaved && m_pInterleavedStreams)
        return m_pInterleavedStreams->Unsubscribe(unStreamNumber, unRuleNumber);
    CLogicalStream* pStream = LogicalStream(unStreamNumber);
    return pStream ? pStream->Unsubscribe(unStreamNumber, unRuleNumber) : QZR_UNEXPECTED;
}

QZRESULT CKaldorFileFormat::Advise(uint32_t ulInfo)
{
    // The index offset comes from PROP, so before that chunk has been read the answer is QZR_FAIL.
    return ulInfo == QZ_ADVISE_LINEAR && m_ulIndexOffset != 0 ? QZR_OK : QZR_FAIL;
}

QZRESULT CKaldorFileFormat::InitVelocityControl(IQZPlaybackVelocityResponse*)
{
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    return CQZPlaybackVelocityCaps::CreateFullRangeCaps(pCaps);
}

// Keeps the velocity for GetVelocity and passes it to the interleaved reader if there is one;
// logical streams aren't told. The key-frame choice then takes the same route through
// SetKeyFrameMode. The last argument has no effect.
QZRESULT CKaldorFileFormat::SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool)
{
    m_lVelocity = lVelocity;
    if (m_pInterleavedStreams)
        m_pInterleavedStreams->SetVelocity(lVelocity);
    return SetKeyFrameMode(bKeyFrameMode);
}

QZRESULT CKaldorFileFormat::SetKeyFrameMode(bool bKeyFrameMode)
{
    m_bKeyFrameMode = bKeyFrameMode;
    if (m_pInterleavedStreams)
        m_pInterleavedStreams->SetKeyFrameOnlyModeFlag(bKeyFrameMode);
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::CloseVelocityControl()
{
    // 100 is also the value a new object starts with.
    m_lVelocity = 100;
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::SetContentMarker(uint8_t unMarker)
{
    m_ucContentMarker = unMarker;
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::GetContentMarker(uint8_t& unMarker)
{
    unMarker = m_ucContentMarker;
    return QZR_OK;
}
