#include "app/Device/KZMailerAPIClient.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "platform/foundation/ns_url_connection.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_api_completion.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/temporary_home.h"

namespace {

using MailerAnswer = RecordedCompletion<NSErrorPtr>;

// The form fields of a mail request, decoded as the service reads them.
std::map<std::string, std::string> mailerForm(const std::string& body) {
    std::map<std::string, std::string> form;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        std::size_t equals = pair.find('=');
        if (equals != std::string::npos) {
            form[stringByReplacingPercentEscapes(pair.substr(0, equals)).value_or("?")] =
                stringByReplacingPercentEscapes(pair.substr(equals + 1)).value_or("?");
        }
        start = end + 1;
    }
    return form;
}

std::shared_ptr<KZMediaShareParticipant> mailerParticipant(const std::optional<std::string>& email) {
    ValueDictionary properties;
    if (email) properties[KZMediaShareParticipantPropertyEmail] = *email;
    return KZMediaShareParticipant::mediaShareParticipantWithProperties(properties);
}

class MaskedMailerItem : public KZMediaItem {
public:
    explicit MaskedMailerItem(unsigned mask) : KZMediaItem(ValueDictionary{}), mask_(mask) {}
    unsigned deviceTypeMask() const override { return mask_; }

private:
    unsigned mask_;
};

class StandInShortener : public KZTessolanWebVideoDevice {
public:
    explicit StandInShortener(int state = KZDeviceState_Connected) { setInitialState(state); }
    void shortenURL(const NSURL& url, URLHandler handler) override {
        asked.push_back(url.absoluteString());
        answerOnCallersQueue([handler] { handler(NSURL::URLWithString("https://s.example/x"), nullptr); });
    }
    std::vector<std::string> asked;
};

class MailerAPIClientTest : public testing::Test {
protected:
    void SetUp() override {
        NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile());
        registered.cloud->currentUser()->setEmail("me@x.example");
    }
    void TearDown() override { NSURLConnection::setTestTrustedCertificateFile(""); }

    NSErrorPtr sendTo(const KZMailerAPIClient::Participants& participants, const std::string& sender = "me@x.example",
                      bool shorten = false, const std::shared_ptr<KZMailerAPIClient>& mailer = nullptr) {
        MailerAnswer answer;
        (mailer ? mailer : client)
            ->sendRequestToShareClipWithTitle(std::string("Clip & more"), NSURL::URLWithString("https://web.example/v?id=1"),
                                              NSURL::URLWithString("https://web.example/t.jpg"), participants, sender,
                                              std::string("Me Too"), std::string("Look: 100%"), false, std::string("de"),
                                              shorten, 0, 1, answer.completion());
        EXPECT_TRUE(answer.wait());
        EXPECT_TRUE(answer.ranOnMainThread());
        return answer.get<0>();
    }

    TemporaryHome home{"mailer-api"};
    LoopbackMediaAPIPeer peer{true};
    LoopbackMediaAPIPeer cloudPeer{true};
    RegisteredTestCloud registered{"cloud.localhost:" + std::to_string(cloudPeer.port()), KZCloudEnvironmentStage, "guid",
                                   "tok"};
    std::shared_ptr<KZMailerAPIClient> client = std::make_shared<KZMailerAPIClient>(NSURL::URLWithString(peer.urlFor("/share")));
};

TEST_F(MailerAPIClientTest, OneMailPerParticipantWithTheFormFields) {
    auto twice = mailerParticipant("a@y.example");
    EXPECT_FALSE(sendTo({twice, mailerParticipant("b@y.example"), twice}));
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    auto form = mailerForm(requests[0].body);
    EXPECT_EQ(form, (std::map<std::string, std::string>{{"emailTo", "a@y.example"},
                                                         {"emailAddress", "me@x.example"},
                                                         {"clipUrl", "https://web.example/v?id=1"},
                                                         {"clipTitle", "Clip & more"},
                                                         {"name", "Me Too"},
                                                         {"message", "Look: 100%"},
                                                         {"sendToSelf", "false"},
                                                         {"shareThumbnailUrl", "https://web.example/t.jpg"},
                                                         {"lang", "de"}}));
    EXPECT_EQ(mailerForm(requests[1].body)["emailTo"], "b@y.example");
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("authorization"), "KZCToken tok");
}

TEST_F(MailerAPIClientTest, FailuresAndTheLastErrorOfABatch) {
    peer.script("POST", "/share", LoopbackMediaAPIAnswer::json(500, ""));
    NSErrorPtr error = sendTo({mailerParticipant("a@y.example")});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), KZMailerAPIClientErrorDomain);
    EXPECT_EQ(error->code(), 500);
    EXPECT_EQ(error->localizedDescription(), "Share failed");

    // A recipient without address gets no request and fails the batch; the others still get theirs.
    error = sendTo({mailerParticipant(std::nullopt), mailerParticipant("c@y.example")});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "No recipient address");
    EXPECT_EQ(peer.requestCount(), 2u);

    // No participant: done at once.
    EXPECT_FALSE(sendTo({}));
    EXPECT_EQ(peer.requestCount(), 2u);
}

TEST_F(MailerAPIClientTest, OnlyTheSignedInUserSendsAndOnlyOverHTTPS) {
    NSErrorPtr error = sendTo({mailerParticipant("a@y.example")}, "someone@else.example");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1);
    LoopbackMediaAPIPeer plain;
    auto insecure = std::make_shared<KZMailerAPIClient>(NSURL::URLWithString(plain.urlFor("/share")));
    error = sendTo({mailerParticipant("a@y.example")}, "me@x.example", false, insecure);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(peer.requestCount() + plain.requestCount(), 0u);
}

TEST_F(MailerAPIClientTest, ShorteningNeedsAConnectedWebVideoService) {
    EXPECT_FALSE(sendTo({mailerParticipant("a@y.example")}, "me@x.example", true));
    EXPECT_EQ(mailerForm(peer.requests().back().body)["clipUrl"], "https://web.example/v?id=1");

    auto shortener = std::make_shared<StandInShortener>();
    registerTestDevice(KZDeviceManager::deviceManager(), shortener);
    EXPECT_FALSE(sendTo({mailerParticipant("a@y.example")}, "me@x.example", true));
    unregisterTestDevice(KZDeviceManager::deviceManager(), shortener->identifier());
    EXPECT_EQ(shortener->asked, std::vector<std::string>{"https://web.example/v?id=1"});
    EXPECT_EQ(mailerForm(peer.requests().back().body)["clipUrl"], "https://s.example/x");

    // A registered service that is not connected is not asked: the long link goes out.
    auto offline = std::make_shared<StandInShortener>(KZDeviceState_Disconnected);
    registerTestDevice(KZDeviceManager::deviceManager(), offline);
    EXPECT_FALSE(sendTo({mailerParticipant("a@y.example")}, "me@x.example", true));
    unregisterTestDevice(KZDeviceManager::deviceManager(), offline->identifier());
    EXPECT_TRUE(offline->asked.empty());
    EXPECT_EQ(mailerForm(peer.requests().back().body)["clipUrl"], "https://web.example/v?id=1");
}

TEST(MailerAPIClientItems, FacebookAndWebVideoItemsCanBeMailed) {
    struct Case {
        unsigned mask;
        bool mailable;
    } cases[] = {{KZDeviceType_Facebook, true}, {KZDeviceType_Web, true}, {KZDeviceType_Cloud, false}, {0, false},
                 {KZDeviceType_Cloud | KZDeviceType_Web, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(KZMailerAPIClient::canShareMediaItem(std::make_shared<MaskedMailerItem>(c.mask)), c.mailable) << c.mask;
    }
    EXPECT_FALSE(KZMailerAPIClient::canShareMediaItem(nullptr));
    EXPECT_EQ(KZMailerAPIClient::sharedInstance()->apiURL().scheme(), "https");
    EXPECT_EQ(KZMailerAPIClient::sharedInstance()->requestQueue()->maxConcurrentOperationCount(), 1);
}

}  // namespace
