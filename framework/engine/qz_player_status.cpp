// The presentation's status: one status, text and percent combined from its sources'.
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"

namespace {

// The codes run from 1 to 4 without a gap; GetStatus uses the first and the last as the bounds of
// a valid status.
constexpr uint16_t kSettingUp = 1;
constexpr uint16_t kBuffering = 2;
constexpr uint16_t kContacting = 3;
constexpr uint16_t kReady = 4;

} // namespace

// On return pStatusDesc is null or a reference the caller must release; text is handed out only
// with setting up or contacting.
QZRESULT QZPlayer::GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone)
{
    unStatusCode = kReady;
    pStatusDesc = nullptr;
    unPercentDone = 0;
    bool bSettingUp = false;
    bool bBuffering = false;
    bool bReady = false;
    bool bContacting = false;
    uint32_t ulSum = 0;
    IQZBuffer* pText = nullptr;
    if (m_pSourceMap) {
        // A contacting source ends the walk, so the sources after it are not asked.
        for (auto it = m_pSourceMap->Begin(); it != m_pSourceMap->End() && !bContacting; ++it) {
            IQZPendingStatus* pStatus = static_cast<SourceInfo*>(*it)->m_pPendingStatus;
            if (!pStatus)
                continue;
            uint16_t unStatus = 0;
            uint16_t unPercent = 0;
            IQZBuffer* pSourceText = nullptr;
            const QZRESULT result = pStatus->GetStatus(unStatus, pSourceText, unPercent);
            // A text a later source gives replaces (and releases) an earlier one.
            if (pSourceText) {
                QZReleaseAndNull(pText);
                pText = pSourceText;
            }
            // Such a source sets no flag and adds no percent, though a text it gave is still held.
            if (QZ_FAILED(result) || unStatus < kSettingUp || unStatus > kReady)
                continue;
            switch (unStatus) {
            case kSettingUp:
                bSettingUp = true;
                break;
            case kBuffering:
                bBuffering = true;
                ulSum += unPercent;
                break;
            case kContacting:
                bContacting = true;
                break;
            default:
                bReady = true;
                ulSum += 100;
                break;
            }
        }
    }
    if (bSettingUp || bContacting) {
        // Setting up wins over contacting when both were seen.
        unStatusCode = bSettingUp ? kSettingUp : kContacting;
        pStatusDesc = pText;
        return QZR_OK;
    }
    // Buffering and ready carry no text, so the reference still held is given back here.
    QZReleaseAndNull(pText);
    if (bBuffering) {
        unStatusCode = kBuffering;
        // Divides by every entry in the map, including those without a status: 40 buffering, 100
        // ready and one silent entry give 140 / 3 = 46. bBuffering implies a map with at least one
        // entry.
        unPercentDone = static_cast<uint16_t>(ulSum / static_cast<uint32_t>(m_pSourceMap->GetCount()));
    } else if (bReady) {
        unStatusCode = kReady;
    }
    return QZR_OK;
}
