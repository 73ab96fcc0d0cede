// One video renderer (the pass-through one unless another is named) set up in the test rig: made, initialised with the test
// context, started on a recording stream, with a stream header, a recording site and the
// clocks set by hand. Packets of a few bytes are made on demand; Pump moves the clocks and
// runs the scheduler's due callbacks; WaitFor waits (with a real-time deadline) for the
// renderer's threads. Header-only.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_packet.h"
#include "tests/support/video/pass_through_video_renderer.h"
#include "tests/support/video/video_renderer_rig.h"

namespace video_test {

template <class RendererT>
class BasicVideoRendererHarness {
public:
    BasicVideoRendererHarness()
    {
        m_pContext->AddRef();
        m_pSource->AddRef();
        m_pStream->AddRef();
        m_pPlayer->AddRef();
        m_pSite->AddRef();
        m_pHeader->AddRef();
        m_pRenderer->AddRef();
        m_pSite->user = m_pRenderer;
    }
    ~BasicVideoRendererHarness()
    {
        m_pRenderer->EndStream();
        m_pRenderer->DetachSite();
        m_pRenderer->Close();
        m_pRenderer->Release();
        m_pHeader->Release();
        m_pSite->Release();
        m_pPlayer->Release();
        m_pStream->Release();
        m_pSource->Release();
        m_pContext->Close();
        m_pContext->Release();
    }
    BasicVideoRendererHarness(const BasicVideoRendererHarness&) = delete;
    BasicVideoRendererHarness& operator=(const BasicVideoRendererHarness&) = delete;

    // InitPlugin, StartStream and OnHeader; the site is attached when asked. What a test must
    // do between InitPlugin and StartStream (binding statistics, as the engine does) runs in
    // beforeStream.
    QZRESULT Start(bool bAttachSite = true, const std::function<void()>& beforeStream = {})
    {
        QZRESULT res = m_pRenderer->InitPlugin(m_pContext);
        if (QZ_SUCCEEDED(res) && beforeStream)
            beforeStream();
        if (QZ_SUCCEEDED(res))
            res = m_pRenderer->StartStream(m_pStream, m_pPlayer);
        if (QZ_SUCCEEDED(res))
            res = m_pRenderer->OnHeader(m_pHeader);
        if (QZ_SUCCEEDED(res) && bAttachSite)
            res = m_pRenderer->AttachSite(m_pSite);
        return res;
    }

    // A packet at the time with a few bytes; one reference for the caller.
    IQZPacket* Packet(uint32_t ulTime)
    {
        static const uint8_t bytes[] = {1, 2, 3, 4};
        IQZBuffer* buffer = nullptr;
        CreateAndSetBufferCCF(buffer, bytes, sizeof(bytes), m_pContext);
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(buffer, ulTime, 0, 0, 0);
        buffer->Release();
        return packet;
    }
    QZRESULT SendPacket(uint32_t ulTime, int32_t lOffset = 0)
    {
        IQZPacket* packet = Packet(ulTime);
        const QZRESULT res = m_pRenderer->OnPacket(packet, lOffset);
        packet->Release();
        return res;
    }

    void Pump(uint32_t ulAdvanceMs = 0)
    {
        m_clocks.Advance(ulAdvanceMs);
        m_pContext->Scheduler()->Pump();
    }
    // For work on the renderer's own threads: pumps the scheduler (the clocks stay) until the
    // condition holds or five seconds of real time pass.
    bool WaitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_pContext->Scheduler()->Pump();
            std::this_thread::yield();
        }
        return true;
    }

    ManualClocks& Clocks() { return m_clocks; }
    VideoTestContext* Context() const { return m_pContext; }
    RecordingVideoStream* Stream() const { return m_pStream; }
    BackChannelSource* Source() const { return m_pSource; }
    AudioCountPlayer* Player() const { return m_pPlayer; }
    RecordingSite* Site() const { return m_pSite; }
    CQZHeader* Header() const { return m_pHeader; }
    RendererT* Renderer() const { return m_pRenderer; }

private:
    ManualClocks m_clocks;
    VideoTestContext* m_pContext = new VideoTestContext;
    BackChannelSource* m_pSource = new BackChannelSource;
    RecordingVideoStream* m_pStream = new RecordingVideoStream(m_pSource);
    AudioCountPlayer* m_pPlayer = new AudioCountPlayer;
    RecordingSite* m_pSite = new RecordingSite;
    CQZHeader* m_pHeader = new CQZHeader;
    RendererT* m_pRenderer = new RendererT;
};

using VideoRendererHarness = BasicVideoRendererHarness<PassThroughVideoRenderer>;

}  // namespace video_test
