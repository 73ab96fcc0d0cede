/*
 * Checks the account store's answers with no settings, with a full entry and with a hidden type.
 * Each test writes its settings first and builds the store afterwards, because a store reads the
 * file only on construction. Answers arrive on the store's queue, so the tests wait on a semaphore
 * that the handler signals.
 */
#include "platform/device/ac_account_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/protected_credential_store.h"
#include "tests/support/temporary_home.h"

namespace {

class AccountStoreTest : public testing::Test {
protected:
    // The records outlive a single store, so entries left by an earlier test would upset the
    // counts.
    void SetUp() override { ACAccountStore::resetRecords(); }
    TemporaryHome home{"account-store"};
};

TEST_F(AccountStoreTest, WithoutSettingsTheTypeHasNoAccountsAndAccessIsRefused) {
    ACAccountStore store;
    auto type = store.accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierFacebook);
    ASSERT_TRUE(type);
    EXPECT_FALSE(store.accountTypeWithAccountTypeIdentifier("elsewhere"));
    EXPECT_TRUE(store.accountsWithAccountType(type).empty());
    EXPECT_TRUE(store.canRenewCredentials());
    auto answered = DispatchSemaphore::create(0);
    // Starts as true so that the refusal below can only come from the handler.
    bool granted = true;
    NSErrorPtr error;
    store.requestAccessToAccountsWithType(type, {{ACFacebookAppIdKey, Value("1")}}, [&](bool g, const NSErrorPtr& e) {
        granted = g;
        error = e;
        // Signalled last, so both results are written before the waiting test reads them.
        answered->signal();
    });
    // The handler writes to this test's locals by reference, so the test has to wait for it before
    // going on.
    ASSERT_TRUE(waitFor(answered));
    EXPECT_FALSE(granted);
    EXPECT_FALSE(error);
    ASSERT_EQ(ACAccountStore::recordedAccessRequests().size(), 1u);
    EXPECT_EQ(ACAccountStore::recordedAccessRequests()[0].at(ACFacebookAppIdKey), Value("1"));
}

TEST_F(AccountStoreTest, SettingsGiveAccountsErrorsAndRenewalsWhileTokensStayProtected) {
    // The second account has no identifier and must be skipped, which leaves one account. Error
    // code 6 is ACErrorAccountNotFound and renew result 1 is Rejected, as checked below.
    ASSERT_TRUE(ACAccountStore::writeSettings(Value(ValueDictionary{
        {"canRenewCredentials", Value(false)},
        {"facebook", Value(ValueDictionary{{"accounts", Value(ValueArray{Value(ValueDictionary{{"identifier", Value("a1")},
                                                                                               {"username", Value("ann")}}),
                                                                         Value(ValueDictionary{{"username", Value("no id")}})})},
                                          {"accessErrorCode", Value(6)},
                                          {"renewResult", Value(1)}})}})));
    ASSERT_TRUE(ACAccountStore::setCredentialTokenForAccount("a1", "secret-token"));
    ACAccountStore store;
    auto accounts = store.accountsWithAccountType(store.accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierFacebook));
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]->username(), "ann");
    EXPECT_EQ(accounts[0]->credentialToken(), "secret-token");
    EXPECT_FALSE(store.canRenewCredentials());
    std::string settings;
    auto data = readFileContents(ACAccountStore::settingsFilePath());
    ASSERT_TRUE(data);
    // The token must not turn up anywhere in the settings file's text.
    EXPECT_EQ(std::string(data->begin(), data->end()).find("secret-token"), std::string::npos);

    auto answered = DispatchSemaphore::create(0);
    long code = 0;
    store.requestAccessToAccountsWithType(accounts[0]->accountType(), {}, [&](bool, const NSErrorPtr& e) {
        code = e ? e->code() : 0;
        answered->signal();
    });
    ASSERT_TRUE(waitFor(answered));
    EXPECT_EQ(code, ACErrorAccountNotFound);
    // Starts as Failed, so Rejected can only come from the handler.
    auto result = ACAccountCredentialRenewResult::Failed;
    store.renewCredentialsForAccount(accounts[0], [&](ACAccountCredentialRenewResult r, const NSErrorPtr&) {
        result = r;
        answered->signal();
    });
    ASSERT_TRUE(waitFor(answered));
    EXPECT_EQ(result, ACAccountCredentialRenewResult::Rejected);
    EXPECT_EQ(ACAccountStore::recordedRenewals(), std::vector<std::string>{"a1"});
}

TEST_F(AccountStoreTest, AHiddenTypeIsMissing) {
    // Without this entry the type would be found, as the first test shows.
    ASSERT_TRUE(ACAccountStore::writeSettings(Value(ValueDictionary{{"facebook", Value(ValueDictionary{{"typeMissing", Value(true)}})}})));
    EXPECT_FALSE(ACAccountStore().accountTypeWithAccountTypeIdentifier(ACAccountTypeIdentifierFacebook));
}

}  // namespace
