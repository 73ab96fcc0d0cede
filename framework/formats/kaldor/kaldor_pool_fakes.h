// File objects of a pool of in-memory files, as a file system gives them: each answers the
// same-pool service (another file object of the same file system, named by the request the
// file-system manager then hands it), a stat (directories have mode 0x4000), a directory
// listing and a progressive-download status manager. New objects are handed out at once,
// later when the pool is pumped, or later in swapped order. A harness opens a Kaldor file
// format over the pool and plays it the way the engine does.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/formats/kaldor/kaldor_test_fakes.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/async_file_object_test_fake.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_dir_handler_interfaces.h"

class KaldorPoolFile;

// The state shared by all file objects of one test. Every KaldorPoolFile keeps a reference to its
// pool, so the pool has to outlive them.
struct KaldorFilePool {
    enum class Handout { kAtOnce, kLater, kLaterSwapped };

    ~KaldorFilePool()
    {
        pending.clear();
        // Gives back the reference that SetRequest took for this list.
        for (FakeAsyncFileObject* pFile : opened)
            pFile->Release();
    }
    // Gives every waiting answer, of the pool and of the files, until none is left.
    void Pump()
    {
        // An answer may queue further answers, in the pool or in a file, so the rounds go on until
        // a whole one has moved nothing.
        for (bool moved = true; moved;) {
            moved = false;
            while (!pending.empty()) {
                std::function<void()> answer;
                // With A and then B waiting, the swapped order gives B first and the plain order
                // A. The answer is taken out of the queue before it runs, because running it may
                // add to the queue.
                if (handout == Handout::kLaterSwapped) {
                    answer = std::move(pending.back());
                    pending.pop_back();
                } else {
                    answer = std::move(pending.front());
                    pending.pop_front();
                }
                answer();
                moved = true;
            }
            // Goes by index and reads the size again each time, since an answer may open another
            // file and make the vector move its elements.
            for (size_t i = 0; i < opened.size(); ++i)
                while (opened[i]->AnswerNext())
                    moved = true;
        }
    }

    // The key is the exact text of the request's URL; SetRequest looks it up without changing it.
    std::map<std::string, KaldorByteVector> files;
    // The key is the directory's name, and the values are bare entry names without the path.
    std::map<std::string, std::vector<std::string>> directories;
    Handout handout = Handout::kAtOnce;
    std::deque<std::function<void()>> pending;
    // Every in-memory file opened, in order.
    std::vector<FakeAsyncFileObject*> opened;
    // The numbered open (from 1) fails its Init.
    size_t failingInit = 0;
    // The numbered seek of every file fails.
    size_t failingSeek = 0;
    QZRESULT dirInitStatus = QZR_OK;
    bool readDirFails = false;
    // Goes up with each Init of a file that exists in the pool, and is the count that failingInit
    // is compared with. It starts at 1 for the first Init, so a failingInit of 0 never matches.
    size_t handedOut = 0;
};

// Stands for either a file or a directory, depending on the name in its request. The reading
// itself is passed on to an inner in-memory file, which exists only when the pool has bytes under
// that name.
class KaldorPoolFile : public IQZFileObject,
                       public IQZRequestHandler,
                       public IQZGetFileFromSamePool,
                       public IQZFileStat,
                       public IQZDirHandler,
                       public IQZPDStatusMgr {
public:
    // Gives the caller an object with one reference, its name already set by way of a request,
    // just as the file-system manager would do it.
    static KaldorPoolFile* Make(KaldorFilePool& pool, IUnknown* pContext, const std::string& name)
    {
        auto* pFile = new KaldorPoolFile(pool);
        pFile->AddRef();
        IQZRequest* pRequest = nullptr;
        CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&pRequest), pContext);
        pRequest->SetURL(name.c_str());
        pFile->SetRequest(pRequest);
        pRequest->Release();
        return pFile;
    }
    virtual ~KaldorPoolFile()
    {
        // Observers that were not removed still hold the reference taken in AddObserver.
        for (IQZPDStatusObserver* pObserver : observers)
            pObserver->Release();
        QZReleaseAndNull(m_pRequest);
        QZReleaseAndNull(m_pDirResponse);
        QZReleaseAndNull(m_pInner);
    }
    // A copy would release the same raw pointers a second time.
    KaldorPoolFile(const KaldorPoolFile&) = delete;
    KaldorPoolFile& operator=(const KaldorPoolFile&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // These two interfaces are the inner file's own, so without an inner file they are not in
        // the table below and are not found.
        if (m_pInner && (IsEqualGUID(iid, IID_IQZFileObject2) || IsEqualGUID(iid, IID_IQZAdvise)))
            return m_pInner->QueryInterface(iid, out);
        // Built anew on each call, because SetRequest can change the name and with it whether the
        // object is a directory. For a plain file the IQZDirHandler entry holds null.
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFileObject),
                                            QZ_QI_ENTRY(IQZRequestHandler),
                                            QZ_QI_ENTRY(IQZGetFileFromSamePool),
                                            QZ_QI_ENTRY(IQZFileStat),
                                            {&IID_IQZDirHandler, IsDirectory() ? static_cast<IQZDirHandler*>(this) : nullptr},
                                            QZ_QI_ENTRY(IQZPDStatusMgr),
                                            QZ_QI_UNKNOWN_ENTRY(IQZFileObject)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // IQZFileObject
    QZRESULT Init(uint32_t ulFlags, IQZFileResponse* pResponse) override
    {
        // A name without bytes is reported from within the call, before Init returns; nothing
        // waits for a Pump.
        if (!m_pInner)
            return pResponse->InitDone(QZR_DOC_MISSING);
        // Only the Init whose number matches fails. With failingInit = 2 the first file opens, the
        // second fails and the third opens again.
        if (++m_pool.handedOut == m_pool.failingInit)
            m_pInner->m_initStatus = QZR_FAIL;
        return m_pInner->Init(ulFlags, pResponse);
    }
    QZRESULT GetFilename(const char*& pszFileName) override
    {
        // Points into m_name, so the text holds only until the next SetRequest or the end of this
        // object.
        pszFileName = m_name.c_str();
        return QZR_OK;
    }
    // Closing works without an inner file, whereas Read and Seek then refuse with QZR_UNEXPECTED.
    QZRESULT Close() override { return m_pInner ? m_pInner->Close() : QZR_OK; }
    QZRESULT Read(uint32_t ulCount) override { return m_pInner ? m_pInner->Read(ulCount) : QZR_UNEXPECTED; }
    QZRESULT Write(IQZBuffer*) override { return QZR_NOTIMPL; }
    // No advice on anything.
    QZRESULT Advise(uint32_t) override { return QZR_FAIL; }
    QZRESULT Seek(uint32_t ulOffset, bool bRelative) override
    {
        return m_pInner ? m_pInner->Seek(ulOffset, bRelative) : QZR_UNEXPECTED;
    }

    // IQZRequestHandler: the request's URL names the file.
    QZRESULT SetRequest(IQZRequest* pRequest) override
    {
        // The new request is taken before the old one is let go, as both may be the same object.
        if (pRequest)
            pRequest->AddRef();
        QZReleaseAndNull(m_pRequest);
        m_pRequest = pRequest;
        const char* pszURL = nullptr;
        if (m_pRequest)
            m_pRequest->GetURL(pszURL);
        m_name = pszURL ? pszURL : "";
        // The inner file of an earlier name goes first; if the new name is unknown, the object is
        // left without one.
        QZReleaseAndNull(m_pInner);
        auto it = m_pool.files.find(m_name);
        if (it != m_pool.files.end()) {
            m_pInner = FakeAsyncFileObject::Make(m_name, it->second);
            // Copied once, here. A later change of the pool's failingSeek reaches only files whose
            // request is set after it.
            m_pInner->m_failingSeek = m_pool.failingSeek;
            // Two references are held, one for this object and one for the pool's list, so a test
            // can still look at an opened file after this object is gone.
            m_pInner->AddRef();
            m_pool.opened.push_back(m_pInner);
        }
        // An unknown name is accepted here, and Init is what reports it as missing.
        return QZR_OK;
    }
    QZRESULT GetRequest(IQZRequest*& pRequest) override
    {
        pRequest = m_pRequest;
        // The caller gets a reference of its own and has to release it.
        if (pRequest)
            pRequest->AddRef();
        return pRequest ? QZR_OK : QZR_FAIL;
    }

    // IQZGetFileFromSamePool
    QZRESULT GetFileObjectFromPool(IQZGetFileFromSamePoolResponse* pResponse) override
    {
        // The new object has no name and no bytes until the receiver sets a request on it.
        auto* pNew = new KaldorPoolFile(m_pool);
        pNew->AddRef();
        // The response may have to wait in the queue, so it is kept alive until the answer has
        // run.
        pResponse->AddRef();
        // The answer gives up both references it holds, so it must run exactly once. A receiver
        // that wants to keep the file object has to take its own reference during FileObjectReady.
        auto answer = [pNew, pResponse] {
            pResponse->FileObjectReady(QZR_OK, static_cast<IQZFileObject*>(pNew));
            pResponse->Release();
            pNew->Release();
        };
        // With kAtOnce the receiver hears FileObjectReady before this call has returned to it.
        if (m_pool.handout == KaldorFilePool::Handout::kAtOnce)
            answer();
        else
            m_pool.pending.push_back(answer);
        return QZR_OK;
    }

    // IQZFileStat
    QZRESULT Stat(IQZFileStatResponse* pResponse) override
    {
        // A directory has no inner file and so reports size 0. Every name that is not a directory
        // gets mode 0x8000, including one the pool does not know.
        const uint32_t ulSize = m_pInner ? uint32_t(m_pInner->FileSize()) : 0;
        return pResponse->StatDone(QZR_OK, ulSize, 0, 0, 0, IsDirectory() ? 0x4000 : 0x8000);
    }

    // IQZDirHandler
    QZRESULT InitDirHandler(IQZDirHandlerResponse* pResponse) override
    {
        // Taken before the old response is released, in case it is the same one.
        pResponse->AddRef();
        QZReleaseAndNull(m_pDirResponse);
        m_pDirResponse = pResponse;
        // Each InitDirHandler starts the listing again from the first entry.
        m_unNextEntry = 0;
        // Answers from within the call, with the status the test chose.
        return m_pDirResponse->InitDirHandlerDone(m_pool.dirInitStatus);
    }
    QZRESULT CloseDirHandler() override
    {
        QZReleaseAndNull(m_pDirResponse);
        return QZR_OK;
    }
    QZRESULT MakeDir() override { return QZR_NOTIMPL; }
    QZRESULT ReadDir() override
    {
        // This failure is told by the return value alone, and ReadDirDone is not called.
        if (m_pool.readDirFails || !m_pDirResponse)
            return QZR_FAIL;
        const std::vector<std::string>& entries = m_pool.directories[m_name];
        IQZDirHandlerResponse* pResponse = m_pDirResponse;
        // The response may close the handler from within ReadDirDone, which clears m_pDirResponse.
        // The extra reference keeps it alive until the call is over.
        pResponse->AddRef();
        if (m_unNextEntry < entries.size()) {
            // Moves on before the callback, so a ReadDir made from within ReadDirDone gets the
            // next entry and not the same one.
            const std::string& entry = entries[m_unNextEntry++];
            auto* pName = new CQZBuffer;
            pName->AddRef();
            // The size takes in the ending zero: "clip.150" is handed over as 9 bytes.
            pName->Set(reinterpret_cast<const uint8_t*>(entry.c_str()), uint32_t(entry.size() + 1));
            pResponse->ReadDirDone(QZR_OK, pName);
            pName->Release();
        } else {
            // The end of the listing is a ReadDirDone with QZR_FAIL and no name, while ReadDir
            // itself still returns QZR_OK.
            pResponse->ReadDirDone(QZR_FAIL, nullptr);
        }
        pResponse->Release();
        return QZR_OK;
    }

    // IQZPDStatusMgr
    QZRESULT AddObserver(IQZPDStatusObserver* pObserver) override
    {
        // Duplicates are not filtered: an observer added twice is stored and referenced twice, and
        // RemoveObserver takes out one of them.
        pObserver->AddRef();
        observers.push_back(pObserver);
        return QZR_OK;
    }
    QZRESULT RemoveObserver(IQZPDStatusObserver* pObserver) override
    {
        auto it = std::find(observers.begin(), observers.end(), pObserver);
        // An observer that is not in the list is ignored, and the call still succeeds.
        if (it != observers.end()) {
            observers.erase(it);
            pObserver->Release();
        }
        return QZR_OK;
    }
    QZRESULT SetStatusUpdateGranularityMsec(uint32_t ulMs) override
    {
        granularity = ulMs;
        return QZR_OK;
    }

    bool IsDirectory() const { return m_pool.directories.count(m_name) != 0; }
    FakeAsyncFileObject* Inner() const { return m_pInner; }

    // Public, so that a test can call the observers as the file system would and see when the
    // format has left the list.
    std::vector<IQZPDStatusObserver*> observers;
    uint32_t granularity = 0;

private:
    explicit KaldorPoolFile(KaldorFilePool& pool) : m_pool(pool) {}

    KaldorFilePool& m_pool;
    std::string m_name;
    IQZRequest* m_pRequest = nullptr;
    FakeAsyncFileObject* m_pInner = nullptr;
    IQZDirHandlerResponse* m_pDirResponse = nullptr;
    size_t m_unNextEntry = 0;
};

// Records what the file format reports to its progressive-download observers.
class KaldorRecordingObserver : public IQZPDStatusObserver {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPDStatusObserver), QZ_QI_ENTRY(IQZPDStatusObserver)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return ++m_refs; }
    // Never deletes the object. Tests keep observers on the stack and read m_refs to see whether
    // the format has let go.
    uint32_t Release() override { return --m_refs; }

    QZRESULT OnDownloadProgress(IUnknown*, uint32_t ulDuration, uint32_t ulBytes, int32_t) override
    {
        // The duration comes first and the bytes second: 900 ms at 4096 bytes gives "progress 900
        // 4096". The last argument is not recorded.
        calls.push_back("progress " + std::to_string(ulDuration) + " " + std::to_string(ulBytes));
        return QZR_OK;
    }
    QZRESULT OnTotalDurChanged(IUnknown*, uint32_t ulDuration) override
    {
        // An unknown duration of 0xFFFFFFFF shows up as "total 4294967295".
        calls.push_back("total " + std::to_string(ulDuration));
        return QZR_OK;
    }
    QZRESULT OnDownloadComplete(IUnknown*) override
    {
        calls.push_back("complete");
        return QZR_OK;
    }
    QZRESULT SrcClaimsSeekSupport(IUnknown*, bool bSeek) override
    {
        calls.push_back(bSeek ? "seekable" : "not seekable");
        return QZR_OK;
    }
    QZRESULT OnDownloadPause(IUnknown*) override
    {
        calls.push_back("pause");
        return QZR_OK;
    }
    QZRESULT OnDownloadResume(IUnknown*) override
    {
        calls.push_back("resume");
        return QZR_OK;
    }

    std::vector<std::string> calls;
    uint32_t m_refs = 0;
};

// Opens a Kaldor file format over a file of the pool and plays it as the engine does: file
// header, stream headers, then every stream asks for its next packet once the last has come.
struct KaldorPoolHarness {
    explicit KaldorPoolHarness(const KaldorByteVector& bytes, const std::string& name = "media/movie.kd")
    {
        // The bytes must be in the pool before Start, because the name is looked up as soon as the
        // file object is made.
        pool.files[name] = bytes;
        Start(name);
    }
    // For tests that fill the pool first and then call Start themselves.
    KaldorPoolHarness() = default;
    void Start(const std::string& name)
    {
        context = new KaldorTestContext;
        context->AddRef();
        file = KaldorPoolFile::Make(pool, static_cast<IQZErrorMessages*>(context), name);
        IUnknown* pUnknown = nullptr;
        EXPECT_EQ(KDFF_QZCREATEINSTANCE(&pUnknown), QZR_OK);
        // The way down goes through IQZPlugin, since IUnknown is reached through more than one
        // base and the compiler needs to be told which.
        format = static_cast<CKaldorFileFormat*>(static_cast<IQZPlugin*>(pUnknown));
        EXPECT_EQ(format->InitPlugin(static_cast<IQZErrorMessages*>(context)), QZR_OK);
    }
    ~KaldorPoolHarness()
    {
        // Without Start there is nothing to close or release.
        if (!format)
            return;
        // The format is closed and released before its file, and the context goes last. The pool
        // is a member and still exists while all of them are let go.
        format->Close();
        static_cast<IQZPlugin*>(format)->Release();
        file->Release();
        QZReleaseAndNull(request);
        context->Release();
    }
    KaldorPoolHarness(const KaldorPoolHarness&) = delete;
    KaldorPoolHarness& operator=(const KaldorPoolHarness&) = delete;

    // A request whose headers hold the given texts.
    void SetRequestHeaders(const std::map<std::string, std::string>& headers)
    {
        IQZValues* pValues = nullptr;
        CreateValuesCCF(pValues, static_cast<IQZErrorMessages*>(context));
        for (const auto& [name, value] : headers)
            SetCStringPropertyCCF(pValues, name.c_str(), value.c_str(), static_cast<IQZErrorMessages*>(context));
        QZReleaseAndNull(request);
        CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&request), static_cast<IQZErrorMessages*>(context));
        request->SetURL(url.c_str());
        request->SetRequestHeaders(pValues);
        pValues->Release();
    }
    // The status of InitDone, or 1 when none came.
    QZRESULT Open()
    {
        const QZRESULT res = format->InitFileFormat(request, &response, file);
        // A refusal by the call itself is returned as it is, without pumping or waiting for
        // InitDone.
        if (QZ_FAILED(res))
            return res;
        pool.Pump();
        return response.inits.empty() ? 1 : response.inits.back();
    }
    // The file header and every stream header.
    void Headers()
    {
        EXPECT_EQ(format->GetFileHeader(), QZR_OK);
        // The count is taken before the pump. For plain audio it is therefore 0, and no stream
        // header is asked for, unless the file header has already come.
        for (uint16_t s = 0; s < Streams(); ++s)
            format->GetStreamHeader(s);
        pool.Pump();
    }
    // The container's stream count; for a plain audio file the file header's.
    uint16_t Streams() const
    {
        if (!format->IsPlainAudio())
            return format->StreamCount();
        uint32_t ulCount = 0;
        return FileHeader() && QZ_SUCCEEDED(FileHeader()->GetPropertyULONG32("StreamCount", ulCount)) ? uint16_t(ulCount)
                                                                                                        : 0;
    }
    // Both getters lend a pointer that belongs to the response, so the caller must not release it.
    // The latest file header counts, in case there were several.
    IQZValues* FileHeader() const { return response.fileHeaders.empty() ? nullptr : response.fileHeaders.back().values.get(); }
    IQZValues* StreamHeader(size_t i) const
    {
        return i < response.streamHeaders.size() ? response.streamHeaders[i].values.get() : nullptr;
    }
    // Asks the streams for packets until each is done or maxPackets more have come.
    void Play(size_t maxPackets = 100000)
    {
        const uint16_t count = Streams();
        // Only grows or cuts the list. Flags left by an earlier Play stay, so a request still
        // unanswered is not made a second time.
        asked.resize(count, false);
        size_t seenPackets = response.packets.size();
        size_t seenDone = response.done.size();
        // Counts from what is already there: after 3 packets, Play(2) stops at 5. The limit is
        // checked between requests and not during a pump, so one pump may go past it.
        const size_t limit = seenPackets + maxPackets;
        // Also ends when a round brings neither a packet nor a finished stream, so a format that
        // falls silent does not hang the test.
        for (bool moved = true; moved && response.packets.size() < limit;) {
            moved = false;
            for (uint16_t s = 0; s < count && response.packets.size() < limit; ++s) {
                if (!asked[s] && !IsDone(s)) {
                    asked[s] = true;
                    format->GetPacket(s);
                }
            }
            pool.Pump();
            // A packet answers its stream's request, so that stream may ask again in the next
            // round.
            for (; seenPackets < response.packets.size(); ++seenPackets, moved = true)
                asked[response.packets[seenPackets].stream] = false;
            for (; seenDone < response.done.size(); ++seenDone, moved = true)
                asked[response.done[seenDone]] = false;
        }
    }
    bool IsDone(uint16_t s) const { return std::count(response.done.begin(), response.done.end(), s) != 0; }
    QZRESULT SeekTo(uint32_t ulTime)
    {
        // Forgets what came before, so that Delivered and IsDone speak only of the time after the
        // seek.
        response.packets.clear();
        response.done.clear();
        // Play would not ask again for a stream still marked as waiting, so the marks are dropped
        // along with the old packets.
        asked.assign(asked.size(), false);
        const size_t before = response.seeks.size();
        format->Seek(ulTime);
        pool.Pump();
        // The older seeks stay in the list, so a new answer is known by the list having grown; 1
        // means that none came.
        return response.seeks.size() > before ? response.seeks.back() : 1;
    }
    std::vector<std::pair<uint16_t, uint32_t>> Delivered() const
    {
        std::vector<std::pair<uint16_t, uint32_t>> out;
        for (const auto& p : response.packets)
            out.emplace_back(p.stream, p.time);
        return out;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& m : context->reports)
            out.push_back(m.text);
        return out;
    }

    // Declared first and so destroyed last among the members.
    KaldorFilePool pool;
    std::string url = "http://host/media/movie.kd";
    KaldorTestContext* context = nullptr;
    KaldorPoolFile* file = nullptr;
    CKaldorFileFormat* format = nullptr;
    IQZRequest* request = nullptr;
    KaldorTestResponse response;
    // Per stream, whether a request is out that has had neither a packet nor an end as its answer.
    std::vector<bool> asked;
};

// Header values as text and numbers ("" / 0xFFFFFFFF when absent).
inline std::string KaldorHeaderText(IQZValues* pValues, const char* pszName, bool bBuffer = false)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pValues || QZ_FAILED(bBuffer ? pValues->GetPropertyBuffer(pszName, pBuffer)
                                      : pValues->GetPropertyCString(pszName, pBuffer)) ||
        !pBuffer)
        return "<none>";
    // Ends at the first zero or at the buffer's size, whichever comes first: the 4 bytes "abc"
    // plus zero give "abc", and so do 3 bytes without a zero.
    std::string text(reinterpret_cast<const char*>(pBuffer->GetBuffer()),
                     strnlen(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize()));
    pBuffer->Release();
    return text;
}

inline uint32_t KaldorHeaderNumber(IQZValues* pValues, const char* pszName)
{
    uint32_t ulValue = 0xFFFFFFFF;
    // A stored value of 0xFFFFFFFF cannot be told from an absent one.
    if (!pValues || QZ_FAILED(pValues->GetPropertyULONG32(pszName, ulValue)))
        return 0xFFFFFFFF;
    return ulValue;
}

// A multi-rate file: physical streams, each with its own DATA chunk and index, the logical
// streams over them, and optionally a "logical-fileinfo" record. Stream numbers are given in
// the MDPRs; the logical records' data offsets are filled in.
struct KaldorMultiRateFile {
    struct Logical {
        KaldorMdprFields mdpr;
        KaldorLogicalStreamFields record;
    };
    // Their order matters: Write puts them in front of the logical streams and cuts the list back
    // to this many.
    std::vector<KaldorMdprFields> physical;
    std::vector<KaldorPacket> packets;
    std::vector<Logical> logical;
    std::vector<KaldorNameValue> fileInfo;
    uint16_t fileInfoNumber = 0;
    std::optional<std::vector<std::string>> content;

    // Writes the file twice. The logical records need the offsets of the DATA chunks, and those
    // are known only once the file has been laid out.
    KaldorByteVector Write()
    {
        KaldorFileWriter w;
        w.dataPerStream = true;
        w.content = content;
        for (const KaldorMdprFields& mdpr : physical)
            w.streams.push_back({mdpr, true});
        w.packets = packets;
        auto logicalStreams = [&] {
            // Drops the logical streams of the first pass, so that the second call replaces them
            // and does not add them again.
            w.streams.resize(physical.size());
            for (const Logical& l : logical) {
                KaldorMdprFields mdpr = l.mdpr;
                mdpr.typeSpecific = KaldorLogicalStreamRecord(l.record);
                w.streams.push_back({mdpr, false});
            }
            // The record is left out altogether when there are no properties for it.
            if (!fileInfo.empty()) {
                KaldorMdprFields info;
                info.streamNumber = fileInfoNumber;
                info.mimeType = "logical-fileinfo";
                KaldorLogicalStreamFields record;
                record.properties = fileInfo;
                info.typeSpecific = KaldorLogicalStreamRecord(record);
                w.streams.push_back({info, false});
            }
        };
        logicalStreams();
        // These bytes are thrown away; the call is made for the streamDataOffsets it fills in.
        w.Write();
        for (Logical& l : logical) {
            // Cleared first, so that calling Write again on the same object does not pile up
            // offsets.
            l.record.dataOffsets.clear();
            // One offset for each physical stream, in the order of physicalStreams, looked up by
            // stream number.
            for (uint16_t number : l.record.physicalStreams)
                l.record.dataOffsets.push_back(w.streamDataOffsets[number]);
        }
        logicalStreams();
        return w.Write();
    }
};
