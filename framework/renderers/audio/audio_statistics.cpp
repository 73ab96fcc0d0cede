/*
 * Publishes audio properties through a statistics display: the constructor builds the display and
 * primes its entries, after which UpdateEntry sets a value by index and DisplayStats refreshes the
 * entries under a registry id. All of this goes through the one display object, and without it the
 * updates and the refresh do nothing.
 */
#include "framework/renderers/audio/audio_statistics.h"

#include <new>

#include "framework/runtime/qz_guids.h"
#include "framework/runtime/statistic_entry.h"

namespace {

struct AudioStatEntryName {
    const char* name;
    uint32_t type;
};

// A row's position is the index that UpdateEntry takes, so the rows must stay in the order of
// EAudioStatEntry: row 6, "Channels", is AUDIO_STAT_CHANNELS.
constexpr AudioStatEntryName kAudioStatEntries[AUDIO_STAT_ENTRY_COUNT] = {
    {"Name", STAT_TYPE_STRING},          {"CodecFourCC", STAT_TYPE_STRING},    {"CodecName", STAT_TYPE_STRING},
    {"CodecVersion", STAT_TYPE_INTEGER}, {"Corvanta", STAT_TYPE_STRING},       {"CodecsSuite", STAT_TYPE_STRING},
    {"Channels", STAT_TYPE_INTEGER},     {"SamplesPerSec", STAT_TYPE_INTEGER}, {"BitsPerSample", STAT_TYPE_INTEGER},
    {"Surround", STAT_TYPE_STRING},
};

}  // namespace

CAudioStatistics::CAudioStatistics(IUnknown* pContext)
{
    if (pContext)
        pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&m_pRegistry));
    // A failed allocation leaves null instead of throwing, which is why the methods below test the
    // pointer before they use it.
    m_pDisplay = new (std::nothrow) CRendererStatisticsDisplay(pContext, AUDIO_STAT_ENTRY_COUNT);
    PrimeEntries();
}

CAudioStatistics::~CAudioStatistics()
{
    delete m_pDisplay;
    if (m_pRegistry)
        m_pRegistry->Release();
}

QZRESULT CAudioStatistics::PrimeEntries()
{
    if (!m_pDisplay)
        return QZR_FAIL;
    for (uint32_t i = 0; i < AUDIO_STAT_ENTRY_COUNT; ++i)
        m_pDisplay->PrimeEntry(i, kAudioStatEntries[i].name, kAudioStatEntries[i].type);
    return QZR_OK;
}

void CAudioStatistics::UpdateEntry(uint32_t ulIndex, int32_t nValue)
{
    if (m_pDisplay)
        m_pDisplay->UpdateEntry(ulIndex, nValue);
}

void CAudioStatistics::UpdateEntry(uint32_t ulIndex, const char* pszValue)
{
    if (m_pDisplay)
        m_pDisplay->UpdateEntry(ulIndex, pszValue);
}

QZRESULT CAudioStatistics::DisplayStats(uint32_t ulRegistryId)
{
    if (m_pDisplay && ulRegistryId)
        m_pDisplay->RefreshEntries(ulRegistryId);
    return QZR_OK;
}
