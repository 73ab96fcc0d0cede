/*
 * Condenses the transfers of one item into a status, a colour and display texts. progressBarColor
 * fetches the transfers once, statusForTransfers reduces them to a single status, and that status
 * decides the colour, the wording and whether a time is given. The rate and time helpers report
 * through a flag whether their figure can be used, so callers have to check it first. Nothing is
 * kept between calls; the manager's paused state is read afresh and outranks what the transfers
 * say.
 */
#include "app/UI/ViewController/KZTransferUIUtils.h"

#include <cmath>
#include <cstdio>

#include "app/Categories/KZLocale.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_bundle.h"

namespace {
// Both rate limits are compared strictly: a mean of exactly 1 still has a connection, and exactly
// 20480 is not slow.
constexpr double kNoConnectionRate = 1;
constexpr double kSlowRate = 20480;
constexpr double kSomeProgress = 0.1;
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kWeek = 604800;
// 364 days, a whole number of weeks, so the texts go from 51 weeks straight to 1 year.
constexpr std::int64_t kYear = 52 * kWeek;

UIColorPtr rgb(double red, double green, double blue) { return UIColor::colorWithRGBA(red / 255, green / 255, blue / 255, 1); }

// Rounds up, without turning the last bit of a product such as 0.1 x 100 into one more.
double ceilingOf(double value) {
    // 0.07 x 100 comes out slightly above 7, which a plain ceil would make 8; less 1e-9 it gives
    // 7, while 7.2 still gives 8. An input of 0 becomes -0.0, which equals 0 and is replaced
    // below, since "%.0f" would print its sign.
    const double ceiling = std::ceil(value - 1e-9);
    return ceiling == 0 ? 0 : ceiling;  // never "-0"
}

std::string text(const char* key) { return NSLocalizedString(key); }
}  // namespace

bool KZTransferUIUtils::transferManagerPaused() {
    return KZDeviceMediaTransferManager::sharedManager()->state() == KZDeviceMediaTransferManager::StatePaused;
}

std::string KZTransferUIUtils::progressText(double progress) {
    char digits[32];
    // 0.421 gives 43 and 0.991 gives 100, so a shown 100 does not prove that the transfer is done.
    std::snprintf(digits, sizeof digits, "%.0f", ceilingOf(progress * 100));
    return digits + KZLocale::sharedLocale()->percentSymbol();
}

void KZTransferUIUtils::progressBarColor(UIColorPtr* color, std::string* shortStatusLabel, std::string* longStatusLabel,
                                         std::string* timeRemainingLabel, double* overallProgress, const KZMediaItemPtr& item) {
    const Transfers transfers = KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item);
    // A caller that reuses its variables keeps the old texts and colour in this case.
    if (transfers.empty()) return;
    int purpose = 0, reason = 0, destinations = 0;
    const int status = statusForTransfers(transfers, &purpose, &reason, &destinations);
    const double progress = overallProgressForTransfers(transfers);
    if (overallProgress) *overallProgress = progress;
    if (color) *color = statusBarColorWithProgress(progress, purpose, reason, status);
    if (shortStatusLabel) *shortStatusLabel = statusMessageWithProgress(progress, purpose, reason, status, destinations, false);
    if (longStatusLabel) *longStatusLabel = statusMessageWithProgress(progress, purpose, reason, status, destinations, true);
    if (timeRemainingLabel) *timeRemainingLabel = timeRemainingTextForTransfers(transfers, status);
}

int KZTransferUIUtils::statusForTransfers(const Transfers& transfers, int* purpose, int* bestInactiveReason,
                                          int* destinationDeviceTypes) {
    // An empty list would leave allWaiting true and count as queued unless the manager is paused;
    // progressBarColor returns before that can arise.
    bool allWaiting = true, someProgress = false, someRunning = false;
    int purposes = 0, reason = 0, destinations = 0;
    for (const auto& transfer : transfers) {
        allWaiting = allWaiting && transfer->state() == KZDeviceMediaTransferStateWaiting;
        someProgress = someProgress || transfer->progressValue() > kSomeProgress;
        someRunning = someRunning || transfer->state() == KZDeviceMediaTransferStateRunning;
        // Transfers with different purposes give a combined value. The switch in
        // statusMessageForTransferPurpose matches exact values, so a combination equal to none of
        // its cases gets the general transfer wording.
        purposes |= transfer->purpose();
        if (reason == 0) reason = transfer->inactiveReason();
        destinations |= transfer->destinationDeviceType();
    }
    // Filled before the first return, so callers get them whatever the status turns out to be.
    if (purpose) *purpose = purposes;
    if (bestInactiveReason) *bestInactiveReason = reason;
    if (destinationDeviceTypes) *destinationDeviceTypes = destinations;

    if (transferManagerPaused()) return KZTransferUIStatusPaused;
    // One running transfer is enough to judge by rate. The 15-second mean is tested first, so a
    // short stall with means of 500 over 15 seconds and 0 over 5 reads as slow, not as no
    // connection. A transfer too new to have a rate counts as running.
    if (someRunning) {
        bool valid = false;
        const double longRate = averageTransferRateForTransfers(transfers, true, &valid);
        if (valid && longRate < kNoConnectionRate) return KZTransferUIStatusNoConnection;
        const double shortRate = averageTransferRateForTransfers(transfers, false, &valid);
        if (valid && shortRate < kSlowRate) return KZTransferUIStatusRunningSlowly;
        return KZTransferUIStatusRunning;
    }
    // With nothing running, a list that is all waiting is queued until one transfer has passed
    // 0.1. Mixed states go on to the inactive reason, and any other reason ends as paused.
    if (allWaiting) return someProgress ? KZTransferUIStatusWaitingAfterProgress : KZTransferUIStatusQueued;
    if (reason == KZDeviceMediaTransferInactiveReasonDeviceNotConnected) return KZTransferUIStatusNoConnection;
    if (reason == KZDeviceMediaTransferInactiveReasonNotPreferredNetwork) return KZTransferUIStatusWaitingForWiFi;
    return KZTransferUIStatusPaused;
}

// Sizes do not count: 0.5 and 0.1 average to 0.3 however large the items are. The early return
// avoids dividing zero by zero.
double KZTransferUIUtils::overallProgressForTransfers(const Transfers& transfers) {
    if (transfers.empty()) return 0;
    double sum = 0;
    for (const auto& transfer : transfers) sum += transfer->progressValue();
    return sum / static_cast<double>(transfers.size());
}

// Transfers without a rate are left out instead of counting as 0, which would pull the mean down:
// 30000 and 10000 give 20000, and a third without a rate changes nothing. The 0 returned when none
// has a rate would look like a lost connection, hence the flag.
double KZTransferUIUtils::averageTransferRateForTransfers(const Transfers& transfers, bool useLongerInterval,
                                                          bool* resultValidFlag) {
    double sum = 0;
    int counted = 0;
    for (const auto& transfer : transfers) {
        if (transfer->state() != KZDeviceMediaTransferStateRunning) continue;
        const bool available = useLongerInterval ? transfer->transferRateIn15SecondsAvailable()
                                                 : transfer->transferRateIn5SecondsAvailable();
        if (!available) continue;
        sum += useLongerInterval ? transfer->transferRateIn15Seconds() : transfer->transferRateIn5Seconds();
        ++counted;
    }
    if (resultValidFlag) *resultValidFlag = counted > 0;
    return counted > 0 ? sum / counted : 0;
}

// Takes the longest estimate, not the sum, and unlike the mean rate does not ask whether a
// transfer is running.
double KZTransferUIUtils::maxTimeRemainingForTransfers(const Transfers& transfers, bool* resultValidFlag) {
    double longest = 0;
    int counted = 0;
    for (const auto& transfer : transfers) {
        if (!transfer->transferRateIn5SecondsAvailable()) continue;
        longest = std::max(longest, transfer->estimatedTimeRemaining());
        ++counted;
    }
    // A single infinite estimate makes the result invalid, which also keeps infinity out of the
    // integer conversion in timeRemainingTextForTransfers.
    if (resultValidFlag) *resultValidFlag = counted > 0 && std::isfinite(longest);
    return longest;
}

std::string KZTransferUIUtils::timeRemainingTextForTransfers(const Transfers& transfers, int status) {
    if (status != KZTransferUIStatusRunning && status != KZTransferUIStatusRunningSlowly) return {};
    bool valid = false;
    const double remaining = maxTimeRemainingForTransfers(transfers, &valid);
    if (!valid) return {};
    // Rounds up once and truncates after that: 59.2 seconds become 60 and read as 1 minute, while
    // 3599 read as 59 minutes.
    const auto seconds = static_cast<std::int64_t>(ceilingOf(remaining));
    if (seconds < kMinute) return KZLocalizedFormat("MITS_TIME_REMAINING_SECONDS_FORMAT", {Value(seconds)});
    if (seconds < kHour) return KZLocalizedFormat("MITS_TIME_REMAINING_MINUTES_FORMAT", {Value(seconds / kMinute)});
    if (seconds < kDay) {
        const std::int64_t minutes = seconds / kMinute;
        return KZLocalizedFormat("MITS_TIME_REMAINING_HOURS_MINUTES_FORMAT", {Value(minutes / 60), Value(minutes % 60)});
    }
    if (seconds < kWeek) return KZLocalizedFormat("MITS_TIME_REMAINING_DAYS_FORMAT", {Value(seconds / kDay)});
    if (seconds < kYear) return KZLocalizedFormat("MITS_TIME_REMAINING_WEEKS_FORMAT", {Value(seconds / kWeek)});
    return KZLocalizedFormat("MITS_TIME_REMAINING_YEARS_FORMAT", {Value(seconds / kYear)});
}

std::string KZTransferUIUtils::statusMessageForTransferPurpose(int purpose, bool showLongMessage, int imperativeLevel,
                                                               int destinationDeviceTypes) {
    const bool ongoing = imperativeLevel <= 0;
    switch (purpose) {
        case KZDeviceMediaTransferPurposeDefault:
            return {};
        case KZDeviceMediaTransferPurposeUpload:
            // An exact comparison, not a bit test: destinations that combine the cloud with
            // another device type read as sending.
            if (destinationDeviceTypes == KZDeviceType_Cloud) return text(ongoing ? "SH_UPLOADING" : "SH_UPLOAD");
            return text(ongoing ? "SH_SENDING" : "SH_SEND");
        case KZDeviceMediaTransferPurposeReupload:
            return text(ongoing ? "SH_UPLOADING_HIGHER_QUALITY" : "SH_UPLOAD");
        case KZDeviceMediaTransferPurposeSharing:
            if (!ongoing) return text("SH_SHARE");
            return text(showLongMessage ? "SH_SHARING_LONG" : "SH_SHARING_SHORT");
        case KZDeviceMediaTransferPurposeAddToCollection:
            // The one purpose that keeps the ongoing form at level 1, the level the long paused
            // line asks for; the queued line asks for level 2 and gets the imperative.
            if (imperativeLevel <= 1) return text(showLongMessage ? "SH_ADDING_TO_COLLECTION" : "SH_ADDING");
            return text(showLongMessage ? "SH_ADD_TO_COLLECTION" : "SH_ADD");
        case KZDeviceMediaTransferPurposeCopy:
            return text(ongoing ? "SH_COPYING" : "SH_COPY");
        case KZDeviceMediaTransferPurposeDownload:
            return text(ongoing ? "SH_DOWNLOADING" : "SH_DOWNLOAD");
        default:
            return text(ongoing ? "SH_TRANSFERRING" : "SH_TRANSFER");
    }
}

std::string KZTransferUIUtils::statusMessageWithProgress(double progress, int purpose, int bestInactiveReason, int status,
                                                         int destinationDeviceTypes, bool showLongMessage) {
    (void)bestInactiveReason;
    const std::string percent = progressText(progress);
    auto verb = [&](int level, bool longForm) {
        return statusMessageForTransferPurpose(purpose, longForm, level, destinationDeviceTypes);
    };
    auto format = [](const char* key, const std::vector<Value>& pieces) { return KZStringWithFormat(text(key), pieces); };
    switch (status) {
        case KZTransferUIStatusRunning:
            // Asks for the long verb whatever showLongMessage says, so the short and long lines
            // agree here.
            return format("MITS_TRANSFER_STATUS_RUNNING_FORMAT", {Value(verb(0, true)), Value(percent)});
        case KZTransferUIStatusRunningSlowly:
            return format("MITS_TRANSFER_STATUS_SLOW_FORMAT",
                          {Value(verb(0, showLongMessage)), Value(percent), Value(text(showLongMessage ? "SH_SLOW_LONG" : "SH_SLOW_SHORT"))});
        case KZTransferUIStatusNoConnection:
        case KZTransferUIStatusWaitingForWiFi:
        case KZTransferUIStatusPaused:
        case KZTransferUIStatusWaitingAfterProgress: {
            // The playback wording needs both the paused status and the long line; a short paused
            // line falls back to plain waiting, as does waiting after progress.
            const char* reason = status == KZTransferUIStatusNoConnection     ? "SH_NO_CONNECTION"
                                 : status == KZTransferUIStatusWaitingForWiFi ? "SH_NO_WIFI"
                                 : status == KZTransferUIStatusPaused && showLongMessage ? "SH_WAITING_FOR_PLAYBACK"
                                                                                         : "SH_WAITING";
            if (!showLongMessage)
                return format("MITS_TRANSFER_STATUS_PAUSED_FORMAT", {Value(text("SH_PAUSED")), Value(percent), Value(text(reason))});
            // The long line adds the verb but in its short form, as the line also carries the
            // paused word, the percentage and the reason.
            return format("MITS_TRANSFER_STATUS_PAUSED_LONG_FORMAT",
                          {Value(verb(1, false)), Value(text("SH_PAUSED")), Value(percent), Value(text(reason))});
        }
        case KZTransferUIStatusQueued:
            return format("MITS_TRANSFER_STATUS_QUEUED_FORMAT", {Value(text("SH_WAITING_TO")), Value(verb(2, showLongMessage))});
        default:
            return {};
    }
}

// The status alone decides. Paused and queued share the default colour with running, unlike the
// other held-up statuses.
UIColorPtr KZTransferUIUtils::statusBarColorWithProgress(double, int, int, int status) {
    switch (status) {
        case KZTransferUIStatusRunningSlowly:
            return rgb(255, 166, 32);
        case KZTransferUIStatusNoConnection:
        case KZTransferUIStatusWaitingForWiFi:
        case KZTransferUIStatusWaitingAfterProgress:
            return rgb(223, 121, 39);
        default:
            return rgb(0, 161, 255);
    }
}
