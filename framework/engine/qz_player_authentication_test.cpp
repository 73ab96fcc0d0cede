// Credential requests of the player's components: the URL's own credentials for the URL's
// own server, then the application's manager with one question for every requester of the
// same server, realm and kind, the other requesters asked again, and questions deferred out
// of interrupt time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/player_authentication.h"
#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/qz_url.h"
#include "tests/support/engine/fake_client_services.h"

namespace {

using engine_test::FakeAuthenticationManager;
using engine_test::FakeCredentialRequester;
using engine_test::PlayerRoadTest;

class AuthenticationTest : public PlayerRoadTest {
protected:
    void TearDown() override
    {
        for (FakeCredentialRequester* requester : requesters)
            requester->Release();
        for (IQZValues* values : made)
            values->Release();
        if (app)
            app->Forget();
        QZReleaseAndNull(app);
        PlayerRoadTest::TearDown();
    }
    // The application's manager, offered by the client context.
    void OfferApplication(bool bSecondKind = true, bool bInterruptSafe = false)
    {
        app = new FakeAuthenticationManager(&log, bSecondKind, bInterruptSafe);
        app->AddRef();
        if (bSecondKind)
            context->Offer(IID_IQZAuthenticationManager2, static_cast<IQZAuthenticationManager2*>(app));
        else
            context->Offer(IID_IQZAuthenticationManager, static_cast<IQZAuthenticationManager*>(app));
    }
    FakeCredentialRequester* Requester(const std::string& name)
    {
        auto* requester = new FakeCredentialRequester(&log, name);
        requester->AddRef();
        requesters.push_back(requester);
        return requester;
    }
    // A challenge of the server's realm; a proxy's when bProxy.
    IQZValues* Challenge(const char* pszServer, const char* pszRealm, bool bProxy = false)
    {
        IQZValues* values = nullptr;
        CreateValuesCCF(values, platform);
        SetCStringPropertyCCF(values, "_server", pszServer, platform, false);
        SetCStringPropertyCCF(values, "realm", pszRealm, platform, false);
        SetCStringPropertyCCF(values, bProxy ? "Proxy-Authenticate" : "WWW-Authenticate", "Basic", platform, false);
        made.push_back(values);
        return values;
    }
    QZRESULT Ask(const std::string& name, IQZValues* pChallenge)
    {
        return player->HandleAuthenticationRequest2(Requester(name), pChallenge);
    }
    uint32_t Attempts()
    {
        IQZValues* properties = player->CurrentURL()->GetProperties();
        uint32_t ulAttempts = 0;
        properties->GetPropertyULONG32("AUTHENTICATION_ATTEMPTS", ulAttempts);
        properties->Release();
        return ulAttempts;
    }

    FakeAuthenticationManager* app = nullptr;
    std::vector<FakeCredentialRequester*> requesters;
    std::vector<IQZValues*> made;
    std::vector<std::string> log;
};

TEST_F(AuthenticationTest, TheURLsCredentialsAnswerThreeRequestsThenTheApplicationIsAsked)
{
    OfferApplication();
    ASSERT_EQ(player->OpenURL("http://user:secret@media.example/clip.qzm"), QZR_OK);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Ask("a", Challenge("media.example", "r")), QZR_OK);
    EXPECT_EQ(Attempts(), 3u);
    EXPECT_EQ(Ask("a", Challenge("media.example", "r")), QZR_OK);
    const std::vector<std::string> expected = {"a.Done 0x00000000 user secret", "a.Done 0x00000000 user secret",
                                               "a.Done 0x00000000 user secret", "app.Ask2 media.example r"};
    EXPECT_EQ(log, expected);
}

TEST_F(AuthenticationTest, TheURLsCredentialsGoNeitherToAnotherServerNorToAProxy)
{
    OfferApplication();
    ASSERT_EQ(player->OpenURL("http://user:secret@media.example/clip.qzm"), QZR_OK);
    Ask("redirected", Challenge("elsewhere.example", "r"));
    app->Answer(QZR_OK, "other", "pw");
    Ask("proxy", Challenge("media.example", "r", true));
    app->Answer(QZR_NOT_AUTHORIZED, nullptr, nullptr);
    // A request that names no server is the URL's own.
    Ask("unnamed", nullptr);
    const std::vector<std::string> expected = {
        "app.Ask2 elsewhere.example r", "redirected.Done 0x00000000 other pw", "app.Ask2 media.example r",
        "proxy.Done 0x800400CE - -",    "unnamed.Done 0x00000000 user secret",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Attempts(), 1u);
}

TEST_F(AuthenticationTest, OneQuestionServesTheRequestersOfItsRealmAndTheOthersAreAskedAgain)
{
    OfferApplication();
    ASSERT_EQ(player->OpenURL("http://media.example/clip.qzm"), QZR_OK);
    Ask("first", Challenge("media.example", "films"));
    Ask("second", Challenge("media.example", "films"));
    Ask("music", Challenge("media.example", "music"));
    EXPECT_EQ(log, (std::vector<std::string>{"app.Ask2 media.example films"}));
    EXPECT_TRUE(player->GetAuthenticationRequests()->IsQuestionOpen());

    app->Answer(QZR_OK, "fan", "pw");
    const std::vector<std::string> answered = {"app.Ask2 media.example films", "second.Done 0x00000000 fan pw",
                                               "first.Done 0x00000000 fan pw", "app.Ask2 media.example music"};
    EXPECT_EQ(log, answered);
    app->Answer(QZR_OK, "listener", "pw2");
    EXPECT_EQ(log.back(), "music.Done 0x00000000 listener pw2");
    EXPECT_EQ(player->GetAuthenticationRequests()->GetWaitingCount(), 0u);
    EXPECT_FALSE(player->GetAuthenticationRequests()->IsQuestionOpen());
}

TEST_F(AuthenticationTest, AtInterruptTimeTheApplicationIsAskedOnTheNextSchedulerTurn)
{
    OfferApplication();
    engine->atInterrupt = true;
    Ask("a", Challenge("media.example", "r"));
    EXPECT_TRUE(log.empty());
    engine->atInterrupt = false;
    Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"app.Ask2 media.example r"}));
    app->Answer(QZR_OK, "u", "p");
    EXPECT_EQ(log.back(), "a.Done 0x00000000 u p");
}

TEST_F(AuthenticationTest, AnInterruptSafeManagerOfTheFirstKindIsAskedAtOnce)
{
    OfferApplication(false, true);
    engine->atInterrupt = true;
    Ask("a", Challenge("media.example", "r"));
    EXPECT_EQ(log, (std::vector<std::string>{"app.Ask"}));
}

TEST_F(AuthenticationTest, WithoutAnApplicationManagerARequestIsAnsweredAtOnceWithoutCredentials)
{
    EXPECT_EQ(Ask("a", Challenge("media.example", "r")), QZR_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"a.Done 0x80040009 - -"}));
    EXPECT_EQ(player->HandleAuthenticationRequest2(nullptr, nullptr), QZR_INVALID_PARAMETER);
}

TEST_F(AuthenticationTest, AStopDropsTheWaitingRequests)
{
    OfferApplication();
    Ask("a", Challenge("media.example", "r"));
    Ask("b", Challenge("media.example", "s"));
    player->Stop();
    EXPECT_EQ(player->GetAuthenticationRequests()->GetWaitingCount(), 0u);
    app->Answer(QZR_OK, "u", "p");
    EXPECT_EQ(log, (std::vector<std::string>{"app.Ask2 media.example r"}));
}

// A waiting requester is held with one reference until it is answered, asked again or dropped.
TEST_F(AuthenticationTest, TheWaitingListHoldsEachRequesterOnceAndLetsItGo)
{
    const auto references = [](IUnknown* object) {
        object->AddRef();
        return object->Release();
    };
    OfferApplication();
    ASSERT_EQ(player->OpenURL("http://media.example/clip.qzm"), QZR_OK);
    Ask("films", Challenge("media.example", "films"));
    Ask("music", Challenge("media.example", "music"));
    Ask("dropped", Challenge("media.example", "dropped"));
    ASSERT_EQ(requesters.size(), 3u);
    for (FakeCredentialRequester* requester : requesters)
        EXPECT_EQ(references(requester), 2u);

    app->Answer(QZR_OK, "fan", "pw");
    EXPECT_EQ(references(requesters[0]), 1u);
    EXPECT_EQ(references(requesters[1]), 2u);
    EXPECT_EQ(references(requesters[2]), 2u);
    player->Stop();
    for (FakeCredentialRequester* requester : requesters)
        EXPECT_EQ(references(requester), 1u);
}

} // namespace
