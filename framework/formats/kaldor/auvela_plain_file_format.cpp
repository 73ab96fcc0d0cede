// The plain Auvela reader's open sequence and headers: the magic, the companion event file,
// the version 3 or 4 header (every field and text checked against the header bytes read), the
// file header and the two stream headers.
#include "framework/formats/kaldor/auvela_plain_file_format.h"

#include <cstdio>
#include <cstring>

#include "framework/formats/kaldor/kaldor_metadata.h"
#include "framework/runtime/big_endian.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_values_interfaces.h"

namespace {

// Checked on the first 4-byte read alone; the later 8-byte read covers these bytes again without
// comparing them.
constexpr uint8_t kAuvelaMagic[4] = {0x2E, 0x65, 0x77, 0xFD};
// Tagged blocks other than the header are passed over in pieces of at most this many bytes.
constexpr uint32_t kPassPiece = 65536;

// Appends the low 16 bits, high byte first.
void PlainPut16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The text is passed as a C string, so anything behind an embedded NUL would be lost.
void PlainSetText(IQZValues* pValues, const char* pszName, const std::string& text, IUnknown* pContext)
{
    SetCStringPropertyCCF(pValues, pszName, text.c_str(), pContext);
}

}  // namespace

// On success the caller owns the one reference added here. When memory runs out pReader is null.
QZRESULT CreateKaldorAuvelaFileFormat(IUnknown* pContext, IQZFileObject* pFileObject,
                                      CKaldorAuvelaFileFormat*& pReader)
{
    pReader = new (std::nothrow) CKaldorAuvelaFileFormat(pContext, pFileObject);
    if (!pReader)
        return QZR_OUTOFMEMORY;
    pReader->AddRef();
    return QZR_OK;
}

// The file given here serves the companion search, for its name, its request and as the base of
// the relative lookup. The audio is read through the file object that InitFileFormat receives.
CKaldorAuvelaFileFormat::CKaldorAuvelaFileFormat(IUnknown* pContext, IQZFileObject* pFileObject)
    : m_pContext(QZHeld(pContext)), m_pConstructionFile(QZHeld(pFileObject))
{
    if (m_pContext)
        m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pClassFactory));
}

// Close lets go of the files first. The companion points back at this reader and can outlive it if
// something else holds a reference, so it is detached before it is released.
CKaldorAuvelaFileFormat::~CKaldorAuvelaFileFormat()
{
    Close();
    if (m_pCompanion) {
        m_pCompanion->Detach();
        QZReleaseAndNull(m_pCompanion);
    }
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pDirectResponse);
    QZReleaseAndNull(m_pRequest);
    QZReleaseAndNull(m_pHeaderBuffer);
    QZReleaseAndNull(m_pPendingEvent);
    QZReleaseAndNull(m_pClassFactory);
    QZReleaseAndNull(m_pContext);
}

QZRESULT CKaldorAuvelaFileFormat::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileFormatObject),
                                        QZ_QI_ENTRY(IQZFileFormatObject),
                                        QZ_QI_ENTRY(IQZFileResponse),
                                        QZ_QI_ENTRY(IQZFileSystemManagerResponse),
                                        QZ_QI_ENTRY(IQZPendingStatus),
                                        QZ_QI_ENTRY(IQZFileExistsResponse),
                                        QZ_QI_ENTRY(IQZThreadSafeMethods)};
    return QIFind(entries, iid, out);
}

// Starts the open sequence, whose result arrives later through the response's InitDone. The steps
// are: open, read the magic, look for the companion, rewind, read the header. The request may be
// null, in which case no AcceptMetaInfo is picked up.
QZRESULT CKaldorAuvelaFileFormat::InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse,
                                                 IQZFileObject* pFileObject)
{
    if (!pResponse || !pFileObject)
        return QZR_INVALID_PARAMETER;
    QZReleaseAndNull(m_pRequest);
    m_pRequest = QZHeld(pRequest);
    QZReleaseAndNull(m_pResponse);
    m_pResponse = QZHeld(pResponse);
    QZReleaseAndNull(m_pFileObject);
    m_pFileObject = QZHeld(pFileObject);
    m_bAcceptMetaInfo = false;
    IQZValues* pHeaders = nullptr;
    if (m_pRequest && QZ_SUCCEEDED(m_pRequest->GetRequestHeaders(pHeaders)) && pHeaders) {
        IQZBuffer* pAccept = nullptr;
        if (QZ_SUCCEEDED(pHeaders->GetPropertyCString("AcceptMetaInfo", pAccept)) && pAccept) {
            const char* p = reinterpret_cast<const char*>(pAccept->GetBuffer());
            // The value ends at its first NUL or at the buffer's size, whichever comes first, so
            // an unterminated buffer is not overrun.
            m_acceptMetaInfo.assign(p, strnlen(p, pAccept->GetSize()));
            m_bAcceptMetaInfo = true;
            pAccept->Release();
        }
        pHeaders->Release();
    }
    // Set before Init, because InitDone tells its callers apart by the state alone.
    m_state = kOpening;
    return m_pFileObject->Init(IQZFileObject::kRead | IQZFileObject::kBinary, this);
}

void CKaldorAuvelaFileFormat::SetDirectResponse(IQZFormatResponse* pResponse)
{
    QZReleaseAndNull(m_pDirectResponse);
    m_pDirectResponse = QZHeld(pResponse);
}

// The single exit of the open sequence for success and failure alike. The state is idle before the
// response hears of it, so the response can call GetFileHeader from inside InitDone, which is
// refused in other states.
void CKaldorAuvelaFileFormat::FinishInit(QZRESULT status)
{
    m_state = kIdle;
    if (m_pResponse)
        m_pResponse->InitDone(status);
}

// Answers two initialisations, that of the audio file and that of the file-system manager, told
// apart by m_state. A manager that reports failure ends the whole open, whereas a failed companion
// lookup only means there is no companion.
QZRESULT CKaldorAuvelaFileFormat::InitDone(QZRESULT status)
{
    AddRef();
    QZRESULT res = QZR_OK;
    if (m_state == kOpening) {
        // The file is open: rewind it and read the magic.
        if (QZ_FAILED(status))
            FinishInit(status);
        else if (QZ_FAILED(m_pFileObject->Seek(0, false)))
            FinishInit(QZR_INVALID_FILE);
    } else if (m_state == kWaitingForCompanion) {
        // The file-system manager is ready: ask it for the companion.
        if (QZ_FAILED(status))
            FinishInit(status);
        else if (QZ_FAILED(m_pFileSystemManager->GetRelativeFileObject(m_pConstructionFile, m_companionName.c_str())) &&
                 m_state == kWaitingForCompanion)
            CompanionOpened(false);
    } else {
        res = QZR_UNEXPECTED;
    }
    Release();
    return res;
}

// Sets the state that ReadDone will dispatch on, then reads. If the answer came inside Read and
// moved the state on, a failed result is not reported a second time. Callers store what they need
// from the current buffer before calling this.
QZRESULT CKaldorAuvelaFileFormat::ReadBytes(State state, uint32_t ulCount)
{
    m_state = state;
    const QZRESULT res = m_pFileObject ? m_pFileObject->Read(ulCount) : QZR_UNEXPECTED;
    if (QZ_FAILED(res) && m_state == state)
        FinishInit(QZR_INVALID_FILE);
    return res;
}

QZRESULT CKaldorAuvelaFileFormat::SeekDone(QZRESULT status)
{
    AddRef();
    QZRESULT res = QZR_OK;
    switch (m_state) {
    // After the first open only the 4 magic bytes are read; the full start is read again after the
    // companion search.
    case kOpening:
        if (QZ_FAILED(status))
            FinishInit(QZR_INVALID_FILE);
        else
            ReadBytes(kOpening, 4);
        break;
    case kRewinding:
        if (QZ_FAILED(status))
            FinishInit(QZR_INVALID_FILE);
        else
            ReadBytes(kReadingStart, 8);
        break;
    case kSeeking:
        // A cancelled seek leaves kSeeking in place, so the answer to the seek that replaced it is
        // still accepted.
        if (status == QZR_CANCELLED)
            break;
        m_state = kIdle;
        if (m_pResponse)
            m_pResponse->SeekDone(status);
        // The response may have started another operation inside SeekDone, so the state is tested
        // again before the postponed companion header is asked for.
        if (m_state == kIdle && m_bCompanionHeaderPending)
            RequestCompanionHeader();
        break;
    default:
        res = QZR_UNEXPECTED;
    }
    Release();
    return res;
}

// The range test depends on the order of the State enumeration: the header states that
// HeaderBytesRead handles must lie between kReadingStart and kPassingBlock. kOpening is tested
// separately.
QZRESULT CKaldorAuvelaFileFormat::ReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    AddRef();
    QZRESULT res = QZR_OK;
    if (m_state == kReadingBlock)
        BlockRead(status, pBuffer);
    else if (m_state == kOpening || (m_state >= kReadingStart && m_state <= kPassingBlock))
        res = HeaderBytesRead(status, pBuffer);
    else
        res = QZR_UNEXPECTED;
    Release();
    return res;
}

// One step of the header state machine for each finished read. Most cases start the next read and
// return; the two that complete a header break out to the common end, which derives the timing,
// builds the header buffer and finishes the open.
QZRESULT CKaldorAuvelaFileFormat::HeaderBytesRead(QZRESULT status, IQZBuffer* pBuffer)
{
    // A failed read gives n = 0 and so fails the length tests. The one state that may legitimately
    // expect 0 bytes is kReadingV4Header, when the header length is 6, and ParseV4Header then
    // refuses the header as too short.
    const uint8_t* p = pBuffer && QZ_SUCCEEDED(status) ? pBuffer->GetBuffer() : nullptr;
    const uint32_t n = p ? pBuffer->GetSize() : 0;
    switch (m_state) {
    case kOpening:
        if (n != 4 || memcmp(p, kAuvelaMagic, 4) != 0) {
            FinishInit(QZR_INVALID_FILE);
            return QZR_OK;
        }
        DiscoverCompanion();
        return QZR_OK;
    case kReadingStart:
        if (n != 8) {
            FinishInit(QZR_INVALID_FILE);
            return QZR_OK;
        }
        // These 8 bytes open the header buffer that later becomes the audio stream's OpaqueData.
        m_headerBytes.assign(p, p + 8);
        m_unVersion = QZReadBE16(p + 4);
        m_unField6 = QZReadBE16(p + 6);
        m_ulOffset = 8;
        // A version 3 header carries no block size, interleave factor or codec id, so fixed values
        // stand in. The word at offset 6 is its length: with 80 there, the audio starts at 8 + 80
        // = 88.
        if (m_unVersion == 3) {
            m_unBlockSize = 240;
            m_unInterleaveFactor = 12;
            m_ucInterleaving = 0;
            m_codecId = "14_4";
            m_unHeaderLength = m_unField6;
            m_ulDataStart = 8 + m_unHeaderLength;
            ReadBytes(kReadingV3Header, m_unHeaderLength);
        } else if (m_unVersion == 4) {
            ReadBytes(kReadingTag, 8);
        } else {
            FinishInit(QZR_INVALID_FILE);
        }
        return QZR_OK;
    case kReadingV3Header:
        if (n != m_unHeaderLength || !ParseV3Header(p, n)) {
            FinishInit(QZR_INVALID_FILE);
            return QZR_OK;
        }
        m_headerBytes.insert(m_headerBytes.end(), p, p + n);
        break;
    case kReadingTag:
        if (n != 8) {
            FinishInit(QZR_INVALID_FILE);
            return QZR_OK;
        }
        // Remembered because the audio start is counted from the header's own tag, which need not
        // be the first one.
        m_ulTagOffset = m_ulOffset;
        m_ulTagLength = QZReadBE32(p + 4);
        m_ulOffset += 8;
        // The header buffer is cut back to the first 8 bytes, then takes this tag, so passed-over
        // blocks leave no trace in it and the second version word sits at offset 16.
        if (memcmp(p, ".ew4", 4) == 0) {
            m_headerBytes.resize(8);
            m_headerBytes.insert(m_headerBytes.end(), p, p + 8);
            ReadBytes(kReadingV4Start, 6);
            return QZR_OK;
        }
        // A block of another kind: passed over, when the file can hold it.
        if (const uint64_t ullSize = KnownFileSize(); ullSize && uint64_t(m_ulOffset) + m_ulTagLength > ullSize) {
            FinishInit(QZR_INVALID_FILE);
            return QZR_OK;
        }
        m_ulLeftToPass = m_ulTagLength;
        // An empty block has nothing to read, so the next tag follows at once.
        if (m_ulLeftToPass == 0)
            ReadBytes(kReadingTag, 8);
        else
            ReadBytes(kPassingBlock, std::min(m_ulLeftToPass, kPassPiece));
        return QZR_OK;
    case kPassingBlock:
        // A read may return less than was asked for, but not nothing and not more than is left. An
        // empty read would otherwise repeat without progress. The last test keeps m_ulOffset from
        // wrapping.
        if (n == 0 || n > m_ulLeftToPass || UINT32_MAX - m_ulOffset < n) {
            FinishInit(QZR_INVALID_FILE);
            return QZR_OK;
        }
        m_ulLeftToPass -= n;
        m_ulOffset += n;
        if (m_ulLeftToPass == 0)
            ReadBytes(kReadingTag, 8);
        else
            ReadBytes(kPassingBlock, std::min(m_ulLeftToPass, kPassPiece));
        return QZR_OK;
    case kReadingV4Start:
        if (n != 6) {
            FinishInit(QZR_INVALID_FILE);
            return QZR_OK;
        }
        m_headerBytes.insert(m_headerBytes.end(), p, p + 6);
        m_unHeaderLength = QZReadBE16(p + 4);
        // The header length counts these 6 bytes.
        if (m_unHeaderLength < 6) {
            FinishInit(QZR_INVALID_FILE);
            return QZR_OK;
        }
        ReadBytes(kReadingV4Header, m_unHeaderLength - 6u);
        return QZR_OK;
    case kReadingV4Header:
        if (n != m_unHeaderLength - 6u) {
            FinishInit(QZR_INVALID_FILE);
            return QZR_OK;
        }
        m_headerBytes.insert(m_headerBytes.end(), p, p + n);
        // The 16 bytes skipped are the file start and the tag; what remains is exactly
        // m_unHeaderLength bytes, the 6 read earlier included.
        if (!ParseV4Header(m_headerBytes.data() + 16, uint32_t(m_headerBytes.size() - 16))) {
            FinishInit(QZR_INVALID_FILE);
            return QZR_OK;
        }
        // The audio follows the header, wherever passed-over blocks put it.
        m_ulDataStart = m_ulTagOffset + 8 + m_unHeaderLength;
        break;
    default:
        return QZR_UNEXPECTED;
    }
    // Reached only with a fully parsed header of version 3 or 4.
    DeriveTiming();
    QZReleaseAndNull(m_pHeaderBuffer);
    const QZRESULT res = Bufferize(m_pHeaderBuffer, m_pContext, m_headerBytes.data(), uint32_t(m_headerBytes.size()));
    m_headerBytes.clear();
    FinishInit(QZ_SUCCEEDED(res) && m_pHeaderBuffer ? QZR_OK : QZR_OUTOFMEMORY);
    return QZR_OK;
}

// Returns 0 when there is no file or it does not offer IQZFileObject2, so callers must treat 0 as
// unknown and not as an empty file.
uint64_t CKaldorAuvelaFileFormat::KnownFileSize() const
{
    IQZFileObject2* pFile2 = nullptr;
    if (!m_pFileObject || QZ_FAILED(m_pFileObject->QueryInterface(IID_IQZFileObject2, reinterpret_cast<void**>(&pFile2))) ||
        !pFile2)
        return 0;
    const uint64_t ullSize = pFile2->GetFileSize64();
    pFile2->Release();
    return ullSize;
}

// Reads length-prefixed texts from offset at, one length byte each. On failure the texts read so
// far stay changed.
bool CKaldorAuvelaFileFormat::ReadTexts(const uint8_t* p, uint32_t n, uint32_t at)
{
    for (std::string& text : m_texts) {
        // The first test keeps n - at - 1 from going below zero. With n = 20 and at = 14, a length
        // byte of 5 just fits and 6 is refused.
        if (at >= n || p[at] > n - at - 1)
            return false;
        text.assign(reinterpret_cast<const char*>(p + at + 1), p[at]);
        // A text ends at its first NUL.
        text.resize(strnlen(text.c_str(), text.size()));
        // Steps on by the stored length, not by the length left after the cut at a NUL; otherwise
        // the next text would be read from the wrong place.
        at += 1u + p[at];
    }
    return true;
}

// The bytes behind the header length word: flavour, codec value, bytes per minute, data
// length, then the four texts.
bool CKaldorAuvelaFileFormat::ParseV3Header(const uint8_t* p, uint32_t n)
{
    // The fixed part fills 14 bytes, and p[0] is file offset 8. Each text needs at least its
    // length byte as well, so ReadTexts refuses anything shorter than 18 bytes.
    if (n < 14)
        return false;
    m_unFlavor = QZReadBE16(p);
    m_ulBytesPerMinute = QZReadBE32(p + 6);
    m_ulDataLength = QZReadBE32(p + 10);
    return ReadTexts(p, n, 14);
}

// The header from offset 16 (the second version word) on.
bool CKaldorAuvelaFileFormat::ParseV4Header(const uint8_t* p, uint32_t n)
{
    // The fixed fields end at 53, where the first text's length byte stands. With four empty texts
    // the shortest accepted header has 57 bytes.
    if (n < 53)
        return false;
    m_unFlavor = QZReadBE16(p + 6);
    m_ulDataLength = QZReadBE32(p + 12);
    m_ulBytesPerMinute = QZReadBE32(p + 16);
    m_unInterleaveFactor = QZReadBE16(p + 24);
    m_unBlockSize = QZReadBE16(p + 26);
    m_codecId.assign(reinterpret_cast<const char*>(p + 46), 4);
    // A codec id shorter than four characters is padded with NULs, which are cut off here.
    m_codecId.resize(strnlen(m_codecId.c_str(), 4));
    m_ucInterleaving = p[50];
    return ReadTexts(p, n, 53);
}

void CKaldorAuvelaFileFormat::DeriveTiming()
{
    // For 60000 bytes per minute this is 1 byte per ms, and a 240-byte block lasts 240 ms. The
    // duration is rounded to float precision before it is kept as a double.
    m_fBytesPerMs = float(m_ulBytesPerMinute) / 60000.0f;
    // Without bytes per minute every block lasts 0 ms.
    m_dBlockDuration =
        m_ulBytesPerMinute ? double(float(double(m_unBlockSize) / double(m_ulBytesPerMinute) * 60000.0)) : 0.0;
}

// Runs once the magic has matched. A companion is optional: without an object, a file name or a
// class factory the sequence goes straight on to the header.
void CKaldorAuvelaFileFormat::DiscoverCompanion()
{
    // Results of an earlier open are cleared, so a second InitFileFormat does not inherit its
    // companion.
    m_unVersion = 0;
    m_bCompanionPresent = false;
    m_bCompanionEnded = false;
    m_bCompanionUnusable = false;
    if (m_pCompanion) {
        m_pCompanion->Detach();
        QZReleaseAndNull(m_pCompanion);
    }
    m_pCompanion = new (std::nothrow) CKDAuvelaEventResponse(this, m_pContext);
    if (m_pCompanion)
        m_pCompanion->AddRef();
    const char* pszName = nullptr;
    if (!m_pCompanion || !m_pConstructionFile || QZ_FAILED(m_pConstructionFile->GetFilename(pszName)) || !pszName ||
        !*pszName || !m_pClassFactory) {
        StartHeaderRead();
        return;
    }
    // The companion's name is the audio file's name with an e added: song.ew leads to song.ewe.
    m_companionName = std::string(pszName) + "e";
    QZReleaseAndNull(m_pFileSystemManager);
    if (QZ_FAILED(m_pClassFactory->CreateInstance(IID_IQZFileSystemManager, reinterpret_cast<void**>(&m_pFileSystemManager))) ||
        !m_pFileSystemManager) {
        m_pFileSystemManager = nullptr;
        StartHeaderRead();
        return;
    }
    // The manager answers through InitDone, possibly before Init returns, so the state is set
    // first. The check after the call keeps a failure from being handled twice.
    m_state = kWaitingForCompanion;
    if (QZ_FAILED(m_pFileSystemManager->Init(this)) && m_state == kWaitingForCompanion)
        CompanionOpened(false);
}

// The manager's answer to GetRelativeFileObject. It copies the user context, hands the file to the
// companion, and then either asks whether the file exists or opens it directly when the object
// cannot answer that.
QZRESULT CKaldorAuvelaFileFormat::FileObjectReady(QZRESULT status, IUnknown* pObject)
{
    if (m_state != kWaitingForCompanion)
        return QZR_UNEXPECTED;
    AddRef();
    IQZFileObject* pFile = nullptr;
    if (QZ_FAILED(status) || !pObject ||
        QZ_FAILED(pObject->QueryInterface(IID_IQZFileObject, reinterpret_cast<void**>(&pFile))) || !pFile) {
        CompanionOpened(false);
        Release();
        return QZR_OK;
    }
    // The companion is asked for under the same user context as the file.
    IQZRequestHandler* pHandler = nullptr;
    IQZRequestHandler* pCompanionHandler = nullptr;
    IQZRequest* pRequest = nullptr;
    IQZRequest* pCompanionRequest = nullptr;
    // Every step here is optional. The pointers all start out null, so the releases below fit
    // whichever step failed, and the companion is then opened without the user context.
    if (QZ_SUCCEEDED(m_pConstructionFile->QueryInterface(IID_IQZRequestHandler, reinterpret_cast<void**>(&pHandler))) &&
        QZ_SUCCEEDED(pHandler->GetRequest(pRequest)) && pRequest &&
        QZ_SUCCEEDED(pFile->QueryInterface(IID_IQZRequestHandler, reinterpret_cast<void**>(&pCompanionHandler))) &&
        QZ_SUCCEEDED(pCompanionHandler->GetRequest(pCompanionRequest)) && pCompanionRequest) {
        IQZRequestContext* pFrom = nullptr;
        IQZRequestContext* pTo = nullptr;
        IUnknown* pUserContext = nullptr;
        if (QZ_SUCCEEDED(pRequest->QueryInterface(IID_IQZRequestContext, reinterpret_cast<void**>(&pFrom))) &&
            QZ_SUCCEEDED(pCompanionRequest->QueryInterface(IID_IQZRequestContext, reinterpret_cast<void**>(&pTo))) &&
            QZ_SUCCEEDED(pFrom->GetUserContext(pUserContext)) && pUserContext)
            pTo->SetUserContext(pUserContext);
        QZReleaseAndNull(pUserContext);
        QZReleaseAndNull(pTo);
        QZReleaseAndNull(pFrom);
    }
    QZReleaseAndNull(pCompanionRequest);
    QZReleaseAndNull(pRequest);
    QZReleaseAndNull(pCompanionHandler);
    QZReleaseAndNull(pHandler);

    QZReleaseAndNull(m_pCompanionFile);
    // The reference obtained by QueryInterface passes to the member, so pFile is not released
    // here.
    m_pCompanionFile = pFile;
    m_pCompanion->SetFile(m_pCompanionFile);
    IQZFileExists* pExists = nullptr;
    if (QZ_SUCCEEDED(pObject->QueryInterface(IID_IQZFileExists, reinterpret_cast<void**>(&pExists))) && pExists) {
        // The answer goes to the companion, which opens the file or reports it absent through
        // CompanionOpened. If that already happened inside the call, the state has moved on and
        // the failure is ignored.
        if (QZ_FAILED(pExists->DoesExist(m_companionName.c_str(), m_pCompanion)) && m_state == kWaitingForCompanion)
            CompanionOpened(false);
        pExists->Release();
    } else if (QZ_FAILED(m_pCompanion->Open()) && m_state == kWaitingForCompanion) {
        CompanionOpened(false);
    }
    Release();
    return QZR_OK;
}

void CKaldorAuvelaFileFormat::CompanionOpened(bool bPresent)
{
    // Several paths can report the outcome; the first one moves the state on, and later ones are
    // dropped, so the header read starts once.
    if (m_state != kWaitingForCompanion)
        return;
    m_bCompanionPresent = bPresent;
    if (!bPresent && m_pCompanionFile) {
        // The companion loses its pointer before the file is closed and released, so it cannot use
        // a dead file.
        m_pCompanion->SetFile(nullptr);
        m_pCompanionFile->Close();
        QZReleaseAndNull(m_pCompanionFile);
    }
    StartHeaderRead();
}

// The magic check moved the file position past the first 4 bytes, so reading the 8-byte start
// needs a seek back to 0. SeekDone carries on from kRewinding.
void CKaldorAuvelaFileFormat::StartHeaderRead()
{
    m_state = kRewinding;
    if (QZ_FAILED(m_pFileObject->Seek(0, false)) && m_state == kRewinding)
        FinishInit(QZR_INVALID_FILE);
}

QZRESULT CKaldorAuvelaFileFormat::DoesExistDone(bool bExists)
{
    if (!bExists) {
        if (m_pResponse)
            m_pResponse->InitDone(QZR_FAIL);
        return QZR_OK;
    }
    m_state = kOpening;
    return m_pFileObject ? m_pFileObject->Init(IQZFileObject::kRead | IQZFileObject::kBinary, this) : QZR_UNEXPECTED;
}

// Refused until the open sequence, or whichever operation is running, has returned to kIdle.
QZRESULT CKaldorAuvelaFileFormat::GetFileHeader()
{
    if (m_state != kIdle)
        return QZR_UNEXPECTED;
    AddRef();
    const QZRESULT res = SendFileHeader();
    Release();
    return res;
}

QZRESULT CKaldorAuvelaFileFormat::SendFileHeader()
{
    IQZValues* pHeader = nullptr;
    if (QZ_FAILED(CreateValuesCCF(pHeader, m_pContext)) || !pHeader)
        return QZR_OUTOFMEMORY;
    // The companion counts as a stream as soon as it could be opened; its own header has not been
    // checked yet at this point.
    pHeader->SetPropertyULONG32("StreamCount", m_bCompanionPresent ? 2 : 1);
    pHeader->SetPropertyULONG32("IsTessolanDataType", 1);
    const char* const names[3] = {"Title", "Author", "Copyright"};
    // Empty texts get no property. The size passed includes the closing NUL, so a three-letter
    // title takes 4 bytes.
    for (int i = 0; i < 3; ++i)
        if (!m_texts[i].empty())
            SetBufferPropertyCCF(pHeader, names[i], reinterpret_cast<const uint8_t*>(m_texts[i].c_str()),
                                 uint32_t(m_texts[i].size() + 1), m_pContext);
    if (m_bAcceptMetaInfo) {
        IQZValues* pMeta = nullptr;
        if (QZ_SUCCEEDED(CreateValuesCCF(pMeta, m_pContext)) && pMeta) {
            pMeta->SetPropertyULONG32("Height", 0);
            pMeta->SetPropertyULONG32("Width", 0);
            PlainSetText(pMeta, "AllAudioCodecs", m_codecId, m_pContext);
            KaldorCopyMetaValues(pHeader, pMeta, m_acceptMetaInfo);
            pMeta->Release();
        }
    }
    if (m_pResponse)
        m_pResponse->FileHeaderReady(QZR_OK, pHeader);
    pHeader->Release();
    return QZR_OK;
}

// Stream 0 is the audio, answered at once from the parsed header. Stream 1 exists only with an
// opened companion, and its header needs a read first, so its answer may come after this returns.
QZRESULT CKaldorAuvelaFileFormat::GetStreamHeader(uint16_t unStreamNumber)
{
    AddRef();
    QZRESULT res = QZR_UNEXPECTED;
    if (unStreamNumber == 0)
        res = SendAudioHeader();
    else if (unStreamNumber == 1 && m_bCompanionPresent)
        res = RequestCompanionHeader();
    Release();
    return res;
}

QZRESULT CKaldorAuvelaFileFormat::SendAudioHeader()
{
    // The buffer is given up at the end of a successful send, so a second request fails until
    // another open has built a new one.
    if (!m_pHeaderBuffer)
        return QZR_FAIL;
    IQZValues* pHeader = nullptr;
    if (QZ_FAILED(CreateValuesCCF(pHeader, m_pContext)) || !pHeader)
        return QZR_OUTOFMEMORY;
    m_bHeaderSent = true;
    // A factor of 0 would make the preroll 0.
    if (m_unInterleaveFactor == 0)
        m_unInterleaveFactor = 1;
    // The product is taken in 64 bits, since eight times a large rate overflows 32. The result
    // fits an int as well, which the rule book's %d relies on. 60000 bytes per minute gives 8000
    // bits per second.
    const uint32_t ulBitRate = uint32_t(uint64_t(m_ulBytesPerMinute) * 8 / 60);
    // Under 60 bytes per minute there is no usable preroll.
    const uint32_t ulPerSecond = m_ulBytesPerMinute / 60;
    // Twice the playing time of one interleave group in ms. With 12 blocks of 240 bytes at 1000
    // bytes per second: 2880 * 2000 / 1000 = 5760.
    const uint64_t ullPreroll =
        ulPerSecond ? uint64_t(m_unInterleaveFactor) * m_unBlockSize * 2000 / ulPerSecond : 0;
    const uint32_t ulPreroll = uint32_t(std::min<uint64_t>(ullPreroll, UINT32_MAX));
    uint32_t ulDuration = 0;
    if (m_fBytesPerMs != 0) {
        const double dDuration = double(m_ulDataLength) / double(m_fBytesPerMs);
        // Converting a double beyond the 32-bit range to uint32_t is undefined, so the value is
        // clamped first. A tiny rate with a large data length gets there.
        ulDuration = dDuration >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(dDuration);
    }
    // The bytes that play during the preroll: 8000 bits per second for 5760 ms is 5760 bytes.
    const uint64_t ullPredata = uint64_t(ulBitRate) * ulPreroll / 8000;

    pHeader->SetPropertyBuffer("OpaqueData", m_pHeaderBuffer);
    pHeader->SetPropertyULONG32("StreamNumber", 0);
    pHeader->SetPropertyULONG32("MaxBitRate", ulBitRate);
    pHeader->SetPropertyULONG32("AvgBitRate", ulBitRate);
    pHeader->SetPropertyULONG32("MaxPacketSize", m_unBlockSize);
    pHeader->SetPropertyULONG32("AvgPacketSize", m_unBlockSize);
    pHeader->SetPropertyULONG32("StartTime", 0);
    pHeader->SetPropertyULONG32("Preroll", ulPreroll);
    pHeader->SetPropertyULONG32("Duration", ulDuration);
    pHeader->SetPropertyULONG32("Predata", uint32_t(std::min<uint64_t>(ullPredata, UINT32_MAX)));
    pHeader->SetPropertyULONG32("PreDataAtStart", 1);
    pHeader->SetPropertyULONG32("PreDataAfterSeek", 1);
    PlainSetText(pHeader, "StreamName", m_texts[0], m_pContext);
    PlainSetText(pHeader, "MimeType", "audio/x-qj-auvela", m_pContext);
    PlainSetText(pHeader, "intrinsicDurationType", "intrinsicDurationContinuous", m_pContext);
    pHeader->SetPropertyULONG32("EndOneRuleEndAll", 1);
    char ruleBook[2048];
    snprintf(ruleBook, sizeof ruleBook,
             "priority=5,averagebandwidth=%d,QJMKeyFrameRule=T;priority=5,averagebandwidth=0,QJMNonKeyFrameRule=T;",
             int(ulBitRate));
    PlainSetText(pHeader, "ASMRuleBook", ruleBook, m_pContext);
    // Three big-endian words: 00 02 00 02 00 00.
    std::vector<uint8_t> flags;
    PlainPut16(flags, 2);
    PlainPut16(flags, 2);
    PlainPut16(flags, 0);
    SetBufferPropertyCCF(pHeader, "KDFF 1.0 Flags", flags.data(), uint32_t(flags.size()), m_pContext);

    // A companion header request put off earlier gets another chance here; outside kIdle it would
    // only be put off again.
    if (m_bCompanionHeaderPending && m_state == kIdle)
        RequestCompanionHeader();
    if (m_pResponse)
        m_pResponse->StreamHeaderReady(QZR_OK, pHeader);
    pHeader->Release();
    // The header buffer is the stream's now.
    QZReleaseAndNull(m_pHeaderBuffer);
    return QZR_OK;
}

// Puts the request off when either this reader or the companion is busy and still returns success;
// SeekDone and SendAudioHeader try again later. A read that cannot start is answered at once with
// a failed header.
QZRESULT CKaldorAuvelaFileFormat::RequestCompanionHeader()
{
    if (m_state != kIdle || !m_pCompanion || m_pCompanion->GetState() != CKDAuvelaEventResponse::kIdle) {
        m_bCompanionHeaderPending = true;
        return QZR_OK;
    }
    m_bCompanionHeaderPending = false;
    if (QZ_FAILED(m_pCompanion->ReadHeader()))
        CompanionHeaderRead(QZR_FAIL, false);
    return QZR_OK;
}

// The companion's answer to ReadHeader. Stream 1 may already have been counted in the file header,
// so even an unusable companion gets a stream header, with duration 0, and is marked as ended. A
// wrong magic arrives with a successful status; only bValid tells it apart.
void CKaldorAuvelaFileFormat::CompanionHeaderRead(QZRESULT status, bool bValid)
{
    if (!bValid) {
        m_bCompanionEnded = true;
        m_bCompanionUnusable = true;
    }
    IQZValues* pHeader = nullptr;
    if (QZ_FAILED(CreateValuesCCF(pHeader, m_pContext)) || !pHeader) {
        if (m_pResponse)
            m_pResponse->StreamHeaderReady(QZR_OUTOFMEMORY, nullptr);
        return;
    }
    uint32_t ulDuration = 0;
    // The companion has no length of its own here, so it takes the duration of the audio, with the
    // same clamp.
    if (bValid && m_fBytesPerMs != 0) {
        const double dDuration = double(m_ulDataLength) / double(m_fBytesPerMs);
        ulDuration = dDuration >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(dDuration);
    }
    IQZBuffer* pEmpty = nullptr;
    if (QZ_SUCCEEDED(CreateBufferCCF(pEmpty, m_pContext)) && pEmpty) {
        pHeader->SetPropertyBuffer("OpaqueData", pEmpty);
        pEmpty->Release();
    }
    pHeader->SetPropertyULONG32("StreamNumber", 1);
    pHeader->SetPropertyULONG32("MaxBitRate", 0);
    pHeader->SetPropertyULONG32("AvgBitRate", 9);
    pHeader->SetPropertyULONG32("MaxPacketSize", 10);
    pHeader->SetPropertyULONG32("AvgPacketSize", 10);
    pHeader->SetPropertyULONG32("StartTime", 0);
    pHeader->SetPropertyULONG32("Preroll", 0);
    pHeader->SetPropertyULONG32("Duration", ulDuration);
    PlainSetText(pHeader, "StreamName", "", m_pContext);
    PlainSetText(pHeader, "MimeType", "application/x-qj-tallivo", m_pContext);
    PlainSetText(pHeader, "intrinsicDurationType", "intrinsicDurationContinuous", m_pContext);
    pHeader->SetPropertyULONG32("CanBeStoppedAnyTime", 1);
    PlainSetText(pHeader, "ASMRuleBook", "priority=9,timestampdelivery=true,QJMNonKeyFrameRule=T;", m_pContext);
    if (m_pResponse)
        m_pResponse->StreamHeaderReady(status, pHeader);
    pHeader->Release();
}

// The preset values are the answer when there is no file or it offers no IQZPendingStatus;
// otherwise the file object's own result is passed on.
QZRESULT CKaldorAuvelaFileFormat::GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone)
{
    unStatusCode = 4;
    pStatusDesc = nullptr;
    unPercentDone = 0;
    IQZPendingStatus* pStatus = nullptr;
    if (!m_pFileObject ||
        QZ_FAILED(m_pFileObject->QueryInterface(IID_IQZPendingStatus, reinterpret_cast<void**>(&pStatus))) || !pStatus)
        return QZR_OK;
    const QZRESULT res = pStatus->GetStatus(unStatusCode, pStatusDesc, unPercentDone);
    pStatus->Release();
    return res;
}

// May be called repeatedly, and the destructor calls it again: each pointer is cleared as it is
// released. The response, the request and the companion object stay until destruction or another
// InitFileFormat.
QZRESULT CKaldorAuvelaFileFormat::Close()
{
    QZReleaseAndNull(m_pConstructionFile);
    if (m_pFileObject) {
        // The member is cleared before the file is closed, so a callback or a nested Close during
        // the call finds no file and does not release it twice.
        IQZFileObject* pFile = m_pFileObject;
        m_pFileObject = nullptr;
        pFile->Close();
        pFile->Release();
    }
    // As in CompanionOpened, the companion must drop its pointer before the file goes away.
    if (m_pCompanion)
        m_pCompanion->SetFile(nullptr);
    if (m_pCompanionFile) {
        IQZFileObject* pFile = m_pCompanionFile;
        m_pCompanionFile = nullptr;
        pFile->Close();
        pFile->Release();
    }
    QZReleaseAndNull(m_pFileSystemManager);
    return QZR_OK;
}
