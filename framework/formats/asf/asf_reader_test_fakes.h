// Stand-ins around the ASF reader: a file object over bytes (answering inside the call or when
// the test pumps, failing chosen reads, refusing reads above a size, answering Advise, and a
// sparse form reaching past 4 GiB), a context with the runtime's class factory, a scheduler,
// an error sink and a stream source whose first stream keeps its properties, and a format
// response that records what the reader hands out and asks for packets as the engine does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/formats/asf/asf_file_reader.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/quiet_stream_test_fakes.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_request.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/engine/qz_stream.h"
#include "tests/support/asf_writer.h"

// Each request ends in a call on the response object, and all of those calls go through Answer.
// That one place decides whether the reader is called back inside its own request or later from
// Pump, so a test can run the same file both ways.
class AsfReaderTestFile : public IQZFileObject, public IQZFileObject2, public IQZAdvise {
public:
    // m_bytes is declared before m_ullSize and so is initialised first; the size is therefore
    // taken from the moved-in bytes. Changing the member order would break this.
    explicit AsfReaderTestFile(AsfByteVector bytes) : m_bytes(std::move(bytes)), m_ullSize(m_bytes.size()) {}
    // Sparse: the head bytes at 0, the tail bytes at ullTailOffset, zeros between.
    AsfReaderTestFile(AsfByteVector head, AsfByteVector tail, uint64_t ullTailOffset)
        : m_bytes(std::move(head)), m_tail(std::move(tail)), m_ullTailOffset(ullTailOffset),
          m_ullSize(ullTailOffset + m_tail.size())
    {
    }
    virtual ~AsfReaderTestFile() { QZReleaseAndNull(m_pResponse); }
    AsfReaderTestFile(const AsfReaderTestFile&) = delete;
    AsfReaderTestFile& operator=(const AsfReaderTestFile&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // With m_bOffers64 off, the entry for the 64-bit interface carries a null pointer in place
        // of this object. The flag is read at each query, so a test has to set it before the
        // reader asks.
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileObject), QZ_QI_ENTRY(IQZFileObject),
                                            {&IID_IQZFileObject2, m_bOffers64 ? static_cast<IQZFileObject2*>(this) : nullptr},
                                            QZ_QI_ENTRY(IQZAdvise)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Init(uint32_t, IQZFileResponse* pResponse) override
    {
        // The new response gets its reference before the old one is released, so a second Init
        // with the same object cannot drop its last reference.
        if (pResponse)
            pResponse->AddRef();
        QZReleaseAndNull(m_pResponse);
        m_pResponse = pResponse;
        m_ullPosition = 0;
        // m_initStatus and m_pResponse are read when the answer runs, not when it is queued. In
        // deferred mode a test can still change the status before Pump.
        Answer([this] { m_pResponse->InitDone(m_initStatus); });
        return QZR_OK;
    }
    QZRESULT GetFilename(const char*& pszFileName) override
    {
        pszFileName = "test.asf";
        return QZR_OK;
    }
    QZRESULT Close() override
    {
        ++m_ulCloses;
        // Held answers are dropped, so a Pump after Close delivers nothing that was asked for
        // before it.
        m_pending.clear();
        return QZR_OK;
    }
    // The cast picks the 64-bit overload, so both interfaces share one implementation and one set
    // of counters.
    QZRESULT Read(uint32_t ulCount) override { return Read(uint64_t(ulCount)); }
    QZRESULT Read(uint64_t ullCount) override
    {
        // Counts the Read calls in progress; the destructor takes the count back on every return
        // path. When answers run inside the call, a reader that asks for more from ReadDone gets
        // to depth 2, 3 and so on. When they are deferred, Read has returned before its answer
        // runs.
        struct Nesting {
            explicit Nesting(AsfReaderTestFile& file) : m_file(file)
            {
                m_file.m_ulDeepestRead = std::max(m_file.m_ulDeepestRead, ++m_file.m_ulReadDepth);
            }
            ~Nesting() { --m_file.m_ulReadDepth; }
            AsfReaderTestFile& m_file;
        } nesting(*this);
        // Recorded before any check, so refused and failed reads count too. The size after the
        // push is the number of this read, starting at 1, and an m_ulFailingRead of 0 therefore
        // matches none.
        m_reads.push_back(m_ullPosition);
        const size_t ulNumber = m_reads.size();
        if (!m_pResponse)
            return QZR_UNEXPECTED;
        QZRESULT status = QZR_OK;
        if (ulNumber == m_ulFailingRead)
            status = m_failingStatus;
        else if (ullCount > m_ullReadLimit)
            status = QZR_OUTOFMEMORY;
        // A failure is reported through ReadDone while the call itself returns QZR_OK. The
        // position has not moved, so a repeated read starts at the same place.
        if (QZ_FAILED(status)) {
            Answer([this, status] { m_pResponse->ReadDone(status, nullptr); });
            return QZR_OK;
        }
        // Both limits keep the unsigned subtraction from wrapping when a seek went past the end.
        // With size 100 and position 90, a read of 20 gives 10 bytes and moves to 100; the next
        // read gives 0 bytes and is answered with QZR_FAIL.
        const uint64_t ullStart = std::min(m_ullPosition, m_ullSize);
        const uint64_t ullGiven = std::min(ullCount, m_ullSize - ullStart);
        m_ullPosition = ullStart + ullGiven;
        if (ullGiven == 0) {
            Answer([this] { m_pResponse->ReadDone(QZR_FAIL, nullptr); });
            return QZR_OK;
        }
        auto* pBuffer = new CQZBuffer;
        pBuffer->AddRef();
        pBuffer->SetSize(uint32_t(ullGiven));
        // A range wholly inside the head bytes is copied at once. Anything else is put together
        // byte by byte, so the gap of a sparse file takes memory only for the part being read.
        if (ullStart + ullGiven <= m_bytes.size()) {
            std::memcpy(pBuffer->GetBuffer(), m_bytes.data() + ullStart, size_t(ullGiven));
        } else {
            for (uint64_t i = 0; i < ullGiven; ++i)
                pBuffer->GetBuffer()[i] = ByteAt(ullStart + i);
        }
        // The answer carries the reference taken above and releases it after ReadDone. A response
        // that wants the buffer for longer has to add its own.
        Answer([this, pBuffer] {
            m_pResponse->ReadDone(QZR_OK, pBuffer);
            pBuffer->Release();
        });
        return QZR_OK;
    }
    QZRESULT Write(IQZBuffer*) override { return QZR_NOTIMPL; }
    QZRESULT Seek(uint32_t ulOffset, bool bRelative) override { return Seek(uint64_t(ulOffset), bRelative, 0); }
    QZRESULT Seek(uint64_t ullOffset, bool bRelative, uint32_t) override
    {
        // The argument is recorded as given, so a relative seek leaves its distance here and not
        // the resulting position.
        m_seeks.push_back(ullOffset);
        // The position moves even when this seek is set to fail, and it is not checked against the
        // size; Read does the limiting.
        m_ullPosition = bRelative ? m_ullPosition + ullOffset : ullOffset;
        const QZRESULT status = m_seeks.size() == m_ulFailingSeek ? QZR_FAIL : QZR_OK;
        Answer([this, status] { m_pResponse->SeekDone(status); });
        return QZR_OK;
    }
    uint64_t GetFileSize64() override { return m_ullSize; }
    QZRESULT Advise(uint32_t ulInfo) override
    {
        return ulInfo == QZ_ADVISE_LINEAR && m_bPreferLinear ? QZR_ADVISE_PREFER_LINEAR : QZR_OK;
    }

    // Runs the held answers in order, also those they cause.
    void Pump()
    {
        while (!m_pending.empty()) {
            // The answer is taken off the queue before it runs, because it may queue further
            // answers or clear the queue through Close.
            auto answer = std::move(m_pending.front());
            m_pending.pop_front();
            answer();
        }
    }

    // False runs each answer inside the request that caused it; true holds it until Pump.
    bool m_bDeferred = false;
    bool m_bOffers64 = true;
    bool m_bPreferLinear = false;
    QZRESULT m_initStatus = QZR_OK;
    // 1 is the first read.
    size_t m_ulFailingRead = 0;
    QZRESULT m_failingStatus = QZR_FAIL;
    // Counted like m_ulFailingRead: 1 is the first seek, 0 fails none.
    size_t m_ulFailingSeek = 0;
    // A read asking for more than this is answered with QZR_OUTOFMEMORY, even if fewer bytes
    // remain in the file.
    uint64_t m_ullReadLimit = UINT64_MAX;
    // The position of every read and the target of every seek.
    std::vector<uint64_t> m_reads;
    std::vector<uint64_t> m_seeks;
    uint32_t m_ulCloses = 0;
    // How many Read calls were running at once, at most.
    uint32_t m_ulDeepestRead = 0;

private:
    // In direct mode the answer may call back into Read or Seek before this returns, so callers
    // finish updating their state first.
    void Answer(std::function<void()> answer)
    {
        if (m_bDeferred)
            m_pending.push_back(std::move(answer));
        else
            answer();
    }
    uint8_t ByteAt(uint64_t ullOffset) const
    {
        if (ullOffset < m_bytes.size())
            return m_bytes[ullOffset];
        // The offset is compared before the subtraction, which would wrap for places below the
        // tail. With a tail of 10 bytes at 5000, offset 5003 gives tail byte 3, and 4999 or 5010
        // gives 0.
        if (ullOffset >= m_ullTailOffset && ullOffset - m_ullTailOffset < m_tail.size())
            return m_tail[ullOffset - m_ullTailOffset];
        return 0;
    }

    AsfByteVector m_bytes;
    AsfByteVector m_tail;
    uint64_t m_ullTailOffset = UINT64_MAX;
    uint64_t m_ullSize;
    uint64_t m_ullPosition = 0;
    uint32_t m_ulReadDepth = 0;
    IQZFileResponse* m_pResponse = nullptr;
    std::deque<std::function<void()>> m_pending;
};

// The first stream of the stream source: its layout properties are kept.
class AsfReaderTestStream : public QuietTestStream<>, public IQZLayoutStream {
public:
    virtual ~AsfReaderTestStream() { QZReleaseAndNull(m_pProperties); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStream), QZ_QI_ENTRY(IQZStream),
                                            QZ_QI_ENTRY(IQZLayoutStream)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetSource(IQZStreamSource*& pSource) override
    {
        pSource = nullptr;
        return QZR_OK;
    }
    uint16_t GetStreamNumber() override { return 0; }
    IQZValues* GetHeader() override { return nullptr; }
    uint16_t GetRendererCount() override { return 0; }
    QZRESULT GetRenderer(uint16_t, IUnknown*& pRenderer) override
    {
        pRenderer = nullptr;
        return QZR_FAIL;
    }
    // The caller gets a reference of its own and has to release it; without properties the result
    // is QZR_FAIL and the pointer null.
    QZRESULT GetProperties(IQZValues*& pProperties) override
    {
        pProperties = m_pProperties;
        if (pProperties)
            pProperties->AddRef();
        return pProperties ? QZR_OK : QZR_FAIL;
    }
    QZRESULT SetProperties(IQZValues* pProperties) override
    {
        // The reader may change the object it got from GetProperties and store that same one
        // again, so the reference is added before the old one goes.
        if (pProperties)
            pProperties->AddRef();
        QZReleaseAndNull(m_pProperties);
        m_pProperties = pProperties;
        // Tells a store by the reader from the properties the context puts in at the start, which
        // do not pass through here.
        ++m_ulStores;
        return QZR_OK;
    }
    IQZValues* m_pProperties = nullptr;
    uint32_t m_ulStores = 0;
};

struct AsfReaderTestReport {
    uint8_t severity;
    QZRESULT code;
};

// The single object a reader gets as its context. It answers for scheduler, error messages and
// stream source itself, passes requests for the class factory on, and keeps what the reader
// reports or stores for the test to look at.
class AsfReaderTestContext : public IQZScheduler, public IQZErrorMessages, public IQZStreamSource {
public:
    AsfReaderTestContext() : m_pFactory(new QZCommonClassFactory(nullptr)), m_pStream(new AsfReaderTestStream)
    {
        m_pFactory->AddRef();
        m_pStream->AddRef();
        IQZValues* pValues = nullptr;
        CreateValuesCCF(pValues, m_pFactory);
        // The reference in pValues goes to the stream, whose destructor releases it. Setting the
        // member directly leaves m_ulStores at 0, so StoredDuration still gives -1.
        m_pStream->m_pProperties = pValues;
        // The object starts with its creator's reference, so AsfReaderTestRun releases it without
        // adding one first.
        AddRef();
    }
    virtual ~AsfReaderTestContext()
    {
        m_pStream->Release();
        m_pFactory->Close();
        m_pFactory->Release();
    }
    AsfReaderTestContext(const AsfReaderTestContext&) = delete;
    AsfReaderTestContext& operator=(const AsfReaderTestContext&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The factory is a separate object with its own reference count, so it has to answer this
        // query itself.
        if (IsEqualGUID(iid, IID_IQZCommonClassFactory))
            return m_pFactory->QueryInterface(iid, out);
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZScheduler), QZ_QI_ENTRY(IQZScheduler),
                                            QZ_QI_ENTRY(IQZErrorMessages), QZ_QI_ENTRY(IQZStreamSource)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    uint32_t RelativeEnter(IQZCallback*, uint32_t) override { return 0; }
    // Callbacks are neither kept nor called, so work that the reader leaves to the scheduler does
    // not run in these tests.
    uint32_t AbsoluteEnter(IQZCallback*, QZTimeval) override { return 0; }
    QZRESULT Remove(uint32_t) override { return QZR_OK; }
    QZTimeval GetCurrentSchedulerTime() override { return QZTimeval{0, 0}; }

    QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t, const char*, const char*) override
    {
        // Only severity and code are kept; the user code and both texts are dropped.
        m_reports.push_back({unSeverity, ulCode});
        return QZR_OK;
    }
    IQZBuffer* GetErrorText(QZRESULT) override { return nullptr; }

    uint16_t GetStreamCount() override { return 1; }
    QZRESULT GetStream(uint16_t unIndex, IUnknown*& pStream) override
    {
        // The stream reaches IUnknown through two interfaces, so the cast has to name one of them.
        pStream = unIndex == 0 ? static_cast<IQZStream*>(m_pStream) : nullptr;
        if (pStream)
            pStream->AddRef();
        return pStream ? QZR_OK : QZR_FAIL;
    }

    // IUnknown is a base three times over. The path through IQZScheduler is the one QueryInterface
    // uses for IUnknown as well.
    IUnknown* Get() { return static_cast<IQZScheduler*>(this); }
    // The "Duration" the reader stored on the first stream, or -1.
    int64_t StoredDuration() const
    {
        uint32_t ulDuration = 0;
        if (m_pStream->m_ulStores == 0 || m_pStream->m_pProperties->GetPropertyULONG32("Duration", ulDuration) != QZR_OK)
            return -1;
        // The wider return type keeps -1 apart from every 32-bit duration.
        return ulDuration;
    }

    std::vector<AsfReaderTestReport> m_reports;

private:
    QZCommonClassFactory* m_pFactory;
    AsfReaderTestStream* m_pStream;
};

// Plain copies of a packet's fields, so records stay readable after the packet is gone. A packet
// without a buffer has size 0.
struct AsfReaderTestPacket {
    uint16_t group;
    uint32_t time;
    uint16_t rule;
    uint8_t flags;
    uint32_t size;
    bool lost;
};

// Records the reader's answers; with m_bAskAgain every packet of a group is followed by the
// next request of that group, made inside PacketReady as the engine does.
class AsfReaderTestResponse : public IQZFormatResponse {
public:
    virtual ~AsfReaderTestResponse()
    {
        QZReleaseAndNull(m_pFileHeader);
        for (IQZValues* pHeader : m_streamHeaders)
            pHeader->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFormatResponse), QZ_QI_ENTRY(IQZFormatResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT InitDone(QZRESULT status) override
    {
        m_initDone.push_back(status);
        return QZR_OK;
    }
    QZRESULT PacketReady(QZRESULT, IQZPacket* pPacket) override
    {
        // GetBuffer hands out a reference, which is released below once the size has been read.
        IQZBuffer* pBuffer = pPacket->GetBuffer();
        m_packets.push_back({pPacket->GetStreamNumber(), pPacket->GetTime(), pPacket->GetASMRuleNumber(),
                             pPacket->GetASMFlags(), pBuffer ? pBuffer->GetSize() : 0, pPacket->IsLost()});
        if (pBuffer)
            pBuffer->Release();
        // Runs after the packet is recorded and before the next request, so a test can clear
        // m_bAskAgain or act on the reader at a chosen packet and have it take effect at once.
        if (m_onPacket)
            m_onPacket(pPacket->GetStreamNumber());
        // This enters GetPacket again while the reader is still inside PacketReady. The chain for
        // a group ends when the reader does not deliver another packet.
        if (m_bAskAgain && m_pFormat)
            m_pFormat->GetPacket(pPacket->GetStreamNumber());
        return QZR_OK;
    }
    QZRESULT SeekDone(QZRESULT status) override
    {
        m_seekDone.push_back(status);
        return QZR_OK;
    }
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) override
    {
        // Every status is kept, also when no header comes with it; of the headers only the latest
        // is held.
        m_fileHeaderStatus.push_back(status);
        if (pHeader) {
            pHeader->AddRef();
            QZReleaseAndNull(m_pFileHeader);
            m_pFileHeader = pHeader;
        }
        return QZR_OK;
    }
    QZRESULT StreamHeaderReady(QZRESULT, IQZValues* pHeader) override
    {
        // The status is not kept, and a missing header adds no entry. The index in m_streamHeaders
        // is thus the order of arrival, equal to the group number only if every earlier group gave
        // a header.
        if (pHeader) {
            pHeader->AddRef();
            m_streamHeaders.push_back(pHeader);
        }
        return QZR_OK;
    }
    QZRESULT StreamDone(uint16_t unStreamNumber) override
    {
        m_streamDone.push_back(unStreamNumber);
        return QZR_OK;
    }

    std::vector<QZRESULT> m_initDone;
    std::vector<QZRESULT> m_fileHeaderStatus;
    std::vector<QZRESULT> m_seekDone;
    std::vector<uint16_t> m_streamDone;
    std::vector<AsfReaderTestPacket> m_packets;
    IQZValues* m_pFileHeader = nullptr;
    std::vector<IQZValues*> m_streamHeaders;
    bool m_bAskAgain = true;
    // Borrowed, without a reference. AsfReaderTestRun sets it and clears it again before it closes
    // the reader.
    IQZFileFormatObject* m_pFormat = nullptr;
    std::function<void(uint16_t)> m_onPacket;
};

// Gives ulMissing both for null values and for an absent key, so a test can tell a missing
// property from a stored 0.
inline uint32_t AsfReaderTestNumber(IQZValues* pValues, const char* pszKey, uint32_t ulMissing = 0xDEADBEEF)
{
    uint32_t ulValue = 0;
    return pValues && pValues->GetPropertyULONG32(pszKey, ulValue) == QZR_OK ? ulValue : ulMissing;
}

inline std::string AsfReaderTestText(IQZValues* pValues, const char* pszKey)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pValues || (pValues->GetPropertyCString(pszKey, pBuffer) != QZR_OK &&
                     pValues->GetPropertyBuffer(pszKey, pBuffer) != QZR_OK) || !pBuffer)
        return "<none>";
    std::string text(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
    pBuffer->Release();
    // One ending zero is taken off if there is one: the four bytes of "abc" with its terminator
    // give "abc", and a text stored without one is unchanged.
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// A missing property and an empty buffer both give an empty vector.
inline AsfByteVector AsfReaderTestBytes(IQZValues* pValues, const char* pszKey)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pValues || pValues->GetPropertyBuffer(pszKey, pBuffer) != QZR_OK || !pBuffer)
        return {};
    AsfByteVector bytes(pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize());
    pBuffer->Release();
    return bytes;
}

// A reader over a test file as the engine drives it: open, file header, stream headers, then
// packets of every group until each has ended.
class AsfReaderTestRun {
public:
    AsfReaderTestRun(AsfReaderTestFile* pFile, bool bDeferred) : m_pFile(pFile)
    {
        // The run takes its own reference, so a file just made with new can be passed in and is
        // given up again in the destructor.
        m_pFile->AddRef();
        m_pFile->m_bDeferred = bDeferred;
        m_pResponse->AddRef();
        m_pRequest->AddRef();
        m_pRequest->SetURL("file:///test.asf");
        IUnknown* pUnknown = nullptr;
        CASFFileFormatFile::QZCreateFFInstance(&pUnknown);
        // The way back from IUnknown has to go through the base it came from, IQZPlugin; a cast by
        // another base would give a wrong address. The reference from the creation is kept until
        // the destructor.
        m_pReader = static_cast<CASFFileFormatFile*>(static_cast<IQZPlugin*>(pUnknown));
        m_pReader->InitPlugin(m_pContext->Get());
        m_pResponse->m_pFormat = m_pReader;
    }
    explicit AsfReaderTestRun(const AsfByteVector& bytes, bool bDeferred = false)
        : AsfReaderTestRun(new AsfReaderTestFile(bytes), bDeferred)
    {
    }
    ~AsfReaderTestRun()
    {
        // Cleared first, so that a packet delivered during Close does not ask the closing reader
        // for more. The reader is then closed and released before the response, request, file and
        // context it was given.
        m_pResponse->m_pFormat = nullptr;
        m_pReader->Close();
        static_cast<IQZPlugin*>(m_pReader)->Release();
        m_pResponse->Release();
        m_pRequest->Release();
        m_pFile->Release();
        m_pContext->Release();
    }
    AsfReaderTestRun(const AsfReaderTestRun&) = delete;
    AsfReaderTestRun& operator=(const AsfReaderTestRun&) = delete;

    QZRESULT Open()
    {
        m_pReader->InitFileFormat(m_pRequest, m_pResponse, m_pFile);
        m_pFile->Pump();
        // QZR_NOTIMPL here means that the reader never called InitDone.
        return m_pResponse->m_initDone.empty() ? QZR_NOTIMPL : m_pResponse->m_initDone.back();
    }
    QZRESULT Header()
    {
        // Opens the file itself, so a test calls one of Open, Header and Headers, not one after
        // the other. A failed open shows up as QZR_NOTIMPL; Open gives the actual code.
        if (QZ_FAILED(Open()))
            return QZR_NOTIMPL;
        m_pReader->GetFileHeader();
        m_pFile->Pump();
        return m_pResponse->m_fileHeaderStatus.empty() ? QZR_NOTIMPL : m_pResponse->m_fileHeaderStatus.back();
    }
    // The file header and every stream header.
    QZRESULT Headers()
    {
        const QZRESULT res = Header();
        if (QZ_FAILED(res))
            return res;
        // No Pump follows, so a test finds only those headers that were handed out without waiting
        // for a held file answer.
        for (uint16_t g = 0; g < m_pReader->GetGroupCount(); ++g)
            m_pReader->GetStreamHeader(g);
        return QZR_OK;
    }
    // Asks every group that has not ended and pumps until nothing more comes.
    void Play()
    {
        // With direct answers and m_bAskAgain set, the first GetPacket may run through its whole
        // group before the loop reaches the next one. With m_bAskAgain off, one call of Play asks
        // for one packet per group.
        for (uint16_t g = 0; g < m_pReader->GetGroupCount(); ++g)
            m_pReader->GetPacket(g);
        m_pFile->Pump();
    }
    // The pointer is borrowed from the response and valid as long as the run; null stands for a
    // header that never came.
    IQZValues* StreamHeader(size_t g) const
    {
        return g < m_pResponse->m_streamHeaders.size() ? m_pResponse->m_streamHeaders[g] : nullptr;
    }

    AsfReaderTestFile* m_pFile;
    AsfReaderTestContext* m_pContext = new AsfReaderTestContext;
    AsfReaderTestResponse* m_pResponse = new AsfReaderTestResponse;
    CQZRequest* m_pRequest = new CQZRequest;
    CASFFileFormatFile* m_pReader = nullptr;

};
