// A stand-in for the file objects of growing and remote files: bytes in memory that can grow,
// a size that is known, unknown or told later, answers given at once or when the test says,
// reads and seeks that come back short or failing, superseded seeks answered with
// QZR_CANCELLED, the linear-reading advice, and a pending status. IQZFileObject2,
// IQZFileStat, IQZAdvise and IQZPendingStatus are offered or withheld one by one.
//
// Answers given at once are delivered before the outermost call returns; an answer asked for
// from within another answer's callback waits until that callback returns, so chains of
// requests never nest.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class FakeAsyncFileObject : public IQZFileObject,
                            public IQZFileObject2,
                            public IQZFileStat,
                            public IQZAdvise,
                            public IQZPendingStatus,
                            public IQZRequestHandler {
public:
    struct Options {
        bool offersFileObject2 = true;
        bool offersStat = true;
        bool offersAdvise = true;
        bool offersPendingStatus = false;
        // Without a known size GetFileSize64 answers 0 and Stat waits for TellSize.
        bool sizeKnown = true;
        // Answers wait for AnswerNext or AnswerAll.
        bool answerLater = false;
    };

    static FakeAsyncFileObject* Make(std::string name, std::vector<uint8_t> bytes, Options options)
    {
        auto* pObject = new FakeAsyncFileObject(std::move(name), std::move(bytes), options);
        pObject->AddRef();
        return pObject;
    }
    static FakeAsyncFileObject* Make(std::string name, std::vector<uint8_t> bytes)
    {
        return Make(std::move(name), std::move(bytes), Options());
    }
    virtual ~FakeAsyncFileObject()
    {
        QZReleaseAndNull(m_pResponse);
        QZReleaseAndNull(m_pStatResponse);
        QZReleaseAndNull(m_pRequest);
    }
    FakeAsyncFileObject(const FakeAsyncFileObject&) = delete;
    FakeAsyncFileObject& operator=(const FakeAsyncFileObject&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {
            QZ_QI_ENTRY(IQZFileObject),
            {&IID_IQZFileObject2, m_options.offersFileObject2 ? static_cast<IQZFileObject2*>(this) : nullptr},
            {&IID_IQZFileStat, m_options.offersStat ? static_cast<IQZFileStat*>(this) : nullptr},
            {&IID_IQZAdvise, m_options.offersAdvise ? static_cast<IQZAdvise*>(this) : nullptr},
            {&IID_IQZPendingStatus, m_options.offersPendingStatus ? static_cast<IQZPendingStatus*>(this) : nullptr},
            QZ_QI_ENTRY(IQZRequestHandler),
            QZ_QI_UNKNOWN_ENTRY(IQZFileObject)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // IQZFileObject
    QZRESULT Init(uint32_t ulFlags, IQZFileResponse* pResponse) override
    {
        m_initFlags.push_back(ulFlags);
        if (pResponse)
            pResponse->AddRef();
        QZReleaseAndNull(m_pResponse);
        m_pResponse = pResponse;
        m_ullPosition = 0;
        Answer([this] { m_pResponse->InitDone(m_initStatus); });
        return QZR_OK;
    }
    QZRESULT GetFilename(const char*& pszFileName) override
    {
        pszFileName = m_name.empty() ? nullptr : m_name.c_str();
        return pszFileName ? QZR_OK : QZR_FAIL;
    }
    QZRESULT Close() override
    {
        ++m_closeCount;
        m_pending.clear();
        // No answers after Close: the response is let go, which also ends its hold on this object.
        QZReleaseAndNull(m_pResponse);
        return QZR_OK;
    }
    QZRESULT Read(uint32_t ulCount) override { return ReadAny(ulCount); }
    QZRESULT Write(IQZBuffer*) override { return QZR_NOTIMPL; }
    QZRESULT Seek(uint32_t ulOffset, bool bRelative) override { return SeekAny(ulOffset, bRelative, false); }

    // IQZFileObject2
    QZRESULT Read(uint64_t ullCount) override { return ReadAny(ullCount); }
    QZRESULT Seek(uint64_t ullOffset, bool bRelative, uint32_t) override
    {
        return SeekAny(ullOffset, bRelative, true);
    }
    uint64_t GetFileSize64() override { return m_options.sizeKnown ? FileSize() : 0; }

    // IQZFileStat
    QZRESULT Stat(IQZFileStatResponse* pResponse) override
    {
        if (!pResponse)
            return QZR_POINTER;
        pResponse->AddRef();
        QZReleaseAndNull(m_pStatResponse);
        m_pStatResponse = pResponse;
        if (m_options.sizeKnown)
            AnswerStat();
        return QZR_OK;
    }

    // IQZAdvise
    QZRESULT Advise(uint32_t ulInfo) override
    {
        m_advised.push_back(ulInfo);
        return ulInfo == QZ_ADVISE_LINEAR && m_bLinear ? QZR_ADVISE_PREFER_LINEAR : QZR_FAIL;
    }

    // IQZPendingStatus
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override
    {
        unStatusCode = m_unStatusCode;
        pStatusDesc = nullptr;
        unPercentDone = m_unPercentDone;
        return QZR_OK;
    }

    // IQZRequestHandler
    QZRESULT SetRequest(IQZRequest* pRequest) override
    {
        if (pRequest)
            pRequest->AddRef();
        QZReleaseAndNull(m_pRequest);
        m_pRequest = pRequest;
        return QZR_OK;
    }
    QZRESULT GetRequest(IQZRequest*& pRequest) override
    {
        pRequest = m_pRequest;
        if (pRequest)
            pRequest->AddRef();
        return pRequest ? QZR_OK : QZR_FAIL;
    }

    // What the test controls.
    // Gives the next (or every) waiting answer; false when none waits.
    bool AnswerNext()
    {
        if (m_pending.empty())
            return false;
        std::function<void()> answer = std::move(m_pending.front());
        m_pending.pop_front();
        AddRef();
        answer();
        Release();
        return true;
    }
    void AnswerAll()
    {
        while (AnswerNext()) {
        }
    }
    size_t PendingCount() const { return m_pending.size(); }
    void SetAnswerLater(bool bLater) { m_options.answerLater = bLater; }
    // The size becomes known (and a waiting Stat is answered).
    void TellSize()
    {
        m_options.sizeKnown = true;
        AnswerStat();
    }
    void Append(const std::vector<uint8_t>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    uint64_t Position() const { return m_ullPosition; }
    uint64_t FileSize() const { return m_bytes.size(); }

    QZRESULT m_initStatus = QZR_OK;
    // Reads and seeks are counted from 1; the numbered one fails, or comes back short.
    size_t m_failingRead = 0;
    size_t m_shortRead = 0;
    size_t m_failingSeek = 0;
    bool m_bLinear = false;
    uint16_t m_unStatusCode = 0;
    uint16_t m_unPercentDone = 0;
    // What was asked, in order.
    std::vector<uint32_t> m_initFlags;
    std::vector<uint64_t> m_reads;
    std::vector<uint64_t> m_seeks;
    std::vector<bool> m_seeksThrough2;
    std::vector<uint32_t> m_advised;
    int m_closeCount = 0;

private:
    FakeAsyncFileObject(std::string name, std::vector<uint8_t> bytes, Options options)
        : m_name(std::move(name)), m_bytes(std::move(bytes)), m_options(options)
    {
    }

    void Answer(std::function<void()> answer)
    {
        m_pending.push_back(std::move(answer));
        if (m_options.answerLater || m_bAnswering)
            return;
        m_bAnswering = true;
        AddRef();
        AnswerAll();
        m_bAnswering = false;
        Release();
    }
    void AnswerStat()
    {
        if (!m_pStatResponse)
            return;
        IQZFileStatResponse* pResponse = m_pStatResponse;
        m_pStatResponse = nullptr;
        const uint32_t ulSize = uint32_t(FileSize());
        std::shared_ptr<IQZFileStatResponse> hold(pResponse, [](IQZFileStatResponse* p) { p->Release(); });
        Answer([hold, ulSize] { hold->StatDone(QZR_OK, ulSize, 0, 0, 0, 0); });
    }
    QZRESULT ReadAny(uint64_t ullCount)
    {
        if (!m_pResponse)
            return QZR_UNEXPECTED;
        m_reads.push_back(ullCount);
        const size_t number = m_reads.size();
        if (number == m_failingRead) {
            Answer([this] { m_pResponse->ReadDone(QZR_FAIL, nullptr); });
            return QZR_OK;
        }
        const uint64_t ullLeft = m_ullPosition < FileSize() ? FileSize() - m_ullPosition : 0;
        uint64_t ullGiven = std::min(ullCount, ullLeft);
        if (number == m_shortRead && ullGiven)
            ullGiven -= 1;
        auto* pBuffer = new CQZBuffer(m_bytes.data() + std::min<uint64_t>(m_ullPosition, FileSize()),
                                      uint32_t(ullGiven), false);
        pBuffer->AddRef();
        std::shared_ptr<IQZBuffer> hold(pBuffer, [](IQZBuffer* p) { p->Release(); });
        m_ullPosition += ullGiven;
        Answer([this, hold] { m_pResponse->ReadDone(QZR_OK, hold.get()); });
        return QZR_OK;
    }
    QZRESULT SeekAny(uint64_t ullOffset, bool bRelative, bool bThrough2)
    {
        if (!m_pResponse)
            return QZR_UNEXPECTED;
        m_seeks.push_back(bRelative ? m_ullPosition + ullOffset : ullOffset);
        m_seeksThrough2.push_back(bThrough2);
        const bool bFails = m_seeks.size() == m_failingSeek;
        if (!bFails)
            m_ullPosition = m_seeks.back();
        // A seek still waiting for its answer is superseded by this one.
        const uint64_t ullSerial = ++m_ullSeekSerial;
        Answer([this, bFails, ullSerial] {
            m_pResponse->SeekDone(bFails ? QZR_FAIL : ullSerial == m_ullSeekSerial ? QZR_OK : QZR_CANCELLED);
        });
        return QZR_OK;
    }

    std::string m_name;
    std::vector<uint8_t> m_bytes;
    Options m_options;
    uint64_t m_ullPosition = 0;
    uint64_t m_ullSeekSerial = 0;
    bool m_bAnswering = false;
    std::deque<std::function<void()>> m_pending;
    IQZFileResponse* m_pResponse = nullptr;
    IQZFileStatResponse* m_pStatResponse = nullptr;
    IQZRequest* m_pRequest = nullptr;
};
