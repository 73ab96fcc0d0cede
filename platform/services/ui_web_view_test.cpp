#include "platform/services/ui_web_view.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/avfoundation/av_player_layer.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

namespace {

class WebViewTestDelegate : public UIWebViewDelegate {
public:
    bool webViewShouldStartLoadWithRequest(UIWebView&, const NSURL& url, UIWebViewNavigationType) override {
        asked.push_back(url.absoluteString());
        return url.scheme() == "about";
    }
    void webViewDidFinishLoad(UIWebView&) override { ++finished; }
    void webViewDidFailLoadWithError(UIWebView&, const NSErrorPtr& error) override { failures.push_back(error); }

    std::vector<std::string> asked;
    std::vector<NSErrorPtr> failures;
    int finished = 0;
};

class UIWebViewTest : public testing::Test {
protected:
    void SetUp() override {
        webView->setDelegate(delegate);
        webView->layoutSubviews();
    }
    void load(const std::string& body) {
        const int before = delegate->finished;
        webView->loadHTMLString("<html><body style='margin:0;background:#ff0000'>" + body + "</body></html>", std::nullopt);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return delegate->finished > before; }));
    }

    TemporaryHome home_{"ui_web_view"};
    std::shared_ptr<WebViewTestDelegate> delegate = std::make_shared<WebViewTestDelegate>();
    UIWebViewPtr webView = std::make_shared<UIWebView>(CGRect{{0, 0}, {320, 240}});
};

TEST_F(UIWebViewTest, RunsThePageAndAnswersScriptsAsText) {
    load("<script>function answer(){return 6*7;}</script>");
    EXPECT_EQ(delegate->asked.front(), "about:blank");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("answer()"), "42");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("'a' + 'b'"), "ab");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("undefined"), "");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("noSuchFunction()"), "");
    // The page's frames become the view's layer contents: the red page comes once it is painted.
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        const auto& picture = webView->layer()->contents();
        const std::uint8_t* centre = picture ? picture->pixelAt(picture->width() / 2, picture->height() / 2) : nullptr;
        return centre && centre[2] == 0xff && centre[1] == 0x00 && centre[0] == 0x00;  // little-endian BGRA
    }));
    EXPECT_EQ(webView->layer()->contents()->width(), 320u);
}

TEST_F(UIWebViewTest, AScriptPastTheTimeOutAnswersNothing) {
    load("");
    NSUserDefaults::standardUserDefaults()->setDouble(0.05, UIWebViewJavaScriptTimeoutKey);
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("var t=Date.now();while(Date.now()-t<400){};'late'"), "");
    NSUserDefaults::standardUserDefaults()->setDouble(2, UIWebViewJavaScriptTimeoutKey);
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("'again'"), "again");
}

TEST_F(UIWebViewTest, TheDelegateDecidesEveryNavigationAndARefusalFailsWith102) {
    load("<a id=l href='wmp://onReady'>r</a>");
    delegate->asked.clear();
    webView->stringByEvaluatingJavaScriptFromString("location.href='wmp://onReady'; 1");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !delegate->failures.empty(); }));
    EXPECT_EQ(delegate->asked, (std::vector<std::string>{"wmp://onReady"}));
    EXPECT_EQ(delegate->failures.front()->domain(), UIWebViewWebKitErrorDomain);
    EXPECT_EQ(delegate->failures.front()->code(), 102);

    // The refused load leaves the page as it was.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.getElementById('l').id"), "l");
}

TEST_F(UIWebViewTest, TheLayerTreeHoldsAPlayerLayerForThePagesVideo) {
    bool found = false;
    for (const auto& sublayer : webView->layer()->sublayers()) {
        auto playerLayer = std::dynamic_pointer_cast<AVPlayerLayer>(sublayer);
        if (!playerLayer) continue;
        found = true;
        ASSERT_TRUE(playerLayer->player());
        EXPECT_EQ(playerLayer->player()->currentItem()->presentationSize(), (CGSize{}));
    }
    EXPECT_TRUE(found);
}

}  // namespace

namespace {

// A loopback port nobody listens on: one the system gave and took back.
int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class AllowingWebViewDelegate : public WebViewTestDelegate {
public:
    bool webViewShouldStartLoadWithRequest(UIWebView&, const NSURL&, UIWebViewNavigationType) override { return true; }
};

}  // namespace

// A page whose server cannot be reached fails its load with the engine's error.
TEST(UIWebViewLoads, APageThatCannotBeReachedFails) {
    TemporaryHome home{"ui_web_view_unreachable"};
    auto delegate = std::make_shared<AllowingWebViewDelegate>();
    auto webView = std::make_shared<UIWebView>(CGRect{{0, 0}, {320, 240}});
    webView->setDelegate(delegate);
    webView->layoutSubviews();
    webView->loadRequest(NSURL::URLWithString("http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/forgot"));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !delegate->failures.empty(); }));
    EXPECT_NE(delegate->failures.front()->localizedDescription(), "");
}
