/*
 * Checks the delivery rules and bit-rate caps with items built from just the properties a rule
 * reads. Plain tests cover the rules that depend on the item or on numbers alone. Two fixtures add
 * a temporary home with user defaults: one for the cloud HLS setting, the other for a simulated
 * connection whose state a test switches with use() before asking. Expected values sit in tables,
 * with inputs placed on and next to the limits.
 */
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>

#include <climits>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDevice.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/reachability.h"
#include "tests/support/temporary_home.h"

namespace {

using U = KZAVMediaUtils;

// Filled by position in the tables below, and the four fields share one type, so swapping two
// values would still compile.
struct Encoding {
    std::int64_t mediaType, container, videoCodecs, audioCodecs;
};

// Sets neither size nor duration, since the playback, download and preference rules tested with it
// look only at type, container and codecs.
KZMediaItemPtr itemWith(const Encoding& e) {
    return KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyMediaType, Value(e.mediaType)},
                                                 {KZMediaItemPropertyContainerFileType, Value(e.container)},
                                                 {KZMediaItemPropertyVideoCodecs, Value(e.videoCodecs)},
                                                 {KZMediaItemPropertyAudioCodecs, Value(e.audioCodecs)}});
}

// The counterpart for the rules that go by average rate. The byte count is cut to a whole number
// here, while the seconds stay fractional so that very short durations can be tried.
KZMediaItemPtr itemOfSize(double bytes, double seconds) {
    return KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyAssetFileSize, Value(std::int64_t(bytes))},
                                                 {KZMediaItemPropertyPlaybackDuration, Value(seconds)}});
}

constexpr double MiB = 1048576;

TEST(KZAVMediaUtilsDelivery, PlaybackSupportByDeliveryType) {
    // The hls column is true in each row because that delivery type accepts any item. Rows
    // differing in one property show what decides: the MP4 with H.264 and AAC passes as a movie
    // and fails when its media type has no video bit.
    struct Case { const char* name; Encoding encoding; bool download, hls, progressive; };
    const Case cases[] = {
        {"MP4 H.264 AAC movie", {KZMediaTypeMovie, KZContainerFileTypeMP4, KZVideoCodecH264, KZAudioCodecAAC}, true,
         true, true},
        {"MOV H.264 AAC recording",
         {KZMediaTypeRecordedVideo, KZContainerFileTypeMOV, KZVideoCodecH264, KZAudioCodecAAC}, true, true, true},
        {"MP4 with several codec bits",
         {KZMediaTypeMovie, KZContainerFileTypeMP4, KZVideoCodecH264 | KZVideoCodecMPEG4, KZAudioCodecAAC | 0x4},
         true, true, true},
        {"MP4 MPEG-4 Visual", {KZMediaTypeMovie, KZContainerFileTypeMP4, KZVideoCodecMPEG4, KZAudioCodecAAC}, false,
         true, false},
        {"AVI movie", {KZMediaTypeMovie, KZContainerFileTypeAVI, KZVideoCodecMPEG4, KZAudioCodecMP3}, false, true,
         false},
        {"MP3 music", {KZMediaTypeMusic, KZContainerFileTypeMP3, 0, KZAudioCodecMP3}, true, true, true},
        {"AAC music in MP4", {KZMediaTypeMusic, KZContainerFileTypeMP4, 0, KZAudioCodecAAC}, false, true, false},
        {"MP4 H.264 AAC without a video bit", {0, KZContainerFileTypeMP4, KZVideoCodecH264, KZAudioCodecAAC}, false,
         true, false},
        {"MP3 in a video item", {KZMediaTypeMovie, KZContainerFileTypeMP3, 0, KZAudioCodecMP3}, false, true, false},
    };
    for (const Case& c : cases) {
        const auto item = itemWith(c.encoding);
        EXPECT_EQ(U::isPlaybackSupportedForMediaItem(*item, KZMediaDeliveryTypeDownload), c.download) << c.name;
        EXPECT_EQ(U::isPlaybackSupportedForMediaItem(*item, KZMediaDeliveryTypeHLSStream), c.hls) << c.name;
        EXPECT_EQ(U::isPlaybackSupportedForMediaItem(*item, KZMediaDeliveryTypeProgressiveDownload), c.progressive)
            << c.name;
        // Values outside the enumeration are refused even for items that every real delivery type
        // accepts.
        for (int other : {0, 4, -1}) EXPECT_FALSE(U::isPlaybackSupportedForMediaItem(*item, other)) << c.name;
    }
}

// An extra H.264 bit does not lift the requirement, but a DMF container or PCM audio does, so the
// container is matched exactly and the codecs by bit.
TEST(KZAVMediaUtilsDelivery, DownloadIsRequiredForAVIWithMPEG4AndMP3Only) {
    EXPECT_TRUE(U::isDownloadRequiredForMediaItem(
        *itemWith({KZMediaTypeMovie, KZContainerFileTypeAVI, KZVideoCodecMPEG4, KZAudioCodecMP3})));
    EXPECT_TRUE(U::isDownloadRequiredForMediaItem(
        *itemWith({KZMediaTypeMovie, KZContainerFileTypeAVI, KZVideoCodecMPEG4 | KZVideoCodecH264, KZAudioCodecMP3})));
    EXPECT_FALSE(U::isDownloadRequiredForMediaItem(
        *itemWith({KZMediaTypeMovie, KZContainerFileTypeDMF, KZVideoCodecMPEG4, KZAudioCodecMP3})));
    EXPECT_FALSE(U::isDownloadRequiredForMediaItem(
        *itemWith({KZMediaTypeMovie, KZContainerFileTypeAVI, KZVideoCodecMPEG4, KZAudioCodecPCM})));
}

class ProgressivePreferenceTest : public testing::Test {
protected:
    // Declared first, so it is constructed before settings_ opens the standard user defaults and
    // destroyed after it.
    TemporaryHome home_{"progressive-preference"};
    KZApplicationSettings settings_{NSUserDefaults::standardUserDefaults(), {}};
    KZMediaItemPtr playable_ =
        itemWith({KZMediaTypeMovie, KZContainerFileTypeMP4, KZVideoCodecH264, KZAudioCodecAAC});
    KZMediaItemPtr avi_ = itemWith({KZMediaTypeMovie, KZContainerFileTypeAVI, KZVideoCodecMPEG4, KZAudioCodecMP3});
};

TEST_F(ProgressivePreferenceTest, ByDeviceTypeForPlayableItems) {
    EXPECT_TRUE(U::isProgressiveDownloadPreferredForMediaItem(*playable_, KZDeviceType_Mobile, 0, settings_));
    EXPECT_FALSE(U::isProgressiveDownloadPreferredForMediaItem(*avi_, KZDeviceType_Mobile, 0, settings_));
    // Adding 0u turns the constants into unsigned, because a braced list in a range-based for
    // needs a single element type. The last entry combines two device types and equals neither, so
    // it is refused although Mobile alone is accepted.
    for (unsigned type : {0u + KZDeviceType_Local, 0u + KZDeviceType_PC, 0u + KZDeviceType_Ruzizo,
                          KZDeviceType_Cloud | KZDeviceType_Mobile})
        EXPECT_FALSE(U::isProgressiveDownloadPreferredForMediaItem(*playable_, type, 0, settings_)) << type;
    // Only the cloud branch may create the key, and none of the calls above reaches it.
    EXPECT_FALSE(settings_.keyExistsInUserDefaults("cloudHLSPlayback"));
}

TEST_F(ProgressivePreferenceTest, CloudFollowsTheHLSSettingWhichDefaultsToOn) {
    // The AVI item fails the playback test first, so even a cloud query must leave the setting
    // unwritten.
    EXPECT_FALSE(U::isProgressiveDownloadPreferredForMediaItem(*avi_, KZDeviceType_Cloud, 0, settings_));
    EXPECT_FALSE(settings_.keyExistsInUserDefaults("cloudHLSPlayback"));

    // The first query for a playable item stores YES and then reads it back, so HLS is preferred
    // and the answer is false.
    EXPECT_FALSE(U::isProgressiveDownloadPreferredForMediaItem(*playable_, KZDeviceType_Cloud, 0, settings_));
    ASSERT_TRUE(settings_.keyExistsInUserDefaults("cloudHLSPlayback"));
    EXPECT_TRUE(settings_.readBoolForKey("cloudHLSPlayback"));

    // With NO stored, the key exists and the default must not overwrite it; the answer turns to
    // true, and the last check confirms that the stored value survived the query.
    settings_.writeBool(false, "cloudHLSPlayback", true);
    EXPECT_TRUE(U::isProgressiveDownloadPreferredForMediaItem(*playable_, KZDeviceType_Cloud, 1500, settings_));
    EXPECT_FALSE(settings_.readBoolForKey("cloudHLSPlayback"));
}

// A stand-in internet monitor over a fixed interface list; "wwan0" is the cellular interface.
class ConnectivityTest : public testing::Test {
protected:
    enum class Link { None, WiFi, Cellular, LTE };

    // Replaces the simulated connection. For None it returns with an empty snapshot and leaves the
    // hardware model from the previous call in the defaults.
    void use(Link link) {
        snapshot_ = NetworkSnapshot{};
        if (link == Link::None) return;
        // Any link other than Wi-Fi uses the cellular interface name, and the default route below
        // must name the same interface as the list.
        const std::string name = link == Link::WiFi ? "eth0" : "wwan0";
        snapshot_.interfaces = {{name, IFF_UP | IFF_RUNNING, AF_INET, "10.1.2.3", "255.255.255.0", {}}};
        snapshot_.defaultRoutes = {{name, AF_INET}};
        defaults_->setBool(true, "forceHwMachine");
        // LTE and plain cellular have identical snapshots; the forced hardware model is the only
        // thing that tells them apart.
        defaults_->setObject(Value(link == Link::LTE ? "iPhone5,2" : "iPhone4,1"), "hwMachine");
    }

    TemporaryHome home_{"connectivity"};
    std::shared_ptr<NSUserDefaults> defaults_ = NSUserDefaults::standardUserDefaults();
    NetworkSnapshot snapshot_;
    // The lambda reads snapshot_ through this, so it hands out whatever the latest use() stored.
    // Declaring internet_ last makes sure snapshot_ exists before it and outlives it.
    Reachability internet_{Reachability::Kind::Internet, [this] { return snapshot_; }};
};

TEST_F(ConnectivityTest, ProgressiveDownloadFeasibility) {
    struct Case { const char* name; double bytes, seconds; bool wifi, lte, cellular, none; };
    // Each limit is tried separately. 6 MiB in 300 s is only about 168 kbit/s and fails by size
    // alone; 1 MiB in 601 s fails by duration alone. The exact rows show that limits are
    // inclusive: 50000 * 40 bytes over 40 s is 16000000 bits, or 400 kbit/s, and still passes on
    // cellular.
    const Case cases[] = {
        {"4 MiB in 40 s, about 839 kbit/s", 4 * MiB, 40, true, true, false, false},
        {"6 MiB in 300 s", 6 * MiB, 300, true, false, false, false},
        {"exactly 5 MiB in 600 s", 5 * MiB, 600, true, true, true, false},
        {"1 MiB in 601 s", 1 * MiB, 601, true, false, false, false},
        {"exactly 1000 kbit/s", 125000 * 40, 40, true, true, false, false},
        {"exactly 400 kbit/s", 50000 * 40, 40, true, true, true, false},
        {"no duration", 1 * MiB, 0, true, false, false, false},
        {"negative duration", 1 * MiB, -5, true, false, false, false},
        {"no size", 0, 40, true, false, false, false},
    };
    // One item goes through all four links, so differing answers can come only from the
    // connection. Wi-Fi expects true even without a size or duration, and no link expects false
    // throughout.
    for (const Case& c : cases) {
        const auto item = itemOfSize(c.bytes, c.seconds);
        use(Link::WiFi);
        EXPECT_EQ(U::isProgressiveDownloadFeasibleWithCurrentConnectivityForMediaItem(*item, internet_), c.wifi) << c.name;
        use(Link::LTE);
        EXPECT_EQ(U::isProgressiveDownloadFeasibleWithCurrentConnectivityForMediaItem(*item, internet_), c.lte) << c.name;
        use(Link::Cellular);
        EXPECT_EQ(U::isProgressiveDownloadFeasibleWithCurrentConnectivityForMediaItem(*item, internet_), c.cellular)
            << c.name;
        use(Link::None);
        EXPECT_EQ(U::isProgressiveDownloadFeasibleWithCurrentConnectivityForMediaItem(*item, internet_), c.none) << c.name;
    }
}

// The four results cover the whole cap convention: 0 for unlimited, two real caps and -1 when
// there is no connection.
TEST_F(ConnectivityTest, StreamingCapByConnection) {
    const std::pair<Link, int> cases[] = {{Link::WiFi, 0}, {Link::LTE, 1900}, {Link::Cellular, 800}, {Link::None, -1}};
    for (const auto& [link, cap] : cases) {
        use(link);
        EXPECT_EQ(U::streamingBitrateCapForCurrentConnectivity(internet_), cap) << static_cast<int>(link);
    }
}

TEST(KZAVMediaUtilsBitrateCaps, CapsByVideoQualityAndDeviceType) {
    struct Row { unsigned deviceType; int caps[7]; };
    // Local and the combined device type match no case of the switch and expect 0, meaning
    // unlimited, at each quality.
    const Row rows[] = {
        {KZDeviceType_PC, {900, 900, 1500, 1500, 1500, 2500, 0}},
        {KZDeviceType_Cloud, {800, 800, 1900, 1900, 1900, 3900, 3900}},
        {KZDeviceType_Mobile, {822, 822, 822, 3635, 3635, 3635, 3635}},
        {KZDeviceType_Local, {0, 0, 0, 0, 0, 0, 0}},
        {KZDeviceType_Cloud | KZDeviceType_Mobile, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        for (int quality = 0; quality < 7; ++quality)
            EXPECT_EQ(U::streamingBitrateCapForVideoQuality(quality, row.deviceType), row.caps[quality])
                << row.deviceType << " quality " << quality;
        // The values just outside 0 to 6 must give 0 without reaching the seven-entry tables.
        EXPECT_EQ(U::streamingBitrateCapForVideoQuality(-1, row.deviceType), 0);
        EXPECT_EQ(U::streamingBitrateCapForVideoQuality(7, row.deviceType), 0);
    }
}

TEST(KZAVMediaUtilsBitrateCaps, QualityForAMobileCap) {
    // Each threshold appears with the values on both sides of it, such as 821 with quality 1 and
    // 822 with quality 2. The extremes of int show that there is no gap at either end.
    const std::pair<int, int> cases[] = {{-1, 2},    {INT_MIN, 2}, {0, 6},     {1, 1},      {821, 1},
                                         {822, 2},   {3634, 2},    {3635, 3},  {5421, 3},   {5422, 4},
                                         {10691, 4}, {10692, 5},   {21227, 5}, {21228, 6},  {INT_MAX, 6}};
    for (const auto& [cap, quality] : cases) EXPECT_EQ(U::videoQualityForMobileStreamingBitrateCap(cap), quality) << cap;
    // The phone's caps lead back to their own quality band.
    for (int quality : {2, 3}) {
        // Only 2 and 3 return to themselves. Qualities 0 and 1 share the cap 822 and would come
        // back as 2; 4 to 6 share 3635 and would come back as 3.
        const int cap = U::streamingBitrateCapForVideoQuality(quality, KZDeviceType_Mobile);
        EXPECT_EQ(U::videoQualityForMobileStreamingBitrateCap(cap), quality == 2 ? 2 : 3);
    }
}

TEST(KZAVMediaUtilsBitrateCaps, CombiningCaps) {
    struct Case { int a, b, combined; };
    // Mixed pairs appear in both orders to show that the result does not depend on which cap comes
    // first. The pair -5 and -1 shows that an undefined result is normalised to -1 rather than
    // taken as the smaller number.
    const Case cases[] = {{0, 800, 800}, {800, 0, 800}, {-1, 800, -1}, {800, -1, -1}, {0, 0, 0},  {-1, 0, -1},
                          {0, -1, -1},   {-5, -1, -1},  {800, 1900, 800}, {1900, 800, 800}, {700, 700, 700}};
    for (const Case& c : cases) EXPECT_EQ(U::combineBitrateCap(c.a, c.b), c.combined) << c.a << " with " << c.b;
}

TEST(KZAVMediaUtilsBitrateCaps, Descriptions) {
    EXPECT_EQ(U::bitrateCapDescription(800), "800 kbps");
    EXPECT_EQ(U::bitrateCapDescription(1), "1 kbps");
    EXPECT_EQ(U::bitrateCapDescription(0), "Unlimited");
    EXPECT_EQ(U::bitrateCapDescription(-1), "Undefined");
    // Any negative cap reads as undefined, not just -1, so no negative rate is ever printed.
    EXPECT_EQ(U::bitrateCapDescription(-800), "Undefined");
}

TEST(KZAVMediaUtilsBitrateCaps, ChromecastCapOfACameraRollItem) {
    struct Case { const char* name; double bytes, seconds; int cap; };
    // Sizes are written as rate / 8 * seconds so that the intended rate can be read off. The first
    // row's 8762487.5 bytes are cut to 8762487, which gives 700998 bit/s and stays below the
    // limit. The last row comes to 3.2e19 bit/s, far beyond int even in kbit/s, and has to be
    // clamped to INT_MAX.
    const Case cases[] = {
        {"just below 701000 bit/s", 700999.0 / 8 * 100, 100, 0},
        {"exactly 701000 bit/s", 701000.0 / 8 * 100, 100, 693},    // 701 * 0.99 = 693.99
        {"2 Mbit/s", 2000000.0 / 8 * 10, 10, 1980},
        {"partial kbit/s dropped first", 1000999.0 / 8 * 8, 8, 990},  // 1000 kbit/s, not 1000.999
        {"no duration", 100 * MiB, 0, 0},
        {"no size", 0, 100, 0},
        {"absurd rate", 4e15, 0.001, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U::chromecastCameraRollBitrateCapForItem(*itemOfSize(c.bytes, c.seconds)), c.cap) << c.name;
}

}  // namespace
