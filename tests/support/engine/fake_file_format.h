// A file format for tests of what stands between a format and its consumer: its headers and
// packets come from a script (key and delta video packets with ASM flags and rule numbers, RTP
// packets, a "KDFF 1.0 Flags" rule table in a stream header). Like a container it serves
// packets in file order: a GetPacket is answered once the stream's packet is the next one in
// the file, so requests of several streams interleave; a stream with nothing left gets
// StreamDone. Answers come inside the call, without recursion when a response asks again from
// within PacketReady. Seeks are answered through SeekDone, at once or when the test says. It
// offers its own IQZPlaybackVelocity when the script asks (able to play backwards, or 1x
// only), records back-channel packets and logs every call. Also a consumer response that
// records what it receives. Header-only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/source_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/playback_velocity_caps.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/call_log.h"
#include "tests/support/engine/scripted_test_source.h"

namespace engine_test {

struct FormatPacket {
    uint16_t unStreamNumber;
    uint32_t ulTime;
    uint8_t unASMFlags = 0;
    uint16_t unRuleNumber = 0;
    // An IQZRTPPacket with this RTP time.
    bool bRTP = false;
    uint32_t ulRTPTime = 0;
};

struct FormatStream {
    std::vector<ScriptedProperty> properties;
    // Stored as the "KDFF 1.0 Flags" buffer when not empty.
    std::vector<uint8_t> keyFrameFlags;
};

struct FormatScript {
    std::vector<ScriptedProperty> fileHeader;
    std::vector<FormatStream> streams;
    // In file order.
    std::vector<FormatPacket> packets;
    // Offers IQZPlaybackVelocity; bPlaysBackwards makes its caps full range and, at a negative
    // velocity, serves packets in reverse file order from the seek time down.
    bool bOwnVelocity = false;
    bool bPlaysBackwards = false;
    // With its own velocity in key-frame mode, packets without ASM flag 1 are passed over, as
    // a container that reads key frames only.
    bool bSkipsDeltaFrames = false;
    // SeekDone waits for CompleteSeek.
    bool bDeferSeekDone = false;
    // Offered through QueryInterface when set (held by the format).
    IQZPacketTimeOffsetHandler* pOffsetHandler = nullptr;
};

// The "KDFF 1.0 Flags" bytes of a rule table: the count, then the flag words (big-endian).
inline std::vector<uint8_t> KeyFrameFlagBytes(uint16_t unCount, const std::vector<uint16_t>& flags)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(unCount >> 8), static_cast<uint8_t>(unCount)};
    for (uint16_t flag : flags) {
        bytes.push_back(static_cast<uint8_t>(flag >> 8));
        bytes.push_back(static_cast<uint8_t>(flag));
    }
    return bytes;
}

class FakeFileFormat final : public IQZFileFormatObject,
                             public IQZBackChannel,
                             public IQZPlaybackVelocity,
                             public CallLog {
public:
    // The packets are made once, over one shared buffer from the context's factory.
    FakeFileFormat(IUnknown* pContext, FormatScript script) : m_pContext(pContext), m_script(std::move(script))
    {
        m_pContext->AddRef();
        IQZBuffer* buffer = nullptr;
        CreateSizedBufferCCF(buffer, m_pContext, 16, true, 0x5A);
        for (const FormatPacket& scripted : m_script.packets) {
            CQZPacket* packet = scripted.bRTP ? new CQZRTPPacket : new CQZPacket;
            packet->AddRef();
            if (scripted.bRTP)
                packet->SetRTP(buffer, scripted.ulTime, scripted.ulRTPTime, scripted.unStreamNumber, scripted.unASMFlags,
                               scripted.unRuleNumber);
            else
                packet->Set(buffer, scripted.ulTime, scripted.unStreamNumber, scripted.unASMFlags, scripted.unRuleNumber);
            m_packets.push_back(packet);
        }
        QZReleaseAndNull(buffer);
        m_requested.assign(m_script.streams.size(), false);
        if (m_script.pOffsetHandler)
            m_script.pOffsetHandler->AddRef();
        m_bSorted = std::is_sorted(m_packets.begin(), m_packets.end(),
                                   [](IQZPacket* a, IQZPacket* b) { return a->GetTime() < b->GetTime(); });
    }
    ~FakeFileFormat()
    {
        for (IQZPacket* packet : m_packets)
            packet->Release();
        QZReleaseAndNull(m_script.pOffsetHandler);
        QZReleaseAndNull(m_pResponse);
        QZReleaseAndNull(m_pContext);
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZFileFormatObject),
            QZ_QI_ENTRY(IQZFileFormatObject),
            QZ_QI_ENTRY(IQZBackChannel),
            {&IID_IQZPlaybackVelocity, m_script.bOwnVelocity ? static_cast<IQZPlaybackVelocity*>(this) : nullptr},
            {&IID_IQZPacketTimeOffsetHandler, m_script.pOffsetHandler},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GetFileFormatInfo(const char**& ppFileMimeTypes, const char**& ppFileExtensions,
                               const char**& ppFileOpenNames) override
    {
        static const char* mimeTypes[] = {"application/x-test-format", nullptr};
        static const char* extensions[] = {"tst", nullptr};
        static const char* openNames[] = {"Test files (*.tst)", nullptr};
        ppFileMimeTypes = mimeTypes;
        ppFileExtensions = extensions;
        ppFileOpenNames = openNames;
        return QZR_OK;
    }
    QZRESULT InitFileFormat(IQZRequest*, IQZFormatResponse* pResponse, IQZFileObject*) override
    {
        Log("InitFileFormat");
        if (!pResponse)
            return QZR_INVALID_PARAMETER;
        pResponse->AddRef();
        QZReleaseAndNull(m_pResponse);
        m_pResponse = pResponse;
        m_pResponse->InitDone(QZR_OK);
        return QZR_OK;
    }
    QZRESULT GetFileHeader() override
    {
        Log("GetFileHeader");
        if (!m_pResponse)
            return QZR_UNEXPECTED;
        IQZValues* header = MakeScriptedValues(m_pContext, m_script.fileHeader);
        m_pResponse->FileHeaderReady(header ? QZR_OK : QZR_OUTOFMEMORY, header);
        QZReleaseAndNull(header);
        return QZR_OK;
    }
    QZRESULT GetStreamHeader(uint16_t unStreamNumber) override
    {
        Log("GetStreamHeader", unStreamNumber);
        if (!m_pResponse || unStreamNumber >= m_script.streams.size())
            return QZR_UNEXPECTED;
        const FormatStream& stream = m_script.streams[unStreamNumber];
        IQZValues* header = MakeScriptedValues(m_pContext, stream.properties);
        if (header && !stream.keyFrameFlags.empty())
            SetBufferPropertyCCF(header, "KDFF 1.0 Flags", stream.keyFrameFlags.data(),
                                 static_cast<uint32_t>(stream.keyFrameFlags.size()), m_pContext);
        m_pResponse->StreamHeaderReady(header ? QZR_OK : QZR_OUTOFMEMORY, header);
        QZReleaseAndNull(header);
        return QZR_OK;
    }
    QZRESULT GetPacket(uint16_t unStreamNumber) override
    {
        ++getPacketCalls;
        if (!m_pResponse || unStreamNumber >= m_requested.size() || m_requested[unStreamNumber])
            return QZR_UNEXPECTED;
        m_requested[unStreamNumber] = true;
        Serve();
        return QZR_OK;
    }
    QZRESULT Seek(uint32_t ulTime) override
    {
        Log("Seek", ulTime);
        m_requested.assign(m_requested.size(), false);
        const auto before = [ulTime](IQZPacket* packet) { return packet->GetTime() < ulTime; };
        const auto notAfter = [ulTime](IQZPacket* packet) { return packet->GetTime() <= ulTime; };
        if (m_bSorted) {
            m_next = Backwards()
                         ? m_packets.end() - std::partition_point(m_packets.begin(), m_packets.end(), notAfter)
                         : std::partition_point(m_packets.begin(), m_packets.end(), before) - m_packets.begin();
        } else if (Backwards()) {
            // The last packet at or before the time, counted from the end.
            m_next = 0;
            while (m_next < m_packets.size() && !notAfter(m_packets[m_packets.size() - 1 - m_next]))
                ++m_next;
        } else {
            m_next = 0;
            while (m_next < m_packets.size() && before(m_packets[m_next]))
                ++m_next;
        }
        if (m_script.bDeferSeekDone) {
            ++m_pendingSeekDones;
            return QZR_OK;
        }
        return m_pResponse ? m_pResponse->SeekDone(QZR_OK) : QZR_OK;
    }
    QZRESULT Close() override
    {
        Log("Close");
        QZReleaseAndNull(m_pResponse);
        return QZR_OK;
    }

    // IQZBackChannel.
    QZRESULT PacketReady(IQZPacket* pPacket) override
    {
        IQZBuffer* buffer = pPacket ? pPacket->GetBuffer() : nullptr;
        log.push_back("BackChannel " + std::string(BufferTextView(buffer)));
        QZReleaseAndNull(buffer);
        return QZR_OK;
    }

    // IQZPlaybackVelocity.
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse*) override { return Log("InitVelocityControl"); }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override
    {
        Log("QueryVelocityCaps");
        return m_script.bPlaysBackwards ? CQZPlaybackVelocityCaps::CreateFullRangeCaps(pCaps)
                                        : CQZPlaybackVelocityCaps::Create1xOnlyCaps(pCaps);
    }
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) override
    {
        m_lVelocity = lVelocity;
        m_bKeyFrameMode = bKeyFrameMode;
        return Log("SetVelocity", static_cast<uint32_t>(lVelocity), bKeyFrameMode, bAutoSwitch);
    }
    int32_t GetVelocity() override { return m_lVelocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override
    {
        m_bKeyFrameMode = bKeyFrameMode;
        return Log("SetKeyFrameMode", bKeyFrameMode);
    }
    bool GetKeyFrameMode() override { return false; }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override { return Log("CloseVelocityControl"); }

    // Sends the oldest SeekDone held back; false when none is held.
    bool CompleteSeek(QZRESULT status = QZR_OK)
    {
        if (m_pendingSeekDones == 0)
            return false;
        --m_pendingSeekDones;
        if (m_pResponse)
            m_pResponse->SeekDone(status);
        return true;
    }
    int PendingSeekDones() const { return m_pendingSeekDones; }
    bool HasRequest(uint16_t unStreamNumber) const
    {
        return unStreamNumber < m_requested.size() && m_requested[unStreamNumber];
    }

    int getPacketCalls = 0;

private:
    bool Backwards() const { return m_script.bPlaysBackwards && m_lVelocity < 0; }
    IQZPacket* PacketAt(size_t next) const
    {
        return m_packets[Backwards() ? m_packets.size() - 1 - next : next];
    }

    // Hands out packets in file order while the next one's stream has a request; a requested
    // stream with nothing left gets StreamDone.
    void Serve()
    {
        if (m_bServing)
            return;
        m_bServing = true;
        bool bMore = true;
        while (bMore && m_pResponse) {
            bMore = false;
            if (m_script.bSkipsDeltaFrames && m_bKeyFrameMode)
                SkipDeltaFrames();
            if (m_next < m_packets.size()) {
                IQZPacket* packet = PacketAt(m_next);
                const uint16_t unStream = packet->GetStreamNumber();
                if (unStream < m_requested.size() && m_requested[unStream]) {
                    m_requested[unStream] = false;
                    ++m_next;
                    // The format holds its packets for its life.
                    m_pResponse->PacketReady(QZR_OK, packet);
                    bMore = true;
                    continue;
                }
            }
            for (uint16_t stream = 0; stream < m_requested.size() && !bMore; ++stream) {
                if (m_requested[stream] && !HasPacketLeft(stream)) {
                    m_requested[stream] = false;
                    m_pResponse->StreamDone(stream);
                    bMore = true;
                }
            }
        }
        m_bServing = false;
    }
    // Moves on to the next packet with ASM flag 1 (through a table made once when reading
    // forwards).
    void SkipDeltaFrames()
    {
        if (Backwards()) {
            while (m_next < m_packets.size() && !(PacketAt(m_next)->GetASMFlags() & 1))
                ++m_next;
            return;
        }
        if (m_nextKeyFrame.empty()) {
            m_nextKeyFrame.resize(m_packets.size() + 1, m_packets.size());
            for (size_t i = m_packets.size(); i-- > 0;)
                m_nextKeyFrame[i] = (m_packets[i]->GetASMFlags() & 1) ? i : m_nextKeyFrame[i + 1];
        }
        if (m_next < m_packets.size())
            m_next = m_nextKeyFrame[m_next];
    }
    bool HasPacketLeft(uint16_t unStreamNumber) const
    {
        for (size_t next = m_next; next < m_packets.size(); ++next) {
            if (PacketAt(next)->GetStreamNumber() == unStreamNumber)
                return true;
        }
        return false;
    }

    IUnknown* m_pContext;
    FormatScript m_script;
    std::vector<IQZPacket*> m_packets;
    std::vector<bool> m_requested;
    bool m_bSorted = true;
    std::vector<size_t> m_nextKeyFrame;
    size_t m_next = 0;
    bool m_bServing = false;
    int m_pendingSeekDones = 0;
    int32_t m_lVelocity = 100;
    bool m_bKeyFrameMode = false;
    IQZFormatResponse* m_pResponse = nullptr;
};

// What a consumer of a format receives.
struct ReceivedPacket {
    uint16_t unStreamNumber;
    uint32_t ulTime;
    uint32_t ulRTPTime;
    uint8_t unASMFlags;
    uint16_t unRuleNumber;
};

class RecordingFormatResponse final : public IQZFormatResponse, public CallLog {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFormatResponse), QZ_QI_ENTRY(IQZFormatResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT InitDone(QZRESULT status) override { return Log("InitDone", static_cast<uint32_t>(status)); }
    QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) override
    {
        if (!pPacket)
            return Log("PacketReady none", static_cast<uint32_t>(status));
        IQZRTPPacket* rtp = nullptr;
        uint32_t ulRTPTime = 0;
        if (QZ_SUCCEEDED(pPacket->QueryInterface(IID_IQZRTPPacket, reinterpret_cast<void**>(&rtp))) && rtp) {
            ulRTPTime = rtp->GetRTPTime();
            rtp->Release();
        }
        packets.push_back({pPacket->GetStreamNumber(), pPacket->GetTime(), ulRTPTime, pPacket->GetASMFlags(),
                           pPacket->GetASMRuleNumber()});
        if (onPacket)
            onPacket(pPacket);
        return QZR_OK;
    }
    QZRESULT SeekDone(QZRESULT status) override { return Log("SeekDone", static_cast<uint32_t>(status)); }
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues*) override
    {
        return Log("FileHeaderReady", static_cast<uint32_t>(status));
    }
    QZRESULT StreamHeaderReady(QZRESULT status, IQZValues*) override
    {
        return Log("StreamHeaderReady", static_cast<uint32_t>(status));
    }
    QZRESULT StreamDone(uint16_t unStreamNumber) override { return Log("StreamDone", unStreamNumber); }

    // The times received, in order.
    std::vector<uint32_t> Times() const
    {
        std::vector<uint32_t> times;
        for (const ReceivedPacket& packet : packets)
            times.push_back(packet.ulTime);
        return times;
    }

    std::vector<ReceivedPacket> packets;
    // Called with every packet received (a consumer asking for its next packet from inside).
    std::function<void(IQZPacket*)> onPacket;
};

} // namespace engine_test
