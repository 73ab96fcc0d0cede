/*
 * Shows the application's screen in an SDL window and turns the window's events into touches,
 * scrolling, hovering, key input and remote-control commands. Events and frames are handled on the
 * main run loop; a watch thread only waits for events and posts a block there, then holds until
 * the block has run. A changed layer tree, a presented GL layer or a handled batch of events asks
 * for a frame, and requests that come close together share one timer. Each frame is rendered into
 * a picture and its damaged part is shown by the GL compositor or, without one, copied in
 * software. The scale, fit, offsets and turn set when the window is resized serve both drawing and
 * pointer positions, so the two must change together.
 */
#include "platform/uikit/ui_display.h"

#include "platform/uikit/ui_action_sheet.h"
#include "platform/uikit/ui_alert_view.h"

#include <SDL2/SDL.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_timer.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/graphics/ca_layer_observer.h"
#include "platform/graphics/gl_layer.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_control.h"
#include "platform/uikit/ui_display_connection.h"
#include "platform/uikit/ui_gl_compositor.h"
#include "platform/uikit/ui_hover_input.h"
#include "platform/uikit/ui_key_input.h"
#include "platform/uikit/ui_modal_panel.h"
#include "platform/uikit/ui_pasteboard.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_scroll_view.h"
#include "platform/uikit/ui_text_field.h"
#include "platform/uikit/ui_text_field_order.h"
#include "platform/uikit/ui_wheel_input.h"
#include "platform/uikit/ui_window.h"
#include "platform/uikit/ui_window_presenter.h"

namespace {

// Points scrolled for one step of the wheel: a step up takes an offset of 100 to 60.
constexpr double kDisplayWheelStep = 40;

// The keyboard's media keys as the remote-control commands a headset would send.
std::optional<UIEventSubtype> remoteControlCommandForKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_AUDIOPLAY: return UIEventSubtypeRemoteControlTogglePlayPause;
    case SDLK_AUDIOSTOP: return UIEventSubtypeRemoteControlStop;
    case SDLK_AUDIONEXT: return UIEventSubtypeRemoteControlNextTrack;
    case SDLK_AUDIOPREV: return UIEventSubtypeRemoteControlPreviousTrack;
    default: return std::nullopt;
    }
}
// The least time between the starts of two frames, not a steady beat: without changes no frame is
// asked for.
constexpr double kDisplayFrameInterval = 1.0 / 60;

// A positive number in the user defaults wins, up to 4, so a setting of 6 gives 4. Otherwise the
// first display decides: 2 from 150 dots per inch, and 1 below that or when SDL cannot tell. SDL's
// video must be running before this is called.
double displayDefaultScale() {
    const Value setting = NSUserDefaults::standardUserDefaults()->objectForKey(UIDisplayWindowScaleKey);
    if (setting.isNumber() && setting.doubleValue() > 0) return std::min(4.0, setting.doubleValue());
    float dpi = 0;
    return SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 && dpi >= 150 ? 2 : 1;
}

// The point mirrored through the main screen's centre: the second finger of a pinch.
CGPoint displayMirroredPoint(const CGPoint& point) {
    // With a centre of (160, 240), a finger at (100, 200) puts the other at (220, 280).
    const CGRect screen = UIScreen::mainScreen()->bounds();
    return CGPoint{2 * CGRectGetMidX(screen) - point.x, 2 * CGRectGetMidY(screen) - point.y};
}

// The other displays SDL reports, as screens of the application, by display index.
std::map<int, std::shared_ptr<UIScreen>>& displayOtherScreens() {
    static std::map<int, std::shared_ptr<UIScreen>> screens;
    return screens;
}

// Display 0 stands for the main screen and is never added here. An index already in the map is
// passed over, so a display found at the start and announced again by an event connects once.
void displayConnectScreen(int index) {
    SDL_Rect rect;
    if (index <= 0 || displayOtherScreens().count(index) || SDL_GetDisplayBounds(index, &rect) != 0) return;
    displayOtherScreens()[index] = UIScreen::connectScreen(CGSizeMake(rect.w, rect.h));
}

void displayDisconnectScreen(int index) {
    auto it = displayOtherScreens().find(index);
    if (it == displayOtherScreens().end()) return;
    // This copy keeps the screen alive once its entry is erased; the map no longer lists it when
    // the application is told of the disconnection.
    auto screen = it->second;
    displayOtherScreens().erase(it);
    UIScreen::disconnectScreen(screen);
}

}  // namespace

// Returns null, with the reason if the caller asked for it, only when there is no window to be
// had. Failing to get a compositor is no such case: the window is then drawn in software.
std::unique_ptr<UIDisplay> UIDisplay::open(std::string* reason) {
    // A variable that is set but empty counts as not set.
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        if (reason) *reason = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    // The application handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL holds the screen saver off when video starts unless this hint is already given, so it
    // has to come before the initialisation.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (reason) *reason = SDL_GetError();
        return nullptr;
    }
    displayConnectionCallOnLoss([] { UIApplication::sharedApplication()->endAfterLosingDisplay(); });
    const double scale = displayDefaultScale();
    const CGSize size = UIScreen::mainScreen()->bounds().size;
    // The size is in pixels: a screen of 320 by 480 points at scale 2 asks for 640 by 960.
    SDL_Window* window = SDL_CreateWindow("Mirovo", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          static_cast<int>(std::lround(size.width * scale)),
                                          static_cast<int>(std::lround(size.height * scale)), SDL_WINDOW_RESIZABLE);
    if (!window) {
        if (reason) *reason = SDL_GetError();
        // No UIDisplay exists yet to do this in its destructor, so the video subsystem is given
        // back by hand.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The ending is put off to a turn of the main run loop, so the application is not ended from
    // inside the callback.
    displayConnectionCallOnWindowLoss(window, [] {
        NSRunLoop::mainRunLoop().performBlock([] { UIApplication::sharedApplication()->endAfterLosingDisplay(); });
    });
    SDL_StartTextInput();
    // Displays already attached are connected here; later ones come as display events.
    for (int index = 1; index < SDL_GetNumVideoDisplays(); ++index) displayConnectScreen(index);
    // From here on the window belongs to the UIDisplay, whose destructor destroys it and closes
    // SDL's video.
    std::unique_ptr<UIDisplay> display(new UIDisplay(window, scale));
    std::string why;
    // Composited offscreen and shown through shared memory where the X server allows it: a swap of the
    // window's EGL surface sends all of its pixels over the connection at every frame.
    if (auto presenter = displayConnectionPresenter(window)) {
        // If the offscreen compositor cannot be made, the presenter is dropped with this block and
        // the window's own surface is tried below.
        if (auto compositor = UIGLCompositor::createOffscreen(presenter->width(), presenter->height(), &why)) {
            display->presenter_ = std::move(presenter);
            display->useCompositor(std::move(compositor));
            return display;
        }
    }
    // When this fails too, compositor_ stays null and presentFrame copies in software; the reason
    // is printed only if one was given.
    if (auto compositor = displayConnectionCompositor(window, &why)) display->useCompositor(std::move(compositor));
    else if (!why.empty()) std::fprintf(stderr, "mirovo: window drawn in software: %s\n", why.c_str());
    return display;
}

// Runs the window's actual size through windowResized, since the window system may not have
// granted the size asked for; the fit and offsets are needed before the first event or frame.
UIDisplay::UIDisplay(SDL_Window* window, double scale) : window_(window), scale_(scale), renderer_(scale) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    windowResized(width, height);
}

UIDisplay::~UIDisplay() {
    // The compositor may draw to the window, so it goes while the window still exists.
    compositor_.reset();
    SDL_StopTextInput();
    SDL_DestroyWindow(window_);
    while (!displayOtherScreens().empty()) displayDisconnectScreen(displayOtherScreens().begin()->first);
    // Comes last, after the window and the other screens are gone.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Empties SDL's queue, including events added while earlier ones are handled, and returns how many
// there were.
int UIDisplay::handleEvents() {
    int count = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handleEvent(&event);
        ++count;
    }
    return count;
}

// Undoes the placement of the picture: first the offset and fit, then the scale from pixels to
// points. A pixel beside the picture gives a point outside the screen; nothing is clamped here.
CGPoint UIDisplay::screenPointAtWindowPixel(double x, double y) const {
    const double rx = (x - offsetX_) / fit_, ry = (y - offsetY_) / fit_;
    if (!landscape_) return CGPoint{rx / scale_, ry / scale_};
    // Turned to the left: the screen's right edge is the window's top.
    const double screenWidth = UIScreen::mainScreen()->bounds().size.width;
    // On a screen 320 points wide, at scale 2 and fit 1 with no offset, the window's pixel (100,
    // 40) becomes the point (300, 50).
    return CGPoint{screenWidth - ry / scale_, rx / scale_};
}

// A press is followed by three flags. pressed_ holds from the left button's press to its release;
// touching_ is set only when the application's windows got the press, not a modal panel; pinching_
// is settled at the press, so letting go of Control during the drag does not drop the second
// finger.
void UIDisplay::handleEvent(const void* raw) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
    auto app = UIApplication::sharedApplication();
    switch (event.type) {
        case SDL_QUIT: app->terminate(); break;
        case SDL_DISPLAYEVENT:
            if (event.display.event == SDL_DISPLAYEVENT_CONNECTED) displayConnectScreen(static_cast<int>(event.display.display));
            else if (event.display.event == SDL_DISPLAYEVENT_DISCONNECTED) displayDisconnectScreen(static_cast<int>(event.display.display));
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) windowResized(event.window.data1, event.window.data2);
            else if (event.window.event == SDL_WINDOWEVENT_LEAVE) hoverOver(nullptr, {});
            else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // The window's content may be lost, so the picture is drawn anew, and
                // presentWhole_ makes the next composited frame copy the whole window and not just
                // what changed.
                renderer_.invalidate();
                presentWhole_ = true;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT) break;
            pressed_ = true;
            if (!UIModalPanelsOnScreen().empty()) {
                // Only noted here: the tap is sent at the release, and only if that lands on the
                // same button.
                pressedPanelButton_ = panelButtonAt(screenPointAtWindowPixel(event.button.x, event.button.y));
                break;
            }
            touching_ = true;
            // With Control held the press is two fingers, the second mirrored through the screen's centre.
            pinching_ = (SDL_GetModState() & KMOD_CTRL) != 0;
            if (pinching_) {
                const CGPoint point = screenPointAtWindowPixel(event.button.x, event.button.y);
                app->beginTouchesAtPoints(point, displayMirroredPoint(point));
            } else {
                app->beginTouchAtPoint(screenPointAtWindowPixel(event.button.x, event.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            // A panel that shows ends any hovering behind it and also holds still a touch that is
            // under way.
            if (!UIModalPanelsOnScreen().empty()) {
                hoverOver(nullptr, {});
                break;
            }
            // Without a press the pointer only hovers; a touch under way never does.
            if (!pressed_) {
                hoverAt(screenPointAtWindowPixel(event.motion.x, event.motion.y));
                break;
            }
            if (pinching_) {
                const CGPoint point = screenPointAtWindowPixel(event.motion.x, event.motion.y);
                app->moveTouchesToPoints(point, displayMirroredPoint(point));
            } else {
                app->moveTouchToPoint(screenPointAtWindowPixel(event.motion.x, event.motion.y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            // A release whose press was not seen here is dropped.
            if (event.button.button != SDL_BUTTON_LEFT || !pressed_) break;
            pressed_ = false;
            // A press the windows took ends there, though a panel it opened (a long press's sheet) now
            // takes the pointer: left under way, the touch would be cancelled by the next press, and
            // the gestures watching it would take that for their own. The motion events before the
            // release have moved the touch there already.
            if (std::exchange(touching_, false)) {
                app->endTouch();
                break;
            }
            if (!UIModalPanelsOnScreen().empty()) {
                // A modal panel takes the pointer: a press and release on one of its buttons taps it.
                auto pressed = pressedPanelButton_.lock();
                pressedPanelButton_.reset();
                const CGPoint point = screenPointAtWindowPixel(event.button.x, event.button.y);
                if (pressed && pressed == panelButtonAt(point).lock()) pressed->sendActionsForControlEvents(UIControlEventTouchUpInside);
                // A tap beside a popover sheet cancels it. The tapped button may have dismissed the
                // last panel.
                if (pressed || UIModalPanelsOnScreen().empty()) break;
                // Only a press that began on no button gets this far. An alert on top makes the
                // cast null, so a tap beside an alert does nothing.
                auto top = std::dynamic_pointer_cast<UIActionSheet>(UIModalPanelsOnScreen().back());
                if (top && top->isPopover() && !CGRectContainsPoint(top->frame(), point))
                    top->dismissWithClickedButtonIndex(top->cancelButtonIndex(), true);
            }
            break;
        case SDL_MOUSEWHEEL:
            // The precise amounts carry fractions of a step, as touchpads send; where they are
            // zero the whole steps are used. Each axis is decided separately.
            scrollAt(screenPointAtWindowPixel(event.wheel.mouseX, event.wheel.mouseY),
                     event.wheel.preciseX != 0 ? event.wheel.preciseX : event.wheel.x,
                     event.wheel.preciseY != 0 ? event.wheel.preciseY : event.wheel.y);
            break;
        case SDL_TEXTINPUT:
            // While an alert or a sheet shows, what lies behind it gets no keys.
            if (!UIModalPanelsOnScreen().empty()) break;
            // Typed characters come as text events, already composed by the keyboard layout. With
            // no first responder, or one that takes no keys, the text is dropped.
            if (auto input = std::dynamic_pointer_cast<UIKeyInput>(UIResponder::currentFirstResponder()))
                input->insertText(event.text.text);
            break;
        case SDL_KEYDOWN:
            // The media keys reach the player whatever is shown over it, as a headset's buttons do.
            if (const auto command = remoteControlCommandForKey(event.key.keysym.sym)) {
                UIApplication::sharedApplication()->sendRemoteControlEvent(*command);
                break;
            }
            // No key passes a panel to the responder behind it. Return or Enter taps the default
            // button, but only when the topmost panel is an alert; a sheet on top takes no key at
            // all.
            if (const auto panels = UIModalPanelsOnScreen(); !panels.empty()) {
                const SDL_Keycode key = event.key.keysym.sym;
                if (key != SDLK_RETURN && key != SDLK_KP_ENTER) break;
                if (auto alert = std::dynamic_pointer_cast<UIAlertView>(panels.back())) alert->tapDefaultButton();
                break;
            }
            if (auto input = std::dynamic_pointer_cast<UIKeyInput>(UIResponder::currentFirstResponder()))
                editingKeyDown(*input, event.key.keysym);
            break;
        default: break;
    }
}

// Handles the keys that edit or move. Plain letters are left alone here, because they also arrive
// as text input and would be entered twice.
void UIDisplay::editingKeyDown(UIKeyInput& input, const SDL_Keysym& keysym) {
    const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
    const bool control = (keysym.mod & KMOD_CTRL) != 0;
    // Tells whether there was anything to copy. An empty selection leaves the pasteboard as it
    // was, and the cutting keys delete only after a copy, so with nothing selected they do not act
    // as a backspace.
    const auto copySelection = [&input] {
        const std::string selected = input.copyableSelection();
        if (!selected.empty()) UIPasteboard::generalPasteboard()->setString(selected);
        return !selected.empty();
    };
    switch (keysym.sym) {
    case SDLK_BACKSPACE: input.deleteBackward(); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: input.insertReturn(); break;
    // Left in left-to-right text compares true with false and moves backward; in right-to-left
    // text both are true, and it moves forward.
    case SDLK_LEFT:
    case SDLK_RIGHT:
        // The arrows move the caret the way they point, which in right-to-left text is back to front.
        input.moveCaret((keysym.sym == SDLK_LEFT) != input.isRightToLeft() ? UITextCaretMove::Backward : UITextCaretMove::Forward,
                        shift);
        break;
    case SDLK_HOME: input.moveCaret(UITextCaretMove::ToStart, shift); break;
    case SDLK_UP: input.moveCaret(UITextCaretMove::LineUp, shift); break;
    case SDLK_END: input.moveCaret(UITextCaretMove::ToEnd, shift); break;
    case SDLK_DOWN: input.moveCaret(UITextCaretMove::LineDown, shift); break;
    case SDLK_DELETE:
        // Shift with Delete cuts; alone, the key deletes what follows the caret.
        if (!shift) input.deleteForward();
        else if (copySelection()) input.deleteBackward();
        break;
    case SDLK_INSERT:
        // Shift with Insert pastes and Control with Insert copies; with both held, Shift wins.
        if (shift) pasteInto(input);
        else if (control) copySelection();
        break;
    case SDLK_TAB:
        // In a text field Tab moves the focus to a neighbouring field, with Shift passed on to
        // choose the direction, and does nothing if there is none. Other inputs receive the tab
        // themselves.
        if (auto field = dynamic_cast<UITextField*>(&input)) {
            if (auto next = UITextFieldAfter(*field, shift)) next->becomeFirstResponder();
        } else {
            input.insertTab(shift);
        }
        break;
    case SDLK_a:
        if (control) input.selectAll();
        break;
    case SDLK_c:
        if (control) copySelection();
        break;
    case SDLK_x:
        if (control && copySelection()) input.deleteBackward();
        break;
    case SDLK_v:
        if (control) pasteInto(input);
        break;
    default: break;
    }
}

// Text on the desktop's clipboard goes before the application's own pasteboard, which is used when
// the desktop offers none.
void UIDisplay::pasteInto(UIKeyInput& input) {
    std::optional<std::string> text = UIPasteboard::generalPasteboard()->string();
    if (SDL_HasClipboardText()) {
        if (char* desktop = SDL_GetClipboardText()) {
            // The text is copied into the string first, because SDL's buffer has to be released
            // with SDL_free.
            text = desktop;
            SDL_free(desktop);
        }
    }
    if (!text || text->empty()) return;
    // One line takes the lines of what was copied side by side.
    std::string line;
    // A carriage return before a line feed is skipped, so a pair counts as one break: "a\r\nb"
    // becomes "a b" in a text field, and two lines in any other input.
    for (std::size_t i = 0; i < text->size(); ++i) {
        const char c = (*text)[i];
        if (c == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') continue;
        line += (c == '\n' || c == '\r') && dynamic_cast<UITextField*>(&input) ? ' ' : c;
    }
    input.insertText(line);
}

// Looks only at the topmost panel. The walk from the view that was hit to its superviews finds the
// button when the point is on something inside it, such as its title.
std::weak_ptr<UIControl> UIDisplay::panelButtonAt(const CGPoint& point) const {
    const auto panels = UIModalPanelsOnScreen();
    if (panels.empty()) return {};
    const UIViewPtr& top = panels.back();
    // A panel may be turned with the interface, so the point is brought into its own coordinates
    // before the hit test.
    const CGPoint inPanel = UIModalPanelPointFromScreen(*top, point);
    for (auto hit = top->hitTest(inPanel, nullptr); hit; hit = hit->superview())
        if (auto control = std::dynamic_pointer_cast<UIControl>(hit)) return control;
    return {};
}

void UIDisplay::raise() { SDL_RaiseWindow(window_); }

void UIDisplay::windowResized(int width, int height) {
    // A square window counts as portrait. The interface is rotated only when this changes, not at
    // each step of a resize.
    const bool landscape = width > height;
    if (landscape != landscape_) {
        landscape_ = landscape;
        UIApplication::sharedApplication()->rotateToInterfaceOrientation(landscape ? UIInterfaceOrientationLandscapeRight
                                                                                   : UIInterfaceOrientationPortrait);
    }
    windowWidth_ = width;
    windowHeight_ = height;
    // The picture keeps its proportions, centred, as large as the window holds.
    const CGSize size = UIScreen::mainScreen()->bounds().size;
    // The screen's bounds stay upright in a turned interface, so width and height trade places
    // here.
    const double pictureWidth = (landscape_ ? size.height : size.width) * scale_;
    const double pictureHeight = (landscape_ ? size.width : size.height) * scale_;
    // For a picture of 640 by 960 in a window of 800 by 960, the fit is the smaller of 1.25 and 1,
    // and the picture starts 80 pixels from the left. The lower limit keeps the divisions by fit_
    // defined for a window without size.
    fit_ = std::max(1e-3, std::min(width / pictureWidth, height / pictureHeight));
    offsetX_ = std::floor((width - pictureWidth * fit_) / 2);
    offsetY_ = std::floor((height - pictureHeight * fit_) / 2);
    // A new fit or offset moves every pixel, so a partial update would leave pieces of the old
    // picture behind.
    renderer_.invalidate();
}

// Goes through the windows from front to back; the first in which the point hits a view decides.
// From that view upward, the first one that takes the wheel gets it. Sideways steps reach only
// views with wheel input of their own, not plain scroll views.
void UIDisplay::scrollAt(const CGPoint& point, double stepsRight, double stepsUp) {
    auto windows = UIApplication::sharedApplication()->windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const UIWindowPtr& window = *it;
        const CGPoint inWindow = window->convertPointFromView(point, nullptr);
        auto hit = window->hitTest(inWindow, nullptr);
        if (!hit) continue;
        for (UIView* view = hit.get(); view; view = view->superview().get()) {
            // A view may decline by returning false; it is then still tried as a scroll view
            // before the walk goes on to its superview.
            if (auto* wheel = dynamic_cast<UIWheelInput*>(view))
                if (wheel->scrollWheel(view->convertPointFromView(inWindow, window.get()), stepsRight, stepsUp)) return;
            auto* scroll = dynamic_cast<UIScrollView*>(view);
            // A scroll view with scrolling turned off is passed over, so one around it can move
            // instead.
            if (!scroll || !scroll->isScrollEnabled()) continue;
            // The wheel scrolls up and down, or sideways in a view whose content only extends sideways.
            const CGPoint lowest = scroll->lowestContentOffset(), highest = scroll->highestContentOffset();
            CGPoint offset = scroll->contentOffset();
            if (highest.y <= lowest.y && highest.x > lowest.x)
                offset.x = std::clamp(offset.x - stepsUp * kDisplayWheelStep, lowest.x, highest.x);
            else
                offset.y = std::clamp(offset.y - stepsUp * kDisplayWheelStep, lowest.y, highest.y);
            // The view takes the step even when it is already at its limit; an outer scroll view
            // does not carry on from there.
            scroll->setContentOffset(offset);
            return;
        }
        // The front window that was hit keeps the wheel even if nothing in it scrolls, so windows
        // behind it stay still.
        return;
    }
}

// Finds the window as scrollAt does, then the nearest view upward that follows the pointer. If
// there is none, the view hovered before is told that the pointer left.
void UIDisplay::hoverAt(const CGPoint& point) {
    auto windows = UIApplication::sharedApplication()->windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const UIWindowPtr& window = *it;
        const CGPoint inWindow = window->convertPointFromView(point, nullptr);
        auto hit = window->hitTest(inWindow, nullptr);
        if (!hit) continue;
        for (auto view = hit; view; view = view->superview())
            if (dynamic_cast<UIHoverInput*>(view.get())) {
                hoverOver(view, view->convertPointFromView(inWindow, window.get()));
                return;
            }
        break;
    }
    hoverOver(nullptr, {});
}

// The view left behind is told before the new one hears of the pointer, and moving within one view
// sends no leaving message. Any view given here must implement UIHoverInput, because the casts
// throw otherwise.
void UIDisplay::hoverOver(const std::shared_ptr<UIView>& view, const CGPoint& point) {
    auto left = hovered_.lock();
    if (left && left != view) dynamic_cast<UIHoverInput&>(*left).pointerLeft();
    // Kept weakly, so hovering does not keep alive a view that has been removed.
    hovered_ = view;
    if (view) dynamic_cast<UIHoverInput&>(*view).pointerMoved(point);
}

// The renderer has to know who draws the GL layers, so the two are changed together; passing null
// hands the layers back to the software path.
void UIDisplay::useCompositor(std::unique_ptr<UIGLCompositor> compositor) {
    compositor_ = std::move(compositor);
    renderer_.setCompositesGLLayers(compositor_ != nullptr);
}

// Returns false, and shows nothing, when neither the picture nor a composited GL layer has
// changed.
bool UIDisplay::presentFrame() {
    // Read before renderFrame, which draws and so can change the count.
    const bool wasInvalid = renderer_.framesDrawn() == 0;
    const CGRect damage = renderer_.renderFrame();
    const bool presented = glLayerPresented_;
    // Cleared for each frame, so one presentation by a GL layer causes one composition at most.
    glLayerPresented_ = false;
    // New content in a GL layer causes no damage in the picture, so with a compositor the layer's
    // own flag is enough for a frame.
    if (CGRectIsNull(damage) && !wasInvalid && !(compositor_ && presented)) return false;
    if (compositor_) composite(damage);
    else blit(damage);
    ++framesPresented_;
    return true;
}

// Hands the compositor the picture, its damaged pixels, the GL layers and the matrix that places
// the picture in the window.
void UIDisplay::composite(const CGRect& damage) {
    UIGLCompositorPlacement placement;
    placement.targetWidth = windowWidth_;
    placement.targetHeight = windowHeight_;
    if (landscape_) {
        // Turned to the left: the picture's right edge is the window's top.
        const double pictureWidth = cairo_image_surface_get_width(renderer_.surface());
        // Maps (x, y) to (offsetX + fit * y, offsetY + fit * (width - x)). With a picture 640
        // wide, fit 1 and no offset, the corner (640, 0) lands on (0, 0), and (0, 0) on (0, 640).
        cairo_matrix_init(&placement.pictureToTarget, 0, -fit_, fit_, 0, offsetX_, offsetY_ + fit_ * pictureWidth);
    } else {
        cairo_matrix_init(&placement.pictureToTarget, fit_, 0, 0, fit_, offsetX_, offsetY_);
    }
    // Damage comes in points and is scaled to the picture's pixels. A null rectangle stays null:
    // only GL layers have changed then.
    const CGRect pixels = CGRectIsNull(damage) ? CGRectNull
                                               : CGRectMake(damage.origin.x * scale_, damage.origin.y * scale_,
                                                            damage.size.width * scale_, damage.size.height * scale_);
    // The shared memory and the offscreen target follow the window's size here, before drawing,
    // and must agree with each other. If either fails, both are given up, and the invalidated
    // picture is drawn in full by the software path.
    if (presenter_ && (presenter_->width() != windowWidth_ || presenter_->height() != windowHeight_)) {
        if (!presenter_->resize(windowWidth_, windowHeight_) || !compositor_->resizeOffscreen(windowWidth_, windowHeight_)) {
            std::fprintf(stderr, "mirovo: window drawn in software: the X server refused shared memory\n");
            presenter_.reset();
            useCompositor(nullptr);
            renderer_.invalidate();
            return;
        }
        // The resized buffers do not hold the old picture, so copying only the damage would leave
        // the rest unfilled.
        presentWhole_ = true;
    }
    compositor_->composite(renderer_.surface(), pixels, renderer_.glLayers(), placement);
    if (presenter_) presentComposited();
}

// Reads the composited pixels back into the presenter's memory and shows just that area: what was
// drawn last or, if asked for, the whole window.
void UIDisplay::presentComposited() {
    const CGRect area = presentWhole_ ? CGRectMake(0, 0, presenter_->width(), presenter_->height()) : compositor_->lastDrawnArea();
    if (CGRectIsNull(area) || !compositor_->readTargetArea(area, presenter_->pixels(), presenter_->pitch())) return;
    presenter_->present(static_cast<int>(area.origin.x), static_cast<int>(area.origin.y), static_cast<int>(area.size.width),
                        static_cast<int>(area.size.height));
    // Reached only after a successful read, so a request for the whole window outlives a failed
    // one.
    presentWhole_ = false;
}

// Works from the window back to the picture: for each window pixel in the area it fetches the
// picture pixel lying there, so no gaps appear when the picture is enlarged.
void UIDisplay::blit(const CGRect& damage) {
    // Fetched for each frame, because SDL replaces the surface when the window's size changes. It
    // belongs to the window and is not freed here.
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    cairo_surface_t* picture = renderer_.surface();
    if (!target || !picture) return;
    const int pictureWidth = cairo_image_surface_get_width(picture);
    const int pictureHeight = cairo_image_surface_get_height(picture);
    const int pictureStride = cairo_image_surface_get_stride(picture);
    const std::uint8_t* pixels = cairo_image_surface_get_data(picture);
    // The damaged pixels of the picture, then the window's pixels that show them.
    const int px0 = std::max(0, static_cast<int>(std::floor(damage.origin.x * scale_)));
    const int py0 = std::max(0, static_cast<int>(std::floor(damage.origin.y * scale_)));
    const int px1 = std::min(pictureWidth, static_cast<int>(std::ceil(CGRectGetMaxX(damage) * scale_)));
    const int py1 = std::min(pictureHeight, static_cast<int>(std::ceil(CGRectGetMaxY(damage) * scale_)));
    // The first frame, or damage over all of the picture, repaints the whole window; this is also
    // what blackens the bars beside the picture.
    const bool whole = renderer_.framesDrawn() <= 1 || (px0 == 0 && py0 == 0 && px1 == pictureWidth && py1 == pictureHeight);
    double rx0 = px0, ry0 = py0, rx1 = px1, ry1 = py1;
    // A range of columns becomes a range of rows counted from the right edge: in a picture 640
    // wide, columns 600 to 640 show in rows 0 to 40.
    if (landscape_) {
        rx0 = py0;
        rx1 = py1;
        ry0 = pictureWidth - px1;
        ry1 = pictureWidth - px0;
    }
    SDL_Rect area;
    if (whole) {
        area = {0, 0, target->w, target->h};
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    } else {
        // Rounded outward once more, as the fit can put an edge in the middle of a window pixel.
        area.x = std::max(0, static_cast<int>(std::floor(offsetX_ + rx0 * fit_)));
        area.y = std::max(0, static_cast<int>(std::floor(offsetY_ + ry0 * fit_)));
        area.w = std::min(target->w, static_cast<int>(std::ceil(offsetX_ + rx1 * fit_))) - area.x;
        area.h = std::min(target->h, static_cast<int>(std::ceil(offsetY_ + ry1 * fit_))) - area.y;
    }
    if (area.w <= 0 || area.h <= 0) return;
    SDL_LockSurface(target);
    auto* out = static_cast<std::uint8_t*>(target->pixels);
    for (int wy = area.y; wy < area.y + area.h; ++wy) {
        auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(wy) * target->pitch);
        const int ry = static_cast<int>(std::floor((wy - offsetY_) / fit_));
        for (int wx = area.x; wx < area.x + area.w; ++wx) {
            const int rx = static_cast<int>(std::floor((wx - offsetX_) / fit_));
            // The per-pixel form of the same turn: window row 0 shows the picture's last column,
            // and moving right in the window goes down the picture.
            const int sx = landscape_ ? pictureWidth - 1 - ry : rx;
            const int sy = landscape_ ? rx : ry;
            // Window pixels beside the picture are left as they are.
            if (sx < 0 || sy < 0 || sx >= pictureWidth || sy >= pictureHeight) continue;
            // The stride counts bytes, so the row is found with a byte pointer before it is read
            // as 32-bit pixels. The alpha is not used.
            const std::uint32_t argb = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(sy) * pictureStride)[sx];
            row[wx] = SDL_MapRGB(target->format, argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF);
        }
    }
    SDL_UnlockSurface(target);
    // Only the copied area is sent to the window, after the surface has been unlocked.
    SDL_UpdateWindowSurfaceRects(window_, &area, 1);
}

namespace {

// Everything that belongs to the running display. The main run loop uses the display and timers;
// the watch thread shares only stopping, pending, the mutex and the condition.
struct DisplayForApplication {
    bool headless = false;
    std::unique_ptr<UIDisplay> display;
    std::shared_ptr<NSTimer> frameTimer;
    // Fires when the status bar's clock turns to the next minute, which no view change announces.
    std::shared_ptr<NSTimer> clockTimer;
    NSRunLoop::Clock::time_point lastFrame;
    // The thread that wakes the main run loop when the display's connection has events.
    std::thread watcher;
    // Atomic because the watch thread also reads it without holding the mutex.
    std::atomic<bool> stopping = false;
    std::mutex mutex;
    std::condition_variable handled;
    // True from the moment the watch thread posts a block until that block has handled the events;
    // guarded by the mutex.
    bool pending = false;
};

DisplayForApplication& displayForApplication() {
    // Never destroyed: an exit that does not pass through the program's end leaves the watch thread waiting
    // on its condition, which a destructor would wait for.
    static DisplayForApplication* state = new DisplayForApplication;
    return *state;
}

void displayRunFrame();

void displayScheduleFrame() {
    auto& state = displayForApplication();
    // A timer that is already set stands for every change made before it fires, so many changes in
    // one turn give one frame.
    if (!state.display || state.frameTimer) return;
    // With the last frame 10 ms ago, the timer waits the remaining 6.7 ms or so; after a longer
    // pause it is due at once.
    const double since = std::chrono::duration<double>(NSRunLoop::now() - state.lastFrame).count();
    state.frameTimer = NSTimer::scheduledTimerWithTimeInterval(std::max(0.0, kDisplayFrameInterval - since), false,
                                                               [](NSTimer&) { displayRunFrame(); });
}

void displayRunFrame() {
    auto& state = displayForApplication();
    // Cleared before drawing, so that a change made while the frame is drawn can schedule the next
    // one.
    state.frameTimer.reset();
    if (!state.display) return;
    // Taken at the start, so the time spent drawing counts toward the interval.
    state.lastFrame = NSRunLoop::now();
    state.display->presentFrame();
}

// Each timer fires once and sets the next, so the wait is measured anew from the clock every
// minute and no error builds up.
void displayScheduleClockTurn() {
    auto& state = displayForApplication();
    if (!state.display) return;
    // A little past the turn, so the frame it asks for draws the new minute.
    state.clockTimer = NSTimer::scheduledTimerWithTimeInterval(UIStatusBarSecondsUntilNextMinute() + 0.05, false, [](NSTimer&) {
        displayScheduleFrame();
        displayScheduleClockTurn();
    });
}

void displayHandleEvents() {
    auto& state = displayForApplication();
    // A block posted before the display was stopped may still run afterwards; it then finds no
    // display and only reports itself done.
    if (state.display) {
        state.display->handleEvents();
        // Asked for after every batch; if nothing changed, presentFrame finds no damage and shows
        // nothing.
        displayScheduleFrame();
    }
    // Set only after the events were read. Released earlier, the watch thread would find the same
    // events still waiting and post again.
    std::lock_guard lock(state.mutex);
    state.pending = false;
    state.handled.notify_all();
}

// Runs on the watch thread and handles no event itself. It posts one block at a time and waits for
// it, because the descriptor stays readable until the main run loop has read the events and would
// otherwise fill that loop with blocks.
void displayWatch(int descriptor) {
    auto& state = displayForApplication();
    while (!state.stopping) {
        bool ready = true;
        if (descriptor >= 0) {
            pollfd entry{descriptor, POLLIN, 0};
            // The timeout also catches events the window system's library read ahead of the descriptor.
            ready = ::poll(&entry, 1, 250) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        } else {
            // Without a descriptor to wait on, events are looked for ten times a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!ready || state.stopping) continue;
        // Held from setting pending until the wait gives it up, so the main run loop cannot clear
        // the flag and notify before this thread is waiting.
        std::unique_lock lock(state.mutex);
        state.pending = true;
        NSRunLoop::mainRunLoop().performBlock(displayHandleEvents);
        // Stopping ends the wait as well, since the main run loop may be the one joining this
        // thread and would then never run the block.
        state.handled.wait(lock, [&] { return !state.pending || state.stopping; });
    }
}

}  // namespace

// Read only when the display is started, so it has to be set before that and does not close an
// open window.
void UIDisplaySetHeadless(bool headless) { displayForApplication().headless = headless; }

// Null before the start, when running headless and after the stop. The display stays owned by the
// shared state.
UIDisplay* UIDisplayForApplication() { return displayForApplication().display.get(); }

// Does nothing if a display is already open. Without one, no observers, timers or thread are set
// up, and the application runs on with no window.
void UIDisplayStartForApplication() {
    auto& state = displayForApplication();
    if (state.display) return;
    std::string reason = "started with --headless";
    if (!state.headless) state.display = UIDisplay::open(&reason);
    if (!state.display) {
        std::fprintf(stderr, "mirovo: running headless (no window): %s\n", reason.c_str());
        return;
    }
    // The request is posted to the main run loop instead of being made in the middle of the layer
    // change.
    CALayerSetTreeChangeObserver([](CALayer&) {
        NSRunLoop::mainRunLoop().performBlock(displayScheduleFrame);
    });
    CAEAGLLayerSetPresentObserver([](CAEAGLLayer&) {
        // Noted before the frame is asked for, because presentFrame shows a GL layer's new content
        // only when this flag is set.
        if (auto* display = UIDisplayForApplication()) display->noteGLLayerPresented();
        displayScheduleFrame();
    });
    displayScheduleFrame();
    displayScheduleClockTurn();
    // An earlier stop leaves this true, and the new thread would end at once, so it is cleared
    // before the thread starts.
    state.stopping = false;
    state.watcher = std::thread(displayWatch, displayConnectionDescriptor(state.display->window()));
}

// Takes things down in order: first the sources of new frames, then the watch thread, then the
// timers and last the display, which the others use.
void UIDisplayStopForApplication() {
    auto& state = displayForApplication();
    if (!state.display) return;
    CALayerSetTreeChangeObserver(nullptr);
    CAEAGLLayerSetPresentObserver(nullptr);
    {
        // Setting the flag under the mutex keeps the watch thread from checking it, finding it
        // false and then sleeping through the notification.
        std::lock_guard lock(state.mutex);
        state.stopping = true;
        state.handled.notify_all();
    }
    // Must come before the display is destroyed, since the thread polls its connection and looks
    // into SDL's queue. An idle thread notices the flag when its poll times out, after 250 ms at
    // most.
    if (state.watcher.joinable()) state.watcher.join();
    if (state.frameTimer) state.frameTimer->invalidate();
    state.frameTimer.reset();
    // Invalidated as well as released, because the run loop could otherwise still fire a timer
    // that is only dropped here.
    if (state.clockTimer) state.clockTimer->invalidate();
    state.clockTimer.reset();
    state.display.reset();
}
