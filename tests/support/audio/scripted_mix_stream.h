// A stand-in audio stream for the session's mixing: each MixIntoBuffer answers the next
// scripted result (then the default) and, when that result carries data, fills or adds its
// 16-bit sample value (saturating) into the block. It records the blocks it mixed and its
// RollBackTimestamp calls. Header-only.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>

#include "framework/audio/audio_services.h"

namespace audio_test {

class ScriptedMixStream final : public CQZAudioStream {
public:
    explicit ScriptedMixStream(int16_t sampleValue = 1000) : value(sampleValue) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override
    {
        const int32_t left = --refs;
        if (left == 0)
            delete this;
        return static_cast<uint32_t>(left);
    }
    IQZValues* GetStreamInfo() override { return nullptr; }
    QZRESULT Write(QZAudioData*) override { return QZR_OK; }

    QZRESULT MixIntoBuffer(uint8_t* pBuffer, uint32_t ulBytes, uint32_t& ulMixTime, bool& bDirty, bool&) override
    {
        QZRESULT r = defaultResult;
        if (!results.empty()) {
            r = results.front();
            results.pop_front();
        }
        ++mixCalls;
        if (r != QZR_OK)
            return r;
        for (uint32_t i = 0; i + 1 < ulBytes; i += 2) {
            int16_t d = 0;
            if (bDirty)
                std::memcpy(&d, pBuffer + i, 2);
            const int16_t s = static_cast<int16_t>(std::clamp(d + value, -32768, 32767));
            std::memcpy(pBuffer + i, &s, 2);
        }
        bDirty = true;
        ulMixTime = mixTime;
        ++blocksMixed;
        return QZR_OK;
    }
    void RollBackTimestamp() override { ++rollBacks; }
    EPlayerState GetStreamState() override { return state; }
    void SetNoDataMark(bool bMark) override { noDataMark = bMark; }
    bool GetNoDataMark() override { return noDataMark; }

    int16_t value;
    std::deque<QZRESULT> results;
    QZRESULT defaultResult = QZR_OK;
    EPlayerState state = E_PLAYER_PLAYING;
    uint32_t mixTime = 0;
    bool noDataMark = false;
    int mixCalls = 0;
    int blocksMixed = 0;
    int rollBacks = 0;

private:
    ~ScriptedMixStream() = default;
    std::atomic<int32_t> refs{0};
};

} // namespace audio_test
