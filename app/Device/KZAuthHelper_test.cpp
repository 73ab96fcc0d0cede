#include "app/Device/KZAuthHelper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Device/KZMediaAPIClient.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/stand_in_hub_server.h"
#include "tests/support/temporary_home.h"

namespace {

// The Base64 digest the openssl command line computes over the text ("-sha1", or "-sha256 -hmac <key>").
std::string opensslBase64Digest(const std::string& text, const std::string& digestArguments) {
    static int counter = 0;
    auto path = processTemporaryPath("mirovo-auth-" + std::to_string(++counter));
    std::ofstream(path, std::ios::binary) << text;
    std::string command = "openssl dgst " + digestArguments + " -binary " + path.string() + " | base64 -w0";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    return output;
}

const char* const kAuthTestDate = "Thu, 17 Dec 2026 12:00:00 GMT";

class AuthHelperSigning : public testing::Test {
protected:
    void SetUp() override {
        auto settings = KZApplicationSettings::sharedInstance();
        settings->writeString("testky", KZAuthHelperSharedSigningKeySetting, false);
        settings->writeString("Prod0123456789abcdefghijABCDEFGHIJ0123456789abcdef", KZAuthHelperProductionSigningKeySetting,
                              false);
        settings->writeString("test-secret-of-21-ch.", KZAuthHelperHubClientSecretSetting, false);
    }

    TemporaryHome home_{"auth-helper"};
};

TEST_F(AuthHelperSigning, CanonicalTextsAndSignaturesMatchTheOpensslReference) {
    struct Case {
        std::string method;
        std::string url;
        std::optional<std::string> authorization;
        int environment;
        std::string canonical;
    } cases[] = {
        {"get", "https://media.cloud.localhost:4443/v1/media_info", std::nullopt, KZCloudEnvironmentStage,
         "GET\nmedia.cloud.localhost\n/v1/media_info\n\n" + std::string(kAuthTestDate) + "\nikz\n\n"},
        {"GET", "https://Media.Cloud.localhost/v1/media_info/?b=2&A=1&a=3", std::nullopt, KZCloudEnvironmentNone,
         "GET\nmedia.cloud.localhost\n/v1/media_info\na=1&a=3&b=2\n" + std::string(kAuthTestDate) + "\nikz\n\n"},
        {"PUT", "https://media.cloud.localhost/v1/a%20b/?q=hello&q=%22x%22&empty&s=hello%20world", "KZCToken AbC",
         KZCloudEnvironmentProduction,
         "PUT\nmedia.cloud.localhost\n/v1/a b\nempty=&q=\"x\"&s=hello world\n" + std::string(kAuthTestDate) +
             "\nikz\nauthorization:kzctoken abc\n"},
        {"POST", "https://users.cloud.localhost", "Basic QUJD", KZCloudEnvironmentProduction,
         "POST\nusers.cloud.localhost\n/\n\n" + std::string(kAuthTestDate) + "\nikz\nauthorization:basic qujd\n"},
    };
    for (const auto& c : cases) {
        TestCloudDevice cloud("cloud.localhost", c.environment);
        cloud.setClock([] { return mediaAPITestClockDate(); });
        NSMutableURLRequest request(NSURL::URLWithString(c.url));
        request.setHTTPMethod(c.method);
        if (c.authorization) request.setValueForHTTPHeaderField(*c.authorization, "Authorization");
        std::string header = KZAuthHelper::generateCloudXKZCHeaderValueForRequest(request, cloud);
        EXPECT_EQ(request.valueForHTTPHeaderField("Date"), kAuthTestDate);
        EXPECT_EQ(KZAuthHelper::cloudSignatureCanonicalText(request), c.canonical) << c.url;
        std::string key = c.environment == KZCloudEnvironmentProduction ? "Prod0123456789abcdefghijABCDEFGHIJ0123456789abcdef"
                                                                        : "testky";
        EXPECT_EQ(header, "ikz:" + opensslBase64Digest(c.canonical, "-sha256 -hmac " + key)) << c.url;
    }
    // Text a URL cannot hold as it stands: white space around names and values, quotes around a value.
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(KZAuthHelper::sortedQueryPairs(" n = \"v%41\" &b=1&&c", true), (Pairs{{"b", "1"}, {"c", ""}, {"n", "vA"}}));
    EXPECT_EQ(KZAuthHelper::sortedQueryPairs(" n = \"v%41\" &b=1", false), (Pairs{{"b", "1"}, {"n", "v%41"}}));
}

TEST_F(AuthHelperSigning, HubTokensAndCastTokensMatchTheOpensslReference) {
    StandInHubServerInstallation hub;
    hub.server->accessGUIDValue = "access-guid";
    RegisteredTestCloud signedIn("cloud.localhost", KZCloudEnvironmentStage, "user-guid", "token");
    NSURL url = NSURL::URLWithString("http://10.0.0.2:8080/webapi/media_info?b=2%20x&a=1");
    EXPECT_EQ(KZAuthHelper::generateAuthTokenForURL(url, kAuthTestDate, "server-1"),
              "KZDToken " + opensslBase64Digest(std::string(kAuthTestDate) + "server-1/webapi/media_info?b=2%20x&a=1" +
                                                    "user-guid" + "test-secret-of-21-ch.",
                                                "-sha1"));
    // The cast token sorts the query, keeps its escapes, and takes the access GUID when forced.
    const std::string sorted = "/webapi/media_info?a=1&b=2%20x";
    EXPECT_EQ(KZAuthHelper::generateAuthTokenParamForURL(url, "10.0.0.9", "1797508800000", "phone-1"),
              opensslBase64Digest("10.0.0.91797508800000phone-1" + sorted + "user-guid" + "test-secret-of-21-ch.", "-sha1"));
    EXPECT_EQ(KZAuthHelper::generateAuthTokenParamForURL(url, "10.0.0.9", "1797508800000", "phone-1", true),
              opensslBase64Digest("10.0.0.91797508800000phone-1" + sorted + "access-guid" + "test-secret-of-21-ch.", "-sha1"));
    signedIn.cloud->setCurrentUser(nullptr);
    EXPECT_EQ(KZAuthHelper::generateAuthTokenParamForURL(NSURL::URLWithString("http://h/download?id=7"), "ip", "1", "p"),
              opensslBase64Digest("ip1p/download?id=7access-guidtest-secret-of-21-ch.", "-sha1"));
}

TEST(AuthHelperSecrets, TheProjectValuesHaveTheirFormAndASettingReplacesThem) {
    TemporaryHome home{"auth-secrets"};
    std::string production = KZAuthHelper::signingKeyForCloudEnvironment(KZCloudEnvironmentProduction);
    std::string shared = KZAuthHelper::signingKeyForCloudEnvironment(KZCloudEnvironmentDev);
    std::string secret = KZAuthHelper::plainTextPCMobileClientSecret();
    EXPECT_EQ(production.size(), 50u);
    EXPECT_TRUE(std::all_of(production.begin(), production.end(), [](unsigned char c) { return std::isalnum(c); }));
    EXPECT_EQ(shared.size(), 6u);
    EXPECT_TRUE(std::all_of(shared.begin(), shared.end(), [](unsigned char c) { return std::islower(c); }));
    EXPECT_EQ(secret.size(), 21u);
    EXPECT_EQ(KZAuthHelper::signingKeyForCloudEnvironment(KZCloudEnvironmentNone), shared);
    KZApplicationSettings::sharedInstance()->writeString("other1", KZAuthHelperSharedSigningKeySetting, false);
    EXPECT_EQ(KZAuthHelper::signingKeyForCloudEnvironment(KZCloudEnvironmentStage), "other1");
    EXPECT_EQ(KZAuthHelper::signingKeyForCloudEnvironment(KZCloudEnvironmentProduction), production);
}

}  // namespace
