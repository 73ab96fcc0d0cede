// Bandwidth negotiation of the Kaldor file format: when the request names bit-rate variants
// and the file object is a directory, the format lists it and opens the entry that fits the
// request's "Bandwidth"; a variant that is no container file goes to the plain Auvela reader,
// and one that reader refuses is read again as a container file (Restart).
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/formats/kaldor/kaldor_file_format.h"

namespace {

constexpr size_t kBandwidthNameLimit = 1023;

// A name split at its last '.': the base and the decimal value of the extension's leading digits.
void BandwidthSplit(const std::string& name, std::string& base, uint32_t& ulNumber)
{
    const size_t dot = name.rfind('.');
    base = dot == std::string::npos ? name : name.substr(0, dot);
    ulNumber = dot == std::string::npos ? 0 : uint32_t(strtoul(name.c_str() + dot + 1, nullptr, 10));
}

// With a null pText this only tests that the property exists. The length is bounded by the
// buffer's size, so the value needs no terminator, and the reference obtained from the getter is
// released on the way out.
bool BandwidthHasProperty(IQZValues* pValues, const char* pszName, std::string* pText)
{
    IQZBuffer* pBuffer = nullptr;
    if (QZ_FAILED(pValues->GetPropertyBuffer(pszName, pBuffer)) || !pBuffer)
        return false;
    if (pText)
        pText->assign(reinterpret_cast<const char*>(pBuffer->GetBuffer()),
                      std::min<size_t>(strnlen(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize()),
                                       kBandwidthNameLimit));
    pBuffer->Release();
    return true;
}

}  // namespace

QZRESULT CKaldorFileFormat::SetBandwidthInfo(IQZValues* pValues)
{
    // The new object is referenced before the old one is released, so passing the object already
    // held can't destroy it.
    if (pValues)
        pValues->AddRef();
    QZReleaseAndNull(m_pBandwidthInfo);
    m_pBandwidthInfo = pValues;
    m_ulBWECursor = 0;
    // Zeroed before the lookup: with a null pValues the count stays 0 and NextBWEFile yields no
    // candidate.
    m_ulCodecCount = 0;
    if (m_pBandwidthInfo)
        m_pBandwidthInfo->GetPropertyULONG32("CodecCount", m_ulCodecCount);
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::StatDone(QZRESULT status, uint64_t ullSize, uint32_t, uint32_t, uint32_t, uint32_t ulMode)
{
    KaldorFormatHold hold(this);
    m_ulBytesSoFar = static_cast<uint32_t>(ullSize);
    QZRESULT res = QZR_OK;
    // Negotiation needs both a successful stat and this mode bit. Everything else, a failed stat
    // included, goes to OpenContainer, which then decides whether the open succeeds.
    if (QZ_SUCCEEDED(status) && (ulMode & 0x4000)) {
        if (m_pFileSystemManager) {
            res = BeginBandwidthNegotiation();
        } else if (QZ_FAILED(m_pClassFactory->CreateInstance(IID_IQZFileSystemManager,
                                                             reinterpret_cast<void**>(&m_pFileSystemManager))) ||
                   !m_pFileSystemManager) {
            m_pFileSystemManager = nullptr;
            res = QZR_FAIL;
        } else {
            // Set before Init, because InitDone acts only in this state and may be called before
            // Init returns.
            m_ulState = KDStateFileSystemInit;
            res = m_pFileSystemManager->Init(static_cast<IQZFileSystemManagerResponse*>(this));
        }
    } else {
        res = OpenContainer();
    }
    // Failures end the open through EndOpen, while the caller of this callback gets QZR_OK.
    if (QZ_FAILED(res))
        EndOpen(QZR_FAIL);
    return QZR_OK;
}

QZRESULT CKaldorFileFormat::InitDone(QZRESULT status)
{
    KaldorFormatHold hold(this);
    if (QZ_FAILED(status)) {
        EndOpen(QZR_FAIL);
        return QZR_FAIL;
    }
    // A successful answer in any other state is ignored, so that a negotiation under way isn't
    // begun again.
    if (m_ulState != KDStateFileSystemInit)
        return QZR_OK;
    QZRESULT res = BeginBandwidthNegotiation();
    if (QZ_FAILED(res))
        EndOpen(QZR_FAIL);
    return res;
}

// Drops the results of an earlier listing, then starts a new one on the current file object. It
// fails if there is no file object or if that object offers no directory handler.
QZRESULT CKaldorFileFormat::BeginBandwidthNegotiation()
{
    QZReleaseAndNull(m_pDirHandler);
    if (!m_pFileObject)
        return QZR_UNEXPECTED;
    QZRESULT res = m_pFileObject->QueryInterface(IID_IQZDirHandler, reinterpret_cast<void**>(&m_pDirHandler));
    if (QZ_FAILED(res) || !m_pDirHandler) {
        m_pDirHandler = nullptr;
        return QZ_FAILED(res) ? res : QZR_NOINTERFACE;
    }
    const char* pszName = nullptr;
    m_pFileObject->GetFilename(pszName);
    m_pszDirectoryName = pszName ? pszName : "";
    m_pszBWEFileName.clear();
    m_pszBestFileName.clear();
    m_pszFallbackFileName.clear();
    m_bBestFound = m_bFallbackFound = false;
    m_ulBestNumber = m_ulBestIndex = m_ulFallbackNumber = 0;
    // Must precede InitDirHandler: ReadDirDone rejects entries in any other state, and the first
    // ones could arrive before that call returns.
    m_ulState = KDStateDirectory;
    return m_pDirHandler->InitDirHandler(static_cast<IQZDirHandlerResponse*>(this));
}

QZRESULT CKaldorFileFormat::InitDirHandlerDone(QZRESULT status)
{
    KaldorFormatHold hold(this);
    if (QZ_FAILED(status)) {
        if (m_pFormatResponse)
            m_pFormatResponse->InitDone(status);
        return QZR_OK;
    }
    // Asks for the first entry only; after that, ReadDirDone keeps the listing going through
    // ReadNextDirEntry.
    QZRESULT res = m_pDirHandler ? m_pDirHandler->ReadDir() : QZR_UNEXPECTED;
    if (QZ_FAILED(res) && m_pFormatResponse)
        m_pFormatResponse->InitDone(res);
    return QZR_OK;
}

// Advances the cursor to the next index that has both a codec and a file property and leaves the
// file name in m_pszBWEFileName. Index 7 looks up "Codec.007" and "File.007"; an index lacking
// either is skipped. The cursor is not rewound here, so a full walk depends on ReadNextDirEntry
// having set it to 0.
bool CKaldorFileFormat::NextBWEFile()
{
    while (m_pBandwidthInfo && !m_pszDirectoryName.empty() && m_ulBWECursor < m_ulCodecCount) {
        const uint32_t i = m_ulBWECursor++;
        char codec[32];
        char file[32];
        snprintf(codec, sizeof(codec), "Codec.%03ld", long(i));
        snprintf(file, sizeof(file), "File.%03ld", long(i));
        if (BandwidthHasProperty(m_pBandwidthInfo, codec, nullptr) &&
            BandwidthHasProperty(m_pBandwidthInfo, file, &m_pszBWEFileName))
            return true;
    }
    return false;
}

// Compares one directory entry with the request's candidates in order, where k counts the
// candidates returned and not their property index. An earlier candidate beats a later one, and
// for the same candidate the higher entry number wins.
void CKaldorFileFormat::WalkCandidates(const std::string& entry)
{
    std::string base;
    uint32_t ulNumber = 0;
    BandwidthSplit(entry, base, ulNumber);
    for (uint32_t k = 0; NextBWEFile(); ++k) {
        std::string candidateBase;
        uint32_t ulCandidate = 0;
        BandwidthSplit(m_pszBWEFileName, candidateBase, ulCandidate);
        // An entry without a number can't be ranked, and once a match exists for an earlier
        // candidate, later ones can't improve on it.
        if (ulNumber == 0 || (m_bBestFound && m_ulBestIndex < k))
            return;
        if (strcasecmp(base.c_str(), candidateBase.c_str()) != 0)
            continue;
        // With a client bandwidth of 300 and a candidate "clip.250", the entry "clip.200" fits
        // since 200 <= 250 <= 300. A later "clip.225" replaces it for the same k, because 200 <
        // 225, whereas "clip.260" is above the candidate's number and doesn't fit.
        if (ulNumber <= ulCandidate && ulCandidate <= m_ulClientBandwidth &&
            (!m_bBestFound || m_ulBestIndex > k || (m_ulBestIndex == k && m_ulBestNumber < ulNumber))) {
            m_bBestFound = true;
            m_pszBestFileName = entry.substr(0, kBandwidthNameLimit);
            m_ulBestNumber = ulNumber;
            m_ulBestIndex = k;
            return;
        }
        // An entry whose base matches but whose numbers don't fit can still be the fallback. The
        // lowest number is kept, and ReadDirDone uses it only when no best entry was found.
        if (!m_bFallbackFound || ulNumber < m_ulFallbackNumber) {
            m_bFallbackFound = true;
            m_pszFallbackFileName = entry.substr(0, kBandwidthNameLimit);
            m_ulFallbackNumber = ulNumber;
            return;
        }
    }
}

QZRESULT CKaldorFileFormat::ReadNextDirEntry()
{
    // Rewound so that the next entry is compared with the whole candidate list again.
    m_ulBWECursor = 0;
    QZRESULT res = m_pDirHandler ? m_pDirHandler->ReadDir() : QZR_UNEXPECTED;
    if (QZ_FAILED(res))
        EndOpen(res);
    return res;
}

// Called once per entry and then with a failed status, which is taken as the end of the listing.
// Each successful call requests the next entry itself; the final one picks the file to open.
QZRESULT CKaldorFileFormat::ReadDirDone(QZRESULT status, IQZBuffer* pName)
{
    KaldorFormatHold hold(this);
    if (m_ulState != KDStateDirectory)
        return QZR_UNEXPECTED;
    if (QZ_SUCCEEDED(status)) {
        std::string entry;
        if (pName)
            entry.assign(reinterpret_cast<const char*>(pName->GetBuffer()),
                         strnlen(reinterpret_cast<const char*>(pName->GetBuffer()), pName->GetSize()));
        // The dot is needed for a numbered extension. A null pName leaves the entry empty, so it
        // is skipped here too.
        if (entry != "." && entry != ".." && entry.find('.') != std::string::npos)
            WalkCandidates(entry);
        ReadNextDirEntry();
        return QZR_OK;
    }
    // The listing is over.
    if (m_pDirHandler) {
        m_pDirHandler->CloseDirHandler();
        QZReleaseAndNull(m_pDirHandler);
    }
    m_bPlainAudio = false;
    const std::string chosen = m_bBestFound ? m_pszBestFileName : m_bFallbackFound ? m_pszFallbackFileName : "";
    // With nothing chosen, the status that ended the listing becomes the result of the open.
    if (chosen.empty() || !m_pFileSystemManager) {
        EndOpen(status);
        return QZR_OK;
    }
    // Decided by name alone: one containing "qjtw", in exactly this case, is opened as a container
    // and any other goes to the plain reader. It must be set before the request below, since
    // FileObjectReady may run inside that call and reads it through BandwidthNegotiationReady.
    m_bPlainAudio = chosen.find("qjtw") == std::string::npos;
    QZRESULT res = m_pFileSystemManager->GetRelativeFileObject(m_pFileObject, (m_pszDirectoryName + "/" + chosen).c_str());
    // The state is checked because FileObjectReady may already have moved the open on during the
    // call; ending it here as well would then be wrong.
    if (QZ_FAILED(res) && m_ulState == KDStateDirectory) {
        m_bPlainAudio = false;
        EndOpen(QZR_FAIL);
    }
    return res;
}

// Receives the file for two requests, told apart by the state: the chosen variant after a listing,
// or the same file reopened by Restart. The reference from QueryInterface passes to m_pFileObject
// in both cases.
QZRESULT CKaldorFileFormat::FileObjectReady(QZRESULT status, IUnknown* pObject)
{
    KaldorFormatHold hold(this);
    IQZFileObject* pFile = nullptr;
    const bool bExpected = m_ulState == KDStateDirectory || m_ulState == KDStateRestart;
    if (!bExpected || QZ_FAILED(status) || !pObject ||
        QZ_FAILED(pObject->QueryInterface(IID_IQZFileObject, reinterpret_cast<void**>(&pFile))) || !pFile) {
        QZReleaseAndNull(pFile);
        m_bPlainAudio = false;
        EndOpen(QZR_FAIL);
        return !bExpected ? QZR_UNEXPECTED : QZ_FAILED(status) ? status : QZR_FAIL;
    }
    if (m_ulState == KDStateDirectory) {
        QZReleaseAndNull(m_pSavedFileObject);
        // The directory object's reference moves to m_pSavedFileObject without an AddRef, which is
        // why the older saved object has to be released first.
        m_pSavedFileObject = m_pFileObject;
        m_pFileObject = pFile;
        return BandwidthNegotiationReady();
    }
    QZReleaseAndNull(m_pFileObject);
    m_pFileObject = pFile;
    m_bPlainAudio = false;
    QZReleaseAndNull(m_pAuvelaResponse);
    if (m_pPlainAudioFormat) {
        // The member is cleared before Close, so code reached from Close no longer finds the plain
        // reader through it.
        IQZFileFormatObject* pPlain = m_pPlainAudioFormat;
        m_pPlainAudioFormat = nullptr;
        pPlain->Close();
        pPlain->Release();
    }
    m_ulState = KDStateReady;
    QZRESULT res = OpenContainer();
    if (QZ_FAILED(res) && m_ulState != KDStateReady)
        EndOpen(res);
    return QZR_OK;
}

// Opens the chosen variant, either in place as a container or through a plain reader whose answers
// come back by way of CAuvelaResponse.
QZRESULT CKaldorFileFormat::BandwidthNegotiationReady()
{
    if (!m_bPlainAudio) {
        m_ulState = KDStateReady;
        QZRESULT res = OpenContainer();
        if (QZ_FAILED(res))
            EndOpen(QZR_FAIL);
        return QZR_OK;
    }
    QZReleaseAndNull(m_pSavedFileObject);
    // The local takes over the member's reference and is released at the end; the response object
    // holds its own, which Restart needs later.
    IQZFileObject* pFile = m_pFileObject;
    m_pFileObject = nullptr;
    QZReleaseAndNull(m_pAuvelaResponse);
    m_pAuvelaResponse = new (std::nothrow) CAuvelaResponse(this, pFile);
    if (m_pAuvelaResponse)
        m_pAuvelaResponse->AddRef();
    // Set before the reader is initialised. If it refuses the file during InitFileFormat, Restart
    // sets KDStateRestart, and a later assignment here would overwrite that.
    m_ulState = KDStateReady;
    QZRESULT res = m_pAuvelaResponse ? CreateKaldorAuvelaFileFormat(m_pContext, pFile, m_pPlainAudioFormat)
                                     : QZR_OUTOFMEMORY;
    if (QZ_SUCCEEDED(res)) {
        CKaldorAuvelaFileFormat* pPlain = m_pPlainAudioFormat;
        // This extra reference keeps the reader alive through InitFileFormat, during which a
        // restart can make FileObjectReady release the member's reference.
        pPlain->AddRef();
        res = pPlain->InitFileFormat(m_pRequest, m_pAuvelaResponse, pFile);
        if (QZ_SUCCEEDED(res))
            pPlain->SetDirectResponse(m_pFormatResponse);
        pPlain->Release();
    }
    if (pFile)
        pFile->Release();
    if (QZ_FAILED(res))
        EndOpen(QZR_FAIL);
    return QZR_OK;
}

// Requests a new file object under the refused file's own name. It needs the file system manager,
// and any result other than QZR_OK makes CAuvelaResponse::InitDone report the original status
// instead.
QZRESULT CKaldorFileFormat::Restart(IQZFileObject* pFileObject)
{
    if (!m_pFileSystemManager || m_bNoRestart || !pFileObject)
        return QZR_FAIL;
    m_ulState = KDStateRestart;
    const char* pszName = nullptr;
    pFileObject->GetFilename(pszName);
    return m_pFileSystemManager->GetRelativeFileObject(pFileObject, pszName ? pszName : "");
}

CAuvelaResponse::CAuvelaResponse(CKaldorFileFormat* pFormat, IQZFileObject* pFileObject)
    : m_pFormat(pFormat), m_pFileObject(pFileObject)
{
    // The cast selects one base class for the reference count; the destructor releases through the
    // same one. The format and this object hold each other, so neither goes away until the format
    // releases m_pAuvelaResponse.
    static_cast<IQZPlugin*>(m_pFormat)->AddRef();
    if (m_pFileObject)
        m_pFileObject->AddRef();
}

CAuvelaResponse::~CAuvelaResponse()
{
    QZReleaseAndNull(m_pFileObject);
    static_cast<IQZPlugin*>(m_pFormat)->Release();
}

QZRESULT CAuvelaResponse::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFormatResponse), QZ_QI_ENTRY(IQZFormatResponse)};
    return QIFind(entries, iid, out);
}

// Looked up on each call and not stored, so a change of the format's response takes effect at
// once.
IQZFormatResponse* CAuvelaResponse::Target() const
{
    return m_pFormat->FormatResponse();
}

QZRESULT CAuvelaResponse::InitDone(QZRESULT status)
{
    // Restart can lead to FileObjectReady before it returns, and that releases the format's
    // reference to this object; this one keeps it alive until the end of the method.
    AddRef();
    QZRESULT res = QZR_OK;
    // Only QZR_INVALID_FILE triggers a restart. If the restart is accepted, the refusal isn't
    // passed on, as the container open will give the answer; otherwise the target gets the status
    // unchanged.
    if (!(status == QZR_INVALID_FILE && m_pFormat->Restart(m_pFileObject) == QZR_OK) && Target())
        res = Target()->InitDone(status);
    Release();
    return res;
}

// Like the callbacks below, passes its arguments through unchanged, and answers QZR_OK when the
// format has no response left.
QZRESULT CAuvelaResponse::PacketReady(QZRESULT status, IQZPacket* pPacket)
{
    return Target() ? Target()->PacketReady(status, pPacket) : QZR_OK;
}

QZRESULT CAuvelaResponse::SeekDone(QZRESULT status)
{
    return Target() ? Target()->SeekDone(status) : QZR_OK;
}

QZRESULT CAuvelaResponse::FileHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    return Target() ? Target()->FileHeaderReady(status, pHeader) : QZR_OK;
}

QZRESULT CAuvelaResponse::StreamHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    return Target() ? Target()->StreamHeaderReady(status, pHeader) : QZR_OK;
}

QZRESULT CAuvelaResponse::StreamDone(uint16_t unStreamNumber)
{
    return Target() ? Target()->StreamDone(unStreamNumber) : QZR_OK;
}
