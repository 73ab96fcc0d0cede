/*
 * Drives a display as a desktop would and checks what reaches the views, the clipboard and the
 * window's pixels. The fixture opens a window on an SDL driver that needs no desktop; its helpers
 * only queue events, and nothing happens until handleEvents() takes them in order, so a test may
 * queue a whole gesture and then check the result. Positions are given in screen points and
 * multiplied by the window's scale, since SDL's mouse events carry window pixels. The last two
 * tests use the application's display instead, where the main run loop draws the frames and the
 * tests wait for the frame counter or the pixels to change.
 */
#include "platform/uikit/ui_display.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_timer.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_collection_view.h"
#include "platform/uikit/ui_collection_view_layout.h"
#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_hover_input.h"
#include "platform/uikit/ui_pasteboard.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_scroll_view.h"
#include "platform/uikit/ui_text_field.h"
#include "platform/uikit/ui_text_view.h"
#include "platform/uikit/ui_view_controller.h"
#include "platform/uikit/ui_wheel_input.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/ui_test_environment.h"

namespace {

// A display on SDL's offscreen driver, fed with events pushed into SDL's queue as a desktop would.
class UIDisplayInput : public ::testing::Test {
protected:
    // The driver's name has to be in the environment before open(), as SDL reads it when its video
    // starts. The dummy driver is tried when the offscreen one cannot be opened, and the reason
    // shown on failure is the last attempt's.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string reason;
        display_ = UIDisplay::open(&reason);
        if (!display_) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            display_ = UIDisplay::open(&reason);
        }
        ASSERT_NE(display_, nullptr) << reason;
    }
    void TearDown() override {
        // Closes the window before the environment_ member, which is destroyed after TearDown.
        display_.reset();
        unsetenv("SDL_VIDEODRIVER");
    }

    void push(SDL_Event event) {
        event.common.timestamp = SDL_GetTicks();
        // SDL copies the event into its queue and returns 1 when it was added, 0 when a filter
        // dropped it and a negative number on an error. A failed assertion here leaves this
        // helper, not the test that called it.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // x and y are window pixels, so callers scale their points first.
    void mouseButton(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = SDL_GetWindowID(display_->window());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        push(event);
    }
    void mouseMotion(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(display_->window());
        // Says the left button is held, which makes the motion part of a drag. The hover test
        // builds its own motions with this state left at zero.
        event.motion.state = SDL_BUTTON_LMASK;
        event.motion.x = x;
        event.motion.y = y;
        push(event);
    }
    void click(int x, int y) {
        mouseButton(SDL_MOUSEBUTTONDOWN, x, y);
        mouseButton(SDL_MOUSEBUTTONUP, x, y);
    }
    void typeText(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(display_->window());
        // The event holds the text in a fixed array, so longer text is cut to fit. One call is one
        // text event, however many characters it has.
        std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
        push(event);
    }
    // Queues the press without a release. The modifiers travel in the event itself, unlike Control
    // for a mouse drag, which the pinch test sets in SDL's keyboard state.
    void key(SDL_Keycode code, Uint16 modifiers = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(display_->window());
        event.key.keysym.sym = code;
        event.key.keysym.mod = modifiers;
        push(event);
    }

    UITestEnvironment environment_{"uikit-display"};
    std::unique_ptr<UIDisplay> display_;
};

TEST_F(UIDisplayInput, AClickOnAButtonFiresItsAction) {
    auto button = std::make_shared<UIButton>(CGRectMake(20, 100, 100, 44));
    int fired = 0;
    button->addAction([&](UIControl&, UIEvent*) { ++fired; }, UIControlEventTouchUpInside);
    auto window = UITestEnvironment::showInWindow(button);
    const double scale = display_->windowScale();
    // The button covers x 20 to 120 and y 100 to 144, so the first click lands in it and the
    // second, at 200, 300, misses it.
    click(static_cast<int>(50 * scale), static_cast<int>(120 * scale));
    click(static_cast<int>(200 * scale), static_cast<int>(300 * scale));
    // At least four, for the two presses and two releases: SDL may have queued events of its own
    // for the window.
    EXPECT_GE(display_->handleEvents(), 4);
    EXPECT_EQ(fired, 1);

    // The window shows the screen's picture.
    button->setBackgroundColor(UIColor::redColor());
    EXPECT_TRUE(display_->presentFrame());
    SDL_Surface* shown = SDL_GetWindowSurface(display_->window());
    ASSERT_NE(shown, nullptr);
    Uint8 r = 0, g = 0, b = 0;
    const int x = static_cast<int>(50 * scale), y = static_cast<int>(120 * scale);
    SDL_LockSurface(shown);
    // The pitch is in bytes and a pixel takes four, so pitch / 4 is the step from row to row. With
    // a pitch of 1280 at scale 1, the point 50, 120 is pixel 120 * 320 + 50 = 38450.
    const Uint32 pixel = static_cast<const Uint32*>(shown->pixels)[y * shown->pitch / 4 + x];
    SDL_UnlockSurface(shown);
    // Reads the channels through the surface's own format, so their order in memory does not
    // matter.
    SDL_GetRGB(pixel, shown->format, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
}

struct UIDisplayItems : UICollectionViewDataSource {
    // Three 100-point items fit in a row of 320 points, so 60 make 20 rows, at least 2000 points
    // in a view 400 high. Neither the drag nor the wheel comes near the end, where the offset
    // would be held back.
    long numberOfItemsInSection(UICollectionView&, long) override { return 60; }
    UICollectionViewCellPtr cellForItemAtIndexPath(UICollectionView& view, const NSIndexPath& path) override {
        return view.dequeueReusableCellWithReuseIdentifier("item", path);
    }
};

TEST_F(UIDisplayInput, ADragScrollsACollectionViewByItsDistanceAndTheWheelScrollsTheViewUnderThePointer) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize({100, 100});
    auto items = std::make_shared<UIDisplayItems>();
    auto view = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 400), layout);
    view->registerCellFactory("item", [] { return std::make_shared<UICollectionViewCell>(); });
    view->setDataSource(items);
    auto window = UITestEnvironment::showInWindow(view);
    const double scale = display_->windowScale();
    auto at = [&](double points) { return static_cast<int>(points * scale); };
    mouseButton(SDL_MOUSEBUTTONDOWN, at(100), at(300));
    mouseMotion(at(100), at(250));
    mouseMotion(at(100), at(180));
    mouseButton(SDL_MOUSEBUTTONUP, at(100), at(180));
    display_->handleEvents();
    // The pointer went up from 300 to 180 in moves of 50 and 70, and the content follows by the
    // full 120: no distance is lost to recognising the drag.
    EXPECT_DOUBLE_EQ(view->contentOffset().y, 120);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(display_->window());
    // Negative steps scroll towards the end of the content. Two steps take the offset from 120 to
    // 200, which is 40 points a step.
    wheel.wheel.y = -2;
    wheel.wheel.mouseX = at(100);
    wheel.wheel.mouseY = at(100);
    push(wheel);
    display_->handleEvents();
    EXPECT_DOUBLE_EQ(view->contentOffset().y, 200);
    // Outside any scroll view the wheel does nothing.
    wheel.wheel.mouseY = at(500);
    push(wheel);
    display_->handleEvents();
    EXPECT_DOUBLE_EQ(view->contentOffset().y, 200);
}

// A view that takes the wheel and the keys itself, as a web page does, while it is willing to.
class UIDisplayOwnInputView : public UIView, public UIKeyInput, public UIWheelInput, public UIHoverInput {
public:
    using UIView::UIView;
    bool canBecomeFirstResponder() const override { return true; }
    bool scrollWheel(const CGPoint& point, double stepsRight, double stepsUp) override {
        // Declining records nothing, so the test can tell from the list's size that the second
        // wheel event was not taken.
        if (!takesWheel) return false;
        wheel.push_back({point.x, point.y, stepsRight, stepsUp});
        return true;
    }
    // Text and keys go into one string, the keys as marks in angle brackets, so a single
    // comparison checks both what arrived and in which order.
    void insertText(const std::string& text) override { keys += text; }
    void deleteBackward() override { keys += "<back>"; }
    void insertReturn() override { keys += "<return>"; }
    void insertTab(bool backward) override { keys += backward ? "<back tab>" : "<tab>"; }
    // Records the move by its enum number and ignores whether the selection is to be extended.
    void moveCaret(UITextCaretMove move, bool) override { keys += "<move " + std::to_string(static_cast<int>(move)) + ">"; }
    // Cut to whole points, so the strings compare exactly.
    void pointerMoved(const CGPoint& point) override { hover.push_back(std::to_string(int(point.x)) + "," + std::to_string(int(point.y))); }
    void pointerLeft() override { hover.push_back("left"); }

    // Cleared in the middle of a test to make the view leave the wheel to the scroll view around
    // it.
    bool takesWheel = true;
    std::vector<std::vector<double>> wheel;
    std::string keys;
    std::vector<std::string> hover;
};

// Inside a scroll view, a view that takes the wheel itself has it at its own points, both ways, before the
// scroll view; declining, it leaves it to the scroll view. Tab goes to it as a key.
TEST_F(UIDisplayInput, AViewThatTakesTheWheelAndTabItselfHasThemBeforeTheScrollViewAroundIt) {
    auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 400));
    // Taller than the 400-point frame, so the scroll view has room to move once the wheel is left
    // to it.
    scroll->setContentSize({320, 2000});
    auto view = std::make_shared<UIDisplayOwnInputView>(CGRectMake(20, 100, 200, 200));
    scroll->addSubview(view);
    auto window = UITestEnvironment::showInWindow(scroll);
    const double scale = display_->windowScale();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(display_->window());
    wheel.wheel.x = 1;
    wheel.wheel.y = -2;
    wheel.wheel.mouseX = static_cast<int>(50 * scale);
    wheel.wheel.mouseY = static_cast<int>(130 * scale);
    push(wheel);
    display_->handleEvents();
    // The pointer at 50, 130 is 30, 30 within a view whose corner is at 20, 100. The steps arrive
    // unscaled, sideways and vertical in one call.
    EXPECT_EQ(view->wheel, (std::vector<std::vector<double>>{{30, 30, 1, -2}}));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    view->takesWheel = false;
    push(wheel);
    display_->handleEvents();
    EXPECT_EQ(view->wheel.size(), 1u);
    // The same event now moves the scroll view by two steps of 40 points, while the view's own
    // list stays at one entry.
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 80);

    // Typed text and keys go to the first responder, wherever the pointer is, so the view has to
    // become it first.
    ASSERT_TRUE(view->becomeFirstResponder());
    typeText("a");
    key(SDLK_TAB);
    key(SDLK_TAB, KMOD_LSHIFT);
    key(SDLK_BACKSPACE);
    key(SDLK_RETURN);
    display_->handleEvents();
    EXPECT_EQ(view->keys, "a<tab><back tab><back><return>");
    // The arrows up and down stay lines up and down, apart from Home and End.
    view->keys.clear();
    for (const SDL_Keycode code : {SDLK_HOME, SDLK_UP, SDLK_END, SDLK_DOWN}) key(code);
    display_->handleEvents();
    const auto move = [](UITextCaretMove m) { return "<move " + std::to_string(static_cast<int>(m)) + ">"; };
    EXPECT_EQ(view->keys, move(UITextCaretMove::ToStart) + move(UITextCaretMove::LineUp) + move(UITextCaretMove::ToEnd) +
                              move(UITextCaretMove::LineDown));
    // A text field's one line goes up to its start and down to its end.
    auto field = std::make_shared<UITextField>(CGRectMake(20, 320, 200, 30));
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // The caret is after the c, at 3, and Left takes it to 2. From there both Up, to 0, and Down,
    // to 3, have to move it, so neither check can pass by the caret standing still.
    typeText("abc");
    key(SDLK_LEFT);
    key(SDLK_UP);
    display_->handleEvents();
    EXPECT_EQ(field->selectedRange().location, 0u);
    key(SDLK_DOWN);
    display_->handleEvents();
    EXPECT_EQ(field->selectedRange().location, 3u);
}

// The pointer moving with no button held over a view that follows it reaches it at its own points, and
// leaving it (onto another view, behind an alert, out of the window) is told once; a drag is a touch.
TEST_F(UIDisplayInput, AViewThatFollowsThePointerLearnsItsMovesWithNoButtonAndItsLeaving) {
    auto view = std::make_shared<UIDisplayOwnInputView>(CGRectMake(20, 100, 200, 200));
    auto window = UITestEnvironment::showInWindow(view);
    const double scale = display_->windowScale();
    auto at = [&](double points) { return static_cast<int>(points * scale); };
    // A motion with no button held, in points.
    const auto hover = [&](int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(display_->window());
        event.motion.x = at(x);
        event.motion.y = at(y);
        push(event);
    };
    // The view covers x 20 to 220 and y 100 to 300. The first two moves are inside and arrive as
    // 10,10 and 20,50; 400 is below it and gives one "left", and the repeated move gives nothing
    // more.
    hover(30, 110);
    hover(40, 150);
    hover(40, 400);
    hover(40, 400);
    // The press comes when the view has already been left, and neither it nor the drag across the
    // view adds an entry. The move to 60, 170 afterwards does, as 40,70.
    mouseButton(SDL_MOUSEBUTTONDOWN, at(50), at(150));
    mouseMotion(at(60), at(160));
    mouseButton(SDL_MOUSEBUTTONUP, at(60), at(160));
    hover(60, 170);
    // The pointer goes out of the window without a motion event, so this event is what tells the
    // view that it left.
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.windowID = SDL_GetWindowID(display_->window());
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    push(leave);
    display_->handleEvents();
    EXPECT_EQ(view->hover, (std::vector<std::string>{"10,10", "20,50", "left", "40,70", "left"}));

    view->hover.clear();
    hover(30, 110);
    display_->handleEvents();
    auto alert = std::make_shared<UIAlertView>("Alert", "", std::weak_ptr<UIAlertViewDelegate>(), "OK", std::vector<std::string>{});
    alert->show();
    // This point is inside the view and would give 20,50 if the alert were not over it; the view
    // is told that the pointer left instead.
    hover(40, 150);
    display_->handleEvents();
    // Takes the alert down before the test ends, so that it does not stay on screen.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(view->hover, (std::vector<std::string>{"10,10", "left"}));
}

struct UIDisplayFieldDelegate : UITextFieldDelegate {
    int returns = 0;
    // Counts the return key and agrees to it; the field is then expected to stop being first
    // responder.
    bool textFieldShouldReturn(UITextField&) override {
        ++returns;
        return true;
    }
};

TEST_F(UIDisplayInput, TypedTextReachesTheTextFieldThatIsFirstResponderAndReturnEndsEditing) {
    auto field = std::make_shared<UITextField>(CGRectMake(20, 60, 200, 30));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    auto delegate = std::make_shared<UIDisplayFieldDelegate>();
    field->setDelegate(delegate);
    int changes = 0;
    field->addAction([&](UIControl&, UIEvent*) { ++changes; }, UIControlEventEditingChanged);
    auto window = UITestEnvironment::showInWindow(field);
    typeText("lost");  // no first responder yet
    const double scale = display_->windowScale();
    // The click makes the field first responder, so the text queued after it arrives although the
    // text queued before it was dropped.
    click(static_cast<int>(50 * scale), static_cast<int>(75 * scale));
    // The last letter takes two bytes in UTF-8, yet the whole string is one text event and counts
    // as one change.
    typeText("caf\xC3\xA9");
    typeText("s");
    key(SDLK_BACKSPACE);
    display_->handleEvents();
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "caf\xC3\xA9");
    // One change for each of the two texts and one for the backspace. The dropped text and the
    // click count for none.
    EXPECT_EQ(changes, 3);
    key(SDLK_RETURN);
    display_->handleEvents();
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_FALSE(field->isFirstResponder());

    // A text view takes the return key as a line break.
    auto notes = std::make_shared<UITextView>(CGRectMake(20, 120, 200, 100));
    window->addSubview(notes);
    // Clicking the text view moves the typing to it, with the display finding the new first
    // responder by itself.
    click(static_cast<int>(50 * scale), static_cast<int>(150 * scale));
    typeText("a");
    key(SDLK_RETURN);
    typeText("b");
    display_->handleEvents();
    EXPECT_TRUE(notes->isFirstResponder());
    EXPECT_EQ(notes->text(), "a\nb");
}

// The keys a desktop text field answers: the caret moves, Shift selects, typing and pastes replace the
// selection, Delete removes forward, copies and cuts go to the clipboard (none from a password), a paste
// comes from it in one line, and Tab goes round the fields in reading order.
TEST_F(UIDisplayInput, TheEditingKeysMoveSelectCopyPasteAndTabToTheNextField) {
    // The fields lie at 60, 160 and 110 and are added in that order, so the order on the screen
    // differs from the order of adding and shows which one Tab follows.
    auto name = std::make_shared<UITextField>(CGRectMake(20, 60, 200, 30));
    auto password = std::make_shared<UITextField>(CGRectMake(20, 160, 200, 30));
    auto mail = std::make_shared<UITextField>(CGRectMake(20, 110, 200, 30));
    password->setSecureTextEntry(true);
    auto window = UITestEnvironment::showInWindow(name);
    window->addSubview(password);
    window->addSubview(mail);
    const double scale = display_->windowScale();
    click(static_cast<int>(50 * scale), static_cast<int>(75 * scale));
    // Queues the given keys from left to right, then handles them all, so that the text, selection
    // and clipboard can be checked after each step.
    const auto step = [&](auto&&... keys) {
        (keys(), ...);
        display_->handleEvents();
    };
    typeText("hello world");
    // Home and two Rights put the caret at 2, between the e and the first l, where the X goes in.
    step([&] { key(SDLK_HOME); }, [&] { key(SDLK_RIGHT); }, [&] { key(SDLK_RIGHT); }, [&] { typeText("X"); });
    EXPECT_EQ(name->text(), "heXllo world");
    // With the caret at 3, Delete takes the l after it. Left moves to 2 and Backspace takes the e
    // before it, which leaves the caret at 1.
    step([&] { key(SDLK_DELETE); }, [&] { key(SDLK_LEFT); }, [&] { key(SDLK_BACKSPACE); });
    EXPECT_EQ(name->text(), "hXlo world");
    step([&] { key(SDLK_END); });
    // The text is 10 characters long. End puts the caret at 10 and five Shift+Lefts take it back
    // to 5, so the selection starts at 5 with length 5: the word "world".
    for (int i = 0; i < 5; ++i) step([&] { key(SDLK_LEFT, KMOD_LSHIFT); });
    EXPECT_EQ(name->selectedRange().location, 5u);
    EXPECT_EQ(name->selectedRange().length, 5u);
    step([&] { key(SDLK_c, KMOD_LCTRL); });
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), std::optional<std::string>("world"));
    // The typed word replaces the selection, giving "hXlo there", and the copied word is then
    // pasted at the start.
    step([&] { typeText("there"); }, [&] { key(SDLK_HOME); }, [&] { key(SDLK_v, KMOD_LCTRL); });
    EXPECT_EQ(name->text(), "worldhXlo there");
    // Select all and cut empties the field and puts the whole text on the clipboard in place of
    // the word copied before.
    step([&] { key(SDLK_a, KMOD_LCTRL); }, [&] { key(SDLK_x, KMOD_LCTRL); });
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), std::optional<std::string>("worldhXlo there"));
    // A carriage return with its line feed counts as one line break, so the field gets one space,
    // not two.
    UIPasteboard::generalPasteboard()->setString("two\r\nlines");
    step([&] { key(SDLK_INSERT, KMOD_LSHIFT); });
    EXPECT_EQ(name->text(), "two lines");

    // Tab goes down the screen, not in the order the fields were added, and round; Shift+Tab goes back.
    step([&] { key(SDLK_TAB); });
    EXPECT_TRUE(mail->isFirstResponder());
    // From the mail field at 110 to the password field at 160. The typed text is there so that the
    // copy and the cut have something to refuse.
    step([&] { key(SDLK_TAB); }, [&] { typeText("secret"); });
    EXPECT_TRUE(password->isFirstResponder());
    // The clipboard still holds the text set for the paste above, which shows that neither key
    // wrote to it.
    step([&] { key(SDLK_a, KMOD_LCTRL); }, [&] { key(SDLK_c, KMOD_LCTRL); }, [&] { key(SDLK_x, KMOD_LCTRL); });
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), std::optional<std::string>("two\r\nlines")) << "a password is not copied";
    EXPECT_EQ(password->text(), "secret") << "nor cut";
    // The password field is the lowest, so Tab goes round to the top one, and Shift+Tab from there
    // goes back to the lowest.
    step([&] { key(SDLK_TAB); });
    EXPECT_TRUE(name->isFirstResponder());
    step([&] { key(SDLK_TAB, KMOD_LSHIFT); });
    EXPECT_TRUE(password->isFirstResponder());
}

// A responder that counts the media keys it is sent.
class UIDisplayMediaKeysResponder : public UIView {
public:
    bool canBecomeFirstResponder() const override { return true; }
    // Counts the calls without looking at which key was pressed.
    void remoteControlReceivedWithEvent(UIEvent*) override { ++received; }
    int received = 0;
};

// The media keys reach the responder that takes them whether or not an alert is open over it, as a headset's
// buttons do; Return still answers the alert.
TEST_F(UIDisplayInput, TheMediaKeysReachThePlayerUnderAnOpenAlert) {
    auto player = std::make_shared<UIDisplayMediaKeysResponder>();
    player->setFrame(CGRectMake(0, 0, 320, 480));
    auto window = UITestEnvironment::showInWindow(player);
    // Remote control events go to the first responder, once the application has asked to receive
    // them.
    ASSERT_TRUE(player->becomeFirstResponder());
    auto app = UIApplication::sharedApplication();
    app->beginReceivingRemoteControlEvents();
    key(SDLK_AUDIOPLAY);
    display_->handleEvents();
    EXPECT_EQ(player->received, 1);
    auto alert = std::make_shared<UIAlertView>("No Connection", "", std::weak_ptr<UIAlertViewDelegate>(), "OK", std::vector<std::string>{});
    alert->show();
    // Two different keys while the alert is up take the count from 1 to 3, and the alert stays
    // open.
    key(SDLK_AUDIOPLAY);
    key(SDLK_AUDIONEXT);
    display_->handleEvents();
    EXPECT_EQ(player->received, 3) << "through the alert";
    EXPECT_TRUE(alert->isVisible());
    // The same queue with an ordinary key: Return is answered by the alert, which closes.
    key(SDLK_RETURN);
    display_->handleEvents();
    EXPECT_FALSE(alert->isVisible());
    app->endReceivingRemoteControlEvents();
}

class UIDisplayTurningScreen : public UIViewController {
public:
    // Allows every orientation, as the interface turns only to one that its root view controller
    // supports.
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation) override { ++turns; }
    int turns = 0;
};

TEST_F(UIDisplayInput, AWindowMadeWiderThanTallTurnsTheInterfaceAndThePointerFollows) {
    auto screen = std::make_shared<UIDisplayTurningScreen>();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    const CGSize size = UIScreen::mainScreen()->bounds().size;
    const double scale = display_->windowScale();
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resize.window.windowID = SDL_GetWindowID(display_->window());
    // Height and width change places: a screen of 320 by 480 points at scale 1 reports a window of
    // 480 by 320. Only the event is pushed; the display takes the new size from its data.
    resize.window.data1 = static_cast<int>(size.height * scale);
    resize.window.data2 = static_cast<int>(size.width * scale);
    push(resize);
    display_->handleEvents();
    EXPECT_TRUE(display_->isLandscape());
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(screen->turns, 1);
    // The window's top left shows the screen's top right.
    const CGPoint corner = display_->screenPointAtWindowPixel(0, 0);
    EXPECT_DOUBLE_EQ(corner.x, size.width);
    EXPECT_DOUBLE_EQ(corner.y, 0);
    // The turn leaves a frame to draw. The second call finds nothing changed since the first and
    // draws nothing.
    EXPECT_TRUE(display_->presentFrame());
    EXPECT_FALSE(display_->presentFrame());

    // Swapping the sizes back makes the window taller than wide again, and the same event turns
    // the interface back to portrait.
    std::swap(resize.window.data1, resize.window.data2);
    push(resize);
    display_->handleEvents();
    EXPECT_FALSE(display_->isLandscape());
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationPortrait);
}

TEST_F(UIDisplayInput, AControlDragIsAPinchAboutTheScreensCentreAndAPlainDragIsNot) {
    const CGRect bounds = UIScreen::mainScreen()->bounds();
    auto surface = std::make_shared<UIView>(bounds);
    std::vector<UIGestureRecognizerState> states;
    std::vector<double> scales;
    // Notes the state and scale at every call, so the lists show the course of the gesture and not
    // just its end.
    auto pinch = std::make_shared<UIPinchGestureRecognizer>([&](UIGestureRecognizer& recognizer) {
        states.push_back(recognizer.state());
        scales.push_back(static_cast<UIPinchGestureRecognizer&>(recognizer).scale());
    });
    surface->addGestureRecognizer(pinch);
    auto window = UITestEnvironment::showInWindow(surface);
    const double scale = display_->windowScale();
    const double cx = CGRectGetMidX(bounds), cy = CGRectGetMidY(bounds);
    // Rounds to the nearest pixel, as the centre of the screen need not fall on a whole one.
    auto pixel = [&](double points) { return static_cast<int>(std::lround(points * scale)); };
    // Touches 100 points apart (50 each side of the centre), then 200, then 50.
    for (const bool control : {true, false}) {
        states.clear();
        scales.clear();
        // Mouse events carry no modifiers, so Control is set in SDL's keyboard state. It stays set
        // until handleEvents() has run, since that is when the press is handled.
        SDL_SetModState(control ? KMOD_LCTRL : KMOD_NONE);
        // The press at 50 below the centre has its mirror 50 above it. Moving to 100 doubles the
        // distance, scale 2; moving to 25 halves it, scale 0.5.
        mouseButton(SDL_MOUSEBUTTONDOWN, pixel(cx), pixel(cy + 50));
        mouseMotion(pixel(cx), pixel(cy + 100));
        mouseMotion(pixel(cx), pixel(cy + 25));
        mouseButton(SDL_MOUSEBUTTONUP, pixel(cx), pixel(cy + 25));
        display_->handleEvents();
        SDL_SetModState(KMOD_NONE);
        if (!control) {
            EXPECT_TRUE(states.empty()) << "one finger is no pinch";
            continue;
        }
        // The press alone reports nothing. The first move begins the pinch, the second changes it
        // and the release ends it at the last scale.
        ASSERT_EQ(states.size(), 3u);
        EXPECT_EQ(states[0], UIGestureRecognizerStateBegan);
        EXPECT_EQ(states[1], UIGestureRecognizerStateChanged);
        EXPECT_EQ(states[2], UIGestureRecognizerStateEnded);
        EXPECT_NEAR(scales[0], 2, 1e-6);
        EXPECT_NEAR(scales[1], 0.5, 1e-6);
        EXPECT_NEAR(scales[2], 0.5, 1e-6);
    }
    // The pinch ended at 0.5 and the plain drag came after it, so the touch that made no pinch
    // still set the scale back.
    EXPECT_DOUBLE_EQ(pinch->scale(), 1) << "a new gesture starts at scale 1";
}

TEST(UIDisplayFrames, TheApplicationsDisplayDrawsAfterChangesAndStaysIdleWithout) {
    UITestEnvironment environment{"uikit-display-frames"};
    // The status bar's clock would draw a frame when the minute turns.
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Set before the start, which opens no window when told to run headless.
    UIDisplaySetHeadless(false);
    UIDisplayStartForApplication();
    UIDisplay* display = UIDisplayForApplication();
    ASSERT_NE(display, nullptr);
    auto box = std::make_shared<UIView>(CGRectMake(10, 10, 50, 50));
    box->setBackgroundColor(UIColor::redColor());
    auto window = UITestEnvironment::showInWindow(box);
    auto framesAfterChange = [&](std::uint64_t before) {
        // Runs the main loop until a frame later than the given count has been shown, and gives
        // false after five seconds without one.
        return runMainRunLoopUntil([&] { return display->framesPresented() > before; }, std::chrono::seconds(5));
    };
    ASSERT_TRUE(framesAfterChange(0));
    const std::uint64_t drawn = display->framesPresented();
    // Each pass has a deadline of now, so it runs what is due and does not wait. A display that
    // redrew without a change would raise the counter here.
    for (int pass = 0; pass < 200; ++pass) NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now());
    EXPECT_EQ(display->framesPresented(), drawn);
    box->setBackgroundColor(UIColor::blueColor());
    EXPECT_TRUE(framesAfterChange(drawn));
    // Closes the window before the driver's name is taken out of the environment.
    UIDisplayStopForApplication();
    EXPECT_EQ(UIDisplayForApplication(), nullptr);
    unsetenv("SDL_VIDEODRIVER");
}

// The window's pixels that show the status bar, as the window shows them now.
std::vector<std::uint8_t> shownStatusBarPixels(const UIDisplay& display) {
    // Gives an empty list when the window has no surface.
    SDL_Surface* surface = SDL_GetWindowSurface(display.window());
    if (!surface) return {};
    const double barHeight = CGRectGetMaxY(UIApplication::sharedApplication()->statusBarFrame());
    std::vector<std::uint8_t> pixels;
    SDL_LockSurface(surface);
    const auto* bytes = static_cast<const std::uint8_t*>(surface->pixels);
    // Goes down the rows for as long as their screen point lies above the bar's lower edge, which
    // holds at any window scale. Each row is copied without the padding that the pitch may add, as
    // its bytes are no part of the picture.
    for (int y = 0; y < surface->h && display.screenPointAtWindowPixel(0, y).y < barHeight; ++y)
        pixels.insert(pixels.end(), bytes + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                      bytes + static_cast<std::ptrdiff_t>(y) * surface->pitch + surface->w * surface->format->BytesPerPixel);
    SDL_UnlockSurface(surface);
    return pixels;
}

// A window shows the minute turning in the status bar's clock whatever it does meanwhile: idle, drawing
// every frame (as a playing video does), or with its status bar hidden over the turn and shown again. The
// clock keeps time on the run-loop clock, which the test steps a minute on.
TEST(UIDisplayFrames, TheStatusBarShowsTheNewMinuteIdleDrawingOrShownAgain) {
    enum class Meanwhile { Idle, Drawing, Hidden };
    for (const Meanwhile meanwhile : {Meanwhile::Idle, Meanwhile::Drawing, Meanwhile::Hidden}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        // Each case starts with its own environment and its own display, so nothing drawn in one
        // helps the next.
        UITestEnvironment environment{"uikit-display-clock"};
        auto application = UIApplication::sharedApplication();
        application->setStatusBarHidden(false);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        UIDisplaySetHeadless(false);
        UIDisplayStartForApplication();
        UIDisplay* display = UIDisplayForApplication();
        ASSERT_NE(display, nullptr);
        // Placed at 100, below the status bar, so that its changing colours leave the compared
        // rows alone.
        auto box = std::make_shared<UIView>(CGRectMake(10, 100, 50, 50));
        auto window = UITestEnvironment::showInWindow(box);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return display->framesPresented() > 0; }, std::chrono::seconds(5)));
        // Lets work left over from the opening finish, so that the picture taken next is a settled
        // one.
        for (int pass = 0; pass < 20; ++pass) NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now());
        const std::vector<std::uint8_t> before = shownStatusBarPixels(*display);
        std::shared_ptr<NSTimer> changes;
        bool red = false;
        if (meanwhile == Meanwhile::Drawing)
            changes = NSTimer::scheduledTimerWithTimeInterval(0.02, true, [&](NSTimer&) {
                // Flips the colour every 0.02 seconds, so about 50 times a second there is
                // something to draw. The block holds references to locals of this pass and must be
                // stopped before they go.
                red = !red;
                box->setBackgroundColor(red ? UIColor::redColor() : UIColor::blueColor());
            });
        if (meanwhile == Meanwhile::Hidden) {
            application->setStatusBarHidden(true);
            // Waits for a frame without the bar, so that the minute turns while the bar is really
            // gone from the window. A wait that runs out is not a failure by itself.
            const std::uint64_t drawn = display->framesPresented();
            runMainRunLoopUntil([&] { return display->framesPresented() > drawn; }, std::chrono::seconds(1));
        }
        // A step of 60 seconds crosses one turn of the minute from wherever in it the test began,
        // so the clock's text has to change.
        NSRunLoop::advanceClock(60);
        if (meanwhile == Meanwhile::Hidden) application->setStatusBarHidden(false);
        // In the idle case nothing else changes, so the clock has to bring about the frame itself.
        // In the hidden case the bar must come back with the new time, not with the picture it had
        // before.
        EXPECT_TRUE(runMainRunLoopUntil([&] { return shownStatusBarPixels(*display) != before; }, std::chrono::seconds(5)));
        // Stops the timer before the colour flag and the box that it refers to go out of scope.
        if (changes) changes->invalidate();
        UIDisplayStopForApplication();
        unsetenv("SDL_VIDEODRIVER");
    }
}

}  // namespace
