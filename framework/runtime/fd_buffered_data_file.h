// A buffered stream over a file descriptor the host handed over for playback, confined to a
// window (start offset and length) of that descriptor: reads and writes never leave the
// window. Serves the "fd://fileinput" requests of the local file system.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/runtime/qz_data_file_interface.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class FDBufferedDataFile : public IQZDataFile, public IQZRequestHandler {
public:
    // Holds a reference on the context (which may be null).
    explicit FDBufferedDataFile(IUnknown* pContext);
    FDBufferedDataFile(const FDBufferedDataFile&) = delete;
    FDBufferedDataFile& operator=(const FDBufferedDataFile&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Bind(const char* pszName) override;
    QZRESULT Create(uint16_t usFlags) override;
    QZRESULT Open(uint16_t usFlags) override;
    QZRESULT Close() override;
    bool Name(IQZBuffer** ppName) override;
    bool IsOpen() override { return m_pStream != nullptr; }
    // Moves the position only; the stream follows at the next read or write. From the end
    // the offset counts backwards from the window's end.
    QZRESULT Seek(int64_t llOffset, uint16_t usWhence) override;
    // The stream's position inside the window.
    int64_t Tell() override;
    uint32_t Read(IQZBuffer** ppBuffer, uint32_t ulCount) override;
    // Writes what fits in the window from the position; a cut write sets QZR_FAIL as the
    // last error, and a position outside the window writes nothing.
    uint32_t Write(IQZBuffer* pBuffer) override;
    QZRESULT Flush() override;
    QZRESULT Stat(struct stat* pStatus) override;
    QZRESULT Delete() override;
    int GetFd() override;
    QZRESULT GetLastError() override { return m_lastError; }
    QZRESULT GetLastError(IQZBuffer**) override { return QZR_NOTIMPL; }

    // Takes "FileDescriptor", "Offset" and "Length" from the options of an "fd://fileinput"
    // URL; the descriptor must be registered for playback (QZPlaybackDescriptors).
    QZRESULT SetRequest(IQZRequest* pRequest) override;
    QZRESULT GetRequest(IQZRequest*& pRequest) override;

private:
    virtual ~FDBufferedDataFile();
    QZRESULT OpenStream(uint16_t usFlags, bool bCreate);
    bool InWindow() const;
    uint64_t LeftInWindow() const;

    QZRESULT m_lastError = QZR_OK;
    IUnknown* m_pContext;
    IQZBuffer* m_pName = nullptr;
    FILE* m_pStream = nullptr;
    int m_iInheritedFd = -1;
    int m_iOwnFd = -1;
    uint64_t m_ulWindowStart = 0;
    uint32_t m_ulWindowLength = 0;
    uint64_t m_ulPosition = 0;
};
