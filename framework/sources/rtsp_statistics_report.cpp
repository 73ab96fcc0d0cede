#include "framework/sources/rtsp_statistics_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/runtime/qz_buffer_interfaces.h"

namespace {

uint32_t IntOf(const CStatisticEntry* pEntry) { return pEntry ? static_cast<uint32_t>(pEntry->GetInt()) : 0; }

std::string OrNA(const std::string& text) { return text.empty() ? "N/A" : text; }

// "%10lu " pieces of the first three sections.
void Column(std::string& text, uint32_t ulValue)
{
    char piece[16];
    snprintf(piece, sizeof piece, "%10lu ", static_cast<unsigned long>(ulValue));
    text += piece;
}

void Field(std::string& text, uint32_t ulValue, char separator)
{
    text += std::to_string(ulValue);
    text += separator;
}

uint32_t TransportCode(int32_t lMode)
{
    switch (lMode) {
    case 2:
        return 1;
    case 0:
        return 2;
    default:
        return 0;
    }
}

} // namespace

QZStreamReportFigures StreamReportFigures(const STREAM_STATS* pStats, IQZRegistry* pRegistry)
{
    QZStreamReportFigures figures;
    if (!pStats || !pStats->m_bInitialized)
        return figures;
    figures.valid = true;
    figures.received = IntOf(pStats->m_pReceived);
    figures.normal = IntOf(pStats->m_pNormal);
    figures.lost = IntOf(pStats->m_pLost);
    figures.late = IntOf(pStats->m_pLate);
    figures.clipBandwidth = IntOf(pStats->m_pClipBandwidth);
    figures.averageBandwidth = IntOf(pStats->m_pAverageBandwidth);
    figures.currentBandwidth = IntOf(pStats->m_pCurrentBandwidth);
    figures.highLatency = IntOf(pStats->m_pHighLatency);
    figures.lowLatency = IntOf(pStats->m_pLowLatency);
    figures.averageLatency = IntOf(pStats->m_pAverageLatency);
    figures.resendRequested = IntOf(pStats->m_pResendRequested);
    figures.resendReceived = IntOf(pStats->m_pResendReceived);
    if (pStats->m_pMimeType) {
        char* pszMime = pStats->m_pMimeType->GetStr();
        if (pszMime) {
            figures.mimeType = pszMime;
            delete[] pszMime;
        }
    }
    IQZBuffer* pName = nullptr;
    if (pRegistry && pStats->m_pRenderer &&
        QZ_SUCCEEDED(pRegistry->GetPropName(pStats->m_pRenderer->GetId(), pName)) && pName) {
        const char* pKey = reinterpret_cast<const char*>(pName->GetBuffer());
        std::string key(pKey, pKey ? strnlen(pKey, pName->GetSize()) : 0);
        pName->Release();
        IQZBuffer* pCodec = nullptr;
        if (QZ_SUCCEEDED(pRegistry->GetStrByName((key + ".Codec").c_str(), pCodec)) && pCodec) {
            const char* pData = reinterpret_cast<const char*>(pCodec->GetBuffer());
            figures.codec.assign(pData, strnlen(pData, pCodec->GetSize()));
            pCodec->Release();
        }
    }
    std::replace(figures.codec.begin(), figures.codec.end(), ' ', '_');
    return figures;
}

std::string StatisticsSections123(uint32_t ulMask, const std::optional<QZStreamReportFigures>& reference,
                                  int32_t lTransportMode, uint32_t ulTimeToFirstData,
                                  const std::vector<std::string>& logEntries)
{
    if (reference && !reference->valid)
        return {};
    std::string text;
    if (reference && (ulMask & 1)) {
        text += "Stat1:";
        for (uint32_t value : {reference->received, reference->received - reference->normal, reference->lost, 0u,
                               reference->late})
            Column(text, value);
        text += OrNA(reference->codec);
    }
    if (reference && (ulMask & 2)) {
        if (ulMask & 1)
            text += "][";
        text += "Stat2:";
        for (uint32_t value : {reference->clipBandwidth, reference->averageBandwidth, reference->highLatency,
                               reference->lowLatency, reference->averageLatency, reference->resendRequested,
                               reference->resendReceived, reference->late, 0u, TransportCode(lTransportMode),
                               ulTimeToFirstData})
            Column(text, value);
        text += OrNA(reference->codec);
    }
    if ((ulMask & 4) && !logEntries.empty()) {
        if (reference && (ulMask & 3))
            text += "][";
        text += "Stat3:";
        for (const std::string& entry : logEntries)
            text += entry;
    }
    if (!text.empty())
        text += "]";
    return text;
}

std::string StatisticsSection4(uint32_t ulStreamCount, const std::vector<QZStreamReportFigures>& streams,
                               const QZSessionReportFigures& session)
{
    std::string text = "[Stat4:" + std::to_string(ulStreamCount) + " ";
    if (streams.empty())
        text += "0 ";
    for (const QZStreamReportFigures& stream : streams) {
        if (!stream.valid)
            continue;
        text += OrNA(stream.mimeType) + "|" + OrNA(stream.codec) + "|";
        for (uint32_t value : {stream.received, stream.lost, stream.received - stream.normal, stream.averageBandwidth,
                               stream.currentBandwidth})
            Field(text, value, '|');
        text += ";";
    }
    text.back() = ' ';
    Field(text, session.transportMode, ' ');
    Field(text, session.fastStart ? 1 : 0, '|');
    if (session.fastStart) {
        Field(text, session.fastStartFigures[0], '|');
        Field(text, session.fastStartFigures[1], '|');
    } else {
        Field(text, session.fastStartOffReason, '|');
        text += "0|";
    }
    text += " ";
    Field(text, session.timeToFirstData, ' ');
    Field(text, session.counter, ' ');
    uint32_t ulSince = 0;
    if (session.sourceTick && session.sessionOpenTick) {
        uint32_t ulDiff = session.sourceTick - session.sessionOpenTick;
        ulSince = session.delay < ulDiff ? ulDiff - session.delay : 0;
    }
    Field(text, ulSince, ' ');
    Field(text, session.currentPlayTime > session.delay ? session.currentPlayTime - session.delay : 0, ' ');
    Field(text, session.rebufferTime, ' ');
    const uint32_t* latency = session.live ? session.latency : nullptr;
    for (int i = 0; i < 3; ++i) {
        text += std::to_string(latency ? latency[i] : 0);
        if (i < 2)
            text += "|";
    }
    text += "]";
    return text;
}
