#include "app/MediaPlayer/KZAsset.h"

#include <gtest/gtest.h>

#include "app/MediaPlayer/KZMediaPlayerController.h"

namespace {

class FixedAsset : public KZAsset {
public:
    explicit FixedAsset(NSURL url) : url_(std::move(url)) {}
    const NSURL& URL() const override { return url_; }
    int statusOfValueForKey(const std::string&, NSErrorPtr*) const override { return KZAssetValueStatusLoaded; }
    void loadValuesAsynchronouslyForKeys(const std::optional<std::vector<std::string>>&,
                                         std::function<void()> handler) override { handler(); }
    std::shared_ptr<KZAssetContentAccess> assetContentAccess() const override { return nullptr; }

private:
    NSURL url_;
};

TEST(KZAsset, TheInstalledFactoryChoosesTheAsset) {
    NSURL url = NSURL::URLWithString("file:///media/a.mp4");
    EXPECT_FALSE(KZAsset::assetWithURL(url, {}, false, nullptr));

    ValueDictionary seenMetadata;
    bool seenProbing = false;
    KZAsset::setAssetFactory([&](const NSURL& u, const ValueDictionary& metadata, bool probing, const NSObjectPtr&) {
        seenMetadata = metadata;
        seenProbing = probing;
        return std::make_shared<FixedAsset>(u);
    });
    auto asset = KZAsset::assetWithURL(url, {{"title", "A"}}, true, nullptr);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->URL(), url);
    EXPECT_EQ(seenMetadata.at("title"), Value("A"));
    EXPECT_TRUE(seenProbing);
    EXPECT_FALSE(KZAsset::assetWithURL(NSURL(), {}, false, nullptr));

    KZAsset::setAssetFactory(nullptr);
    EXPECT_FALSE(KZAsset::assetWithURL(url, {}, false, nullptr));
}

TEST(KZMediaPlayerController, UnknownContentErrorCarriesTheURL) {
    NSURL url = NSURL::URLWithString("http://127.0.0.1/x.kd");
    auto error = KZMediaPlayerController::unknownContentErrorForURL(url);
    EXPECT_EQ(error->domain(), "KZMediaPlayerControllerErrorDomain");
    EXPECT_EQ(error->code(), -10000);
    EXPECT_EQ(error->userInfo().at(NSURLErrorKey), Value(url));
}

}  // namespace
