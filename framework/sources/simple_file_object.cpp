#include "framework/sources/simple_file_object.h"

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <utility>

#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_data_file_factory.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/query_helpers.h"
#include "framework/sources/simple_file_system.h"

namespace {

// What a data file may answer instead of a byte count: no data yet, and three ends.
constexpr uint32_t kSimpleFileNoDataYet = static_cast<uint32_t>(-222);
constexpr uint32_t kSimpleFileEnds[] = {static_cast<uint32_t>(-111), static_cast<uint32_t>(-1),
                                        static_cast<uint32_t>(-333)};
constexpr uint32_t kSimpleFileRetryMs = 80;

bool StartsWith(const std::string& text, const char* pszPrefix)
{
    return text.compare(0, std::strlen(pszPrefix), pszPrefix) == 0;
}

}  // namespace

CSimpleFileObject::CSimpleFileObject(std::string basePath, CSimpleFileSystem* pFileSystem, IUnknown* pContext,
                                     uint32_t ulMaxIterationLevel)
    : m_basePath(std::move(basePath)), m_ulMaxIterationLevel(ulMaxIterationLevel), m_pContext(pContext),
      m_pFileSystem(pFileSystem)
{
    if (m_pFileSystem)
        m_pFileSystem->AddRef();
    if (m_pContext) {
        m_pContext->AddRef();
        m_pScheduler = QZQueryAs<IQZScheduler>(m_pContext, IID_IQZScheduler);
        m_pFactory = QZQueryAs<IQZCommonClassFactory>(m_pContext, IID_IQZCommonClassFactory);
    }
    m_pReadCallback = new CQZGenericCallback(this, &CSimpleFileObject::StackCallback);
    m_pReadCallback->AddRef();
}

CSimpleFileObject::~CSimpleFileObject() = default;

uint32_t CSimpleFileObject::Release()
{
    const int32_t lRemaining = m_lRefCount.fetch_sub(1) - 1;
    if (lRemaining != 0)
        return static_cast<uint32_t>(lRemaining);
    m_bDestroying = true;
    // Close may hand out references of its own; keep the count from reaching 0 again.
    m_lRefCount.store(1);
    Close();
    QZReleaseAndNull(m_pReadCallback);
    delete this;
    return 0;
}

QZRESULT CSimpleFileObject::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IQZFileMimeMapper)) {
        if (!m_bFileProxy || !m_pDataFile)
            return QZR_NOINTERFACE;
        return m_pDataFile->QueryInterface(iid, out);
    }
    if (IsEqualGUID(iid, CLSID_CSimpleFileObject)) {
        AddRef();
        *out = this;
        return QZR_OK;
    }
    const QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZFileObject), QZ_QI_ENTRY(IQZFileObject),        QZ_QI_ENTRY(IQZFileObjectSync),
        QZ_QI_ENTRY(IQZDirHandler),         QZ_QI_ENTRY(IQZFileStat),          QZ_QI_ENTRY(IQZFileExists),
        QZ_QI_ENTRY(IQZGetFileFromSamePool), QZ_QI_ENTRY(IQZRequestHandler),   QZ_QI_ENTRY(IQZFileRename),
        QZ_QI_ENTRY(IQZFileRemove),         QZ_QI_ENTRY(IQZFileMove),          QZ_QI_ENTRY(IQZThreadSafeMethods),
        QZ_QI_ENTRY(IQZAdvise),
    };
    return QIFind(entries, iid, out);
}

void CSimpleFileObject::UpdateFileNameMember()
{
    const char* pszURL = nullptr;
    if (!m_pRequest || QZ_FAILED(m_pRequest->GetURL(pszURL)) || !pszURL) {
        m_bHasName = false;
        m_fileName.clear();
        return;
    }
    m_bHasName = true;
    m_fileName = SimpleFilePaths::NameFromURL(m_basePath, pszURL);
}

IQZDataFile* CSimpleFileObject::MakeDataFile(bool bDescriptor)
{
    auto* pFactory = new (std::nothrow) QZDataFileFactory;
    if (!pFactory)
        return nullptr;
    pFactory->AddRef();
    IQZDataFile* pFile = nullptr;
    MemoryMapManager* pNoManager = nullptr;
    MemoryMapManager*& pManager = m_pFileSystem ? m_pFileSystem->SharedMapManager() : pNoManager;
    pFactory->CreateFileEx(pFile, m_pContext, pManager, m_pFileSystem && m_pFileSystem->IsMemoryMappingDisabled(),
                           m_pFileSystem ? m_pFileSystem->MapChunkSize() : 0,
                           m_pFileSystem && m_pFileSystem->IsFileLockingEnabled(), 1, bDescriptor);
    QZReleaseAndNull(pNoManager);
    pFactory->Release();
    return pFile;
}

QZRESULT CSimpleFileObject::InitDataFile()
{
    CloseDataFile();
    QZReleaseAndNull(m_pDataFile);
    m_bFileProxy = false;
    const char* pszURL = nullptr;
    if (m_pRequest)
        m_pRequest->GetURL(pszURL);
    const std::string url = pszURL ? pszURL : "";
    if (StartsWith(url, "fileproxy:")) {
        if (IQZRequestContext* pRequestContext = QZQueryAs<IQZRequestContext>(m_pRequest, IID_IQZRequestContext)) {
            m_bFileProxy = true;
            IUnknown* pRequester = nullptr;
            pRequestContext->GetRequester(pRequester);
            pRequestContext->Release();
            m_pDataFile = QZQueryAs<IQZDataFile>(pRequester, IID_IQZDataFile);
            QZReleaseAndNull(pRequester);
            return m_pDataFile ? QZR_OK : QZR_FAIL;
        }
    }
    m_pDataFile = MakeDataFile(StartsWith(url, "fd://"));
    return m_pDataFile ? QZR_OK : QZR_INVALID_FILE;
}

QZRESULT CSimpleFileObject::SetRequest(IQZRequest* pRequest)
{
    if (!pRequest)
        return QZR_INVALID_PARAMETER;
    pRequest->AddRef();
    QZReleaseAndNull(m_pRequest);
    m_pRequest = pRequest;
    UpdateFileNameMember();
    const QZRESULT res = InitDataFile();
    if (QZ_FAILED(res))
        return res;
    if (StartsWith(m_fileName, "fd://fileinput")) {
        IQZRequestHandler* pHandler = QZQueryAs<IQZRequestHandler>(m_pDataFile, IID_IQZRequestHandler);
        const QZRESULT handled = pHandler ? pHandler->SetRequest(m_pRequest) : QZR_NOINTERFACE;
        QZReleaseAndNull(pHandler);
        if (QZ_FAILED(handled)) {
            QZReleaseAndNull(m_pDataFile);
            QZReleaseAndNull(m_pRequest);
            return handled;
        }
    }
    return QZR_OK;
}

QZRESULT CSimpleFileObject::GetRequest(IQZRequest*& pRequest)
{
    pRequest = m_pRequest;
    if (pRequest)
        pRequest->AddRef();
    return QZR_OK;
}

QZRESULT CSimpleFileObject::OpenFile(uint16_t usMode)
{
    m_usMode = usMode;
    UpdateFileNameMember();
    const std::string fullPath = SimpleFilePaths::FullPathname(m_basePath, m_fileName.c_str());
    IQZUserImpersonation* pImpersonation = QZQueryAs<IQZUserImpersonation>(m_pUserContext, IID_IQZUserImpersonation);
    if (pImpersonation)
        pImpersonation->StartImpersonate();
    if (m_usMode == 0)
        m_usMode = kDefaultMode;
    QZRESULT res = !m_pDataFile ? QZR_INVALID_FILE
                   : SimpleFilePaths::IsInvalid(fullPath) ? QZR_DOC_MISSING
                                                          : m_pDataFile->Bind(fullPath.c_str());
    if (QZ_SUCCEEDED(res))
        res = m_pDataFile->Open(m_usMode);
    if (pImpersonation) {
        pImpersonation->StopImpersonate();
        pImpersonation->Release();
    }
    if (QZ_FAILED(res)) {
        m_iFd = -1;
        if (pImpersonation)
            return QZR_NOT_AUTHORIZED;
        return res == QZR_TOO_MANY_OPEN_FILES ? QZR_TOO_MANY_OPEN_FILES : QZR_DOC_MISSING;
    }
    m_iFd = m_pDataFile->GetFd();
    if (!m_pDescriptors)
        m_pDescriptors = QZQueryAs<IQZDescriptorRegistration>(m_pContext, IID_IQZDescriptorRegistration);
    if (m_pDescriptors)
        m_pDescriptors->RegisterDescriptors(1);
    return QZR_OK;
}

void CSimpleFileObject::CloseDataFile()
{
    QZReleaseAndNull(m_pLastRead);
    if (m_iFd >= 0 && m_pDescriptors)
        m_pDescriptors->UnRegisterDescriptors(1);
    if (m_pDataFile && m_iFd >= 0)
        m_pDataFile->Close();
    m_iFd = -1;
}

QZRESULT CSimpleFileObject::Init(uint32_t ulMode, IQZFileResponse* pResponse)
{
    if (!pResponse || !m_pRequest || !m_pDataFile)
        return QZR_INVALID_PARAMETER;
    pResponse->AddRef();
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    if (IsOpen()) {
        m_bReadPending = false;
        m_pReadCallback->Cancel(m_pScheduler);
        if (ulMode == 0 || ulMode == m_usMode) {
            const QZRESULT res = m_pDataFile->Seek(0, IQZDataFile::kFromStart);
            m_ullPosition = 0;
            m_pResponse->InitDone(res);
            return res;
        }
        CloseDataFile();
    }
    m_bReopenNeeded = false;
    QZReleaseAndNull(m_pUserContext);
    if (IQZRequestContext* pRequestContext = QZQueryAs<IQZRequestContext>(m_pRequest, IID_IQZRequestContext)) {
        pRequestContext->GetUserContext(m_pUserContext);
        pRequestContext->Release();
    }
    m_ullPosition = 0;
    const QZRESULT opened = OpenFile(static_cast<uint16_t>(ulMode));
    QZRESULT answer = QZR_OK;
    if (!IsOpen())
        answer = (opened == QZR_TOO_MANY_OPEN_FILES || opened == QZR_NOT_AUTHORIZED) ? opened : QZR_DOC_MISSING;
    IQZFileResponse* pKeep = m_pResponse;
    pKeep->AddRef();
    pKeep->InitDone(answer);
    pKeep->Release();
    return answer;
}

QZRESULT CSimpleFileObject::GetFilename(const char*& pszFileName)
{
    UpdateFileNameMember();
    if (!m_bHasName) {
        pszFileName = nullptr;
        return QZR_FAIL;
    }
    pszFileName = m_fileName.c_str();
    if (!StartsWith(m_fileName, "fd://")) {
        const size_t slash = m_fileName.rfind('/');
        if (slash != std::string::npos)
            pszFileName += slash + 1;
    }
    return QZR_OK;
}

QZRESULT CSimpleFileObject::ReopenIfNeeded(bool bRestorePosition)
{
    if (IsOpen() || !m_bReopenNeeded)
        return QZR_OK;
    const QZRESULT res = OpenFile(m_usMode);
    m_bReopenNeeded = false;
    if (QZ_SUCCEEDED(res) && bRestorePosition)
        m_pDataFile->Seek(static_cast<int64_t>(m_ullPosition), IQZDataFile::kFromStart);
    return res;
}

QZRESULT CSimpleFileObject::Read(uint32_t ulCount)
{
    if (ulCount >= kMaxReadCount) {
        m_bReadPending = false;
        if (m_pResponse)
            m_pResponse->ReadDone(QZR_FAIL, nullptr);
        return QZR_INVALID_PARAMETER;
    }
    ReopenIfNeeded(true);
    if (!IsOpen() || !(m_usMode & IQZFileObject::kRead) || m_bReadPending || !m_pResponse)
        return QZR_UNEXPECTED;
    m_bReadPending = true;
    m_ulReadCount = ulCount;
    if (m_bInReadLoop && m_bAsync)
        return QZR_OK;
    RunReadLoop();
    return QZR_OK;
}

void CSimpleFileObject::RunReadLoop()
{
    AddRef();
    const bool bOuterLoop = m_bInReadLoop;
    m_bInReadLoop = true;
    uint32_t ulReads = 0;
    while (m_bReadPending && IsOpen() && ulReads < m_ulMaxIterationLevel) {
        ++ulReads;
        if (!DoRead())
            break;
        // A synchronous object serves a read asked inside ReadDone in a loop of its own.
        if (!m_bAsync)
            break;
    }
    if (m_bAsync && m_bReadPending && IsOpen() && ulReads >= m_ulMaxIterationLevel)
        m_pReadCallback->ScheduleRelative(m_pScheduler, 0);
    m_bInReadLoop = bOuterLoop;
    Release();
}

void CSimpleFileObject::StackCallback(void* pContext)
{
    auto* pSelf = static_cast<CSimpleFileObject*>(pContext);
    if (pSelf->m_bReadPending && !pSelf->m_bInReadLoop)
        pSelf->RunReadLoop();
}

bool CSimpleFileObject::DoRead()
{
    IQZBuffer* pBuffer = nullptr;
    const uint32_t ulRead = m_pDataFile->Read(&pBuffer, m_ulReadCount);
    if (ulRead == kSimpleFileNoDataYet) {
        // Nothing yet: back to where the read began, and again later from the scheduler.
        m_pDataFile->Seek(static_cast<int64_t>(m_ullPosition), IQZDataFile::kFromStart);
        QZReleaseAndNull(pBuffer);
        if (m_pScheduler)
            m_pReadCallback->ScheduleRelative(m_pScheduler, kSimpleFileRetryMs);
        return false;
    }
    bool bEnd = ulRead == 0;
    for (uint32_t ulEnd : kSimpleFileEnds)
        bEnd = bEnd || ulRead == ulEnd;
    if (bEnd && ulRead == 0 && m_pDataFile->GetLastError() == QZR_ABORT) {
        if (IQZErrorMessages* pErrors = QZQueryAs<IQZErrorMessages>(m_pContext, IID_IQZErrorMessages)) {
            pErrors->Report(3, QZR_ABORT, 0, nullptr, nullptr);
            pErrors->Release();
        }
    }
    FinishDoRead(bEnd ? 0 : ulRead, bEnd ? nullptr : pBuffer);
    QZReleaseAndNull(pBuffer);
    return true;
}

void CSimpleFileObject::FinishDoRead(uint32_t ulRead, IQZBuffer* pBuffer)
{
    const uint64_t ullStart = m_ullPosition;
    m_ullPosition += ulRead;
    if (pBuffer && ulRead > 0) {
        pBuffer->AddRef();
        QZReleaseAndNull(m_pLastRead);
        m_pLastRead = pBuffer;
    }
    if (m_ullFileSize != 0 && m_ullPosition >= m_ullFileSize) {
        CloseDataFile();
        m_bReopenNeeded = true;
    }
    QZRESULT status = ulRead > 0 ? QZR_OK : QZR_FAIL;
    if (ulRead < m_ulReadCount)
        status = CheckForCorruptFile(status, m_ulReadCount, true, ullStart);
    m_bReadPending = false;
    if (!m_pResponse)
        return;
    IQZFileResponse* pResponse = m_pResponse;
    pResponse->AddRef();
    pResponse->ReadDone(status, ulRead > 0 ? pBuffer : nullptr);
    pResponse->Release();
}

QZRESULT CSimpleFileObject::CheckForCorruptFile(QZRESULT status, uint32_t ulCount, bool bRead, uint64_t ullStart)
{
    const uint64_t ullEnd = bRead ? ullStart + ulCount : ullStart;
    if (m_ullFileSize == 0 || ullEnd > m_ullFileSize)
        return status;
    if (IQZErrorMessages* pErrors = QZQueryAs<IQZErrorMessages>(m_pContext, IID_IQZErrorMessages)) {
        pErrors->Report(3, QZR_CORRUPT_FILE, 0, "Requested file is corrupted.", nullptr);
        pErrors->Release();
    }
    return QZR_CORRUPT_FILE;
}

QZRESULT CSimpleFileObject::SeekTo(uint64_t ullOffset, bool bRelative)
{
    ReopenIfNeeded(false);
    if (!IsOpen())
        return QZR_UNEXPECTED;
    m_pReadCallback->Cancel(m_pScheduler);
    if (m_bReadPending) {
        m_bReadPending = false;
        if (m_pResponse)
            m_pResponse->ReadDone(QZR_CANCELLED, nullptr);
    }
    const uint64_t ullTarget = bRelative ? m_ullPosition + ullOffset : ullOffset;
    QZRESULT status = m_pDataFile->Seek(static_cast<int64_t>(ullTarget), IQZDataFile::kFromStart);
    if (QZ_SUCCEEDED(status))
        m_ullPosition = ullTarget;
    else
        status = CheckForCorruptFile(status, 0, false, ullTarget);
    const QZRESULT answered = m_pResponse ? m_pResponse->SeekDone(status) : QZR_OK;
    return QZ_FAILED(status) ? status : answered;
}

QZRESULT CSimpleFileObject::Seek(uint32_t ulOffset, bool bRelative)
{
    return SeekTo(ulOffset, bRelative);
}

QZRESULT CSimpleFileObject::Write(IQZBuffer* pBuffer)
{
    return Write(pBuffer, false);
}

QZRESULT CSimpleFileObject::Write(IQZBuffer* pBuffer, bool bNoAnswer)
{
    if (!IsOpen() || !(m_usMode & IQZFileObject::kWrite) || !pBuffer)
        return QZR_UNEXPECTED;
    const uint32_t ulWritten = m_pDataFile->Write(pBuffer);
    const bool bAll = ulWritten == pBuffer->GetSize();
    if (ulWritten != 0xFFFFFFFFu)
        m_ullPosition += ulWritten;
    const QZRESULT status = bAll ? QZR_OK : QZR_FAIL;
    if (!bNoAnswer && m_pResponse)
        m_pResponse->WriteDone(status);
    return status;
}

QZRESULT CSimpleFileObject::Advise(uint32_t ulInfo)
{
    switch (ulInfo) {
    case 2:
        m_bAsync = false;
        return QZR_OK;
    case 3:
        m_bAsync = true;
        return QZR_OK;
    case 6:
        return m_bFileProxy ? QZR_ADVISE_NETWORK_ACCESS : QZR_ADVISE_LOCAL_ACCESS;
    default:
        return QZR_FAIL;
    }
}

QZRESULT CSimpleFileObject::InitSync(uint32_t ulMode)
{
    if (!m_pDataFile)
        return QZR_INVALID_PARAMETER;
    if (IsOpen() && (ulMode == 0 || ulMode == m_usMode)) {
        m_ullPosition = 0;
        return m_pDataFile->Seek(0, IQZDataFile::kFromStart);
    }
    CloseDataFile();
    m_ullPosition = 0;
    m_bReopenNeeded = false;
    return OpenFile(static_cast<uint16_t>(ulMode));
}

QZRESULT CSimpleFileObject::Read(IQZBuffer* pBuffer, uint32_t ulCount)
{
    if (!pBuffer || !IsOpen())
        return QZR_FAIL;
    IQZBuffer* pRead = nullptr;
    const uint32_t ulRead = m_pDataFile->Read(&pRead, ulCount);
    const bool bGot = pRead && ulRead > 0 && ulRead <= ulCount;
    if (bGot) {
        pBuffer->Set(pRead->GetBuffer(), ulRead);
        m_ullPosition += ulRead;
    } else {
        pBuffer->SetSize(0);
    }
    QZReleaseAndNull(pRead);
    return bGot ? QZR_OK : QZR_FAIL;
}

QZRESULT CSimpleFileObject::Read(IQZBuffer* pBuffer, uint64_t ullCount)
{
    return ullCount > UINT32_MAX ? QZR_FAIL : Read(pBuffer, static_cast<uint32_t>(ullCount));
}

QZRESULT CSimpleFileObject::Read(uint64_t ullCount)
{
    return ullCount > UINT32_MAX ? QZR_NOTIMPL : Read(static_cast<uint32_t>(ullCount));
}

QZRESULT CSimpleFileObject::Seek(uint32_t ulOffset, bool bRelative, bool bSync)
{
    return Seek(static_cast<uint64_t>(ulOffset), bRelative, bSync);
}

QZRESULT CSimpleFileObject::Seek(uint64_t ullOffset, bool bRelative, bool bSync)
{
    if (!bSync)
        return SeekTo(ullOffset, bRelative);
    if (!IsOpen())
        return QZR_UNEXPECTED;
    const uint64_t ullTarget = bRelative ? m_ullPosition + ullOffset : ullOffset;
    const QZRESULT res = m_pDataFile->Seek(static_cast<int64_t>(ullTarget), IQZDataFile::kFromStart);
    if (QZ_SUCCEEDED(res))
        m_ullPosition = ullTarget;
    return res;
}

uint64_t CSimpleFileObject::GetFilePosition()
{
    if (!IsOpen())
        return m_ullPosition;
    const int64_t llWhere = m_pDataFile->Tell();
    return llWhere < 0 ? m_ullPosition : static_cast<uint64_t>(llWhere);
}

uint64_t CSimpleFileObject::GetFileSize64()
{
    struct stat status {};
    if (!m_pDataFile || QZ_FAILED(m_pDataFile->Stat(&status)))
        return 0;
    return static_cast<uint64_t>(status.st_size);
}

QZRESULT CSimpleFileObject::Close()
{
    m_pReadCallback->Cancel(m_pScheduler);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pUserContext);
    QZReleaseAndNull(m_pFactory);
    QZReleaseAndNull(m_pFileSystem);
    QZReleaseAndNull(m_pRequest);
    CloseDataFile();
    QZReleaseAndNull(m_pDataFile);
    QZReleaseAndNull(m_pDescriptors);
    QZReleaseAndNull(m_pContext);
    m_bHasName = false;
    m_fileName.clear();
    CloseDirSearch();
    QZReleaseAndNull(m_pDirResponse);
    m_bReadPending = false;
    IQZFileResponse* pResponse = m_pResponse;
    m_pResponse = nullptr;
    if (pResponse && !m_bDestroying)
        pResponse->CloseDone(QZR_OK);
    QZReleaseAndNull(pResponse);
    return QZR_OK;
}
