/*
 * Drives a real UIWebView through loads, script evaluation, refused navigations and the end of its
 * helper processes. Most checks start an action, then spin the main run loop until the delegate
 * has recorded the result, because the engine reports from that loop. The last two tests form a
 * pair: one starts this same test binary again with an environment variable naming a list file,
 * and the other runs only in that child and writes its helpers' process ids there.
 */
#include "platform/services/ui_web_view.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/avfoundation/av_player_layer.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/web_engine_processes.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/temporary_home.h"

namespace {

// Keeps what the web view reports so that tests can poll it from the run loop. It allows about:
// URLs only, so HTML loaded without a base URL goes through, while wmp: or http: is refused and
// ends up in failures.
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
    // A failed wait returns from this helper only; the calling test carries on with the failure
    // recorded.
    void load(const std::string& body) {
        // Taking the count first makes a repeated load wait for its own finish: with one load
        // already done, the wait ends at 2.
        const int before = delegate->finished;
        webView->loadHTMLString("<html><body style='margin:0;background:#ff0000'>" + body + "</body></html>", std::nullopt);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return delegate->finished > before; }));
    }

    // Declared before the web view, so it is constructed first and destroyed last.
    TemporaryHome home_{"ui_web_view"};
    // The web view holds its delegate weakly, so the fixture has to own it.
    std::shared_ptr<WebViewTestDelegate> delegate = std::make_shared<WebViewTestDelegate>();
    UIWebViewPtr webView = std::make_shared<UIWebView>(CGRect{{0, 0}, {320, 240}});
};

TEST_F(UIWebViewTest, RunsThePageAndAnswersScriptsAsText) {
    load("<script>function answer(){return 6*7;}</script>");
    EXPECT_EQ(delegate->asked.front(), "about:blank");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("answer()"), "42");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("'a' + 'b'"), "ab");
    // An undefined value and a thrown error both come back as "", so a caller cannot tell them
    // from a script that yields an empty string.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("undefined"), "");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("noSuchFunction()"), "");
    // The page's frames become the view's layer contents: the red page comes once it is painted.
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        const auto& picture = webView->layer()->contents();
        // The contents may be null until a first frame arrives, hence the guard. At a scale of 2
        // the picture would be 640 by 480 and the pixel read would be (320, 240).
        const std::uint8_t* centre = picture ? picture->pixelAt(picture->width() / 2, picture->height() / 2) : nullptr;
        return centre && centre[2] == 0xff && centre[1] == 0x00 && centre[0] == 0x00;  // little-endian BGRA
    }));
    // Drawn at the screen's pixel density, laid out in points.
    EXPECT_EQ(webView->layer()->contents()->width(), static_cast<std::size_t>(320 * UIScreen::mainScreen()->scale()));
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("window.innerWidth"), "320");
}

TEST_F(UIWebViewTest, AScriptPastTheTimeOutAnswersNothing) {
    load("");
    // The script spins for 400 ms against a limit of 50 ms, so the wait gives up while the page is
    // still busy.
    NSUserDefaults::standardUserDefaults()->setDouble(0.05, UIWebViewJavaScriptTimeoutKey);
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("var t=Date.now();while(Date.now()-t<400){};'late'"), "");
    // The longer limit must be back before the next call: the page may still be spinning for some
    // 350 ms, and the new script can run only after that.
    NSUserDefaults::standardUserDefaults()->setDouble(2, UIWebViewJavaScriptTimeoutKey);
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("'again'"), "again");
}

TEST_F(UIWebViewTest, TheDelegateDecidesEveryNavigationAndARefusalFailsWith102) {
    load("<a id=l href='wmp://onReady'>r</a>");
    // Drops the about:blank entry from the load above, so the exact comparison below also shows
    // that the refused URL was asked about just once.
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
        // No page has been loaded here, so no video size has been reported and the item answers
        // zero.
        EXPECT_EQ(playerLayer->player()->currentItem()->presentationSize(), (CGSize{}));
    }
    EXPECT_TRUE(found);
}

}  // namespace

namespace {

// A loopback port nobody listens on: one the system gave and took back.
int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing leaves the port at 0, which asks the system to pick a free one; getsockname then
    // reads back its choice.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is stored in network byte order: 8080 (0x1F90) would read as 36895 (0x901F) on a
    // little-endian machine without the conversion.
    return ntohs(address.sin_port);
}

// Lets http through, so that the recorded failure comes from the connection attempt and not from a
// refusal by the delegate.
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

namespace {

// A process's state letter; 0 once it is gone.
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The command name stands in parentheses and may itself hold spaces or a closing one, so the
    // last one is sought. In "12 (a b) S 1" it is at index 7 and the state at 9.
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? 0 : line[end + 2];
}

}  // namespace

// Where the program run by the test below lists its page's processes; set only in that program.
constexpr const char* kHelperListVariable = "MIROVO_TEST_WEB_HELPER_LIST";

// The program run by the test below: it shows a page, stops the engine's processes (as the engine stops the
// process of a page it suspends), lists them and ends.
TEST(UIWebViewProcesses, AProgramEndingWithItsPageProcessStopped) {
    const char* list = std::getenv(kHelperListVariable);
    if (!list) GTEST_SKIP() << "run by TheProgramsEndTakesItsStoppedPageProcessWithIt";
    auto delegate = std::make_shared<WebViewTestDelegate>();
    auto webView = std::make_shared<UIWebView>(CGRect{{0, 0}, {320, 240}});
    webView->setDelegate(delegate);
    webView->loadHTMLString("<html><body>page</body></html>", std::nullopt);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return delegate->finished > 0; }));
    std::ofstream out(list);
    for (const pid_t pid : WebEngineHelperProcesses()) {
        kill(pid, SIGSTOP);
        out << pid << "\n";
    }
}

// A program that ends while the engine has stopped its page's process takes that process with it: none is
// left, stopped, holding the program's output (a test runner reading that output would wait for ever).
TEST(UIWebViewProcesses, TheProgramsEndTakesItsStoppedPageProcessWithIt) {
    // The child has the variable set, so it can never start a further program from here.
    if (std::getenv(kHelperListVariable)) GTEST_SKIP();
    TemporaryHome home{"ui_web_view_end"};
    const std::string list = home.path() + "/helpers";
    const std::string output = home.path() + "/output";
    const std::string filter = "--gtest_filter=UIWebViewProcesses.AProgramEndingWithItsPageProcessStopped";
    char* const arguments[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
    environment.push_back(std::string(kHelperListVariable) + "=" + list);
    // Pointers are collected only once the list of strings is complete, since a later push_back
    // could move the strings and leave the pointers dangling.
    std::vector<char*> environmentPointers;
    for (auto& variable : environment) environmentPointers.push_back(variable.data());
    environmentPointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to a file, not a pipe, so reading it reaches the end even if a leftover process
    // still holds it open.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in order: standard error must be duplicated after standard output has been
    // redirected, or it would go to the parent's output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t program = -1;
    ASSERT_EQ(posix_spawn(&program, "/proc/self/exe", &actions, nullptr, arguments, environmentPointers.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    std::ifstream log(output);
    const std::string printed((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    std::vector<pid_t> helpers;
    std::ifstream in(list);
    for (pid_t pid = 0; in >> pid;) helpers.push_back(pid);
    // A skipped child test also exits with 0, and all_of is true for an empty list, so without
    // this check the test could pass having examined nothing.
    ASSERT_GE(helpers.size(), 1u) << "the page's process\n" << printed;
    const auto allGone = [&] {
        return std::all_of(helpers.begin(), helpers.end(), [](pid_t pid) {
            const char state = processState(pid);
            // A zombie counts as gone: it has ended and only waits for its parent to collect it.
            return state == 0 || state == 'Z';
        });
    };
    EXPECT_TRUE(runMainRunLoopUntil(allGone, std::chrono::seconds(10)));
    // What a failure leaves behind is ended here.
    for (const pid_t pid : helpers) {
        EXPECT_NE(processState(pid), 'T') << pid << " left stopped";
        // SIGKILL ends even a stopped process, whereas SIGTERM would stay pending until it was
        // continued.
        if (processState(pid) == 'T') kill(pid, SIGKILL);
    }
}
