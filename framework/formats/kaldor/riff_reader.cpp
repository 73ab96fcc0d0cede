/*
 * Finds and reads chunks in a file asynchronously, for three layouts that the first 8 bytes tell
 * apart: big-endian forms, little-endian ones, and plain containers whose chunk sizes count their
 * own header. A request sets m_state and starts a seek or read; the file's callbacks carry it on
 * and finish it with a call on m_pResponse. Open has to finish before FindChunk, which steps from
 * header to header and leaves the file at the chunk's data for Read and Seek. m_llOffset follows
 * the file position, and later positions are computed from it.
 */
#include "framework/formats/kaldor/riff_reader.h"

#include "framework/runtime/big_endian.h"

namespace {

uint32_t RIFFLittleEndian32(const uint8_t* p)
{
    // Put together byte by byte, so neither the alignment of p nor the byte order of the machine
    // matters. The bytes 05 00 00 00 give 5.
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

uint32_t RIFFBufferSize(IQZBuffer* pBuffer)
{
    // A missing buffer counts as empty, so the comparisons with 4 and 8 bytes catch it too.
    return pBuffer ? pBuffer->GetSize() : 0;
}

constexpr uint32_t kRIFFOpenFlags = 5;
constexpr uint32_t kRIFFChunkHeaderSize = 8;

}  // namespace

CRIFFReader::CRIFFReader(IUnknown* pContext, CRIFFResponse* pResponse, IQZFileObject* pFileObject)
    : m_pFileObject(pFileObject), m_pResponse(pResponse), m_pContext(pContext)
{
    if (m_pFileObject) {
        m_pFileObject->AddRef();
        void* pOut = nullptr;
        // This interface is optional. With it, offsets and counts go out in 64 bits; without it,
        // ReadBytes and SeekTo refuse values above 0xFFFFFFFF.
        if (QZ_SUCCEEDED(m_pFileObject->QueryInterface(IID_IQZFileObject2, &pOut)))
            m_pFileObject2 = static_cast<IQZFileObject2*>(pOut);
        IQZFileStat* pStat = nullptr;
        if (QZ_SUCCEEDED(m_pFileObject->QueryInterface(IID_IQZFileStat, reinterpret_cast<void**>(&pStat)))) {
            // The file may answer and drop its reference at once: hold one meanwhile.
            m_lRefCount.fetch_add(1);
            pStat->Stat(this);
            // The count is lowered directly because Release would delete the object on reaching 0
            // while it is still being constructed.
            m_lRefCount.fetch_sub(1);
            pStat->Release();
        }
    }
    if (m_pContext)
        m_pContext->AddRef();
    if (m_pResponse)
        m_pResponse->AddRef();
}

CRIFFReader::~CRIFFReader()
{
    QZReleaseAndNull(m_pFileObject2);
    QZReleaseAndNull(m_pFileObject);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pResponse);
}

QZRESULT CRIFFReader::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileResponse), QZ_QI_ENTRY(IQZFileResponse),
                                        QZ_QI_ENTRY(IQZThreadSafeMethods), QZ_QI_ENTRY(IQZFileStatResponse)};
    if (QIFind(entries, iid, out) == QZR_OK)
        return QZR_OK;
    // Interfaces the reader lacks are looked up on the response, and without one the lookup ends
    // here with a null result.
    if (!m_pResponse) {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    return m_pResponse->QueryInterface(iid, out);
}

uint32_t CRIFFReader::AddRef()
{
    return uint32_t(m_lRefCount.fetch_add(1) + 1);
}

uint32_t CRIFFReader::Release()
{
    const int32_t remaining = m_lRefCount.fetch_sub(1) - 1;
    if (remaining != 0)
        return uint32_t(remaining);
    // m_bFileOpen is set once the file has opened, so a reader that never got that far leaves its
    // references to the destructor.
    if (m_bFileOpen) {
        // Close may release objects that call back; keep the count from reaching 0 twice.
        m_lRefCount.fetch_add(1);
        Close();
        m_lRefCount.fetch_sub(1);
    }
    delete this;
    return 0;
}

// The name is not used; the file object came with the constructor.
QZRESULT CRIFFReader::Open(const char*)
{
    if (!m_pFileObject || m_state != RIFFStateReady)
        return QZR_UNEXPECTED;
    m_llOffset = 0;
    m_topLevel.llFirstChunk = 0;
    // Set before Init because the file may answer from inside it. On failure the state is put back
    // only if no callback has moved it on.
    m_state = RIFFStateOpenPending;
    QZRESULT res = m_pFileObject->Init(kRIFFOpenFlags, this);
    if (QZ_FAILED(res) && m_state == RIFFStateOpenPending)
        m_state = RIFFStateReady;
    return res;
}

QZRESULT CRIFFReader::FindChunk(uint32_t ulId, bool bFromLast)
{
    if (!m_pFileObject || m_state != RIFFStateReady)
        return QZR_UNEXPECTED;
    m_ulFindId = ulId;
    m_state = RIFFStateSeekFirstChunk;
    // The first search starts at the first chunk even with bFromLast. After a form header
    // llNextChunk is the end of the form, so a search from there would miss its chunks. Once a
    // chunk was found, it is the position behind that chunk.
    const uint64_t llStart =
        bFromLast && m_topLevel.bSearched ? m_topLevel.llNextChunk : m_topLevel.llFirstChunk;
    m_topLevel.bSearched = true;
    QZRESULT res = SeekTo(llStart);
    if (QZ_FAILED(res) && m_state == RIFFStateSeekFirstChunk)
        m_state = RIFFStateReady;
    return res;
}

QZRESULT CRIFFReader::Read(uint32_t ulCount)
{
    if (!m_pFileObject || m_state != RIFFStateReady)
        return QZR_UNEXPECTED;
    m_state = RIFFStateRead;
    QZRESULT res = ReadBytes(ulCount);
    if (QZ_FAILED(res) && m_state == RIFFStateRead)
        m_state = RIFFStateReady;
    return res;
}

// A seek is taken in any state: it replaces a read still waiting for its bytes (a file over
// HTTP whose download is behind the reader), whose late or cancelled answer is then ignored.
QZRESULT CRIFFReader::Seek(int64_t llOffset, bool bRelative)
{
    if (!m_pFileObject)
        return QZR_UNEXPECTED;
    m_state = RIFFStateSeek;
    // An absolute offset counts from the data of the chunk last found: data at 20 and an offset of
    // 4 give 24. A relative one counts from the current position, and the unsigned sum lets it go
    // back: 100 and -8 give 92.
    QZRESULT res = SeekTo((bRelative ? m_llOffset : m_llChunkDataStart) + uint64_t(llOffset));
    if (QZ_FAILED(res) && m_state == RIFFStateSeek)
        m_state = RIFFStateReady;
    return res;
}

QZRESULT CRIFFReader::FileSeek(int64_t llOffset)
{
    if (!m_pFileObject)
        return QZR_UNEXPECTED;
    m_state = RIFFStateSeek;
    // Counts from the start of the file and needs its size; 0 means unknown and is refused. An
    // offset equal to the size is allowed. The refusal goes through RIFFSeekDone while the call
    // returns QZR_OK, so the caller hears of it once.
    if (m_llFileSize == 0 || llOffset < 0 || uint64_t(llOffset) > m_llFileSize) {
        m_state = RIFFStateReady;
        if (m_pResponse)
            m_pResponse->RIFFSeekDone(QZR_FAIL);
        return QZR_OK;
    }
    QZRESULT res = SeekTo(uint64_t(llOffset));
    if (QZ_FAILED(res) && m_state == RIFFStateSeek)
        m_state = RIFFStateReady;
    return res;
}

void CRIFFReader::Close()
{
    IQZFileObject* pFile = m_pFileObject;
    // The member is cleared before the file is closed, so a request made from a callback during
    // the close finds no file and is refused.
    m_pFileObject = nullptr;
    QZReleaseAndNull(m_pFileObject2);
    if (pFile) {
        pFile->Close();
        pFile->Release();
    }
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pResponse);
    m_bFileOpen = false;
}

QZRESULT CRIFFReader::ReadBytes(uint64_t llCount)
{
    if (!m_pFileObject)
        return QZR_UNEXPECTED;
    if (m_pFileObject2)
        return m_pFileObject2->Read(llCount);
    // A count that does not fit 32 bits is refused, since the cast below would read fewer bytes
    // than asked for.
    if (llCount > 0xFFFFFFFFu)
        return QZR_FAIL;
    return m_pFileObject->Read(uint32_t(llCount));
}

QZRESULT CRIFFReader::SeekTo(uint64_t llOffset)
{
    if (!m_pFileObject)
        return QZR_UNEXPECTED;
    // The answer to a seek carries no position, so SeekDone takes it from here. It is stored first
    // because that answer may come from inside the call.
    m_llSeekTarget = llOffset;
    if (m_pFileObject2)
        return m_pFileObject2->Seek(llOffset, false, 0);
    if (llOffset > 0xFFFFFFFFu)
        return QZR_FAIL;
    return m_pFileObject->Seek(uint32_t(llOffset), false);
}

QZRESULT CRIFFReader::StepOrFail(QZRESULT res)
{
    // Steps begun from a file callback have no caller waiting for their result, so a failure is
    // passed to the response as the end of the whole request.
    if (QZ_FAILED(res))
        FailRequest(QZR_FAIL);
    return res;
}

void CRIFFReader::FailRequest(QZRESULT status)
{
    // The state tells which request was running and so which callback it is owed. It is back to
    // Ready before that callback, so the response may start the next request from inside it.
    const RIFFReaderState state = m_state;
    m_state = RIFFStateReady;
    if (!m_pResponse)
        return;
    switch (state) {
    case RIFFStateOpenPending:
    case RIFFStateReadFileHeader:
    case RIFFStateReadFormType:
        m_pResponse->RIFFOpenDone(status);
        break;
    case RIFFStateSeekFirstChunk:
    case RIFFStateReadChunkHeader:
    case RIFFStateSeekNextChunk:
    case RIFFStateReadListType:
        m_pResponse->RIFFFindChunkDone(status, 0);
        break;
    case RIFFStateRead:
        m_pResponse->RIFFReadDone(status, nullptr);
        break;
    case RIFFStateSeek:
        m_pResponse->RIFFSeekDone(status);
        break;
    case RIFFStateReady:
        break;
    }
}

QZRESULT CRIFFReader::InitDone(QZRESULT status)
{
    if (m_state != RIFFStateOpenPending)
        return QZR_UNEXPECTED;
    if (QZ_FAILED(status)) {
        FailRequest(status);
        return QZR_OK;
    }
    m_bFileOpen = true;
    // Replaces the size StatDone may have stored.
    if (m_pFileObject2)
        m_llFileSize = m_pFileObject2->GetFileSize64();
    m_state = RIFFStateReadFileHeader;
    return StepOrFail(ReadBytes(kRIFFChunkHeaderSize));
}

QZRESULT CRIFFReader::CloseDone(QZRESULT)
{
    return QZR_OK;
}

QZRESULT CRIFFReader::WriteDone(QZRESULT)
{
    return QZR_NOTIMPL;
}

QZRESULT CRIFFReader::StatDone(QZRESULT status, uint64_t ullSize, uint32_t, uint32_t, uint32_t, uint32_t)
{
    // A failed stat keeps the old value, which is 0 when no size is known. FileSeek then refuses,
    // and ChunkHeaderDone leaves out its check against the end of the file.
    if (QZ_SUCCEEDED(status))
        m_llFileSize = ullSize;
    return QZR_OK;
}

uint32_t CRIFFReader::SizeField(const uint8_t* p) const
{
    // Sizes follow the byte order of the file, while chunk ids are read as big-endian in all three
    // layouts.
    return m_bLittleEndian ? RIFFLittleEndian32(p) : QZReadBE32(p);
}

QZRESULT CRIFFReader::ReadDone(QZRESULT status, IQZBuffer* pBuffer)
{
    // Counted before the state is looked at, so that m_llOffset stays right on each path: a chunk
    // header read at 12 leaves it at 20.
    m_llOffset += RIFFBufferSize(pBuffer);
    if (!m_pResponse)
        return QZR_FAIL;
    const bool bGot4 = QZ_SUCCEEDED(status) && RIFFBufferSize(pBuffer) == 4;
    switch (m_state) {
    case RIFFStateReadFileHeader:
        return ReadFileHeaderDone(status, pBuffer);
    case RIFFStateReadFormType:
        m_state = RIFFStateReady;
        if (!bGot4) {
            m_pResponse->RIFFOpenDone(QZR_FAIL);
            return QZR_OK;
        }
        m_ulFormType = m_bLittleEndian ? RIFFLittleEndian32(pBuffer->GetBuffer()) : QZReadBE32(pBuffer->GetBuffer());
        m_pResponse->RIFFOpenDone(status);
        return QZR_OK;
    case RIFFStateReadChunkHeader:
        return ChunkHeaderDone(status, pBuffer);
    case RIFFStateReadListType:
        if (!bGot4)
            return EndSearch(QZR_FAIL, 0);
        m_ulListType = QZReadBE32(pBuffer->GetBuffer());
        // The size still counts the 4 bytes of the list type that were just read.
        return EndSearch(status, m_ulChunkSize);
    case RIFFStateRead:
        m_state = RIFFStateReady;
        // Errors and short reads are passed on as they came; the response has to look at the
        // buffer size.
        m_pResponse->RIFFReadDone(status, pBuffer);
        return QZR_OK;
    default:
        return QZR_UNEXPECTED;
    }
}

QZRESULT CRIFFReader::ReadFileHeaderDone(QZRESULT status, IQZBuffer* pBuffer)
{
    if (QZ_FAILED(status) || RIFFBufferSize(pBuffer) != kRIFFChunkHeaderSize) {
        FailRequest(QZR_FAIL);
        return QZR_OK;
    }
    const uint8_t* p = pBuffer->GetBuffer();
    const uint32_t ulId = QZReadBE32(p);
    if (ulId == RIFF_FORM_ID || ulId == RIFF_FILE_ID) {
        m_ulFileType = ulId;
        m_bLittleEndian = ulId == RIFF_FILE_ID;
        m_ulHeaderAdjust = 0;
        // The first chunk lies behind the 8-byte header and the 4-byte form type. The form ends at
        // 8 plus its size, so a size of 100 puts llNextChunk at 108.
        m_topLevel.llFirstChunk = 12;
        m_topLevel.llNextChunk = uint64_t(kRIFFChunkHeaderSize) + SizeField(p + 4);
        m_state = RIFFStateReadFormType;
        return StepOrFail(ReadBytes(4));
    }
    m_ulFileType = ulId;
    m_bLittleEndian = false;
    // The non-zero adjust also marks the container layout for ChunkHeaderDone. The header just
    // read is a chunk itself, so searches start at 0 and read it again.
    m_ulHeaderAdjust = kRIFFChunkHeaderSize;
    m_topLevel.llFirstChunk = 0;
    // The file header chunk is the first chunk; its size counts its own header.
    m_topLevel.llNextChunk = m_llOffset + SizeField(p + 4) - kRIFFChunkHeaderSize;
    m_state = RIFFStateReady;
    m_pResponse->RIFFOpenDone(status);
    return QZR_OK;
}

QZRESULT CRIFFReader::ChunkHeaderDone(QZRESULT status, IQZBuffer* pBuffer)
{
    if (QZ_FAILED(status) || RIFFBufferSize(pBuffer) != kRIFFChunkHeaderSize)
        return EndSearch(QZR_FAIL, 0);
    const uint8_t* p = pBuffer->GetBuffer();
    const uint32_t ulId = QZReadBE32(p);
    const uint32_t ulSize = SizeField(p + 4);
    const bool bKaldor = m_ulHeaderAdjust != 0;
    // A container chunk smaller than its own header cannot be stepped over (the next
    // position would lie behind this one) and cannot be read.
    if (bKaldor && ulSize < kRIFFChunkHeaderSize)
        return EndSearch(QZR_FAIL, 0);
    uint64_t llNext = m_llOffset + ulSize;
    if (ulId != m_ulFindId) {
        // Before the adjust, llNext is where the next chunk's header would end. If that is at or
        // past the end of the file, no data can follow and the search is over.
        if (bKaldor && m_llFileSize != 0 && llNext >= m_llFileSize)
            return EndSearch(QZR_FAIL, 0);
        // Chunks of a form are padded to an even position: data at 20 with a size of 5 ends at 25,
        // and the next header is at 26.
        if (!bKaldor && (llNext & 1))
            ++llNext;
        // A container size includes the 8 header bytes already counted in m_llOffset. A chunk at 0
        // with a size of 50 gives 58, and less 8 the next one is at 50.
        llNext -= m_ulHeaderAdjust;
        // After a chunk without data the file already stands at the next header, so the seek is
        // left out.
        if (llNext == m_llOffset) {
            m_state = RIFFStateReadChunkHeader;
            return StepOrFail(ReadBytes(kRIFFChunkHeaderSize));
        }
        m_state = RIFFStateSeekNextChunk;
        return StepOrFail(SeekTo(llNext));
    }
    m_ulChunkSize = ulSize;
    // The pad byte is added to the size reported for little-endian files, so a size of 5 is
    // reported as 6.
    if (m_bLittleEndian && (ulSize & 1))
        ++m_ulChunkSize;
    if (!bKaldor && (llNext & 1))
        ++llNext;
    m_topLevel.llNextChunk = llNext - m_ulHeaderAdjust;
    // Seek counts its absolute offsets from here.
    m_llChunkDataStart = m_llOffset;
    if (ulId == RIFF_LIST_ID) {
        m_state = RIFFStateReadListType;
        return StepOrFail(ReadBytes(4));
    }
    // The response is told the data size: a container chunk of 50 bytes is reported as 42, and a
    // form chunk, with an adjust of 0, keeps its size.
    return EndSearch(status, m_ulChunkSize - m_ulHeaderAdjust);
}

QZRESULT CRIFFReader::EndSearch(QZRESULT status, uint32_t ulSize)
{
    // Ready first, so the response may call Read or FindChunk from inside the callback.
    m_state = RIFFStateReady;
    m_pResponse->RIFFFindChunkDone(status, ulSize);
    return QZR_OK;
}

QZRESULT CRIFFReader::SeekDone(QZRESULT status)
{
    // A cancelled seek was replaced by a newer request, so position and state are left to that
    // one.
    if (status == QZR_CANCELLED)
        return QZR_OK;
    if (QZ_SUCCEEDED(status))
        m_llOffset = m_llSeekTarget;
    switch (m_state) {
    case RIFFStateSeek:
        m_state = RIFFStateReady;
        if (m_pResponse)
            m_pResponse->RIFFSeekDone(status);
        return QZR_OK;
    case RIFFStateSeekFirstChunk:
    case RIFFStateSeekNextChunk:
        // The header read decides whether the search goes on.
        m_state = RIFFStateReadChunkHeader;
        return StepOrFail(ReadBytes(kRIFFChunkHeaderSize));
    default:
        return QZR_UNEXPECTED;
    }
}
