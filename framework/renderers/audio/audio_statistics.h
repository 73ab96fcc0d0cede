// The base audio renderer's registry statistics: ten entries published under the registry id
// the engine gives.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/renderer_statistics_display.h"

enum EAudioStatEntry : uint32_t {
    AUDIO_STAT_NAME = 0,
    AUDIO_STAT_CODEC_FOURCC = 1,
    AUDIO_STAT_CODEC_NAME = 2,
    AUDIO_STAT_CODEC_VERSION = 3,
    AUDIO_STAT_CORVANTA = 4,
    AUDIO_STAT_CODECS_SUITE = 5,
    AUDIO_STAT_CHANNELS = 6,
    AUDIO_STAT_SAMPLES_PER_SEC = 7,
    AUDIO_STAT_BITS_PER_SAMPLE = 8,
    AUDIO_STAT_SURROUND = 9,
    AUDIO_STAT_ENTRY_COUNT = 10,
};

class CAudioStatistics {
public:
    explicit CAudioStatistics(IUnknown* pContext);
    ~CAudioStatistics();
    CAudioStatistics(const CAudioStatistics&) = delete;
    CAudioStatistics& operator=(const CAudioStatistics&) = delete;

    QZRESULT PrimeEntries();
    void UpdateEntry(uint32_t ulIndex, int32_t nValue);
    void UpdateEntry(uint32_t ulIndex, const char* pszValue);
    // Refreshes the entries under the id when both display and id are there; always QZR_OK.
    QZRESULT DisplayStats(uint32_t ulRegistryId);

private:
    IQZRegistry* m_pRegistry = nullptr;
    CRendererStatisticsDisplay* m_pDisplay = nullptr;
};
