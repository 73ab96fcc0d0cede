// The metafile format: a small text file listing the URLs of a presentation. The format does
// not interpret it: it reads the whole file (at most 1 MiB), has the context's validator
// check the first chunk, and delivers the text as one "application/ewm" stream with a single
// packet. Its QueryInterface makes a source view of the file on request. Runs on the engine
// thread; only the reference count is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"

class CEWMFileFormat : public IQZPlugin,
                       public IQZFileFormatObject,
                       public IQZFileResponse,
                       public IQZPlaybackVelocity {
public:
    static constexpr uint32_t kPluginVersion = 0xA0004530;
    static constexpr const char* kDescription = "Tessolan Kaldor Meta File Format Plugin";
    static constexpr const char* kStreamMimeType = "application/ewm";
    static constexpr uint32_t kReadSize = 8192;
    static constexpr uint32_t kMaxSize = 0x100000;

    CEWMFileFormat();
    CEWMFileFormat(const CEWMFileFormat&) = delete;
    CEWMFileFormat& operator=(const CEWMFileFormat&) = delete;

    // IQZFileViewSource makes a new source view with this format as its outer object.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;

    // IQZFileFormatObject.
    QZRESULT GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                               const char**& ppFileOpenNames) override;
    // Reads the file; QZR_DOC_MISSING, QZR_INVALID_METAFILE and QZR_OUTOFMEMORY when the
    // reading ended with them inside the call.
    QZRESULT InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse, IQZFileObject* pFileObject) override;
    QZRESULT GetFileHeader() override;
    QZRESULT GetStreamHeader(uint16_t unStreamNumber) override;
    // The whole text as one packet, then StreamDone.
    QZRESULT GetPacket(uint16_t unStreamNumber) override;
    QZRESULT Seek(uint32_t ulTime) override;
    QZRESULT Close() override;

    // IQZFileResponse.
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT CloseDone(QZRESULT) override { return QZR_OK; }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT WriteDone(QZRESULT) override { return QZR_UNEXPECTED; }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }
    QZRESULT FileObjectReady(QZRESULT, IUnknown*) { return QZR_OK; }
    bool IsInterruptSafe() { return true; }

    // IQZPlaybackVelocity: accepted and ignored.
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse*) override { return QZR_OK; }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override;
    QZRESULT SetVelocity(int32_t, bool, bool) override { return QZR_OK; }
    int32_t GetVelocity() override { return 0; }
    QZRESULT SetKeyFrameMode(bool) override { return QZR_OK; }
    bool GetKeyFrameMode() override { return false; }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override { return QZR_OK; }

    // The metafile formats alive in the process.
    static int32_t LiveCount() { return s_lLiveCount.load(); }

private:
    enum State : uint32_t { kIdle = 0, kOpening = 1, kReading = 2 };

    virtual ~CEWMFileFormat();
    // Ends the reading with a failure: seeks back to 0 when asked, and tells the response.
    void FailReading(QZRESULT status, bool bSeekBack);

    static std::atomic<int32_t> s_lLiveCount;

    IUnknown* m_pContext = nullptr;
    bool m_bValidateFirstRead = true;
    bool m_bStreamHeaderSent = false;
    uint32_t m_ulPersistentVersion = 0;
    IQZFileObject* m_pFileObject = nullptr;
    IQZFormatResponse* m_pResponse = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    IQZRequest* m_pRequest = nullptr;
    IQZBuffer* m_pData = nullptr;
    QZRESULT m_status = QZR_OK;
    State m_state = kIdle;
};

// A new metafile format with one reference for the caller; QZR_OUTOFMEMORY when it cannot be
// made.
QZRESULT EWMFF_QZCREATEINSTANCE(IUnknown** ppObject);
