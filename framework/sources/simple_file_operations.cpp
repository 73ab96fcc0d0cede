// The file object's operations on whole files and directories: status, existence, a file
// object beside this one, directories, renaming, moving and removing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_xfile.h"
#include "framework/sources/simple_file_object.h"
#include "framework/sources/simple_file_system.h"

namespace {

constexpr size_t kSimpleFileCopyBlock = 1024;

// The directory part of a path, up to and including its last "/"; empty without one.
std::string DirectoryWithSlash(const std::string& path)
{
    // "clips/a.kd" gives "clips/" and "a.kd" gives an empty string, so callers can append a name
    // directly, and path.substr(directory.size()) is exactly the rest.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// A failure is reported as StatDone with QZR_FAIL and zeros; only a null response is refused
// without a call. A closed file is first bound to its current name, while an open one is queried
// through the binding it already has.
QZRESULT CSimpleFileObject::Stat(IQZFileStatResponse* pResponse)
{
    if (!pResponse)
        return QZR_INVALID_PARAMETER;
    if (!m_pDataFile)
        return pResponse->StatDone(QZR_FAIL, 0, 0, 0, 0, 0);
    if (!IsOpen()) {
        UpdateFileNameMember();
        const std::string fullPath = SimpleFilePaths::FullPathname(m_basePath, m_fileName.c_str());
        if (SimpleFilePaths::IsInvalid(fullPath))
            return pResponse->StatDone(QZR_FAIL, 0, 0, 0, 0, 0);
        m_pDataFile->Bind(fullPath.c_str());
    }
    struct stat status {};
    if (QZ_FAILED(m_pDataFile->Stat(&status)))
        return pResponse->StatDone(QZR_FAIL, 0, 0, 0, 0, 0);
    m_ullFileSize = static_cast<uint64_t>(status.st_size);
    return pResponse->StatDone(QZR_OK, static_cast<uint64_t>(status.st_size), static_cast<uint32_t>(status.st_ctime),
                               static_cast<uint32_t>(status.st_atime), static_cast<uint32_t>(status.st_mtime),
                               static_cast<uint32_t>(status.st_mode));
}

QZRESULT CSimpleFileObject::DoesExist(const char* pszPath, IQZFileExistsResponse* pResponse)
{
    if (!pszPath || !pResponse)
        return QZR_INVALID_PARAMETER;
    // No Init is needed before this call: the data file is made on demand and stays in the member
    // for later operations.
    if (!m_pDataFile) {
        m_pDataFile = MakeDataFile(false);
        if (!m_pDataFile)
            return QZR_OUTOFMEMORY;
    }
    std::vector<std::string> paths;
    const std::string path = pszPath;
    if (QZXFile::IsPlusURL(pszPath)) {
        const std::string directory = DirectoryWithSlash(path);
        const std::string names = path.substr(directory.size());
        // For "dir/a.x+b.y" the name part is "a.x+b.y" with the plus at 3, giving "dir/a.x" and
        // "dir/b.y". Should the name part hold no plus, npos + 1 wraps to 0 and both entries
        // become the same whole path.
        const size_t plus = names.find('+');
        paths.push_back(directory + names.substr(0, plus));
        paths.push_back(directory + names.substr(plus + 1));
    } else {
        paths.push_back(path);
    }
    bool bExists = true;
    for (const std::string& each : paths) {
        struct stat status {};
        const std::string fullPath = SimpleFilePaths::FullPathname(m_basePath, each.c_str());
        m_pDataFile->Bind(fullPath.c_str());
        // The && order means that an invalid path is never queried, and that after one missing
        // name the remaining ones are not queried either.
        bExists = bExists && !SimpleFilePaths::IsInvalid(fullPath) && QZ_SUCCEEDED(m_pDataFile->Stat(&status));
    }
    return pResponse->DoesExistDone(bExists);
}

QZRESULT CSimpleFileObject::GetFileObjectFromPool(IQZGetFileFromSamePoolResponse* pResponse)
{
    if (!pResponse)
        return QZR_INVALID_PARAMETER;
    UpdateFileNameMember();
    std::string basePath = m_basePath;
    if (m_bHasName) {
        // With base "/media" and name "clips/a.kd" the new object gets the base "/media/clips", so
        // its names resolve beside this file. Without a name it shares this file's base.
        const std::string fullPath = SimpleFilePaths::FullPathname(m_basePath, m_fileName.c_str());
        const size_t slash = fullPath.rfind('/');
        basePath = slash == std::string::npos ? std::string() : fullPath.substr(0, slash);
    }
    auto* pFile = new (std::nothrow) CSimpleFileObject(basePath, m_pFileSystem, m_pContext, m_ulMaxIterationLevel);
    if (!pFile)
        return QZR_OUTOFMEMORY;
    // The count starts at zero, so this reference keeps the object alive through the query and the
    // callback. Both references are dropped afterwards: the receiver must take its own during
    // FileObjectReady, or the object is destroyed here.
    pFile->AddRef();
    IUnknown* pUnknown = nullptr;
    const QZRESULT res = pFile->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown));
    pResponse->FileObjectReady(QZ_SUCCEEDED(res) ? QZR_OK : QZR_FAIL, pUnknown);
    QZReleaseAndNull(pUnknown);
    pFile->Release();
    return QZR_OK;
}

QZRESULT CSimpleFileObject::InitDirHandler(IQZDirHandlerResponse* pResponse)
{
    if (!pResponse)
        return QZR_INVALID_PARAMETER;
    // Taking the new reference before dropping the old one keeps the response alive when the same
    // one is passed again.
    pResponse->AddRef();
    QZReleaseAndNull(m_pDirResponse);
    m_pDirResponse = pResponse;
    return m_pDirResponse->InitDirHandlerDone(QZR_OK);
}

QZRESULT CSimpleFileObject::CloseDirHandler()
{
    CloseDirSearch();
    // The member is cleared before the callback, so a callback that calls InitDirHandler again
    // installs a response that the release below does not touch.
    IQZDirHandlerResponse* pResponse = m_pDirResponse;
    m_pDirResponse = nullptr;
    if (pResponse)
        pResponse->CloseDirHandlerDone(QZR_OK);
    QZReleaseAndNull(pResponse);
    return QZR_OK;
}

// The result goes both to the caller and, when a directory handler is set, to MakeDirDone. As
// mkdir makes one level only, the parent must exist, and an existing directory counts as a
// failure.
QZRESULT CSimpleFileObject::MakeDir()
{
    UpdateFileNameMember();
    const std::string fullPath = SimpleFilePaths::FullPathname(m_basePath, m_fileName.c_str());
    const QZRESULT status =
        !SimpleFilePaths::IsInvalid(fullPath) && mkdir(fullPath.c_str(), 0755) == 0 ? QZR_OK : QZR_FAIL;
    if (m_pDirResponse)
        m_pDirResponse->MakeDirDone(status);
    return status;
}

void CSimpleFileObject::CloseDirSearch()
{
    if (m_pDirSearch)
        closedir(static_cast<DIR*>(m_pDirSearch));
    m_pDirSearch = nullptr;
    m_bDirListed = false;
}

// Delivers one entry per call. The first call opens the directory and later calls continue the
// same search. Once a response is set, the return value is QZR_OK even when opening fails; the
// outcome travels through ReadDirDone.
QZRESULT CSimpleFileObject::ReadDir()
{
    if (!m_pDirResponse)
        return QZR_UNEXPECTED;
    IQZDirHandlerResponse* pResponse = m_pDirResponse;
    // The extra reference keeps the response usable until the end of the call, even if its
    // callback closes the handler and so drops the member's reference.
    pResponse->AddRef();
    if (!m_pDirSearch && !m_bDirListed) {
        UpdateFileNameMember();
        const std::string fullPath = SimpleFilePaths::FullPathname(m_basePath, m_fileName.c_str());
        m_pDirSearch = SimpleFilePaths::IsInvalid(fullPath) ? nullptr : opendir(fullPath.c_str());
        if (!m_pDirSearch) {
            pResponse->ReadDirDone(QZR_FAIL, nullptr);
            pResponse->Release();
            return QZR_OK;
        }
        m_bDirListed = true;
    }
    const dirent* pEntry = nullptr;
    while (m_pDirSearch && (pEntry = readdir(static_cast<DIR*>(m_pDirSearch))) != nullptr &&
           (std::strcmp(pEntry->d_name, ".") == 0 || std::strcmp(pEntry->d_name, "..") == 0)) {
    }
    if (!pEntry) {
        // QZR_FILE_NOT_FOUND marks the end of the listing. The search is closed before the
        // callback, so a further ReadDir, even from inside it, starts again at the first entry.
        CloseDirSearch();
        pResponse->ReadDirDone(QZR_FILE_NOT_FOUND, nullptr);
        pResponse->Release();
        return QZR_OK;
    }
    IQZBuffer* pName = nullptr;
    const QZRESULT made = CreateStringBufferCCF(pName, pEntry->d_name, m_pContext);
    pResponse->ReadDirDone(QZ_SUCCEEDED(made) ? QZR_OK : made, pName);
    QZReleaseAndNull(pName);
    pResponse->Release();
    return QZR_OK;
}

QZRESULT CSimpleFileObject::Rename(const char* pszNewName)
{
    if (!pszNewName)
        return QZR_INVALID_PARAMETER;
    UpdateFileNameMember();
    // The new name is taken relative to the file's own directory: "clips/a.kd" renamed to "b.kd"
    // becomes "clips/b.kd".
    const std::string newName = DirectoryWithSlash(m_fileName) + pszNewName;
    const std::string from = SimpleFilePaths::FullPathname(m_basePath, m_fileName.c_str());
    const std::string to = SimpleFilePaths::FullPathname(m_basePath, newName.c_str());
    if (SimpleFilePaths::IsInvalid(from) || SimpleFilePaths::IsInvalid(to))
        return QZR_FAIL;
    return SimpleFileSeams::CallRename(from.c_str(), to.c_str()) == 0 ? QZR_OK : QZR_FAIL;
}

QZRESULT CSimpleFileObject::CopyFile(const std::string& from, const std::string& to)
{
    const int iTarget = open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (iTarget >= 0) {
        close(iTarget);
        return QZR_FAIL;
    }
    FILE* pIn = std::fopen(from.c_str(), "rb");
    if (!pIn)
        return QZR_FAIL;
    // The "x" makes creation fail if the target exists, which also covers one that the probe above
    // could not open for reading or that appeared since.
    FILE* pOut = std::fopen(to.c_str(), "wbx");
    if (!pOut) {
        std::fclose(pIn);
        return QZR_FAIL;
    }
    char block[kSimpleFileCopyBlock];
    bool bFailed = false;
    size_t got = 0;
    // A file of 2500 bytes passes as 1024, 1024 and 452 bytes; the next read gives 0 and ends the
    // loop. A short write ends it too.
    while (!bFailed && (got = std::fread(block, 1, sizeof block, pIn)) > 0)
        bFailed = std::fwrite(block, 1, got, pOut) != got;
    // fread gives 0 both at the end and on an error, so only ferror tells a complete copy from a
    // broken one.
    bFailed = bFailed || std::ferror(pIn) != 0;
    std::fclose(pIn);
    // fclose stands first so that it runs even after a failure. It also flushes, so a late write
    // error still counts.
    bFailed = std::fclose(pOut) != 0 || bFailed;
    if (bFailed) {
        std::remove(to.c_str());
        return QZR_FAIL;
    }
    // The source goes only after the copy is complete and closed. If it cannot be removed the move
    // reports failure and both files remain.
    return std::remove(from.c_str()) == 0 ? QZR_OK : QZR_FAIL;
}

QZRESULT CSimpleFileObject::Move(const char* pszNewPath)
{
    if (!pszNewPath)
        return QZR_INVALID_PARAMETER;
    UpdateFileNameMember();
    const std::string from = SimpleFilePaths::FullPathname(m_basePath, m_fileName.c_str());
    // Unlike in Rename, the new path is resolved against the base path, not against the file's
    // directory.
    const std::string to = SimpleFilePaths::FullPathname(m_basePath, pszNewPath);
    if (SimpleFilePaths::IsInvalid(from) || SimpleFilePaths::IsInvalid(to))
        return QZR_FAIL;
    if (SimpleFileSeams::CallRename(from.c_str(), to.c_str()) == 0)
        return QZR_OK;
    // errno must be read straight after the rename, before another call can change it. Only EXDEV,
    // a target on another device, leads to the copy.
    if (errno != EXDEV)
        return QZR_FAIL;
    return CopyFile(from, to);
}

QZRESULT CSimpleFileObject::Remove()
{
    if (!m_pDataFile)
        return QZR_UNEXPECTED;
    UpdateFileNameMember();
    CloseDataFile();
    const std::string fullPath = SimpleFilePaths::FullPathname(m_basePath, m_fileName.c_str());
    if (SimpleFilePaths::IsInvalid(fullPath))
        return QZR_FAIL;
    m_pDataFile->Bind(fullPath.c_str());
    const QZRESULT res = m_pDataFile->Delete();
    // The file no longer exists, so a pending reopen is cancelled; after a failed delete the flag
    // is left as it was.
    if (QZ_SUCCEEDED(res))
        m_bReopenNeeded = false;
    return res;
}
