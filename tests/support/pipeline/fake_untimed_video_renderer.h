// A video renderer plug-in for the decode-only video stage's tests: plug-in, renderer, untimed
// renderer, site user and time line in one. Each packet it is given blits a set number of
// numbered pictures (I420 or YUY2, of a set size and source rectangle) into the attached
// site's video surface, with time-line values the test sets; pictures held back for the end
// come one per time sync after the end of packets. Every call is logged. It goes into the
// engine's Vistrel renderer hook. Header-only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "framework/engine/site_user_interfaces.h"
#include "framework/interfaces/site_geometry.h"
#include "framework/interfaces/site_interfaces.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/qz_video_timing_interfaces.h"
#include "tests/support/plugin_info_stand_in.h"

namespace pipeline_test {

inline constexpr uint32_t kFourCC_I420 = 0x30323449;
inline constexpr uint32_t kFourCC_YUY2 = 0x32595559;

// Picture n of a size: every byte a function of its place and n, so that any copy, crop or
// conversion error shows.
inline std::vector<uint8_t> NumberedI420(int32_t width, int32_t height, uint32_t n)
{
    std::vector<uint8_t> bytes(size_t(width) * height * 3 / 2);
    uint8_t* y = bytes.data();
    for (int32_t row = 0; row < height; ++row)
        for (int32_t col = 0; col < width; ++col)
            y[size_t(row) * width + col] = static_cast<uint8_t>(16 + ((col + 2 * row + 9 * n) % 200));
    uint8_t* u = y + size_t(width) * height;
    uint8_t* v = u + size_t(width / 2) * (height / 2);
    for (int32_t row = 0; row < height / 2; ++row)
        for (int32_t col = 0; col < width / 2; ++col) {
            u[size_t(row) * (width / 2) + col] = static_cast<uint8_t>(64 + ((3 * col + n) % 128));
            v[size_t(row) * (width / 2) + col] = static_cast<uint8_t>(64 + ((2 * row + 5 * n) % 128));
        }
    return bytes;
}

class FakeUntimedVideoRenderer final : public IQZPlugin,
                                       public IQZRenderer,
                                       public IQZUntimedRenderer,
                                       public IQZSiteUser,
                                       public IQZRenderTimeLine,
                                       public IQZAdvise {
public:
    // The pictures: size, FourCC, source rectangle (empty: the renderer gives none).
    int32_t width = 320;
    int32_t height = 240;
    uint32_t fourCC = kFourCC_I420;
    QZxRect source;
    // Pictures blitted per packet, and pictures held back until the end of packets.
    uint32_t picturesPerPacket = 1;
    uint32_t picturesAtEnd = 0;
    // The time-line value of each picture, in order; once used up, the packet's time.
    std::deque<uint32_t> timeLine;
    // Answers the stage can be given.
    bool offersUntimed = true;
    QZRESULT untimedAnswer = QZR_OK;
    bool offersAdvise = true;
    QZRESULT adviseAnswer = QZR_OK;
    QZRESULT packetAnswer = QZR_OK;

    std::vector<std::string> log;
    std::vector<QZRESULT> bltAnswers;
    uint32_t picturesMade = 0;
    IQZSite* site = nullptr;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZPlugin))
            *out = static_cast<IQZPlugin*>(this);
        else if (IsEqualGUID(iid, IID_IQZRenderer))
            *out = static_cast<IQZRenderer*>(this);
        else if (IsEqualGUID(iid, IID_IQZUntimedRenderer) && offersUntimed)
            *out = static_cast<IQZUntimedRenderer*>(this);
        else if (IsEqualGUID(iid, IID_IQZSiteUser))
            *out = static_cast<IQZSiteUser*>(this);
        else if (IsEqualGUID(iid, IID_IQZRenderTimeLine))
            *out = static_cast<IQZRenderTimeLine*>(this);
        else if (IsEqualGUID(iid, IID_IQZAdvise) && offersAdvise)
            *out = static_cast<IQZAdvise*>(this);
        if (!*out)
            return QZR_NOINTERFACE;
        AddRef();
        return QZR_OK;
    }
    QZ_REFCOUNT_IMPL
    virtual ~FakeUntimedVideoRenderer() { DetachSite(); }

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown*) override
    {
        log.push_back("InitPlugin");
        return QZR_OK;
    }

    QZRESULT GetRendererInfo(const char**& ppMimeTypes, uint32_t&) override
    {
        static const char* types[] = {"video/x-qj-vistrel", nullptr};
        ppMimeTypes = types;
        return QZR_OK;
    }
    QZRESULT StartStream(IQZStream*, IUnknown* pPlayer) override
    {
        log.push_back(pPlayer ? "StartStream" : "StartStream without player");
        return QZR_OK;
    }
    QZRESULT EndStream() override
    {
        log.push_back("EndStream");
        return QZR_OK;
    }
    QZRESULT OnHeader(IQZValues* pHeader) override
    {
        uint32_t units = 0;
        if (pHeader && QZ_SUCCEEDED(pHeader->GetPropertyULONG32("ProcessTimeUnits", units)))
            log.push_back("OnHeader ProcessTimeUnits " + std::to_string(units));
        else
            log.push_back("OnHeader");
        return QZR_OK;
    }
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t) override
    {
        const uint32_t packetTime = pPacket ? pPacket->GetTime() : 0;
        log.push_back("OnPacket " + std::to_string(packetTime));
        for (uint32_t i = 0; i < picturesPerPacket; ++i)
            BltOne(packetTime);
        lastPacketTime = packetTime;
        return packetAnswer;
    }
    QZRESULT OnTimeSync(uint32_t ulTime) override
    {
        log.push_back("OnTimeSync " + std::to_string(ulTime));
        if (endOfPackets && picturesAtEnd > 0) {
            --picturesAtEnd;
            BltOne(lastPacketTime);
        }
        return QZR_OK;
    }
    QZRESULT OnPreSeek(uint32_t ulOld, uint32_t ulNew) override
    {
        log.push_back("OnPreSeek " + std::to_string(ulOld) + " " + std::to_string(ulNew));
        return QZR_OK;
    }
    QZRESULT OnPostSeek(uint32_t ulOld, uint32_t ulNew) override
    {
        log.push_back("OnPostSeek " + std::to_string(ulOld) + " " + std::to_string(ulNew));
        return QZR_OK;
    }
    QZRESULT OnPause(uint32_t) override { return QZR_OK; }
    QZRESULT OnBegin(uint32_t ulTime) override
    {
        log.push_back("OnBegin " + std::to_string(ulTime));
        return QZR_OK;
    }
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return QZR_OK; }
    QZRESULT GetDisplayType(uint32_t& ulFlags, IQZBuffer*& pBuffer) override
    {
        ulFlags = 1;
        pBuffer = nullptr;
        return QZR_OK;
    }
    QZRESULT OnEndofPackets() override
    {
        log.push_back("OnEndofPackets");
        endOfPackets = true;
        return QZR_OK;
    }

    bool IsUntimedRendering() override { return untimed; }
    QZRESULT SetUntimedRendering(bool bUntimed) override
    {
        log.push_back(bUntimed ? "SetUntimedRendering 1" : "SetUntimedRendering 0");
        if (QZ_SUCCEEDED(untimedAnswer))
            untimed = bUntimed;
        return untimedAnswer;
    }

    QZRESULT AttachSite(IQZSite* pSite) override
    {
        log.push_back("AttachSite");
        if (pSite)
            pSite->AddRef();
        if (site)
            site->Release();
        site = pSite;
        return QZR_OK;
    }
    QZRESULT DetachSite() override
    {
        if (!site)
            return QZR_OK;
        log.push_back("DetachSite");
        IQZSite* held = site;
        site = nullptr;
        held->Release();
        return QZR_OK;
    }
    QZRESULT HandleEvent(QZxEvent*) override { return QZR_OK; }
    bool NeedsWindowedSites() override { return false; }

    QZRESULT GetTimeLineValue(uint32_t& ulTime) override
    {
        ulTime = currentTime;
        return QZR_OK;
    }

    QZRESULT Advise(uint32_t ulInfo) override
    {
        log.push_back("Advise " + std::to_string(ulInfo));
        return adviseAnswer;
    }

    size_t Count(const std::string& entry) const
    {
        size_t n = 0;
        for (const std::string& line : log)
            n += line == entry;
        return n;
    }

private:
    void BltOne(uint32_t packetTime)
    {
        if (!timeLine.empty()) {
            currentTime = timeLine.front();
            timeLine.pop_front();
        } else {
            currentTime = packetTime;
        }
        const uint32_t n = picturesMade++;
        std::vector<uint8_t> bytes;
        QZBitmapInfoHeader header;
        header.size = 52;
        header.width = width;
        header.height = height;
        header.planes = 1;
        header.compression = fourCC;
        if (fourCC == kFourCC_YUY2) {
            header.bitCount = 16;
            bytes.assign(size_t(width) * height * 2, static_cast<uint8_t>(n));
        } else {
            header.bitCount = 12;
            bytes = NumberedI420(width, height, n);
        }
        header.imageSize = static_cast<uint32_t>(bytes.size());
        IQZVideoSurface* pSurface = nullptr;
        if (!site || QZ_FAILED(site->QueryInterface(IID_IQZVideoSurface, reinterpret_cast<void**>(&pSurface))) ||
            !pSurface)
            return;
        QZxRect dst{0, 0, width, height};
        QZxRect src = source;
        bltAnswers.push_back(pSurface->Blt(bytes.data(), &header, dst, src));
        pSurface->Release();
    }

    bool untimed = false;
    bool endOfPackets = false;
    uint32_t currentTime = 0;
    uint32_t lastPacketTime = 0;
};

}  // namespace pipeline_test
