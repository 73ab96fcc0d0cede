// One file of the local file system. It takes its name from the URL of its request, resolves
// it against the file system's base path (never above it) and reads and writes through a
// data file of the runtime: memory-mapped, descriptor-buffered for "fd://" URLs, or the
// requester's own for "fileproxy:" URLs. Reads are answered through IQZFileResponse; reads
// asked from inside ReadDone are served in a loop, at most the iteration level per pass, the
// rest from the scheduler. Runs on the engine thread; only the reference count is atomic.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/generic_callback.h"
#include "framework/runtime/memory_map_manager.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_data_file_interface.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_system_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

class CSimpleFileSystem;

inline constexpr GUID CLSID_CSimpleFileObject = {0x23192673, 0x4FB4, 0x154C, {0xCA, 0xB7, 0xE9, 0x9A, 0x55, 0xBD, 0x05, 0xED}};

namespace SimpleFilePaths {

// The full path of a name below the base path: with an empty base the name itself; else the
// name's components, where ".." goes one level up and "." none, must never go above the base
// ("!$InvalidPath" when they do, which names no file).
std::string FullPathname(const std::string& basePath, const char* pszName);
// The file name a request URL gives: with a base path the URL is cut at a "$" that starts a
// valid time ("a.kd$0:30" names a.kd).
std::string NameFromURL(const std::string& basePath, const char* pszURL);

inline constexpr const char kInvalidPath[] = "!$InvalidPath";
// The marker text would be a valid relative name here: operations check for it and touch no file.
inline bool IsInvalid(const std::string& fullPath) { return fullPath == kInvalidPath; }

}  // namespace SimpleFilePaths

namespace SimpleFileSeams {

// rename(2) as the file objects call it; tests put a stand-in in its place (a move across
// devices). Answers the function in place before.
using RenameFunction = int (*)(const char* pszFrom, const char* pszTo);
RenameFunction SetRenameFunction(RenameFunction pfRename);
int CallRename(const char* pszFrom, const char* pszTo);

}  // namespace SimpleFileSeams

class CSimpleFileObject : public IQZFileObject,
                          public IQZFileObjectSync,
                          public IQZFileStat,
                          public IQZFileStat2,
                          public IQZDirHandler,
                          public IQZFileExists,
                          public IQZGetFileFromSamePool,
                          public IQZRequestHandler,
                          public IQZFileRename,
                          public IQZFileMove,
                          public IQZFileRemove,
                          public IQZThreadSafeMethods,
                          public IQZAdvise {
public:
    static constexpr uint32_t kMaxReadCount = 0x100000;
    static constexpr uint32_t kDefaultMode = IQZFileObject::kRead | IQZFileObject::kBinary;

    CSimpleFileObject(std::string basePath, CSimpleFileSystem* pFileSystem, IUnknown* pContext,
                      uint32_t ulMaxIterationLevel);
    CSimpleFileObject(const CSimpleFileObject&) = delete;
    CSimpleFileObject& operator=(const CSimpleFileObject&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return static_cast<uint32_t>(m_lRefCount.fetch_add(1) + 1); }
    // The last release closes the object without a CloseDone.
    uint32_t Release() override;

    // IQZFileObject.
    QZRESULT Init(uint32_t ulMode, IQZFileResponse* pResponse) override;
    // The name; without "fd://" only its part after the last "/".
    QZRESULT GetFilename(const char*& pszFileName) override;
    QZRESULT Close() override;
    // 1 MiB or more: ReadDone with QZR_FAIL and QZR_INVALID_PARAMETER.
    QZRESULT Read(uint32_t ulCount) override;
    QZRESULT Write(IQZBuffer* pBuffer) override;
    QZRESULT Seek(uint32_t ulOffset, bool bRelative) override;
    // IQZAdvise: 2 synchronous, 3 asynchronous, 6 how the data is reached.
    QZRESULT Advise(uint32_t ulInfo) override;

    // IQZFileObjectSync.
    QZRESULT InitSync(uint32_t ulMode) override;
    QZRESULT CloseSync() override { return Close(); }
    QZRESULT Read(IQZBuffer* pBuffer, uint32_t ulCount) override;
    QZRESULT Seek(uint32_t ulOffset, bool bRelative, bool bSync) override;
    uint32_t GetFilePosition32() override { return static_cast<uint32_t>(GetFilePosition()); }
    uint32_t GetFileSize32() override { return static_cast<uint32_t>(GetFileSize64()); }
    QZRESULT Read(uint64_t ullCount) override;
    QZRESULT Read(IQZBuffer* pBuffer, uint64_t ullCount) override;
    QZRESULT Write(IQZBuffer* pBuffer, bool bNoAnswer) override;
    QZRESULT Seek(uint64_t ullOffset, bool bRelative, bool bSync) override;
    uint64_t GetFilePosition() override;
    uint64_t GetFileSize64() override;

    // IQZFileStat.
    QZRESULT Stat(IQZFileStatResponse* pResponse) override;
    // IQZFileStat2: not offered.
    QZRESULT Stat(IQZFileStat2Response*) override { return QZR_NOTIMPL; }

    // IQZDirHandler.
    QZRESULT InitDirHandler(IQZDirHandlerResponse* pResponse) override;
    QZRESULT CloseDirHandler() override;
    QZRESULT MakeDir() override;
    QZRESULT ReadDir() override;

    // IQZFileExists: a plus path dir/a.x+b.y names dir/a.x and dir/b.y, which must both exist.
    QZRESULT DoesExist(const char* pszPath, IQZFileExistsResponse* pResponse) override;
    // IQZGetFileFromSamePool: a new object of the file system in this file's directory.
    QZRESULT GetFileObjectFromPool(IQZGetFileFromSamePoolResponse* pResponse) override;
    // IQZRequestHandler.
    QZRESULT SetRequest(IQZRequest* pRequest) override;
    QZRESULT GetRequest(IQZRequest*& pRequest) override;
    // IQZFileRename, IQZFileMove, IQZFileRemove.
    QZRESULT Rename(const char* pszNewName) override;
    // A move across devices copies the file and removes the source; the target must not exist.
    QZRESULT Move(const char* pszNewPath) override;
    QZRESULT Remove() override;
    uint32_t IsThreadSafe() override { return 2; }

    const std::string& BasePath() const { return m_basePath; }
    bool IsOpen() const { return m_iFd >= 0; }

private:
    virtual ~CSimpleFileObject();

    void UpdateFileNameMember();
    QZRESULT InitDataFile();
    QZRESULT OpenFile(uint16_t usMode);
    void CloseDataFile();
    QZRESULT ReopenIfNeeded(bool bRestorePosition);
    void RunReadLoop();
    // One read from the data file; false when the data file has nothing yet (retried later).
    bool DoRead();
    void CloseDirSearch();
    void FinishDoRead(uint32_t ulRead, IQZBuffer* pBuffer);
    QZRESULT CheckForCorruptFile(QZRESULT status, uint32_t ulCount, bool bRead, uint64_t ullStart);
    QZRESULT SeekTo(uint64_t ullOffset, bool bRelative);
    QZRESULT CopyFile(const std::string& from, const std::string& to);
    IQZDataFile* MakeDataFile(bool bDescriptor);
    static void StackCallback(void* pContext);

    std::string m_basePath;
    uint32_t m_ulMaxIterationLevel;
    IUnknown* m_pContext = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    CSimpleFileSystem* m_pFileSystem = nullptr;
    IQZRequest* m_pRequest = nullptr;
    IUnknown* m_pUserContext = nullptr;
    IQZFileResponse* m_pResponse = nullptr;
    IQZDataFile* m_pDataFile = nullptr;
    // The last buffer read, held until the next read: a mapped chunk lives only as long as a
    // buffer on it, and a reader that lets each buffer go would have it mapped anew per read.
    IQZBuffer* m_pLastRead = nullptr;
    IQZDescriptorRegistration* m_pDescriptors = nullptr;
    CQZGenericCallback* m_pReadCallback = nullptr;
    IQZDirHandlerResponse* m_pDirResponse = nullptr;
    void* m_pDirSearch = nullptr;
    bool m_bDirListed = false;
    int m_iFd = -1;
    uint16_t m_usMode = 0;
    bool m_bHasName = false;
    std::string m_fileName;
    uint64_t m_ullPosition = 0;
    uint64_t m_ullFileSize = 0;
    uint32_t m_ulReadCount = 0;
    bool m_bReadPending = false;
    bool m_bInReadLoop = false;
    bool m_bAsync = true;
    bool m_bReopenNeeded = false;
    bool m_bFileProxy = false;
    bool m_bDestroying = false;
    std::atomic<int32_t> m_lRefCount{0};
};
