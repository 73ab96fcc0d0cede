// The app-facing side's pieces that need no engine: the built-in callback table's forwarding
// to observers that answer (and only those), texts of unknown encoding, the text a URL opens
// with, and the statistic observer bridge's registrations.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/clientkit/client_text_encoding.h"
#include "framework/clientkit/error_strings.h"
#include "framework/clientkit/qz_client_callbacks.h"
#include "framework/clientkit/qz_client_player.h"
#include "framework/clientkit/statistic_observer_bridge.h"
#include "framework/runtime/qz_result.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using Op = QZClientPlayerObserver::Operation;
using Lines = std::vector<std::string>;

// Answers every operation, or none.
class LoggingObserver : public QZClientPlayerObserver {
public:
    explicit LoggingObserver(bool answersAll) : m_answersAll(answersAll) {}
    bool respondsTo(Operation) const override { return m_answersAll; }
    void onTitleChanged(const std::string& title) override { log.push_back("title " + title); }
    void onStatusChanged(const std::string& status) override { log.push_back("status " + status); }
    void onContacting(const std::string& host) override { log.push_back("contacting " + host); }
    void onIdealSizeChanged(CGSize size) override
    {
        log.push_back("ideal " + std::to_string(static_cast<int>(size.width)) + "x" +
                      std::to_string(static_cast<int>(size.height)));
    }
    void onBuffering(uint16_t percent, uint32_t reason) override
    {
        log.push_back("buffering " + std::to_string(percent) + " because " + std::to_string(reason));
    }
    void onErrorOccurred(const std::string& message, const std::string& user, const Value::Dictionary& params) override
    {
        std::string line = "error [" + message + "] [" + user + "]";
        for (const auto& [key, value] : params)
            line += " " + key;
        log.push_back(line);
    }
    bool goToURL(const char* url, const char*, bool, bool) override { return log.push_back(url), true; }
    bool requestAuthenticationFrom(const std::optional<std::string>& server, const std::optional<std::string>& realm,
                                   bool proxy) override
    {
        log.push_back("auth " + server.value_or("nil") + " " + realm.value_or("nil") + " " + std::to_string(proxy));
        return true;
    }
    bool requestUpgradeForURL(const char*, const std::vector<std::string>& names, bool) override
    {
        log.push_back("upgrade " + std::to_string(names.size()));
        return true;
    }
    bool hasComponent(const std::string& name) override { return name == "yes"; }
    void onAddedStatistic(const std::string& name, const Value& value, unsigned long info) override
    {
        log.push_back("added " + name + " " + (value.asString() ? *value.asString() : "-") + " " + std::to_string(info));
    }
    Lines log;

private:
    bool m_answersAll;
};

TEST(ClientKitCallbacksTest, EntriesReachOnlyAnObserverThatAnswers)
{
    // The messages come from the engine alone here: no client kit bundle is found.
    const std::filesystem::path noBundle = processTemporaryFolder("clientkit_no_bundle");
    SetClientKitBundleSearchFolder(noBundle.string());
    const QZClientCallbacks* table = QZBuiltInClientCallbacks();
    auto answering = std::make_shared<LoggingObserver>(true);
    auto silent = std::make_shared<LoggingObserver>(false);
    QZClientObserverLink yes{answering};
    QZClientObserverLink no{silent};
    QZClientObserverLink gone;
    {
        auto dead = std::make_shared<LoggingObserver>(true);
        gone.observer = dead;
    }
    const char* names[] = {"a", "b"};
    for (QZClientObserverLink* link : {&no, &gone}) {
        EXPECT_FALSE(table->GoToURL(link, "http://h/", nullptr, false, false));
        EXPECT_FALSE(table->RequestAuthentication(link, "s", "r", false));
        EXPECT_FALSE(table->RequestUpgrade(link, "http://h/", 2, names, false));
        EXPECT_FALSE(table->HasComponent(link, "yes"));
        table->OnTitleChanged(link, "x");
    }
    EXPECT_TRUE(silent->log.empty());
    EXPECT_EQ(table->Reserved1, nullptr);
    EXPECT_EQ(table->Reserved2, nullptr);

    EXPECT_TRUE(table->GoToURL(&yes, "http://h/", nullptr, false, false));
    EXPECT_TRUE(table->RequestAuthentication(&yes, "", nullptr, true));
    EXPECT_TRUE(table->RequestUpgrade(&yes, nullptr, 2, names, false));
    EXPECT_TRUE(table->HasComponent(&yes, "yes"));
    EXPECT_FALSE(table->HasComponent(&yes, "no"));
    // A title that is not UTF-8 arrives decoded as Windows-1252; absent texts arrive empty.
    table->OnTitleChanged(&yes, "Caf\xE9 \x80");
    table->OnTitleChanged(&yes, nullptr);
    table->OnStatusChanged(&yes, "Caf\xC3\xA9");
    table->OnContacting(&yes, nullptr);
    table->OnIdealSizeChanged(&yes, 320, 240);
    table->OnBuffering(&yes, 3, 40);
    // Without a message text nothing is sent.
    table->OnErrorOccurred(&yes, static_cast<uint32_t>(QZR_FAIL), 9, nullptr, nullptr, "http://more/");
    table->OnErrorOccurred(&yes, static_cast<uint32_t>(QZR_FAIL), 9, "engine says", nullptr, "http://more/");
    ASSERT_EQ(answering->log.size(), 10u);
    EXPECT_EQ(answering->log[0], "http://h/");
    EXPECT_EQ(answering->log[1], "auth nil nil 1");
    EXPECT_EQ(answering->log[2], "upgrade 2");
    EXPECT_EQ(answering->log[3], "title Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(answering->log[4], "title ");
    EXPECT_EQ(answering->log[5], "status Caf\xC3\xA9");
    EXPECT_EQ(answering->log[6], "contacting ");
    EXPECT_EQ(answering->log[7], "ideal 320x240");
    EXPECT_EQ(answering->log[8], "buffering 40 because 3");
    EXPECT_EQ(answering->log[9], "error [engine says] [] ID MU QZ_RESULT_KEY UC");
    SetClientKitBundleSearchFolder("");
}

TEST(ClientKitCallbacksTest, FileURLsOpenAsTheirPathAndOthersAsTheyStand)
{
    struct Case {
        NSURL url;
        std::string opened;
    };
    const Case cases[] = {
        {NSURL::fileURLWithPath("/music/My Song.kd"), "file:/music/My Song.kd"},
        {NSURL::URLWithString("HTTP://host.example/a%20b"), "HTTP://host.example/a%20b"},
        {NSURL::URLWithString("https://host.example/x"), "https://host.example/x"},
        {NSURL::URLWithString("rtsp://host.example:554/live"), "rtsp://host.example:554/live"},
        {NSURL::URLWithString("vortane-sdp:v%3D0"), "vortane-sdp:v%3D0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QZClientOpenURLText(c.url), c.opened) << c.url.absoluteString();
}

TEST(ClientKitCallbacksTest, TextsAreUTF8OrWindows1252)
{
    EXPECT_EQ(CreateCFStringGuessEncoding("plain"), "plain");
    EXPECT_EQ(CreateCFStringGuessEncoding("\xE2\x82\xAC"), "\xE2\x82\xAC");
    EXPECT_EQ(CreateCFStringGuessEncoding("\x93quoted\x94"), "\xE2\x80\x9Cquoted\xE2\x80\x9D");
    EXPECT_EQ(CreateCFStringGuessEncoding(nullptr), std::nullopt);
}

// A client player's statistics: only registrations are recorded.
class StatisticsOnlyPlayer final : public IQZClientPlayer {
public:
    bool AddStatisticObserver(const char* pszName, const QZStatisticsCallbacks* pCallbacks, void* pUserInfo) override
    {
        log.push_back(std::string("add ") + pszName);
        pCallbacks->OnAdded(pszName, kQZStatisticText, "Caf\xE9", pUserInfo);
        return true;
    }
    void RemoveStatisticObserver(const char* pszName, const QZStatisticsCallbacks*, void*) override
    {
        log.push_back(std::string("remove ") + pszName);
    }
#define NEUTRAL(signature, result) \
    signature override { return result; }
    NEUTRAL(QZRESULT GetQZClientEngine(IQZClientEngine**), QZR_FAIL)
    NEUTRAL(QZRESULT GetQZPlayer(IQZPlayer**), QZR_FAIL)
    NEUTRAL(QZRESULT OpenURL(const char*, const char*), QZR_FAIL)
    NEUTRAL(QZRESULT OpenData(const char*, const char*, uint32_t, bool, void**), QZR_FAIL)
    NEUTRAL(QZRESULT WriteData(void*, uint32_t, const uint8_t*), QZR_FAIL)
    void CloseData(void*) override {}
    NEUTRAL(bool GetOpenedURL(char*, uint32_t, uint32_t*), false)
    NEUTRAL(bool CanViewSource(), false)
    void ViewSource() override {}
    NEUTRAL(QZRESULT Authenticate(bool, const char*, const char*), QZR_FAIL)
    NEUTRAL(int32_t GetContentState(), 0)
    NEUTRAL(bool SetStatus(const char*), false)
    NEUTRAL(QZRESULT Play(), QZR_OK)
    void Pause() override {}
    void Stop() override {}
    NEUTRAL(bool GetBufferedRange(uint32_t*, uint32_t*, uint32_t*), false)
    NEUTRAL(bool GetSeekRange(uint32_t*, uint32_t*), false)
    NEUTRAL(QZRESULT GetLumbrelTimelineInfo(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*), QZR_OK)
    NEUTRAL(bool StartSeeking(), true)
    NEUTRAL(QZRESULT SetPosition(uint32_t), QZR_FAIL)
    void StopSeeking() override {}
    NEUTRAL(uint32_t GetPosition(), 0)
    NEUTRAL(uint32_t GetLength(), 0)
    NEUTRAL(bool IsLive(), false)
    NEUTRAL(std::string GetTitle(), {})
    NEUTRAL(std::string GetContextURL(), {})
    NEUTRAL(bool HasVisualContent(), false)
    void GetIdealSize(int32_t*, int32_t*) override {}
    NEUTRAL(uint32_t GetClipBandwidth(), 0)
    void SetSize(int32_t, int32_t) override {}
    NEUTRAL(uint16_t GetSourceCount(), 0)
    NEUTRAL(uint16_t GetGroupCount(), 0)
    NEUTRAL(uint16_t GetCurrentGroup(), 0)
    NEUTRAL(bool GetGroupURL(uint16_t, char*, uint32_t, uint32_t*), false)
    NEUTRAL(bool GetGroupTitle(uint16_t, char*, uint32_t, uint32_t*), false)
    NEUTRAL(QZRESULT SetCurrentGroup(uint16_t), QZR_FAIL)
    NEUTRAL(bool AppendGroup(const char*), false)
    void RemoveGroup(uint16_t) override {}
    void DrawSite(const QZxRect&) override {}
    void SetVolume(uint16_t) override {}
    NEUTRAL(uint16_t GetVolume(), 0)
    void Mute(bool) override {}
    NEUTRAL(bool IsMuted(), false)
    void EnableEQ(bool) override {}
    NEUTRAL(bool IsEQEnabled(), false)
    void SetEQGain(int32_t, int32_t) override {}
    NEUTRAL(int32_t GetEQGain(int32_t), 0)
    void SetEQPreGain(int32_t) override {}
    NEUTRAL(int32_t GetEQPreGain(), 0)
    void EnableEQAutoPreGain(bool) override {}
    NEUTRAL(bool IsEQAutoPreGainEnabled(), false)
    void SetEQReverb(int32_t, int32_t) override {}
    void GetEQReverb(int32_t*, int32_t*) override {}
    NEUTRAL(bool AddAudioHook(const QZAudioHookCallbacks*, void*), false)
    NEUTRAL(bool RemoveAudioHook(const QZAudioHookCallbacks*, void*), false)
    NEUTRAL(bool GetVideoAttribute(int32_t, float*), false)
    NEUTRAL(bool SetVideoAttribute(int32_t, float), false)
    NEUTRAL(bool GetStatistic(const char*, uint8_t*, uint32_t, uint32_t*, uint32_t*), false)
    NEUTRAL(bool GetRegistryData(const char*, uint8_t*, uint32_t, uint32_t*, uint32_t*), false)
    NEUTRAL(bool SetRegistryData(const char*, const uint8_t*, uint32_t, uint32_t), false)
    NEUTRAL(bool EnableLumbrel(bool), false)
    NEUTRAL(bool IsLumbrelEnabled(), false)
    NEUTRAL(bool SetPreferredLumbrelSize(uint32_t), false)
    NEUTRAL(uint32_t GetPreferredLumbrelSize(), 0)
    NEUTRAL(uint32_t GetLumbrelSize(), 0)
    NEUTRAL(CQZClientContext* CreateClientContext(IQZClientPlayer*, CQZClientSiteSupplier*, CQZClientSink*, void*,
                                                  const QZClientCallbacks*),
            nullptr)
#undef NEUTRAL
    Lines log;
};

TEST(ClientKitCallbacksTest, TheBridgeRegistersEachObserverOnceAndRemovesWhatItRegistered)
{
    StatisticsOnlyPlayer player;
    auto observer = std::make_shared<LoggingObserver>(true);
    auto silent = std::make_shared<LoggingObserver>(false);
    {
        CQZStatisticObserverBridge bridge(&player);
        EXPECT_TRUE(bridge.AddObserver(observer, "Source#.Bitrate", 7));
        EXPECT_FALSE(bridge.AddObserver(observer, "Source#.Bitrate", 7));
        EXPECT_TRUE(bridge.AddObserver(observer, "Source#.Bitrate", 8));
        EXPECT_TRUE(bridge.AddObserver(silent, "Title", 1));
        bridge.RemoveObserver(observer, "Source#.Bitrate", 8);
        bridge.RemoveObserver(observer, "Unknown", 8);
    }
    EXPECT_EQ(player.log, (Lines{"add Source#.Bitrate", "add Source#.Bitrate", "add Title", "remove Source#.Bitrate",
                                 "remove Source#.Bitrate", "remove Title"}));
    EXPECT_EQ(observer->log, (Lines{"added Source#.Bitrate Caf\xC3\xA9 7", "added Source#.Bitrate Caf\xC3\xA9 8"}));
    EXPECT_TRUE(silent->log.empty());
}

}  // namespace
