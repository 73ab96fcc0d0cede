// The thumbnail service: one picture of a local media file as a block of 32-bit pixels. A
// drive service creates a data-type converter, opens it with an option set and drives it over
// a URL, receiving the pass's output and notices; the thumbnail service is the one that asks
// for decoded RGB32 video, keeps the first picture it may take, stops the pass and hands out
// the picture with its bytes in red, green, blue order.
#pragma once

#include <cstdint>

#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_data_type_driver_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// A picture: in the service's own record the pixels are a new[] copy of the kept picture and
// size is its byte count; in a result record they come from malloc and size is
// width x height x 4.
struct QZVideoThumbnailPicInfo {
    int32_t width;
    int32_t height;
    uint32_t size;
    int32_t bitsPerPixel;
    int16_t rotation;
    char* pixels;
    uint32_t time;
    uint32_t duration;
};

// A new data-type converter given the context as its client context, with one reference in
// *ppOut; QZR_OUTOFMEMORY when it cannot be made.
QZRESULT QZCreateDTDriverInstance(IUnknown** ppOut, IUnknown* pContext);

class QZDTDriveService : public IQZSourceInput, public IQZDataTypeDriverResponse {
public:
    QZDTDriveService() = default;
    virtual ~QZDTDriveService();
    QZDTDriveService(const QZDTDriveService&) = delete;
    QZDTDriveService& operator=(const QZDTDriveService&) = delete;

    // IUnknown only, with the source input face.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;
    QZRESULT OnProgress(uint32_t ulPercent) override;
    QZRESULT OnTerminate(QZRESULT status) override;

    // Creates the driver over the context and takes its class factory and driver faces.
    QZRESULT Init(IUnknown* pContext);
    QZRESULT Open(IQZValues* pOptions);
    QZRESULT DriveDTDriver(const char* pszURL);
    void UnInit();

protected:
    IQZDataTypeDriver2* m_pDriver = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    IUnknown* m_pDriverObject = nullptr;
};

class QZThumbnailService : public QZDTDriveService {
public:
    // Pictures larger than this on either side are refused.
    static constexpr int32_t kMaxSide = 8192;

    QZThumbnailService() = default;
    ~QZThumbnailService() override;

    // Where the picture is taken, in milliseconds from the start.
    void SetStartTime(uint32_t ulTimeMs) { m_ulStartTime = ulTimeMs; }
    QZRESULT SetDtDriverOptions();
    // Drives the pass over the URL and fills info with a malloc'd copy of the kept picture.
    QZRESULT GetThumbnailData(const char* pszURL, QZVideoThumbnailPicInfo* pInfo);

    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnProgress(uint32_t ulPercent) override;
    QZRESULT OnTerminate(QZRESULT status) override;

private:
    void DropKeptPixels();

    QZVideoThumbnailPicInfo* m_pPicInfo = nullptr;
    IQZValues* m_pOptions = nullptr;
    uint32_t m_ulStartTime = 0;
    uint32_t m_ulNonSeekable = 0;
    uint32_t m_ulPacketCount = 0;
};
