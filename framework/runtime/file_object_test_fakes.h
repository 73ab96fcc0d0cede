// Stand-ins for the file objects and file systems of the local and HTTP file-system plug-ins:
// a file object over bytes held in memory (answering at once, or when the test says) and a
// file system making such objects; a local file system whose file objects read through the
// data files of QZDataFileFactory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_data_file_factory.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/plugin_info_stand_in.h"

// A file object over bytes. Init and Read answer before they return; a read asks for the bytes
// from the position on, cut to what is there. Reads can be made to fail by number (1 is the
// first read), and Init can be left unanswered. The same-pool service makes a sibling over the same bytes, answered at once or
// when the test calls AnswerPool.
class FakeBytesFileObject : public IQZFileObject, public IQZRequestHandler, public IQZGetFileFromSamePool {
public:
    FakeBytesFileObject(std::string name, std::vector<uint8_t> bytes, bool bHasRequestHandler = true)
        : m_name(std::move(name)), m_bytes(std::move(bytes)), m_bHasRequestHandler(bHasRequestHandler)
    {
    }
    virtual ~FakeBytesFileObject()
    {
        if (m_pResponse)
            m_pResponse->Release();
        if (m_pRequest)
            m_pRequest->Release();
        if (m_pPoolResponse)
            m_pPoolResponse->Release();
    }
    FakeBytesFileObject(const FakeBytesFileObject&) = delete;
    FakeBytesFileObject& operator=(const FakeBytesFileObject&) = delete;

    static FakeBytesFileObject* Make(std::string name, std::vector<uint8_t> bytes, bool bHasRequestHandler = true)
    {
        auto* pObject = new FakeBytesFileObject(std::move(name), std::move(bytes), bHasRequestHandler);
        pObject->AddRef();
        return pObject;
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {
            QZ_QI_ENTRY(IQZFileObject),
            {&IID_IQZRequestHandler, m_bHasRequestHandler ? static_cast<IQZRequestHandler*>(this) : nullptr},
            {&IID_IQZGetFileFromSamePool, m_bOffersPool ? static_cast<IQZGetFileFromSamePool*>(this) : nullptr},
            QZ_QI_UNKNOWN_ENTRY(IQZFileObject)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Init(uint32_t ulFlags, IQZFileResponse* pResponse) override
    {
        m_ulInitFlags = ulFlags;
        if (pResponse)
            pResponse->AddRef();
        if (m_pResponse)
            m_pResponse->Release();
        m_pResponse = pResponse;
        m_ulPosition = 0;
        if (m_pResponse && !m_bSilentInit)
            m_pResponse->InitDone(m_initStatus);
        return QZR_OK;
    }
    QZRESULT GetFilename(const char*& pszFileName) override
    {
        pszFileName = m_name.empty() ? nullptr : m_name.c_str();
        return pszFileName ? QZR_OK : QZR_FAIL;
    }
    QZRESULT Close() override
    {
        if (m_pResponse)
            m_pResponse->CloseDone(QZR_OK);
        return QZR_OK;
    }
    QZRESULT Read(uint32_t ulCount) override
    {
        m_reads.push_back(ulCount);
        if (!m_pResponse)
            return QZR_UNEXPECTED;
        if (m_reads.size() == m_ulFailingRead)
            return m_pResponse->ReadDone(QZR_FAIL, nullptr);
        const uint32_t ulLeft = uint32_t(m_bytes.size()) - m_ulPosition;
        const uint32_t ulGiven = std::min(ulCount, ulLeft);
        auto* pBuffer = new CQZBuffer(m_bytes.data() + m_ulPosition, ulGiven, false);
        pBuffer->AddRef();
        m_ulPosition += ulGiven;
        m_pResponse->ReadDone(QZR_OK, pBuffer);
        pBuffer->Release();
        return QZR_OK;
    }
    QZRESULT Write(IQZBuffer*) override { return QZR_NOTIMPL; }
    // No advice on anything.
    QZRESULT Advise(uint32_t) override { return QZR_FAIL; }
    QZRESULT Seek(uint32_t ulOffset, bool bRelative) override
    {
        m_ulPosition = std::min<uint32_t>(uint32_t(m_bytes.size()), bRelative ? m_ulPosition + ulOffset : ulOffset);
        if (m_pResponse)
            m_pResponse->SeekDone(QZR_OK);
        return QZR_OK;
    }

    QZRESULT SetRequest(IQZRequest* pRequest) override
    {
        if (pRequest)
            pRequest->AddRef();
        if (m_pRequest)
            m_pRequest->Release();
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

    QZRESULT GetFileObjectFromPool(IQZGetFileFromSamePoolResponse* pResponse) override
    {
        if (!pResponse || m_poolAnswer == QZR_NOTIMPL)
            return QZR_FAIL;
        pResponse->AddRef();
        if (m_pPoolResponse)
            m_pPoolResponse->Release();
        m_pPoolResponse = pResponse;
        if (!m_bAnswerPoolLater)
            AnswerPool();
        return QZR_OK;
    }
    // Answers the pending same-pool request with a sibling (or none when the answer fails).
    void AnswerPool()
    {
        IQZGetFileFromSamePoolResponse* pResponse = m_pPoolResponse;
        m_pPoolResponse = nullptr;
        if (!pResponse)
            return;
        FakeBytesFileObject* pSibling =
            QZ_SUCCEEDED(m_poolAnswer) ? Make(m_name, m_bytes, m_bSiblingHasRequestHandler) : nullptr;
        m_pLastSibling = pSibling;
        pResponse->FileObjectReady(m_poolAnswer, pSibling ? static_cast<IQZFileObject*>(pSibling) : nullptr);
        if (pSibling)
            pSibling->Release();
        pResponse->Release();
    }

    // The URL of the request handed over, or "" without one.
    std::string RequestURL() const
    {
        const char* pszURL = nullptr;
        if (m_pRequest)
            m_pRequest->GetURL(pszURL);
        return pszURL ? pszURL : "";
    }

    QZRESULT m_initStatus = QZR_OK;
    // Init keeps the response and answers nothing.
    bool m_bSilentInit = false;
    size_t m_ulFailingRead = 0;
    bool m_bOffersPool = true;
    bool m_bAnswerPoolLater = false;
    bool m_bSiblingHasRequestHandler = true;
    // QZR_NOTIMPL refuses the pool request; a failure answers it without an object.
    QZRESULT m_poolAnswer = QZR_OK;
    uint32_t m_ulInitFlags = 0;
    std::vector<uint32_t> m_reads;
    // The sibling last handed to a pool receiver (not held).
    FakeBytesFileObject* m_pLastSibling = nullptr;

private:
    std::string m_name;
    std::vector<uint8_t> m_bytes;
    bool m_bHasRequestHandler;
    uint32_t m_ulPosition = 0;
    IQZFileResponse* m_pResponse = nullptr;
    IQZRequest* m_pRequest = nullptr;
    IQZGetFileFromSamePoolResponse* m_pPoolResponse = nullptr;
};

// What a file-system plug-in instance was asked; shared by the instances a test makes so that
// it outlives them.
struct FakeFileSystemLog {
    std::vector<IUnknown*> contexts;
    // "BasePath" of the options each InitFileSystem received ("-" for no options).
    std::vector<std::string> basePaths;
    std::vector<FakeBytesFileObject*> files;
};

// A file-system plug-in whose file objects are FakeBytesFileObjects named "file.bin" over the
// given bytes.
class FakeFileSystem : public IQZPlugin, public IQZFileSystemObject {
public:
    FakeFileSystem(FakeFileSystemLog& log, std::vector<uint8_t> bytes) : m_log(log), m_bytes(std::move(bytes)) {}
    virtual ~FakeFileSystem() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZFileSystemObject),
                                            QZ_QI_UNKNOWN_ENTRY(IQZPlugin)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown* pContext) override
    {
        m_log.contexts.push_back(pContext);
        return m_initPluginResult;
    }
    QZ_TEST_FILE_SYSTEM_INFO("fake", "file")
    QZRESULT InitFileSystem(IQZValues* pOptions) override
    {
        std::string basePath = "-";
        IQZBuffer* pBase = nullptr;
        if (pOptions && pOptions->GetPropertyBuffer("BasePath", pBase) == QZR_OK && pBase) {
            basePath = reinterpret_cast<const char*>(pBase->GetBuffer());
            pBase->Release();
        } else if (pOptions) {
            basePath = "";
        }
        m_log.basePaths.push_back(basePath);
        return QZR_OK;
    }
    QZRESULT CreateFile(IUnknown*& pFileObject) override
    {
        pFileObject = nullptr;
        if (QZ_FAILED(m_createResult))
            return m_createResult;
        FakeBytesFileObject* pFile = FakeBytesFileObject::Make("file.bin", m_bytes, m_bFilesHaveRequestHandler);
        m_log.files.push_back(pFile);
        pFileObject = static_cast<IQZFileObject*>(pFile);
        return QZR_OK;
    }

    QZRESULT m_initPluginResult = QZR_OK;
    QZRESULT m_createResult = QZR_OK;
    bool m_bFilesHaveRequestHandler = true;

private:
    FakeFileSystemLog& m_log;
    std::vector<uint8_t> m_bytes;
};

// The local file-system plug-in: its file objects share one memory-map manager.
class FakeLocalFileSystem : public IQZPlugin, public IQZFileSystemObject {
public:
    FakeLocalFileSystem() = default;
    virtual ~FakeLocalFileSystem()
    {
        if (m_pManager)
            m_pManager->Release();
        if (m_pContext)
            m_pContext->Release();
    }
    FakeLocalFileSystem(const FakeLocalFileSystem&) = delete;
    FakeLocalFileSystem& operator=(const FakeLocalFileSystem&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZFileSystemObject),
                                            QZ_QI_UNKNOWN_ENTRY(IQZPlugin)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown* pContext) override
    {
        if (pContext)
            pContext->AddRef();
        if (m_pContext)
            m_pContext->Release();
        m_pContext = pContext;
        return QZR_OK;
    }
    QZ_TEST_FILE_SYSTEM_INFO("fake-local", "file")
    QZRESULT InitFileSystem(IQZValues*) override { return QZR_OK; }
    QZRESULT CreateFile(IUnknown*& pFileObject) override;

    IUnknown* Context() const { return m_pContext; }
    // The manager the data-file factory fills for the first mapped file.
    MemoryMapManager*& Manager() { return m_pManager; }

private:
    IUnknown* m_pContext = nullptr;
    MemoryMapManager* m_pManager = nullptr;
};

// A local file object: its request's URL names the data file, made by QZDataFileFactory (a
// descriptor window for "fd://" URLs, which get the request too, else a memory-mapped file
// bound to the URL). Every operation answers before it returns.
class FakeLocalFileObject : public IQZFileObject, public IQZRequestHandler {
public:
    static constexpr uint32_t kMaxRead = 0xFFFFF;

    explicit FakeLocalFileObject(FakeLocalFileSystem* pFileSystem) : m_pFileSystem(pFileSystem)
    {
        m_pFileSystem->AddRef();
    }
    virtual ~FakeLocalFileObject()
    {
        if (m_pDataFile)
            m_pDataFile->Release();
        if (m_pRequest)
            m_pRequest->Release();
        if (m_pResponse)
            m_pResponse->Release();
        m_pFileSystem->Release();
    }
    FakeLocalFileObject(const FakeLocalFileObject&) = delete;
    FakeLocalFileObject& operator=(const FakeLocalFileObject&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFileObject), QZ_QI_ENTRY(IQZRequestHandler),
                                            QZ_QI_UNKNOWN_ENTRY(IQZFileObject)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT SetRequest(IQZRequest* pRequest) override
    {
        const char* pszURL = nullptr;
        if (!pRequest || QZ_FAILED(pRequest->GetURL(pszURL)) || !pszURL)
            return QZR_INVALID_PARAMETER;
        pRequest->AddRef();
        if (m_pRequest)
            m_pRequest->Release();
        m_pRequest = pRequest;
        m_url = pszURL;
        const bool bDescriptor = m_url.rfind("fd://", 0) == 0;
        auto* pFactory = new QZDataFileFactory;
        pFactory->AddRef();
        IQZDataFile* pDataFile = nullptr;
        QZRESULT res = pFactory->CreateFileEx(pDataFile, m_pFileSystem->Context(), m_pFileSystem->Manager(), false,
                                              0, false, 0, bDescriptor);
        pFactory->Release();
        if (QZ_FAILED(res))
            return res;
        if (m_pDataFile)
            m_pDataFile->Release();
        m_pDataFile = pDataFile;
        if (!bDescriptor)
            return m_pDataFile->Bind(pszURL);
        IQZRequestHandler* pHandler = nullptr;
        res = m_pDataFile->QueryInterface(IID_IQZRequestHandler, reinterpret_cast<void**>(&pHandler));
        if (QZ_SUCCEEDED(res)) {
            res = pHandler->SetRequest(pRequest);
            pHandler->Release();
        }
        return res;
    }
    QZRESULT GetRequest(IQZRequest*& pRequest) override
    {
        pRequest = m_pRequest;
        if (pRequest)
            pRequest->AddRef();
        return pRequest ? QZR_OK : QZR_FAIL;
    }

    QZRESULT Init(uint32_t ulFlags, IQZFileResponse* pResponse) override
    {
        if (pResponse)
            pResponse->AddRef();
        if (m_pResponse)
            m_pResponse->Release();
        m_pResponse = pResponse;
        QZRESULT res = m_pDataFile ? m_pDataFile->Open(uint16_t(ulFlags)) : QZR_NOT_INITIALIZED;
        if (m_pResponse)
            m_pResponse->InitDone(res);
        return res;
    }
    // The last path segment of the URL, the whole URL for "fd://".
    QZRESULT GetFilename(const char*& pszFileName) override
    {
        const size_t slash = m_url.rfind('/');
        m_name = m_url.rfind("fd://", 0) == 0 || slash == std::string::npos ? m_url : m_url.substr(slash + 1);
        pszFileName = m_name.empty() ? nullptr : m_name.c_str();
        return pszFileName ? QZR_OK : QZR_FAIL;
    }
    QZRESULT Close() override
    {
        if (m_pDataFile)
            m_pDataFile->Close();
        if (m_pResponse)
            m_pResponse->CloseDone(QZR_OK);
        return QZR_OK;
    }
    QZRESULT Read(uint32_t ulCount) override
    {
        if (!m_pResponse)
            return QZR_UNEXPECTED;
        if (ulCount > kMaxRead || !m_pDataFile) {
            m_pResponse->ReadDone(QZR_FAIL, nullptr);
            return QZR_INVALID_PARAMETER;
        }
        IQZBuffer* pBuffer = nullptr;
        m_pDataFile->Read(&pBuffer, ulCount);
        m_pResponse->ReadDone(pBuffer ? QZR_OK : QZR_FAIL, pBuffer);
        if (pBuffer)
            pBuffer->Release();
        return QZR_OK;
    }
    QZRESULT Write(IQZBuffer* pBuffer) override
    {
        const bool bWritten = m_pDataFile && pBuffer && m_pDataFile->Write(pBuffer) == pBuffer->GetSize();
        if (m_pResponse)
            m_pResponse->WriteDone(bWritten ? QZR_OK : QZR_FAIL);
        return QZR_OK;
    }
    // No advice on anything.
    QZRESULT Advise(uint32_t) override { return QZR_FAIL; }
    QZRESULT Seek(uint32_t ulOffset, bool bRelative) override
    {
        QZRESULT res = m_pDataFile ? m_pDataFile->Seek(ulOffset, bRelative ? IQZDataFile::kFromCurrent
                                                                           : IQZDataFile::kFromStart)
                                   : QZR_NOT_INITIALIZED;
        if (m_pResponse)
            m_pResponse->SeekDone(res);
        return QZR_OK;
    }

    IQZDataFile* DataFile() const { return m_pDataFile; }

private:
    FakeLocalFileSystem* m_pFileSystem;
    IQZDataFile* m_pDataFile = nullptr;
    IQZRequest* m_pRequest = nullptr;
    IQZFileResponse* m_pResponse = nullptr;
    std::string m_url;
    std::string m_name;
};

inline QZRESULT FakeLocalFileSystem::CreateFile(IUnknown*& pFileObject)
{
    auto* pFile = new FakeLocalFileObject(this);
    pFile->AddRef();
    pFileObject = static_cast<IQZFileObject*>(pFile);
    return QZR_OK;
}
