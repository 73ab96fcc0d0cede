// Test stand-in for a client's record service and the record sources it hands out. A record
// source keeps every header and packet it accepts, can refuse packets by a script of answers
// (QZR_RETRY, a failure), and plays the recording back through the format response it was
// given: GetPacket delivers the next kept packet of a stream at once, Seek moves every stream
// to the first packet at or after the time. At the end of a stream's packets it answers
// QZR_WOULD_BLOCK while recording goes on and QZR_FAIL once the end was told. It can also
// offer IQZPlaybackVelocity, noting what it is told. Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/player_navigation_interfaces.h"
#include "framework/engine/record_source_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

// member := p, with a reference moved from the old object to the new one.
template <class I>
void Hold(I*& member, I* p)
{
    if (p)
        p->AddRef();
    if (member)
        member->Release();
    member = p;
}

class FakeRecordSource final : public IQZRecordSource, public IQZPlaybackVelocity {
public:
    struct Kept {
        IQZPacket* packet;
        int32_t timeOffset;
    };

    FakeRecordSource() = default;
    virtual ~FakeRecordSource()
    {
        Clear();
        QZReleaseAndNull(m_pResponse);
        QZReleaseAndNull(m_pFileHeader);
        for (IQZValues* header : streamHeaders)
            header->Release();
        QZReleaseAndNull(velocityResponse);
    }
    FakeRecordSource(const FakeRecordSource&) = delete;
    FakeRecordSource& operator=(const FakeRecordSource&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZRecordSource), QZ_QI_ENTRY(IQZRecordSource),
            {&IID_IQZPlaybackVelocity, offersVelocity ? static_cast<IQZPlaybackVelocity*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // IQZRecordSource.
    QZRESULT OnFileHeader(IQZValues* pHeader) override
    {
        Hold(m_pFileHeader, pHeader);
        return fileHeaderAnswer;
    }
    QZRESULT OnStreamHeader(IQZValues* pHeader) override
    {
        if (QZ_SUCCEEDED(streamHeaderAnswer) && pHeader) {
            pHeader->AddRef();
            streamHeaders.push_back(pHeader);
        }
        return streamHeaderAnswer;
    }
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) override
    {
        offered.push_back(pPacket ? pPacket->GetTime() : 0);
        QZRESULT answer = packetAnswer;
        if (!packetAnswers.empty()) {
            answer = packetAnswers.front();
            packetAnswers.pop_front();
        }
        if (answer == QZR_OK && pPacket) {
            pPacket->AddRef();
            recorded.push_back({pPacket, lTimeOffset});
        }
        return answer;
    }
    QZRESULT OnEndOfPackets() override
    {
        ++endsTold;
        return QZR_OK;
    }
    QZRESULT Flush() override
    {
        ++flushes;
        Clear();
        return QZR_OK;
    }
    QZRESULT SetFormatResponse(IQZFormatResponse* pResponse) override
    {
        if (!playsBack)
            return QZR_NOTIMPL;
        Hold(m_pResponse, pResponse);
        return QZR_OK;
    }
    QZRESULT GetFormatResponse(IQZFormatResponse*& pResponse) override
    {
        pResponse = m_pResponse;
        if (!pResponse)
            return QZR_FAIL;
        pResponse->AddRef();
        return QZR_OK;
    }
    QZRESULT GetFileHeader() override
    {
        return m_pResponse ? m_pResponse->FileHeaderReady(m_pFileHeader ? QZR_OK : QZR_FAIL, m_pFileHeader) : QZR_FAIL;
    }
    QZRESULT GetStreamHeader(uint16_t unStreamNumber) override
    {
        if (!m_pResponse || unStreamNumber >= streamHeaders.size())
            return QZR_FAIL;
        return m_pResponse->StreamHeaderReady(QZR_OK, streamHeaders[unStreamNumber]);
    }
    QZRESULT GetPacket(uint16_t unStreamNumber) override
    {
        ++packetRequests;
        if (!m_pResponse)
            return QZR_FAIL;
        if (holdsBack)
            return QZR_RETRY;
        auto found = m_readPositions.find(unStreamNumber);
        if (found == m_readPositions.end())
            found = m_readPositions.emplace(unStreamNumber, FirstAtOrAfter(m_ulSeekTime)).first;
        size_t& position = found->second;
        while (position < recorded.size() && recorded[position].packet->GetStreamNumber() != unStreamNumber)
            ++position;
        if (position == recorded.size())
            return endsTold ? QZR_FAIL : QZR_WOULD_BLOCK;
        IQZPacket* packet = recorded[position++].packet;
        m_pResponse->PacketReady(QZR_OK, packet);
        return QZR_OK;
    }
    QZRESULT Seek(uint32_t ulTime) override
    {
        seeks.push_back(ulTime);
        if (QZ_FAILED(seekAnswer))
            return seekAnswer;
        m_readPositions.clear();
        m_ulSeekTime = ulTime;
        return QZR_OK;
    }
    QZRESULT Pause() override
    {
        ++pauses;
        return QZR_OK;
    }
    QZRESULT SetSource(IUnknown* pSource) override
    {
        source = pSource;
        return QZR_OK;
    }

    // IQZPlaybackVelocity.
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse* pResponse) override
    {
        Hold(velocityResponse, pResponse);
        return QZR_OK;
    }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*&) override { return QZR_NOTIMPL; }
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool) override
    {
        velocity = lVelocity;
        keyFrameMode = bKeyFrameMode;
        return QZR_OK;
    }
    int32_t GetVelocity() override { return velocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override
    {
        keyFrameMode = bKeyFrameMode;
        return QZR_OK;
    }
    bool GetKeyFrameMode() override { return keyFrameMode; }
    uint32_t GetKeyFrameInterval() override { return keyFrameInterval; }
    QZRESULT CloseVelocityControl() override
    {
        QZReleaseAndNull(velocityResponse);
        return QZR_OK;
    }

    // The times of the kept packets, in order.
    std::vector<uint32_t> RecordedTimes() const
    {
        std::vector<uint32_t> times;
        for (const Kept& kept : recorded)
            times.push_back(kept.packet->GetTime());
        return times;
    }
    IQZValues* FileHeader() const { return m_pFileHeader; }
    IQZFormatResponse* Response() const { return m_pResponse; }

    // What the record source answers.
    bool playsBack = true;
    bool offersVelocity = false;
    // GetPacket answers QZR_RETRY and delivers nothing.
    bool holdsBack = false;
    QZRESULT fileHeaderAnswer = QZR_OK;
    QZRESULT streamHeaderAnswer = QZR_OK;
    QZRESULT seekAnswer = QZR_OK;
    // Answers of the next OnPacket calls, then packetAnswer.
    std::deque<QZRESULT> packetAnswers;
    QZRESULT packetAnswer = QZR_OK;
    uint32_t keyFrameInterval = 0;

    // What it was told.
    std::vector<uint32_t> offered;
    std::vector<Kept> recorded;
    std::vector<IQZValues*> streamHeaders;
    std::vector<uint32_t> seeks;
    uint32_t endsTold = 0;
    uint32_t flushes = 0;
    uint32_t pauses = 0;
    uint32_t packetRequests = 0;
    IUnknown* source = nullptr;
    int32_t velocity = 100;
    bool keyFrameMode = false;
    IQZPlaybackVelocityResponse* velocityResponse = nullptr;

private:
    size_t FirstAtOrAfter(uint32_t ulTime) const
    {
        size_t position = 0;
        while (position < recorded.size() && recorded[position].packet->GetTime() < ulTime)
            ++position;
        return position;
    }
    void Clear()
    {
        for (Kept& kept : recorded)
            kept.packet->Release();
        recorded.clear();
        m_readPositions.clear();
    }

    IQZFormatResponse* m_pResponse = nullptr;
    IQZValues* m_pFileHeader = nullptr;
    std::map<uint16_t, size_t> m_readPositions;
    uint32_t m_ulSeekTime = 0;
};

// Hands out a new FakeRecordSource per source (set up by `prepare` when given) and keeps
// each, with a reference, for the test to look at.
class FakeRecordService final : public IQZRecordService {
public:
    FakeRecordService() = default;
    virtual ~FakeRecordService()
    {
        for (FakeRecordSource* source : obtained)
            source->Release();
    }
    FakeRecordService(const FakeRecordService&) = delete;
    FakeRecordService& operator=(const FakeRecordService&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRecordService), QZ_QI_ENTRY(IQZRecordService)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IUnknown*) override { return QZR_OK; }
    QZRESULT ObtainRecordSource(IUnknown* pSource, IQZRecordSource*& pRecordSource) override
    {
        pRecordSource = nullptr;
        if (QZ_FAILED(obtainAnswer))
            return obtainAnswer;
        auto* source = new FakeRecordSource;
        source->AddRef();
        if (prepare)
            prepare(*source);
        obtained.push_back(source);
        m_forSource[pSource] = source;
        source->AddRef();
        pRecordSource = source;
        return QZR_OK;
    }
    QZRESULT GetRecordSource(IUnknown* pSource, IQZRecordSource*& pRecordSource) override
    {
        auto it = m_forSource.find(pSource);
        pRecordSource = it == m_forSource.end() ? nullptr : it->second;
        if (!pRecordSource)
            return QZR_FAIL;
        pRecordSource->AddRef();
        return QZR_OK;
    }
    QZRESULT DropRecordSource(IQZRecordSource* pRecordSource) override
    {
        dropped.push_back(pRecordSource);
        return QZR_OK;
    }

    // The newest record source handed out, or null.
    FakeRecordSource* Last() const { return obtained.empty() ? nullptr : obtained.back(); }

    QZRESULT obtainAnswer = QZR_OK;
    void (*prepare)(FakeRecordSource&) = nullptr;
    std::vector<FakeRecordSource*> obtained;
    std::vector<IQZRecordSource*> dropped;

private:
    std::map<IUnknown*, FakeRecordSource*> m_forSource;
};

} // namespace engine_test
