#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_screen_renderer.h"

struct SDL_Keysym;
struct SDL_Window;
class UIControl;
class UIView;
class UIKeyInput;
class UIGLCompositor;
class UIWindowPresenter;

// The user default of the window's pixels a point; without it 1, or 2 on a display of high density.
inline const char* const UIDisplayWindowScaleKey = "windowScale";

// The one window on the desktop that shows the main screen: the application's windows composited by
// level at the window's scale, redrawn where they changed. Pointer and keys become touches and text:
// a press, drag and release of the left button is a touch (a tap, a pan or a swipe to the recognisers),
// with Control held two touches, the second mirrored through the screen's centre (a pinch),
// the wheel scrolls the scroll view under the pointer (or a view under it that takes the wheel itself),
// a view that follows the pointer learns where it moves with no button held, typed text and the editing keys go to the
// first responder when it takes text (the arrows, Home, End, Delete, Control with A, C, X or V, Shift
// or Control with Insert, Shift with Delete; pastes come from the desktop's clipboard, copies go to it;
// Tab and Shift+Tab go to the next and the previous text field). While an alert or action sheet is on screen, the pointer goes to
// its buttons only. A window made wider than tall turns the interface to landscape
// (and back); closing it terminates the application.
//
// On X11 frames are composited on the GPU: GL layers are drawn from their renderbuffers, the Cairo
// picture over them is uploaded where it changed, and a present of a GL layer composites again without
// drawing anything with Cairo. Where the X server shares memory with the process, the frame is composited
// offscreen and only the area it drew is copied into the window, through that memory; elsewhere into an
// EGL window surface, swapped whole. Without X11 with EGL the picture is copied into SDL's window
// surface, GL layers in it as read back at their presents.
//
// Runs on the main thread. Tests open it on SDL's offscreen or dummy video driver and push events.
class UIDisplay {
public:
    // Opens the window when a display can be reached; null with the reason otherwise.
    static std::unique_ptr<UIDisplay> open(std::string* reason);
    ~UIDisplay();
    UIDisplay(const UIDisplay&) = delete;
    UIDisplay& operator=(const UIDisplay&) = delete;

    SDL_Window* window() const { return window_; }
    // Brings the window in front of the desktop's other windows.
    void raise();
    double windowScale() const { return scale_; }
    bool isLandscape() const { return landscape_; }
    // Handles every queued event; returns how many there were.
    int handleEvents();
    // Draws what changed into the window; false when nothing had changed.
    bool presentFrame();
    // Composites with the compositor from now on (tests give an offscreen one); null: in software.
    void useCompositor(std::unique_ptr<UIGLCompositor> compositor);
    UIGLCompositor* compositor() const { return compositor_.get(); }
    // A GL layer on screen presented a picture: the next frame composites again.
    void noteGLLayerPresented() { glLayerPresented_ = true; }
    std::uint64_t framesPresented() const { return framesPresented_; }
    const UIScreenRenderer& renderer() const { return renderer_; }
    // The screen point under a pixel of the window.
    CGPoint screenPointAtWindowPixel(double x, double y) const;

private:
    UIDisplay(SDL_Window* window, double scale);
    void handleEvent(const void* event);
    void windowResized(int width, int height);
    void scrollAt(const CGPoint& point, double stepsRight, double stepsUp);
    // The pointer moved with no button held: the view under it that follows it is told, the one it left too.
    void hoverAt(const CGPoint& point);
    void hoverOver(const std::shared_ptr<UIView>& view, const CGPoint& point);
    void blit(const CGRect& damage);
    void composite(const CGRect& damage);
    // Shows in the window what the offscreen compositor drew.
    void presentComposited();
    std::weak_ptr<UIControl> panelButtonAt(const CGPoint& point) const;
    void editingKeyDown(UIKeyInput& input, const SDL_Keysym& keysym);
    // Inserts the desktop clipboard's text (else what this program copied); line breaks become spaces in a field.
    void pasteInto(UIKeyInput& input);

    SDL_Window* window_;
    double scale_;
    UIScreenRenderer renderer_;
    bool landscape_ = false;
    bool pressed_ = false;
    bool pinching_ = false;
    // Whether the press under way went to the windows as a touch (not to a modal panel's buttons).
    bool touching_ = false;
    std::weak_ptr<UIControl> pressedPanelButton_;
    // The view that follows the pointer and has it over it now.
    std::weak_ptr<UIView> hovered_;
    // Where the picture lies in the window: window pixels a picture pixel and the offsets.
    double fit_ = 1;
    double offsetX_ = 0;
    double offsetY_ = 0;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    std::unique_ptr<UIGLCompositor> compositor_;
    // Shows the offscreen compositor's frames in the window; null when it draws into the window itself.
    std::unique_ptr<UIWindowPresenter> presenter_;
    // The window lost its pixels (exposed): the next frame shows all of the target, not only what it drew.
    bool presentWhole_ = false;
    bool glLayerPresented_ = false;
    std::uint64_t framesPresented_ = 0;
};

// The application's display (UIApplicationMain): opens the window unless told to run headless or no
// display can be reached, in which case it says so once on standard error and the app runs headless.
// Events wake the main run loop and frames follow changes at most 60 times a second; with nothing
// changing nothing runs.
void UIDisplaySetHeadless(bool headless);
void UIDisplayStartForApplication();
void UIDisplayStopForApplication();
// The application's display; null while headless.
UIDisplay* UIDisplayForApplication();
