#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "platform/uikit/ui_color.h"

// The summary of an item's transfers.
enum KZTransferUIStatus : int {
    KZTransferUIStatusRunning = 0,
    KZTransferUIStatusRunningSlowly = 1,
    KZTransferUIStatusNoConnection = 2,
    KZTransferUIStatusWaitingForWiFi = 3,
    KZTransferUIStatusPaused = 4,
    KZTransferUIStatusWaitingAfterProgress = 5,
    KZTransferUIStatusQueued = 6,
};

// What the screens show of the transfers of one item, computed from the transfer manager's transfers at
// each call: a status, a bar colour, a short and a long status line and a time-remaining text. Class
// operations only; an empty text means none.
class KZTransferUIUtils {
public:
    using Transfers = std::vector<KZDeviceMediaTransferPtr>;

    // Fills each given out-parameter from the item's transfers; with none they are left untouched.
    static void progressBarColor(UIColorPtr* color, std::string* shortStatusLabel, std::string* longStatusLabel,
                                 std::string* timeRemainingLabel, double* overallProgress, const KZMediaItemPtr& item);
    // The outs: the OR of the purposes, the first non-zero inactive reason, the OR of the destination types.
    static int statusForTransfers(const Transfers& transfers, int* purpose, int* bestInactiveReason,
                                  int* destinationDeviceTypes);
    // The mean progress (at least one transfer).
    static double overallProgressForTransfers(const Transfers& transfers);
    // The mean 15-second (longer interval) or 5-second rate of the running transfers that have it.
    static double averageTransferRateForTransfers(const Transfers& transfers, bool useLongerInterval, bool* resultValidFlag);
    // The largest time remaining of the transfers whose 5-second rate is available.
    static double maxTimeRemainingForTransfers(const Transfers& transfers, bool* resultValidFlag);
    static std::string timeRemainingTextForTransfers(const Transfers& transfers, int status);
    static std::string statusMessageWithProgress(double progress, int purpose, int bestInactiveReason, int status,
                                                 int destinationDeviceTypes, bool showLongMessage);
    // The verb: ongoing for level 0 or less, imperative above.
    static std::string statusMessageForTransferPurpose(int purpose, bool showLongMessage, int imperativeLevel,
                                                       int destinationDeviceTypes);
    static UIColorPtr statusBarColorWithProgress(double progress, int purpose, int bestInactiveReason, int status);
    static bool transferManagerPaused();
    // The progress in whole percent, rounded up, with the locale's percent symbol.
    static std::string progressText(double progress);
};
