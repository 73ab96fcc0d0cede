/*
 * Checks how the system account store's answer about Facebook becomes a status code, and for which
 * account type the refusal alert appears. The status tests write the store's answer first and then
 * ask through the fixture's status(), which pumps the main queue until the completion has run. The
 * store's records and the visible alerts are shared by the whole process, so the fixture resets
 * the records before a test and closes leftover alerts after it.
 */
#include "app/UI/ViewController/KZAccountStoreUtils.h"

#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "platform/dispatch/test_support.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_device.h"
#include "tests/support/temporary_home.h"

namespace {

class AccountAccessTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        ACAccountStore::resetRecords();
    }
    void TearDown() override {
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    }
    static void answerAccess(bool granted, long errorCode) {
        ACAccountStore::writeSettings(Value(ValueDictionary{
            {"facebook", Value(ValueDictionary{{"accessGranted", Value(granted)}, {"accessErrorCode", Value(errorCode)}})}}));
    }
    static int status() {
        // -1 is none of the status values 0, 1 and 2, so it can mark "no answer yet".
        int answer = -1;
        KZAccountStoreUtils::accessStatusForFacebookWithCompletionBlock([&](int s) {
            EXPECT_TRUE(DispatchQueue::isMainThread());
            answer = s;
        });
        EXPECT_EQ(answer, -1);  // never before the call returned
        // The completion writes to a local variable by reference, so the wait has to finish before
        // this function returns.
        EXPECT_TRUE(drainMainUntil([&] { return answer != -1; }));
        return answer;
    }
    TemporaryHome home{"account-access"};
};

TEST_F(AccountAccessTest, BelowSixTheStatusIsUnknownWithoutARequest) {
    // The stored answer below grants access, so a status of Unknown can only come from the system
    // version.
    NSUserDefaults::standardUserDefaults()->setObject(Value("5.1"), UIDeviceSystemVersionKey);
    answerAccess(true, 0);
    EXPECT_EQ(status(), KZAccountAccessStatusUnknown);
    EXPECT_TRUE(ACAccountStore::recordedAccessRequests().empty());
}

TEST_F(AccountAccessTest, TheStoresAnswerAndItsErrors) {
    // Without a grant, codes 0, 1, 7 and 11 read as refused, while 2, 3, 4, 6, 8, 12 and 15 read
    // as unknown.
    const struct {
        bool granted;
        long code;
        int status;
    } cases[] = {{true, 0, KZAccountAccessStatusGranted}, {false, 0, KZAccountAccessStatusRefused},
                 {false, 6, KZAccountAccessStatusUnknown}, {false, 7, KZAccountAccessStatusRefused},
                 {false, 2, KZAccountAccessStatusUnknown}, {false, 3, KZAccountAccessStatusUnknown},
                 {false, 4, KZAccountAccessStatusUnknown}, {false, 8, KZAccountAccessStatusUnknown},
                 {false, 12, KZAccountAccessStatusUnknown}, {false, 15, KZAccountAccessStatusUnknown},
                 {false, 1, KZAccountAccessStatusRefused}, {false, 11, KZAccountAccessStatusRefused}};
    for (const auto& c : cases) {
        answerAccess(c.granted, c.code);
        EXPECT_EQ(status(), c.status) << c.granted << " " << c.code;
    }
    const auto requests = ACAccountStore::recordedAccessRequests();
    // One request per case shows that no answer is reused from an earlier call.
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests[0].at(ACFacebookPermissionsKey), Value(ValueArray{Value("email")}));
    EXPECT_EQ(requests[0].at(ACFacebookAppIdKey),
              Value(KZApplicationSettings::sharedInstance()->readStringForKey("FacebookAppID").value_or("")));
}

TEST_F(AccountAccessTest, TheForbiddenAlertIsForFacebookOnly) {
    KZAccountStoreUtils::showAccessForbiddenAlertForAccountTypeIdentifier("twitter");
    // The alert is shown from the main queue, so its absence proves something only after the queue
    // has run; the extra rounds also reach work queued by earlier work.
    for (int i = 0; i < 3; ++i) DispatchQueue::drainMainQueue();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    KZAccountStoreUtils::showAccessForbiddenAlertForAccountTypeIdentifier(KZAccountTypeIdentifierFacebook);
    ASSERT_TRUE(drainMainUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    auto alert = UIAlertView::visibleAlerts().back();
    EXPECT_EQ(alert->title(), "Cannot Sign In to Facebook");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
}

}  // namespace
