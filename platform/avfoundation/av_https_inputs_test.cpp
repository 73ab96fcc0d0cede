// https inputs of the asset's loading, the player item and the image generator: a server whose
// certificate the trust store vouches for is read; one signed by an unknown authority, an expired one
// and one made out to another name are refused before a byte of media is read, with a text that says so. The tests' own authority is the
// trust store, named to the program as OpenSSL programs are told of one (SSL_CERT_FILE).
#include <gtest/gtest.h>

#include <string>

#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_asset_image_generator.h"
#include "platform/avfoundation/av_player_item.h"
#include "platform/avfoundation/av_queue_player.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/numbered_video.h"
#include "tests/support/tls_file_server.h"

namespace {

struct ServerIdentity {
    const char* name;
    const tls_test::TLSIdentity& (*identity)();
    bool trusted;
};

class AVHTTPSInputs : public testing::TestWithParam<ServerIdentity> {
protected:
    tls_test::TrustedAuthority authority;
    tls_test::TLSFileServer server{numberedVideoPath(), GetParam().identity()};
};

INSTANTIATE_TEST_SUITE_P(
    Identities, AVHTTPSInputs,
    testing::Values(ServerIdentity{"Trusted", []() -> const tls_test::TLSIdentity& { return tls_test::TestCertificates().server; }, true},
                    ServerIdentity{"UnknownAuthority", []() -> const tls_test::TLSIdentity& { return tls_test::TestCertificates().unknownCA; }, false},
                    ServerIdentity{"Expired", []() -> const tls_test::TLSIdentity& { return tls_test::TestCertificates().expired; }, false},
                    ServerIdentity{"AnotherName", []() -> const tls_test::TLSIdentity& { return tls_test::TestCertificates().wrongName; }, false}),
    [](const testing::TestParamInfo<ServerIdentity>& info) { return std::string(info.param.name); });

TEST_P(AVHTTPSInputs, TheAssetLoadsOnlyFromAServerTheTrustStoreVouchesFor) {
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::URLWithString(server.urlFor("numbered.mp4")));
    auto done = DispatchSemaphore::create(0);
    asset->loadValuesAsynchronouslyForKeys({"tracks"}, [done] { done->signal(); });
    ASSERT_TRUE(done->wait(std::chrono::seconds(30)));
    NSErrorPtr error;
    const int status = asset->statusOfValueForKey("tracks", &error);
    EXPECT_EQ(status, GetParam().trusted ? AVKeyValueStatusLoaded : AVKeyValueStatusFailed);
    if (!GetParam().trusted) {
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->localizedDescription(), "The server's certificate is not trusted.");
        EXPECT_EQ(server.Requests(), 0u);
    }
}

TEST_P(AVHTTPSInputs, ThePlayerItemPlaysOnlyFromAServerTheTrustStoreVouchesFor) {
    DispatchQueue::markMainThread();
    auto item = AVPlayerItem::playerItemWithURL(NSURL::URLWithString(server.urlFor("numbered.mp4")));
    auto player = AVQueuePlayer::queuePlayerWithItems({item});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return item->status() != AVPlayerItemStatusUnknown; }, std::chrono::seconds(30)));
    EXPECT_EQ(item->status(), GetParam().trusted ? AVPlayerItemStatusReadyToPlay : AVPlayerItemStatusFailed);
    if (!GetParam().trusted) {
        ASSERT_NE(item->error(), nullptr);
        EXPECT_EQ(item->error()->localizedDescription(), "The server's certificate is not trusted.");
    }
}

TEST_P(AVHTTPSInputs, TheImageGeneratorReadsOnlyFromAServerTheTrustStoreVouchesFor) {
    const auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(
        AVURLAsset::URLAssetWithURL(NSURL::URLWithString(server.urlFor("numbered.mp4"))));
    NSErrorPtr error;
    const CGImageRef image = generator->copyCGImageAtTime(CMTimeMakeWithSeconds(0.6, 1000), nullptr, &error);
    EXPECT_EQ(image != nullptr, GetParam().trusted) << (error ? error->localizedDescription() : "");
    if (!GetParam().trusted) EXPECT_EQ(server.Requests(), 0u);
}

}  // namespace
