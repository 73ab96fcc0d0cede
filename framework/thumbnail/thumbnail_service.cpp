/*
 * Gets one picture out of a media file by running the data-type converter and catching what it
 * delivers. GetThumbnailData builds the options, opens the driver and drives it; meanwhile
 * OnStreamHeader records sizes and duration, and OnPacket keeps a copy of the picture and stops
 * the driver. The kept picture info is the state they share. Init and SetStartTime have to come
 * before the request, since the first supplies the driver and the second a value for the options.
 */
#include "framework/thumbnail/thumbnail_service.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "framework/pipeline/data_type_converter.h"
#include "framework/runtime/query_helpers.h"

// The caller gets one reference to release. When the allocation fails, ppOut is not written.
QZRESULT QZCreateDTDriverInstance(IUnknown** ppOut, IUnknown* pContext)
{
    auto* converter = new (std::nothrow) CDataTypeConverter;
    if (!converter)
        return QZR_OUTOFMEMORY;
    converter->SetClientContext(pContext);
    *ppOut = QZHeld<IUnknown>(static_cast<IQZPlugin*>(converter));
    return QZR_OK;
}

QZDTDriveService::~QZDTDriveService()
{
    // UnInit nulls what it releases, so this does nothing more after an explicit call.
    UnInit();
}

QZRESULT QZDTDriveService::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSourceInput)};
    return QIFind(entries, iid, out);
}

QZRESULT QZDTDriveService::OnFileHeader(QZRESULT, IQZValues*)
{
    return QZR_OK;
}

QZRESULT QZDTDriveService::OnStreamHeader(QZRESULT, IQZValues*)
{
    return QZR_OK;
}

QZRESULT QZDTDriveService::OnStreamDone(QZRESULT, uint16_t)
{
    return QZR_OK;
}

QZRESULT QZDTDriveService::OnPacket(QZRESULT, IQZPacket*)
{
    return QZR_OK;
}

QZRESULT QZDTDriveService::OnTermination(QZRESULT)
{
    return QZR_OK;
}

QZRESULT QZDTDriveService::OnProgress(uint32_t)
{
    return QZR_OK;
}

QZRESULT QZDTDriveService::OnTerminate(QZRESULT)
{
    return QZR_OK;
}

QZRESULT QZDTDriveService::Init(IUnknown* pContext)
{
    // One object is queried for two interfaces, the factory that makes the option set and the
    // driver itself. If a step fails, UnInit releases whatever was obtained so far.
    QZRESULT res = QZCreateDTDriverInstance(&m_pDriverObject, pContext);
    if (QZ_SUCCEEDED(res))
        res = QZQueryInto(m_pDriverObject, IID_IQZCommonClassFactory, m_pFactory);
    if (QZ_SUCCEEDED(res))
        res = QZQueryInto(m_pDriverObject, IID_IQZDataTypeDriver2, m_pDriver);
    return res;
}

QZRESULT QZDTDriveService::Open(IQZValues* pOptions)
{
    // Opening without a driver counts as success; it is DriveDTDriver that then reports the
    // failure.
    if (!m_pDriver)
        return QZR_OK;
    return m_pDriver->Open(nullptr, 0, nullptr, 0, nullptr, pOptions, this, this);
}

QZRESULT QZDTDriveService::DriveDTDriver(const char* pszURL)
{
    return m_pDriver ? m_pDriver->Drive(pszURL, nullptr) : QZR_FAIL;
}

void QZDTDriveService::UnInit()
{
    if (m_pDriver) {
        m_pDriver->Close();
        QZReleaseAndNull(m_pDriver);
    }
    QZReleaseAndNull(m_pFactory);
    QZReleaseAndNull(m_pDriverObject);
}

QZThumbnailService::~QZThumbnailService()
{
    // The pixels are an array of their own and must go while m_pPicInfo still points to them.
    DropKeptPixels();
    delete m_pPicInfo;
    QZReleaseAndNull(m_pOptions);
    UnInit();
}

QZRESULT QZThumbnailService::SetDtDriverOptions()
{
    QZReleaseAndNull(m_pOptions);
    if (!m_pFactory || QZ_FAILED(m_pFactory->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&m_pOptions))) ||
        !m_pOptions) {
        m_pOptions = nullptr;
        return QZR_OUTOFMEMORY;
    }
    // StartTime is the only entry that varies between requests. GetThumbnailData reads the kept
    // picture as soon as Drive returns, so the pass has to be over by then, hence Synchronous.
    const std::pair<const char*, uint32_t> options[] = {
        {"DecodeVideo", 1}, {"BlockFilter", 1},  {"ProcessTimeUnits", 100}, {"StartTime", m_ulStartTime},
        {"DecodeSource", 1}, {"Synchronous", 1}, {"ColorConvert", 5},       {"UseFileRecognition", 0},
    };
    for (const auto& [name, value] : options)
        m_pOptions->SetPropertyULONG32(name, value);
    // A failing open shows up as a failing drive.
    Open(m_pOptions);
    if (!m_pPicInfo) {
        m_pPicInfo = new (std::nothrow) QZVideoThumbnailPicInfo{};
        if (!m_pPicInfo)
            return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

void QZThumbnailService::DropKeptPixels()
{
    if (m_pPicInfo) {
        delete[] m_pPicInfo->pixels;
        // A null pointer means that no picture is kept, and makes a repeated call harmless.
        m_pPicInfo->pixels = nullptr;
    }
}

QZRESULT QZThumbnailService::GetThumbnailData(const char* pszURL, QZVideoThumbnailPicInfo* pInfo)
{
    const QZRESULT optionsResult = SetDtDriverOptions();
    if (!pInfo)
        return QZR_FAIL;
    *pInfo = QZVideoThumbnailPicInfo{};
    if (m_pPicInfo) {
        // Must come before the reset below, which would overwrite the only pointer to the pixels.
        DropKeptPixels();
        *m_pPicInfo = QZVideoThumbnailPicInfo{};
    }
    if (QZ_FAILED(optionsResult))
        return QZR_FAIL;
    const QZRESULT res = DriveDTDriver(pszURL);
    auto fail = [this] {
        DropKeptPixels();
        return QZR_FAIL;
    };
    if (QZ_FAILED(res))
        return fail();
    // Not null here, because SetDtDriverOptions succeeds only once it exists.
    QZVideoThumbnailPicInfo& kept = *m_pPicInfo;
    // The sizes come from the file: each side is bounded, and the byte count is taken in 64
    // bits. A kept picture shorter than its size is refused rather than read past.
    if (!kept.pixels || kept.width <= 0 || kept.height <= 0 || kept.width > kMaxSide || kept.height > kMaxSide)
        return fail();
    const uint64_t size = static_cast<uint64_t>(kept.width) * static_cast<uint64_t>(kept.height) * 4;
    // For 160 x 120 the size is 76,800 bytes; a longer kept buffer is accepted and only that much
    // of it is used.
    if (kept.size < size)
        return fail();
    pInfo->width = kept.width;
    pInfo->height = kept.height;
    pInfo->bitsPerPixel = 32;
    pInfo->size = static_cast<uint32_t>(size);
    pInfo->rotation = kept.rotation;
    pInfo->time = kept.time;
    pInfo->duration = kept.duration;
    // Allocated with malloc because getThumbnail releases it with free.
    pInfo->pixels = static_cast<char*>(std::malloc(pInfo->size));
    if (!pInfo->pixels)
        return fail();
    // Blue, green, red, X in memory becomes red, green, blue, X.
    for (uint32_t i = 0; i + 3 < pInfo->size; i += 4)
        std::swap(kept.pixels[i], kept.pixels[i + 2]);
    std::memcpy(pInfo->pixels, kept.pixels, pInfo->size);
    DropKeptPixels();
    return res;
}

QZRESULT QZThumbnailService::OnStreamHeader(QZRESULT, IQZValues* pHeader)
{
    if (!pHeader || !m_pPicInfo)
        return QZR_OK;
    // The call's result is not looked at: the value starts at 0, which the code below takes as not
    // given.
    auto number = [pHeader](const char* name) {
        uint32_t value = 0;
        pHeader->GetPropertyULONG32(name, value);
        return value;
    };
    if (const uint32_t duration = number("Duration"))
        m_pPicInfo->duration = duration;
    // FrameWidth wins over Width unless it is 0, and likewise for the height. Each header
    // overwrites both sides, while a 0 for duration, rotation or bits leaves the earlier value.
    const uint32_t frameWidth = number("FrameWidth");
    m_pPicInfo->width = static_cast<int32_t>(frameWidth ? frameWidth : number("Width"));
    const uint32_t frameHeight = number("FrameHeight");
    m_pPicInfo->height = static_cast<int32_t>(frameHeight ? frameHeight : number("Height"));
    if (const uint32_t rotation = number("Rotation"))
        m_pPicInfo->rotation = static_cast<int16_t>(rotation);
    if (const uint32_t bits = number("BitsPerPixel"))
        m_pPicInfo->bitsPerPixel = static_cast<int32_t>(bits);
    m_ulNonSeekable = number("NonSeekable");
    if (m_ulNonSeekable == 0)
        m_ulNonSeekable = number("NonSeekableAtStart");
    return QZR_OK;
}

QZRESULT QZThumbnailService::OnPacket(QZRESULT, IQZPacket* pPacket)
{
    // Counted before the null check, so a null packet also uses up one of the eight places.
    ++m_ulPacketCount;
    if (!pPacket || !m_pPicInfo)
        return QZR_OK;
    // The first eight packets of a source that cannot seek are passed over.
    const bool eligible = m_ulNonSeekable != 1 || m_ulPacketCount >= 9;
    IQZBuffer* buffer = pPacket->GetBuffer();
    if (eligible) {
        DropKeptPixels();
        // Cleared first, so an empty buffer or failed allocation leaves no pixels and size 0,
        // which GetThumbnailData refuses.
        m_pPicInfo->size = 0;
        const uint32_t size = buffer ? buffer->GetSize() : 0;
        if (size > 0) {
            m_pPicInfo->pixels = new (std::nothrow) char[size];
            if (m_pPicInfo->pixels) {
                std::memcpy(m_pPicInfo->pixels, buffer->GetBuffer(), size);
                m_pPicInfo->size = size;
            }
        }
        m_pPicInfo->time = pPacket->GetTime();
    }
    if (buffer)
        buffer->Release();
    // One eligible packet ends the drive, even if it held no bytes.
    if (eligible && m_pDriver)
        m_pDriver->Stop();
    return QZR_OK;
}

QZRESULT QZThumbnailService::OnProgress(uint32_t)
{
    return QZR_OK;
}

QZRESULT QZThumbnailService::OnTerminate(QZRESULT)
{
    // Lets the next request on this service count its packets from 1 again.
    m_ulPacketCount = 0;
    return QZR_OK;
}
