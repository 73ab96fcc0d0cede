// The file-type recognizer: finds a file's MIME type from its first bytes and its name. An
// ordered table of content tests, each with its MIME type and the file-name extensions that
// raise its score, is applied to up to 16,384 bytes read through a file object (a zero
// prefix skipped), or to data already read.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_result.h"

inline constexpr GUID IID_IQZFileRecognizerResponse = {0x00000221, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZFileRecognizerResponse : public IUnknown {
public:
    // The type buffer (NUL-terminated) is borrowed; null on failure.
    virtual QZRESULT GetMimeTypeDone(QZRESULT status, IQZBuffer* pMimeType) = 0;

protected:
    ~IQZFileRecognizerResponse() = default;
};

class IQZFileRecognizer : public IUnknown {
public:
    // Starts a recognition over the file object; the answer arrives through the response.
    virtual QZRESULT GetMimeType(IQZFileObject* pFileObject, IQZFileRecognizerResponse* pResponse) = 0;
    // The scoring of data already read.
    virtual QZRESULT GetMimeType(const char* pszFileName, IQZBuffer* pData, IQZBuffer** ppMimeType) = 0;

protected:
    ~IQZFileRecognizer() = default;
};

class CQZFileRecognizer : public IQZFileRecognizer, public IQZFileResponse {
public:
    using TestFunction = uint32_t (*)(const uint8_t* pData, uint32_t ulLength);
    struct Entry {
        TestFunction pTest;
        const char* pszMimeType;
        // Lower-case extensions, ended by null.
        const char* const* ppszExtensions;
    };
    struct Result {
        // Index into the table, or -1 when nothing scores.
        int32_t lEntry = -1;
        uint32_t ulScore = 0;
    };
    // How much of a file is scored.
    static constexpr uint32_t kReadSize = 16384;

    // The table in order, ended by an entry without test.
    static const Entry* Table();
    static constexpr uint32_t kEntryCount = 19;

    // Holds a reference on the context (which may be null).
    explicit CQZFileRecognizer(IUnknown* pContext = nullptr);
    virtual ~CQZFileRecognizer();
    CQZFileRecognizer(const CQZFileRecognizer&) = delete;
    CQZFileRecognizer& operator=(const CQZFileRecognizer&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Scores the data against every entry: the best entry wins, an earlier one on equal
    // scores, and a score of 100 ends the search. An extension of the name that an entry
    // lists adds 25 to that entry's score (at most 100).
    static Result Score(const char* pszName, const uint8_t* pData, uint32_t ulLength);

    // QZR_INVALID_PARAMETER without either; QZR_UNEXPECTED while a recognition runs.
    QZRESULT GetMimeType(IQZFileObject* pFileObject, IQZFileRecognizerResponse* pResponse) override;
    // QZR_OK with a new buffer holding the winning MIME type and its NUL; QZR_FAIL when
    // nothing scores; QZR_INVALID_PARAMETER without a name, with an empty one, or without data.
    QZRESULT GetMimeType(const char* pszFileName, IQZBuffer* pData, IQZBuffer** ppMimeType) override;

    // Takes a private copy of the table for the next scoring.
    QZRESULT RegisterMediaTypeRecognizers();

    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT CloseDone(QZRESULT) override { return QZR_OK; }
    QZRESULT WriteDone(QZRESULT) override { return QZR_OK; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }

private:
    enum State : uint32_t { kIdle = 0, kWaitingForInit = 1, kWaitingForFirstRead = 3, kWaitingForSecondRead = 5 };

    static Result ScoreWith(const Entry* pTable, const char* pszName, const uint8_t* pData, uint32_t ulLength);
    QZRESULT FirstReadDone(IQZBuffer* pBuffer);
    void ReadFromFile(uint32_t ulCount);
    void DoFileRecognize();
    // Ends the recognition and answers the response.
    void Finish(QZRESULT status, IQZBuffer* pMimeType);

    State m_state = kIdle;
    IUnknown* m_pContext;
    IQZFileRecognizerResponse* m_pResponse = nullptr;
    IQZFileObject* m_pFileObject = nullptr;
    IQZBuffer* m_pData = nullptr;
    std::vector<Entry> m_table;
};
