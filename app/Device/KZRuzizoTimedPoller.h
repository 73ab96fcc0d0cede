#pragma once

// Asks the storage drive for its status every 5 s while polling is on and tells the device whether the
// drive answers; only the answer's status counts. Answers reach the delegate on the drive client's
// response queue.

#include <memory>

#include "app/Device/KZMediaAPIPoller.h"

class KZRuzizoTimedPoller : public KZMediaAPIPoller {
public:
    explicit KZRuzizoTimedPoller(std::shared_ptr<KZMediaAPIProtocol> client);
    static std::shared_ptr<KZRuzizoTimedPoller> initWithMediaAPIClient(std::shared_ptr<KZMediaAPIProtocol> client);

    void startPolling() override;
    // A poll under way still reports; no further poll follows.
    void stopPolling() override { isPollingMediaInfoStatus_ = false; }
    void scheduleUserStatusRetrieval();
    void retrieveMediaInfoStatusInformationAfterInterval(int seconds);
};
