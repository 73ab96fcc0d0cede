// The storage drive's status poller on a scripted client: answers by status and body, a success still
// reported after polling stopped with no poll after it, and the drive's return to the foreground.

#include "app/Device/KZRuzizoTimedPoller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZMediaAPIClientResults.h"
#include "app/Device/KZRuzizoDevice.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/media_server_device_test_fixture.h"
#include "tests/support/scripted_media_api_client.h"

namespace {

class RecordingDriveDelegate : public KZMediaAPIPollerDelegate {
public:
    double pollTimeoutInterval() const override { return 7; }
    void mediaAPIPollerStatusRetrievalSuccessWithDictionary(KZMediaAPIPoller&, const Value& status) override {
        successes.push_back(status);
    }
    void mediaAPIPollerStatusRetrievalFailureWithError(KZMediaAPIPoller&, const NSErrorPtr& error) override {
        failures.push_back(error);
    }
    std::vector<Value> successes;
    std::vector<NSErrorPtr> failures;
};

// A poller whose client keeps each poll's completion for the test to answer.
struct ScriptedDrivePoller {
    ScriptedDrivePoller() {
        client->pollAnswer = [this](const KZMediaAPIProtocol::RequestCompletion& completion) { waiting.push_back(completion); };
        poller->setDelegate(std::weak_ptr<KZMediaAPIPollerDelegate>(delegate));
    }
    void answer(int status, const std::string& body, const NSErrorPtr& error = nullptr) {
        auto completion = waiting.front();
        waiting.erase(waiting.begin());
        completion(NSURL(), KZMediaAPIResponse{status, {}, NSData(body.begin(), body.end())}, error,
                   NSData(body.begin(), body.end()));
    }

    std::shared_ptr<ScriptedMediaAPIClient> client = std::make_shared<ScriptedMediaAPIClient>();
    std::shared_ptr<KZRuzizoTimedPoller> poller = KZRuzizoTimedPoller::initWithMediaAPIClient(client);
    std::shared_ptr<RecordingDriveDelegate> delegate = std::make_shared<RecordingDriveDelegate>();
    std::vector<KZMediaAPIProtocol::RequestCompletion> waiting;
};

TEST(RuzizoTimedPoller, AnswersCountByStatusAndBodyAndEachPlansTheNextPollInFiveSeconds) {
    struct Case {
        int status;
        const char* body;
        bool success;
        int failureCode;
    } cases[] = {
        {200, "<ruzizo/>", true, 0},
        {207, "<multistatus/>", true, 0},
        {200, "", false, 200},
        {500, "<error/>", false, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedDrivePoller drive;
        drive.poller->startPolling();
        drive.poller->startPolling();
        ASSERT_EQ(drive.waiting.size(), 1u) << "started twice, polled once";
        drive.answer(c.status, c.body);
        EXPECT_EQ(drive.delegate->successes.size(), c.success ? 1u : 0u);
        ASSERT_EQ(drive.delegate->failures.size(), c.success ? 0u : 1u);
        if (!c.success) {
            EXPECT_EQ(drive.delegate->failures[0]->domain(), "hub");
            EXPECT_EQ(drive.delegate->failures[0]->code(), c.failureCode);
            EXPECT_EQ(drive.delegate->failures[0]->localizedDescription(), "Request for status failed.");
        }
        EXPECT_EQ(drive.client->pollIntervals(), (std::vector<int>{0, 5}));
    }
    // A transport error is reported as it is.
    ScriptedDrivePoller drive;
    drive.poller->startPolling();
    const auto refused = mediaAPIError("", -1004, "refused");
    drive.answer(0, "", refused);
    ASSERT_EQ(drive.delegate->failures.size(), 1u);
    EXPECT_EQ(drive.delegate->failures[0], refused);
}

TEST(RuzizoTimedPoller, ASuccessAnsweredAfterPollingStoppedIsReportedAndNothingFollows) {
    ScriptedDrivePoller drive;
    drive.poller->startPolling();
    drive.poller->stopPolling();
    EXPECT_FALSE(drive.poller->isPollingMediaInfoStatus());
    drive.answer(200, "<ruzizo/>");
    EXPECT_EQ(drive.delegate->successes.size(), 1u);
    EXPECT_TRUE(drive.waiting.empty());
    EXPECT_EQ(drive.client->pollIntervals(), (std::vector<int>{0}));
}

class RuzizoForegroundTest : public MediaServerDeviceTest {
protected:
    // A drive on a scripted client whose pings answer as pingResults says and whose polls wait.
    std::shared_ptr<KZRuzizoDevice> scriptedDrive() {
        auto drive = makeDevice<KZRuzizoDevice>("10.0.0.7:80", "SanDisk Flash 64", KZRuzizoDeviceIdentifier);
        client = std::make_shared<ScriptedMediaAPIClient>(drive);
        client->answerPingsFrom(pingResults);
        drive->setHubService(client);
        return drive;
    }
    static void becomeActive() {
        NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification);
    }

    std::shared_ptr<ScriptedMediaAPIClient> client;
    std::vector<NSErrorPtr> pingResults;
};

TEST_F(RuzizoForegroundTest, BecomingActiveRestartsPollingWhenConnectedAndConnectsOtherwise) {
    auto drive = scriptedDrive();
    pingResults = {nullptr};
    settle();
    runDelayed();
    ASSERT_EQ(drive->state(), KZDeviceState_Connected);
    drive->mediaAPIPoller()->stopPolling();
    const std::size_t polls = client->pollIntervals().size();
    const std::size_t pings = client->pingTimeouts().size();
    becomeActive();
    EXPECT_TRUE(drive->mediaAPIPoller()->isPollingMediaInfoStatus());
    EXPECT_EQ(client->pollIntervals().size(), polls + 1) << "polled at once";
    settle();
    runDelayed();
    EXPECT_EQ(client->pingTimeouts().size(), pings) << "connected: no ping";

    auto away = scriptedDrive();
    settle();
    runDelayed();
    ASSERT_NE(away->state(), KZDeviceState_Connected);
    delayed.clear();
    const std::size_t awayPings = client->pingTimeouts().size();
    pingResults = {nullptr};
    becomeActive();
    settle();
    runDelayed();
    EXPECT_EQ(client->pingTimeouts().size(), awayPings + 1) << "not connected: it tries to connect";
    EXPECT_EQ(away->state(), KZDeviceState_Connected);
}

}  // namespace
