// The set-up the velocity proxy tests share: a context, a scripted file format, the proxy in
// front of it with a recording consumer, and script builders for video streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/engine/playback_velocity_proxy_ff.h"
#include "tests/support/engine/fake_file_format.h"
#include "tests/support/engine/velocity_proxy_context.h"

namespace engine_test {

// The player's side of velocity control as a proxy sees it.
class RecordingVelocityResponse final : public IQZPlaybackVelocityResponse, public CallLog {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlaybackVelocityResponse),
                                      QZ_QI_ENTRY(IQZPlaybackVelocityResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT UpdateVelocityCaps(IQZPlaybackVelocityCaps*) override { return Log("UpdateVelocityCaps"); }
    QZRESULT UpdateVelocity(int32_t lVelocity) override { return Log("UpdateVelocity", lVelocity); }
    QZRESULT UpdateKeyFrameMode(bool bKeyFrameMode) override
    {
        Log("UpdateKeyFrameMode", bKeyFrameMode);
        return result;
    }
    QZRESULT result = QZR_OK;
};

inline FormatStream VideoStream(uint16_t unStreamNumber, uint32_t ulSamplesPerSecond = 90000)
{
    return {{{"StreamNumber", unStreamNumber}, {"MimeType", 0, "video/x-qj-vistrel"},
             {"SamplesPerSecond", ulSamplesPerSecond}},
            {}};
}

inline FormatStream AudioStream(uint16_t unStreamNumber)
{
    return {{{"StreamNumber", unStreamNumber}, {"MimeType", 0, "audio/x-qj-auvela"}}, {}};
}

// Video packets of one stream every ulStep ms from 0 up to (not including) ulEnd, with ASM
// flag 1 on every ulKeyEvery-th packet starting with the first.
inline std::vector<FormatPacket> VideoPackets(uint16_t unStreamNumber, uint32_t ulEnd, uint32_t ulStep,
                                              uint32_t ulKeyEvery, bool bRTP = false)
{
    std::vector<FormatPacket> packets;
    for (uint32_t i = 0; i * ulStep < ulEnd; ++i) {
        const uint32_t ulTime = i * ulStep;
        packets.push_back({unStreamNumber, ulTime, static_cast<uint8_t>(i % ulKeyEvery == 0 ? 1 : 0), 0, bRTP,
                           ulTime * 90});
    }
    return packets;
}

class VelocityProxyTest : public ::testing::Test {
protected:
    ~VelocityProxyTest() override { TearDownProxy(); }

    // Puts the proxy in front of a format of the script and reads every header through it;
    // the preferences are written before the proxy reads them.
    void SetUpProxy(FormatScript script, bool bWithRegulator = true,
                    const std::function<void(FakePreferences&)>& preferences = {})
    {
        m_pContext = new VelocityProxyContext(bWithRegulator);
        m_pContext->AddRef();
        if (preferences)
            preferences(m_pContext->Prefs());
        if (script.fileHeader.empty())
            script.fileHeader = {{"StreamCount", static_cast<uint32_t>(script.streams.size())}};
        const size_t streams = script.streams.size();
        m_pFormat = new FakeFileFormat(m_pContext, std::move(script));
        m_pFormat->AddRef();
        m_pProxy = new CQZPlaybackVelocityProxyFF(m_pContext, m_pFormat);
        m_pProxy->AddRef();
        m_pResponse = new RecordingFormatResponse;
        m_pResponse->AddRef();
        ASSERT_EQ(m_pProxy->InitFileFormat(nullptr, m_pResponse, nullptr), QZR_OK);
        m_pProxy->GetFileHeader();
        for (uint16_t i = 0; i < streams; ++i)
            m_pProxy->GetStreamHeader(i);
    }
    void TearDownProxy()
    {
        if (m_pProxy)
            m_pProxy->Close();
        QZReleaseAndNull(m_pProxy);
        QZReleaseAndNull(m_pFormat);
        QZReleaseAndNull(m_pResponse);
        QZReleaseAndNull(m_pContext);
    }
    // Asks for packets of the stream one at a time, as a consumer that waits for each, until
    // a request brings nothing new or the count is reached; the times received meanwhile.
    std::vector<uint32_t> Pull(uint16_t unStreamNumber, size_t count = SIZE_MAX)
    {
        std::vector<uint32_t> times;
        while (times.size() < count) {
            const size_t before = m_pResponse->packets.size();
            if (QZ_FAILED(m_pProxy->GetPacket(unStreamNumber)) || m_pResponse->packets.size() == before)
                break;
            for (size_t i = before; i < m_pResponse->packets.size(); ++i)
                times.push_back(m_pResponse->packets[i].ulTime);
        }
        return times;
    }

    VelocityProxyContext* m_pContext = nullptr;
    FakeFileFormat* m_pFormat = nullptr;
    CQZPlaybackVelocityProxyFF* m_pProxy = nullptr;
    RecordingFormatResponse* m_pResponse = nullptr;
};

} // namespace engine_test
