// The chunk reader: opens a chunked file over a file object and finds chunks by id, reads and
// seeks for its owner, one request at a time, each answered later through CRIFFResponse.
// It tells three kinds of file apart by their first four bytes: RIFF (little-endian sizes of
// the body), FORM (big-endian sizes of the body) and the Kaldor container (any other id;
// big-endian sizes that count the chunk's own 8 header bytes). Callbacks run on whatever thread
// the file object answers on; the reader takes no lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr uint32_t RIFF_FILE_ID = 0x52494646;  // "RIFF"
inline constexpr uint32_t RIFF_FORM_ID = 0x464F524D;  // "FORM"
inline constexpr uint32_t RIFF_LIST_ID = 0x4C495354;  // "LIST"

// What the reader's owner implements. Reference counting comes last in this interface.
class CRIFFResponse {
public:
    virtual QZRESULT RIFFOpenDone(QZRESULT status) = 0;
    virtual QZRESULT RIFFCloseDone(QZRESULT status) = 0;
    // On success the file position is right behind the chunk header (behind the list type
    // of a "LIST").
    virtual QZRESULT RIFFFindChunkDone(QZRESULT status, uint32_t ulChunkSize) = 0;
    virtual QZRESULT RIFFDescendDone(QZRESULT status) = 0;
    virtual QZRESULT RIFFAscendDone(QZRESULT status) = 0;
    // The buffer is the file object's, borrowed; it may be null.
    virtual QZRESULT RIFFReadDone(QZRESULT status, IQZBuffer* pBuffer) = 0;
    virtual QZRESULT RIFFSeekDone(QZRESULT status) = 0;
    virtual QZRESULT RIFFGetChunkDone(QZRESULT status, uint32_t ulChunkId, IQZBuffer* pBuffer) = 0;
    virtual QZRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~CRIFFResponse() = default;
};

enum RIFFReaderState : uint32_t {
    RIFFStateReady,
    RIFFStateOpenPending,
    RIFFStateReadFileHeader,
    RIFFStateReadFormType,
    RIFFStateSeekFirstChunk,
    RIFFStateReadChunkHeader,
    RIFFStateSeekNextChunk,
    RIFFStateReadListType,
    RIFFStateRead,
    RIFFStateSeek,
};

class CRIFFReader : public IQZFileResponse, public IQZThreadSafeMethods, public IQZFileStatResponse {
public:
    // Holds the file, the context and the owner until Close; asks the file for its size
    // through IQZFileStat when it offers that.
    CRIFFReader(IUnknown* pContext, CRIFFResponse* pResponse, IQZFileObject* pFileObject);
    virtual ~CRIFFReader();
    CRIFFReader(const CRIFFReader&) = delete;
    CRIFFReader& operator=(const CRIFFReader&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    // The last release closes a reader whose file is still open.
    uint32_t Release() override;

    // Requests; a request made while another is unanswered gets QZR_UNEXPECTED.
    QZRESULT Open(const char* pszName);
    QZRESULT FindChunk(uint32_t ulId, bool bFromLast);
    QZRESULT Read(uint32_t ulCount);
    // Relative: from the current position; else from the body start of the chunk found last.
    QZRESULT Seek(int64_t llOffset, bool bRelative);
    // To an absolute offset, which must lie within the known file size.
    QZRESULT FileSeek(int64_t llOffset);
    uint64_t GetOffset() const { return m_llOffset; }
    uint32_t FileType() const { return m_ulFileType; }
    // The file size as far as it is known; 0 before the file has told it.
    uint64_t GetFileSize() const { return m_llFileSize; }
    uint32_t GetListType() const { return m_ulListType; }
    uint32_t GetFormType() const { return m_ulFormType; }
    // Gives up the file, the context and the owner; no callback follows.
    void Close();

    // IQZFileResponse
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT CloseDone(QZRESULT status) override;
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT WriteDone(QZRESULT status) override;
    QZRESULT SeekDone(QZRESULT status) override;
    // IQZThreadSafeMethods
    uint32_t IsThreadSafe() override { return 4; }
    // IQZFileStatResponse
    QZRESULT StatDone(QZRESULT status, uint64_t ullSize, uint32_t ulCreationTime, uint32_t ulAccessTime,
                      uint32_t ulModificationTime, uint32_t ulMode) override;

private:
    struct Level {
        uint64_t llFirstChunk = 0;
        uint64_t llNextChunk = 0;
        bool bSearched = false;
    };

    QZRESULT ReadBytes(uint64_t llCount);
    QZRESULT SeekTo(uint64_t llOffset);
    // A read or seek that a step inside a callback starts and that fails at once ends the
    // request with its callback, so the owner is never left waiting.
    QZRESULT StepOrFail(QZRESULT res);
    void FailRequest(QZRESULT status);
    QZRESULT ReadFileHeaderDone(QZRESULT status, IQZBuffer* pBuffer);
    QZRESULT ChunkHeaderDone(QZRESULT status, IQZBuffer* pBuffer);
    QZRESULT EndSearch(QZRESULT status, uint32_t ulSize);
    uint32_t SizeField(const uint8_t* p) const;

    std::atomic<int32_t> m_lRefCount{0};
    IQZFileObject* m_pFileObject = nullptr;
    IQZFileObject2* m_pFileObject2 = nullptr;
    CRIFFResponse* m_pResponse = nullptr;
    IUnknown* m_pContext = nullptr;
    bool m_bFileOpen = false;
    RIFFReaderState m_state = RIFFStateReady;
    uint32_t m_ulFileType = 0;
    bool m_bLittleEndian = false;
    uint32_t m_ulFormType = 0;
    uint32_t m_ulHeaderAdjust = 0;
    uint32_t m_ulFindId = 0;
    uint32_t m_ulListType = 0;
    uint32_t m_ulChunkSize = 0;
    uint64_t m_llOffset = 0;
    uint64_t m_llSeekTarget = 0;
    uint64_t m_llChunkDataStart = 0;
    uint64_t m_llFileSize = 0;
    Level m_topLevel;
};
