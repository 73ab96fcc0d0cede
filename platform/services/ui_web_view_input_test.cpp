#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/ns_run_loop.h"
#include "platform/services/ui_web_view.h"
#include "platform/uikit/ui_text_field.h"
#include "platform/uikit/ui_touch.h"
#include "tests/support/ui_test_environment.h"

namespace {

// The page writes what reaches it into its log: mouse events with their places in the page, the keys it
// is sent, and the form's submission.
constexpr const char* kLoggingPage =
    "<html><body style='margin:0'>"
    "<input id=first style='position:absolute;left:10px;top:10px;width:100px;height:20px'>"
    "<input id=second style='position:absolute;left:10px;top:40px;width:100px;height:20px'>"
    "<div style='height:3000px;width:3000px'></div>"
    "<script>var log=[];"
    "['mousedown','mousemove','mouseup','click','mouseout'].forEach(function(t){document.addEventListener(t,function(e){"
    "log.push(t+' '+e.clientX+','+e.clientY+' '+e.buttons);});});"
    "document.addEventListener('keydown',function(e){log.push('key '+e.key);});"
    "</script></body></html>";

// Where the web view lies in its window: away from the window's corner, so that the page's places are
// the view's, not the screen's.
constexpr CGRect kWebViewFrame{{20, 100}, {280, 200}};

class LoadedDelegate : public UIWebViewDelegate {
public:
    void webViewDidFinishLoad(UIWebView&) override { finished = true; }
    bool finished = false;
};

class UIWebViewInputTest : public testing::Test {
protected:
    void SetUp() override {
        webView->setDelegate(delegate);
        window = UITestEnvironment::showInWindow(webView);
        webView->loadHTMLString(kLoggingPage, std::nullopt);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return delegate->finished; }));
    }
    std::string script(const std::string& text) { return webView->stringByEvaluatingJavaScriptFromString(text); }
    // Waits until the page's log holds the entry, then answers the whole log.
    std::string logOnceItHolds(const std::string& entry) {
        std::string log;
        runMainRunLoopUntil([&] {
            log = script("log.join('|')");
            return log.find(entry) != std::string::npos;
        });
        return log;
    }
    // A tap at the point of the web view, through the application's touches.
    void tapInView(CGPoint point) {
        UIApplication::sharedApplication()->tapAtPoint({kWebViewFrame.origin.x + point.x, kWebViewFrame.origin.y + point.y});
    }

    UITestEnvironment environment{"ui_web_view_input"};
    std::shared_ptr<LoadedDelegate> delegate = std::make_shared<LoadedDelegate>();
    UIWebViewPtr webView = std::make_shared<UIWebView>(kWebViewFrame);
    UIWindowPtr window;
};

TEST_F(UIWebViewInputTest, TouchesReachThePageAsTheMouseAtTheViewsPoints) {
    auto app = UIApplication::sharedApplication();
    app->beginTouchAtPoint({20 + 150, 100 + 120});
    app->moveTouchToPoint({20 + 160, 100 + 125});
    app->endTouch();
    const std::string log = logOnceItHolds("click");
    EXPECT_NE(log.find("mousedown 150,120 1"), std::string::npos) << log;
    EXPECT_NE(log.find("mousemove 160,125 1"), std::string::npos) << "a drag holds the button: " << log;
    EXPECT_NE(log.find("mouseup 160,125 0"), std::string::npos) << log;
    EXPECT_TRUE(webView->isFirstResponder()) << "a press in the page gives it the keys";

    // A touch taken away lets the button go off the page: what it pressed is not clicked.
    script("log=[]");
    app->beginTouchAtPoint({20 + 50, 100 + 150});
    app->cancelTouch();
    const std::string cancelled = logOnceItHolds("mouseup");
    EXPECT_EQ(cancelled.find("click 50,150"), std::string::npos) << cancelled;
}

TEST_F(UIWebViewInputTest, ThePointerMovingWithNoButtonHoversOverThePageAndLeavesIt) {
    webView->pointerMoved({150, 120});
    const std::string log = logOnceItHolds("mousemove");
    EXPECT_NE(log.find("mousemove 150,120 0"), std::string::npos) << log;
    webView->pointerLeft();
    EXPECT_NE(logOnceItHolds("mouseout").find("mouseout"), std::string::npos);
}

TEST_F(UIWebViewInputTest, TypedTextAndTheEditingKeysFillThePagesFieldsWhileItIsTheFirstResponder) {
    webView->insertText("lost");
    tapInView({20, 20});
    ASSERT_TRUE(webView->isFirstResponder());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return script("document.activeElement.id") == "first"; }));
    webView->insertText("h\xC3\xA9llo!");
    webView->deleteBackward();
    webView->insertTab(false);
    webView->insertText("next");
    webView->insertTab(true);
    webView->moveCaret(UITextCaretMove::ToEnd, false);
    webView->insertText("?");
    webView->insertReturn();
    const std::string log = logOnceItHolds("key Enter");
    EXPECT_EQ(script("document.getElementById('first').value"), "h\xC3\xA9llo?");
    EXPECT_EQ(script("document.getElementById('second').value"), "next");
    EXPECT_NE(log.find("key Backspace|key Tab|key n"), std::string::npos) << log;

    // Another responder takes the keys, and so does the web view's leaving its window.
    auto field = std::make_shared<UITextField>(CGRectMake(0, 0, 100, 30));
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    webView->insertText("x");
    tapInView({20, 50});
    ASSERT_TRUE(webView->isFirstResponder());
    webView->removeFromSuperview();
    EXPECT_FALSE(webView->isFirstResponder());
    webView->insertText("y");
    script("document.getElementById('second').focus()");
    EXPECT_EQ(script("document.getElementById('first').value + '/' + document.getElementById('second').value"), "h\xC3\xA9llo?/next");
}

// The caret keys reach the page as the keys they are: the arrows up and down scroll a page a line,
// unlike Home and End.
TEST_F(UIWebViewInputTest, TheCaretKeysReachThePageAsTheirKeys) {
    tapInView({200, 150});
    ASSERT_TRUE(webView->isFirstResponder());
    // The engine keeps the order of the keys among themselves, not among the pointer's events.
    logOnceItHolds("click");
    script("log=[]");
    for (const UITextCaretMove move : {UITextCaretMove::Backward, UITextCaretMove::Forward, UITextCaretMove::ToStart,
                                       UITextCaretMove::ToEnd, UITextCaretMove::LineUp, UITextCaretMove::LineDown})
        webView->moveCaret(move, false);
    webView->selectAll();
    webView->deleteForward();
    const std::string log = logOnceItHolds("key Delete");
    EXPECT_EQ(log, "key ArrowLeft|key ArrowRight|key Home|key End|key ArrowUp|key ArrowDown|key a|key Delete");
}

TEST_F(UIWebViewInputTest, TheWheelScrollsThePageWhileItsScrollViewScrolls) {
    // A loaded page takes the wheel only once it has drawn: on a busy machine the first frame comes well
    // after the load, and a wheel turned before it does not scroll.
    script("requestAnimationFrame(function(){requestAnimationFrame(function(){window.drawn=true;});})");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return script("window.drawn === true") == "true"; }));
    EXPECT_TRUE(webView->scrollWheel({100, 100}, 0, -3));
    EXPECT_TRUE(runMainRunLoopUntil([&] { return script("window.scrollY") == "120"; })) << script("window.scrollY");
    EXPECT_TRUE(webView->scrollWheel({100, 100}, 2, 1));
    EXPECT_TRUE(runMainRunLoopUntil([&] { return script("window.scrollX + ',' + window.scrollY") == "80,80"; }))
        << script("window.scrollX + ',' + window.scrollY");
    webView->scrollView()->setScrollEnabled(false);
    EXPECT_FALSE(webView->scrollWheel({100, 100}, 0, -3)) << "the wheel goes on to what lies around the page";
}

TEST_F(UIWebViewInputTest, AWebViewWithoutUserInteractionTakesNoInput) {
    webView->setUserInteractionEnabled(false);
    tapInView({20, 20});
    EXPECT_FALSE(webView->becomeFirstResponder());
    EXPECT_FALSE(webView->scrollWheel({100, 100}, 0, -3));
    webView->touchesBegan({std::make_shared<UITouch>(window, webView, CGPoint{40, 120})}, nullptr);
    webView->pointerMoved({40, 20});
    webView->insertText("x");
    // What the page would have had by now, had it been sent anything, it has by the time a script answers.
    script("document.getElementById('first').focus()");
    EXPECT_EQ(script("log.join('|') + '/' + document.getElementById('first').value + '/' + window.scrollY"), "/" "/0");
}

}  // namespace
