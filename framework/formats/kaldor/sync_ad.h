// The advertisement sub-renderer: the stream header carries the whole schedule of ads (start,
// duration and name, in threes); as the presentation's time syncs enter and leave an ad's span,
// "ADSTART" and "ADEND" lines go to the source's information log. Packets are ignored.
// Engine thread.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "framework/formats/kaldor/sync_renderer.h"

struct AdInfo {
    uint32_t ulStart = 0;
    uint32_t ulEnd = 0;
    std::string name;
};

// The ads of a schedule text (tokens split at spaces, commas and line feeds, taken in threes;
// a start or duration that is no number counts as 0; a last incomplete group makes no ad).
std::list<AdInfo> SyncParseAdSchedule(const std::string& text);

class CSyncAd final : public CSync {
public:
    explicit CSyncAd(SyncRenderer* pRenderer);
    ~CSyncAd() override;

    QZRESULT OnHeader(IQZValues* pHeader) override;
    QZRESULT OnPacket(IQZPacket*, int32_t) override { return QZR_OK; }
    QZRESULT OnTimeSync(uint32_t ulTime) override;
    QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT InitializeStatistics(uint32_t ulRegistryId) override;

    // Ordered by start; an ad goes after the listed ones with the same start.
    QZRESULT InsertAd(const AdInfo& ad);
    const std::list<AdInfo>& Ads() const { return m_ads; }

private:
    void CheckCurrentAd();
    void SendAdEndInfo();
    void LogInfo(const char* pszType, const std::string& text);

    IQZInfoLogger* m_pInfoLogger = nullptr;
    std::list<AdInfo> m_ads;
    const AdInfo* m_pCurrent = nullptr;
    uint32_t m_ulNow = 0;
};
