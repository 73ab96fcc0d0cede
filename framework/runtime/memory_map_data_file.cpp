/*
 * Reads, writes and manages one local file, taking reads from shared mappings where it can and
 * from the descriptor otherwise. Bind stores the name, and Open turns it into a descriptor, an
 * optional read lock and an optional map handle. Read asks the manager for a block first and falls
 * back to PlainRead when the manager returns a negative result. Once the handle is dropped, reads
 * stay plain until the next successful Open. System call failures are mostly kept in m_iErrno,
 * which GetLastError translates.
 */
#include "framework/runtime/memory_map_data_file.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/url_escape_util.h"

namespace {

// Every %XX decoded; false when one decodes to NUL.
bool DecodeEscapes(const char* pszText, std::string& decoded)
{
    // Needs a NUL-terminated text. p[2] is looked at only when p[1] is a hex digit, so a "%" near
    // the end never leads past the terminator. For "%20" the digits 2 and 0 give 2 * 16 + 0 = 32,
    // a space; an incomplete escape is copied as it stands.
    for (const char* p = pszText; *p; ++p) {
        int high = p[0] == '%' ? QZEscapeUtil::HexDigitValue(p[1]) : -1;
        int low = high >= 0 ? QZEscapeUtil::HexDigitValue(p[2]) : -1;
        if (low < 0) {
            decoded += *p;
            continue;
        }
        char c = char(high * 16 + low);
        if (c == '\0')
            return false;
        decoded += c;
        p += 2;
    }
    return true;
}

QZRESULT ResultOfErrno(int iErrno)
{
    if (iErrno == 0)
        return QZR_OK;
    return iErrno == ETIMEDOUT ? QZR_SERVER_TIMEOUT : QZR_FAIL;
}

// Takes (F_RDLCK) or drops (F_UNLCK) a lock on the whole file: the zeroed start and length mean
// from the first byte to the end, however far the file grows. F_SETLK does not wait, so a
// conflicting lock gives false at once.
bool SetReadLock(int iFd, short sType)
{
    struct flock lock {};
    lock.l_type = sType;
    lock.l_whence = SEEK_SET;
    return fcntl(iFd, F_SETLK, &lock) == 0;
}

} // namespace

MemoryMapDataFile::MemoryMapDataFile(IUnknown* pContext, MemoryMapManager** ppManager, bool bMappingDisabled,
                                     uint32_t ulChunkSize, bool bLockingEnabled)
    : m_pContext(pContext), m_bLockingEnabled(bLockingEnabled)
{
    if (m_pContext)
        m_pContext->AddRef();
    if (ppManager && *ppManager) {
        m_pManager = *ppManager;
    } else {
        m_pManager = new MemoryMapManager(pContext, bMappingDisabled, ulChunkSize);
        if (ppManager) {
            *ppManager = m_pManager;
            m_pManager->AddRef();
        }
    }
    // This reference belongs to the file and is taken in either branch, to be given back by the
    // destructor. A manager made here for a caller thus gets two references, one of them the
    // caller's.
    m_pManager->AddRef();
}

MemoryMapDataFile::~MemoryMapDataFile()
{
    Close();
    m_pManager->Release();
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT MemoryMapDataFile::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZDataFile), QZ_QI_UNKNOWN_ENTRY(IQZDataFile)};
    return QIFind(entries, 2, iid, out);
}

QZRESULT MemoryMapDataFile::Bind(const char* pszName)
{
    if (!pszName)
        return QZR_INVALID_PARAMETER;
    // The name is built in a local string, so a refused URL leaves the earlier bound name in
    // place.
    std::string name;
    if (strncasecmp(pszName, "file:", 5) == 0) {
        if (!DecodeEscapes(pszName + 5, name))
            return QZR_INVALID_PARAMETER;
    } else {
        for (const char* p = pszName; *p; ++p) {
            if (std::strncmp(p, "%20", 3) == 0) {
                name += ' ';
                p += 2;
            } else {
                name += *p;
            }
        }
    }
    m_name = std::move(name);
    return QZR_OK;
}

QZRESULT MemoryMapDataFile::Open(uint16_t usFlags)
{
    if (m_iFd >= 0) {
        // Opening an object that is already open first gives up its lock and descriptor; m_iFd is
        // cleared even if close fails, so the number is not closed twice.
        if (m_bLocked)
            SetReadLock(m_iFd, F_UNLCK);
        m_bLocked = false;
        int iResult = close(m_iFd);
        m_iFd = -1;
        if (iResult != 0) {
            m_iErrno = errno;
            return QZR_FAIL;
        }
    }
    const bool bWrite = usFlags & kWrite;
    bool bCreated = false;
    if (bWrite) {
        // Only a file made here gets the mode below; an existing one keeps its own.
        m_iFd = open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        bCreated = m_iFd >= 0;
        // An existing file is emptied unless a kKind bit is set, in which case its content stays.
        if (!bCreated && errno == EEXIST)
            m_iFd = open(m_name.c_str(), O_RDWR | ((usFlags & kKind) ? 0 : O_TRUNC) | O_CLOEXEC);
    } else {
        m_iFd = open(m_name.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (m_iFd < 0) {
        m_iErrno = errno;
        std::fprintf(stderr, "open() failed with %d %s\n", m_iErrno, std::strerror(m_iErrno));
        return m_iErrno == EMFILE ? static_cast<QZRESULT>(0x80040092u) : QZR_DOC_MISSING;
    }
    // The file starts out as 0600 and is widened through the descriptor; unlike the mode given to
    // open, fchmod is not reduced by the umask.
    if (bCreated)
        fchmod(m_iFd, 0644);
    // A lock that cannot be had does not fail the open; IsLocked tells the outcome.
    if (m_bLockingEnabled && SetReadLock(m_iFd, F_RDLCK))
        m_bLocked = true;
    CloseMapHandle();
    // The result may be null, for an empty file or when mapping is disabled, and reads are then
    // plain from the start.
    m_pMapHandle = m_pManager->OpenMap(m_iFd, m_pContext);
    m_llReadPosition = 0;
    m_llFdPosition = 0;
    return QZR_OK;
}

void MemoryMapDataFile::CloseMapHandle()
{
    if (m_pMapHandle)
        m_pManager->CloseMap(m_pMapHandle);
    m_pMapHandle = nullptr;
}

QZRESULT MemoryMapDataFile::Close()
{
    if (m_iFd < 0)
        return QZR_OK;
    if (m_bLocked)
        SetReadLock(m_iFd, F_UNLCK);
    m_bLocked = false;
    // A failing close is recorded but not returned. The map handle can go after the descriptor
    // because the manager's record works on a duplicate of its own.
    if (close(m_iFd) != 0)
        m_iErrno = errno;
    m_iFd = -1;
    CloseMapHandle();
    return QZR_OK;
}

bool MemoryMapDataFile::Name(IQZBuffer** ppName)
{
    if (ppName)
        *ppName = nullptr;
    return false;
}

QZRESULT MemoryMapDataFile::Seek(int64_t llOffset, uint16_t usWhence)
{
    m_iErrno = 0;
    if (usWhence == kFromStart) {
        m_llReadPosition = m_llFdPosition = llOffset;
    } else if (usWhence == kFromCurrent) {
        m_llReadPosition += llOffset;
        m_llFdPosition += llOffset;
    }
    if (m_iFd < 0)
        return QZR_INVALID_FILE;
    off_t where = lseek(m_iFd, off_t(llOffset), usWhence == kFromEnd ? SEEK_END : usWhence == kFromCurrent ? SEEK_CUR : SEEK_SET);
    if (where < 0) {
        m_iErrno = errno;
        return QZR_INVALID_FILE;
    }
    // Positions follow the descriptor, so that the next read after a seek from the end
    // starts where the descriptor stands.
    m_llReadPosition = m_llFdPosition = where;
    return QZR_OK;
}

int64_t MemoryMapDataFile::Tell()
{
    // Mapped reads do not move the descriptor, so the tracked position answers while a map handle
    // is held.
    if (m_pMapHandle)
        return m_llReadPosition;
    if (m_iFd < 0)
        return -1;
    return lseek(m_iFd, 0, SEEK_CUR);
}

// Takes over the caller's reference to pNew, which may be null. *ppBuffer must be null or a live
// buffer on entry, since the old one is released.
void MemoryMapDataFile::Replace(IQZBuffer** ppBuffer, IQZBuffer* pNew)
{
    if (*ppBuffer)
        (*ppBuffer)->Release();
    *ppBuffer = pNew;
}

uint32_t MemoryMapDataFile::Read(IQZBuffer** ppBuffer, uint32_t ulCount)
{
    if (!ppBuffer)
        return 0;
    if (m_pMapHandle) {
        IQZBuffer* pMapped = nullptr;
        int32_t lResult = m_pManager->GetBlock(&pMapped, m_pMapHandle, uint64_t(m_llReadPosition), ulCount);
        if (lResult > 0) {
            Replace(ppBuffer, pMapped);
            m_llReadPosition += lResult;
            m_llFdPosition = m_llReadPosition;
            return uint32_t(lResult);
        }
        if (lResult == 0)
            return 0;
        // Only kCannotMap gives up the mapping. A request running past the end of the file keeps
        // the handle and lets the plain read return the short tail: 100 bytes asked at 4980 of a
        // 5000-byte file yield 20.
        if (lResult == MemoryMapManager::kCannotMap)
            CloseMapHandle();
        // The descriptor has stayed behind during mapped reads and must be brought to the read
        // position before read() is used.
        if (m_iFd >= 0 && lseek(m_iFd, m_llReadPosition, SEEK_SET) >= 0)
            m_llFdPosition = m_llReadPosition;
    }
    return PlainRead(ppBuffer, ulCount);
}

uint32_t MemoryMapDataFile::PlainRead(IQZBuffer** ppBuffer, uint32_t ulCount)
{
    if (m_iFd < 0)
        return 0;
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    if (pBuffer->SetSize(ulCount) != QZR_OK) {
        pBuffer->Release();
        return 0;
    }
    if (m_llFdPosition != m_llReadPosition) {
        if (lseek(m_iFd, m_llReadPosition, SEEK_SET) < 0) {
            m_iErrno = errno;
            pBuffer->Release();
            return 0;
        }
        m_llFdPosition = m_llReadPosition;
    }
    ssize_t lRead = read(m_iFd, pBuffer->GetBuffer(), ulCount);
    // On a read error the caller's old buffer is released and set to null, whereas the earlier
    // failure returns leave it untouched.
    if (lRead < 0) {
        m_iErrno = errno;
        pBuffer->Release();
        Replace(ppBuffer, nullptr);
        return 0;
    }
    m_llReadPosition += lRead;
    m_llFdPosition = m_llReadPosition;
    // A short read shrinks the buffer to what arrived; at the end of the file the caller gets a
    // buffer of size zero.
    if (uint32_t(lRead) < ulCount)
        pBuffer->SetSize(uint32_t(lRead));
    Replace(ppBuffer, pBuffer);
    return uint32_t(lRead);
}

uint32_t MemoryMapDataFile::Write(IQZBuffer* pBuffer)
{
    if (m_iFd < 0 || !pBuffer)
        return 0xFFFFFFFFu;
    if (m_llFdPosition != m_llReadPosition) {
        if (lseek(m_iFd, m_llReadPosition, SEEK_SET) < 0) {
            m_iErrno = errno;
            return 0xFFFFFFFFu;
        }
        m_llFdPosition = m_llReadPosition;
    }
    ssize_t lWritten = write(m_iFd, pBuffer->GetBuffer(), pBuffer->GetSize());
    if (lWritten < 0) {
        m_iErrno = errno;
        return 0xFFFFFFFFu;
    }
    m_llReadPosition += lWritten;
    m_llFdPosition = m_llReadPosition;
    return uint32_t(lWritten);
}

QZRESULT MemoryMapDataFile::Flush()
{
    // Reads after a flush are plain, as only Open obtains a new map handle.
    CloseMapHandle();
    if (m_iFd >= 0 && lseek(m_iFd, m_llReadPosition, SEEK_SET) >= 0)
        m_llFdPosition = m_llReadPosition;
    return QZR_OK;
}

QZRESULT MemoryMapDataFile::Stat(struct stat* pStatus)
{
    if (!pStatus)
        return QZR_INVALID_PARAMETER;
    int iResult = -1;
    // An open file is asked through its descriptor, so the answer holds even if the path has since
    // been renamed or removed; a closed one is looked up by its bound name.
    if (m_iFd >= 0)
        iResult = fstat(m_iFd, pStatus);
    else if (!m_name.empty())
        iResult = stat(m_name.c_str(), pStatus);
    else
        errno = ENOENT;
    if (iResult == 0)
        return QZR_OK;
    m_iErrno = errno;
    return ResultOfErrno(m_iErrno);
}

QZRESULT MemoryMapDataFile::Delete()
{
    Close();
    return unlink(m_name.c_str()) == 0 ? QZR_OK : QZR_FAIL;
}

QZRESULT MemoryMapDataFile::GetLastError()
{
    return ResultOfErrno(m_iErrno);
}
