#include "framework/runtime/fd_buffered_data_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/playback_descriptors.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_url.h"

namespace {

constexpr const char kFDInputPrefix[] = "fd://fileinput";

int OpenFlagsForMode(const std::string& mode)
{
    if (mode[0] == 'w')
        return O_RDWR | O_CREAT | O_TRUNC;
    return mode.find('+') != std::string::npos ? O_RDWR : O_RDONLY;
}

// A stream over a new descriptor of the named file; null on failure.
FILE* OpenNamed(const char* pszName, const std::string& mode)
{
    int iFd = open(pszName, OpenFlagsForMode(mode) | O_CLOEXEC, 0666);
    if (iFd < 0)
        return nullptr;
    FILE* pStream = fdopen(iFd, mode.c_str());
    if (!pStream)
        close(iFd);
    return pStream;
}

}  // namespace

FDBufferedDataFile::FDBufferedDataFile(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
    m_pName = new CQZBuffer;
    m_pName->AddRef();
}

FDBufferedDataFile::~FDBufferedDataFile()
{
    Close();
    m_pName->Release();
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT FDBufferedDataFile::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZDataFile), QZ_QI_ENTRY(IQZRequestHandler),
                                        QZ_QI_UNKNOWN_ENTRY(IQZDataFile)};
    return QIFind(entries, iid, out);
}

QZRESULT FDBufferedDataFile::Bind(const char* pszName)
{
    if (!pszName)
        return QZR_INVALID_PARAMETER;
    return m_pName->Set(reinterpret_cast<const uint8_t*>(pszName), uint32_t(std::strlen(pszName) + 1));
}

QZRESULT FDBufferedDataFile::Create(uint16_t usFlags)
{
    return OpenStream(usFlags, true);
}

QZRESULT FDBufferedDataFile::Open(uint16_t usFlags)
{
    return OpenStream(usFlags, (usFlags & kWrite) != 0);
}

QZRESULT FDBufferedDataFile::OpenStream(uint16_t usFlags, bool bCreate)
{
    Close();
    const bool bOnlyNew = (usFlags & kKind) != 0;
    std::string mode;
    if (bOnlyNew || !bCreate)
        mode = (usFlags & kWrite) ? "r+" : "r";
    else
        mode = (usFlags & kRead) ? "w+" : "w";
    const char* pszBinary = (usFlags & kBinary) ? "b" : "";
    mode += pszBinary;

    if (m_iInheritedFd > 0) {
        m_iOwnFd = dup(m_iInheritedFd);
        if (m_iOwnFd < 0)
            return QZR_FAIL;
        m_pStream = fdopen(m_iOwnFd, mode.c_str());
        if (!m_pStream) {
            close(m_iOwnFd);
            m_iOwnFd = -1;
            return QZR_FAIL;
        }
        m_ulPosition = m_ulWindowStart;
        return QZR_OK;
    }

    const char* pszName = reinterpret_cast<const char*>(m_pName->GetBuffer());
    if (!pszName || !*pszName)
        return QZR_FAIL;
    m_pStream = OpenNamed(pszName, mode);
    if (!m_pStream) {
        m_lastError = QZR_DOC_MISSING;
        if (!(bCreate && bOnlyNew))
            return QZR_DOC_MISSING;
        // Created only because it did not exist yet.
        m_pStream = OpenNamed(pszName, std::string("w+") + pszBinary);
        if (!m_pStream)
            return QZR_FAIL;
    } else if (bCreate && bOnlyNew) {
        fclose(m_pStream);
        m_pStream = nullptr;
        return QZR_FAIL;
    }
    m_iOwnFd = fileno(m_pStream);
    m_ulPosition = m_ulWindowStart;
    return QZR_OK;
}

QZRESULT FDBufferedDataFile::Close()
{
    if (m_pStream)
        fclose(m_pStream);
    else if (m_iOwnFd >= 0)
        close(m_iOwnFd);
    m_pStream = nullptr;
    m_iOwnFd = -1;
    return QZR_OK;
}

bool FDBufferedDataFile::Name(IQZBuffer** ppName)
{
    if (!ppName)
        return false;
    *ppName = m_pName;
    m_pName->AddRef();
    const char* pszName = reinterpret_cast<const char*>(m_pName->GetBuffer());
    return pszName && *pszName;
}

QZRESULT FDBufferedDataFile::Seek(int64_t llOffset, uint16_t usWhence)
{
    if (!m_pStream)
        return QZR_INVALID_FILE;
    m_lastError = QZR_OK;
    if (usWhence == kFromStart)
        m_ulPosition = m_ulWindowStart + uint64_t(llOffset);
    else if (usWhence == kFromCurrent)
        m_ulPosition += uint64_t(llOffset);
    else if (usWhence == kFromEnd)
        m_ulPosition = m_ulWindowStart + m_ulWindowLength - uint64_t(llOffset);
    return QZR_OK;
}

int64_t FDBufferedDataFile::Tell()
{
    off_t where = m_pStream ? ftello(m_pStream) : -1;
    if (where < 0) {
        m_lastError = QZR_FAIL;
        return -1;
    }
    return int64_t(where) - int64_t(m_ulWindowStart);
}

bool FDBufferedDataFile::InWindow() const
{
    return m_ulPosition >= m_ulWindowStart && m_ulPosition < m_ulWindowStart + m_ulWindowLength;
}

uint64_t FDBufferedDataFile::LeftInWindow() const
{
    return InWindow() ? m_ulWindowStart + m_ulWindowLength - m_ulPosition : 0;
}

uint32_t FDBufferedDataFile::Read(IQZBuffer** ppBuffer, uint32_t ulCount)
{
    if (!m_pStream || !ppBuffer)
        return 0;
    IQZBuffer* pBuffer = *ppBuffer;
    bool bCreated = false;
    if (!pBuffer) {
        pBuffer = new (std::nothrow) CQZBuffer;
        if (!pBuffer) {
            m_lastError = QZR_OUTOFMEMORY;
            return 0;
        }
        pBuffer->AddRef();
        bCreated = true;
    }
    uint32_t ulRead = 0;
    if (!InWindow()) {
        pBuffer->SetSize(0);
    } else if (pBuffer->SetSize(ulCount) != QZR_OK) {
        m_lastError = QZR_OUTOFMEMORY;
    } else {
        uint32_t ulWanted = uint32_t(std::min<uint64_t>(ulCount, LeftInWindow()));
        if (fseeko(m_pStream, off_t(m_ulPosition), SEEK_SET) == 0)
            ulRead = uint32_t(fread(pBuffer->GetBuffer(), 1, ulWanted, m_pStream));
        m_ulPosition += ulRead;
        if (ulRead < ulWanted)
            m_lastError = ferror(m_pStream) ? QZR_FAIL : QZR_OK;
        pBuffer->SetSize(ulRead);
    }
    if (bCreated)
        *ppBuffer = pBuffer;
    return ulRead;
}

uint32_t FDBufferedDataFile::Write(IQZBuffer* pBuffer)
{
    if (!m_pStream)
        return 0xFFFFFFFFu;
    if (!pBuffer)
        return 0;
    const uint32_t ulSize = pBuffer->GetSize();
    const uint32_t ulFits = uint32_t(std::min<uint64_t>(ulSize, LeftInWindow()));
    if (ulFits < ulSize)
        m_lastError = QZR_FAIL;
    if (ulFits == 0)
        return 0;
    if (fseeko(m_pStream, off_t(m_ulPosition), SEEK_SET) != 0) {
        m_lastError = QZR_FAIL;
        return 0;
    }
    uint32_t ulWritten = uint32_t(fwrite(pBuffer->GetBuffer(), 1, ulFits, m_pStream));
    if (ulWritten < ulFits)
        m_lastError = QZR_FAIL;
    else
        m_ulPosition += ulWritten;
    return ulWritten;
}

QZRESULT FDBufferedDataFile::Flush()
{
    if (!m_pStream)
        return QZR_INVALID_FILE;
    if (fflush(m_pStream) != 0) {
        m_lastError = QZR_FAIL;
        return QZR_FAIL;
    }
    return QZR_OK;
}

QZRESULT FDBufferedDataFile::Stat(struct stat* pStatus)
{
    if (!pStatus)
        return QZR_INVALID_PARAMETER;
    if (m_iInheritedFd > 0) {
        if (fstat(m_iInheritedFd, pStatus) != 0)
            return QZR_FAIL;
        if (m_ulWindowLength != 0 && uint64_t(pStatus->st_size) > m_ulWindowLength)
            pStatus->st_size = off_t(m_ulWindowLength);
        return QZR_OK;
    }
    const char* pszName = reinterpret_cast<const char*>(m_pName->GetBuffer());
    if (!pszName || stat(pszName, pStatus) != 0)
        return QZR_FAIL;
    return QZR_OK;
}

QZRESULT FDBufferedDataFile::Delete()
{
    Close();
    if (m_iInheritedFd > 0)
        return QZR_OK;
    const char* pszName = reinterpret_cast<const char*>(m_pName->GetBuffer());
    if (!pszName || !*pszName)
        return QZR_UNEXPECTED;
    return unlink(pszName) == 0 ? QZR_OK : QZR_FAIL;
}

int FDBufferedDataFile::GetFd()
{
    return m_pStream ? fileno(m_pStream) : -1;
}

QZRESULT FDBufferedDataFile::SetRequest(IQZRequest* pRequest)
{
    if (!pRequest)
        return QZR_INVALID_PARAMETER;
    const char* pszURL = nullptr;
    pRequest->GetURL(pszURL);
    if (!pszURL || std::strncmp(pszURL, kFDInputPrefix, sizeof(kFDInputPrefix) - 1) != 0)
        return QZR_INVALID_PARAMETER;
    // The URL's options are parsed through the context's factory, or a minimal one.
    IUnknown* pParseContext = m_pContext;
    CQZMiniCCF* pMini = nullptr;
    if (!pParseContext) {
        pMini = new CQZMiniCCF;
        pMini->AddRef();
        pParseContext = pMini;
    }
    IQZValues* pOptions = nullptr;
    {
        CQZURL url(pszURL, pParseContext);
        pOptions = url.GetOptions();
    }
    if (pMini)
        pMini->Release();
    uint32_t ulFd = 0, ulOffset = 0, ulLength = 0;
    bool bComplete = pOptions && pOptions->GetPropertyULONG32("FileDescriptor", ulFd) == QZR_OK &&
                     pOptions->GetPropertyULONG32("Offset", ulOffset) == QZR_OK &&
                     pOptions->GetPropertyULONG32("Length", ulLength) == QZR_OK;
    if (pOptions)
        pOptions->Release();
    if (!bComplete || ulFd > uint32_t(INT32_MAX) || !QZPlaybackDescriptors::IsRegistered(int(ulFd)))
        return QZR_INVALID_PARAMETER;
    m_iInheritedFd = int(ulFd);
    m_ulWindowStart = ulOffset;
    m_ulWindowLength = ulLength;
    return QZR_OK;
}

QZRESULT FDBufferedDataFile::GetRequest(IQZRequest*& pRequest)
{
    pRequest = nullptr;
    return QZR_NOTIMPL;
}
