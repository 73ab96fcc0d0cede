#pragma once

// The real mirovo driven as a person drives it: started as a child process with a fresh home on an X
// server of the journey's own, its window found, pointer and key events sent through XTest, its
// picture read back and saved as PNG files in the "journeys" folder beside the test executable. Every
// wait is on a condition of the picture or of the home's files, with a time limit; a wait fails the
// journey when the program ended meanwhile (a crash shows as its signal).

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_screen_renderer.h"
#include "tests/support/x_test_server.h"

// The screen's size in points, as the window shows it upright.
inline constexpr double kJourneyScreenWidth = 320;
inline constexpr double kJourneyScreenHeight = 568;

// A fresh home for the program: the sandbox folders and the user defaults it starts with.
class JourneyHome {
public:
    // Named for the running test; removed at the process's exit.
    JourneyHome();
    ~JourneyHome();
    JourneyHome(const JourneyHome&) = delete;
    JourneyHome& operator=(const JourneyHome&) = delete;
    const std::string& path() const { return path_; }
    std::string documents() const { return path_ + "/Documents"; }
    // The user defaults file, merged with what it holds; the program reads it at launch.
    void writeDefaults(const ValueDictionary& defaults) const;
    ValueDictionary readDefaults() const;
    // Moves the home, with what it holds, onto a disk of its own of the size (a tmpfs), which only this
    // process and the programs it starts afterwards see: the process enters a mount namespace of its own.
    // False where the machine refuses it (call it before anything else starts a thread).
    bool moveOntoADiskOfItsOwn(std::uintmax_t bytes);
    // Fills the disk the home is on with a file outside its Documents folder, until a write fails for lack
    // of space; freeDisk() removes that file.
    void fillDisk() const;
    void freeDisk() const;

private:
    std::string path_;
    bool onADiskOfItsOwn_ = false;
};

// A rectangle of the screen in points; by default the screen below the status bar (whose clock changes
// by itself).
struct JourneyRegion {
    double x = 0, y = 20, width = kJourneyScreenWidth, height = kJourneyScreenHeight - 20;
};

class JourneyApp {
public:
    using Clock = std::chrono::steady_clock;

    // Starts Xvfb and mirovo on it with the home; the window's first picture is awaited by launch().
    explicit JourneyApp(const JourneyHome& home);
    ~JourneyApp();
    JourneyApp(const JourneyApp&) = delete;
    JourneyApp& operator=(const JourneyApp&) = delete;

    // The program trusts this certificate besides the system's: it runs in a mount namespace of its own
    // where the system's certificate bundle holds it too. Call before launch().
    void trustCertificate(const std::string& pemFile);
    // The program runs in a network namespace of its own with no interface up: no network at all.
    void cutOffNetwork() { offline_ = true; }
    // The journey's X server's display name (":<number>").
    const std::string& displayName() const { return server_.name(); }
    // The program is started from the folder that holds the home, with the home named relative to it, as a
    // person in that folder types "mirovo --home NAME". Call before launch().
    void nameTheHomeRelatively() { relativeHome_ = true; }
    // The program sees its home as a read-only mount, in a mount namespace of its own. Call before launch().
    void mountTheHomeReadOnly() { readOnlyHome_ = true; }
    // The desktop gets an opener of web pages, as a browser with the program registered for its link
    // schemes: it asks for the page, follows no further than where the page sends it, and hands that
    // address to the program as the desktop's scheme handler does. Call before launch().
    void useStandInBrowser();
    // Whether this machine lets a journey make those namespaces (it needs the right to).
    static bool canUseNamespaces();

    // Starts the program and waits until its window shows a drawn picture. False (with a test failure)
    // when it does not.
    bool launch();
    bool running();
    // Starts the program once more on the same home and X server with the arguments and waits until it
    // ends: its exit status (-1 when it did not end within the limit and was killed) and its output.
    struct AnotherStart {
        int status = -1;
        std::string log;
    };
    AnotherStart startAgain(const std::vector<std::string>& arguments,
                            std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The text the program put on the X server's clipboard, asked for as a program pasting it does; empty
    // when it holds none or the program does not answer within the limit.
    std::string clipboardText(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // How many windows the X server shows.
    std::size_t shownWindows() const;

    // The window's picture now (empty while no window shows), scaled to points by scale().
    UIRenderedPicture picture();
    double scale() const { return scale_; }
    // Saves the current picture as "<suite>.<test>.<nn>-<name>.png"; returns it.
    UIRenderedPicture capture(const std::string& name);

    // Pointer events at a point of the screen, in points.
    void tap(CGPoint point);
    void press(CGPoint point);
    void moveTo(CGPoint point);
    void release();
    // A press moved in steps to the end and released.
    void drag(CGPoint from, CGPoint to);
    // A press held until the condition holds (or the time is up), then released; true when it held.
    bool longPress(CGPoint point, const std::string& what, const std::function<bool(const UIRenderedPicture&)>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Moves the window to the screen's corner at the size in points; wider than high, the program turns to
    // landscape.
    void resizeWindow(double width, double height);
    // Turns the pointer's wheel at the point: clicks downwards (negative: upwards), or sideways.
    void scroll(CGPoint point, int clicks, bool sideways = false);
    // Types the text (UTF-8) as key presses (Shift where the character needs it), the given time between two
    // characters (none: only the millisecond between any two key events); a character no key types is bound
    // to a spare key first, as an input method does.
    void type(const std::string& text, std::chrono::milliseconds between = std::chrono::milliseconds(0));
    // Presses and releases the key named by its X keysym name ("Return", "BackSpace", "XF86AudioPlay").
    void key(const std::string& keysymName);
    // Presses and releases the key while the modifier key (its keysym name: "Control_L", "Shift_L") is held.
    void key(const std::string& keysymName, const std::string& modifierName);

    // Taps, waits until the region changed and settled, and saves the picture under the name; false (with a
    // test failure) when nothing changed.
    bool tapAndSettle(CGPoint point, const std::string& name, JourneyRegion region = {});

    // Polls the picture until the condition holds. Fails the test (saving the last picture) when the
    // time is up or the program ended.
    bool waitForPicture(const std::string& what, const std::function<bool(const UIRenderedPicture&)>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Polls the picture as waitForPicture does, but the time running out is an answer (false), not a
    // failure: for steps that look whether something came before they try again.
    bool pictureHoldsWithin(const std::function<bool(const UIRenderedPicture&)>& condition, std::chrono::milliseconds limit);
    // Polls a condition of anything else (the home's files) the same way.
    bool waitFor(const std::string& what, const std::function<bool()>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits until the region differs from the picture given in more than the fraction of its pixels.
    bool waitForChange(const std::string& what, const UIRenderedPicture& before, JourneyRegion region = {},
                       double fraction = 0.002, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits until the region has stayed the same for the time given (animations and loads done); a region
    // that leaves out a playing video's picture settles while it moves. Time in which the program or the X
    // server was ready to run but waited for a processor does not count: on a loaded machine an animation
    // can stand that long between two of its pictures.
    bool waitForStill(std::chrono::milliseconds still = std::chrono::milliseconds(400),
                      std::chrono::milliseconds limit = std::chrono::seconds(20), JourneyRegion region = {});

    // Closes the window as the window manager's close button does and expects the program to end with
    // status 0.
    void closeAndExpectCleanExit();
    // Sends SIGTERM, as a desktop session that logs out does, and expects the program to end with status 0
    // within the limit; answers how long it took.
    std::chrono::milliseconds terminateAndExpectCleanExit(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Ends the X server under the program at once, as a desktop session's server that crashes ends (the
    // journey lets go of its own connection first), and expects the program to end with status 1 within
    // the limit. The journey reads no more pictures after it.
    void endXServerAndExpectTheProgramToEnd(std::chrono::milliseconds limit);
    // How a window is taken from under the program: destroyed (as a crashing window manager or a session's
    // end does) or its client's connection killed.
    enum class WindowLoss { Destroyed, ClientKilled };
    // Takes the window so and expects the program to end with status 1 within the limit, as it does when its
    // X server ends. The journey reads no more pictures after it.
    void loseWindowAndExpectTheProgramToEnd(WindowLoss loss, std::chrono::milliseconds limit);
    // Ends the program at once (SIGKILL), as a crash or a power cut does; launch() starts it again.
    void killNow();
    // The running program's process, -1 when none runs; and how the last one ended ("was killed by signal
    // 11 (Segmentation fault)"), empty while it runs.
    pid_t pid() const { return ended_ ? -1 : pid_; }
    std::string endStatus() const;
    // Covers a strip across the top of the window with a window of another colour and takes it away: true
    // when the program draws the strip anew within the limit. The strip keeps the cover's colour until the
    // program draws it, so only a program that runs and handles its events answers (a turn of the window,
    // which the X server answers, proves nothing); a stopped or hung one leaves the colour.
    bool redrawsUncovered(std::chrono::milliseconds limit);
    // How long the program's main thread and the X server have waited for a processor while ready to
    // run, in all.
    std::chrono::nanoseconds processorWait() const;
    // The program's standard error so far.
    std::string log() const;
    // The program's resident memory now, in bytes; 0 when it does not run.
    std::size_t residentBytes() const;
    // Whether the program watches the folder for changes (a file-system watch of its own on it), as a
    // person's process viewer shows it.
    bool watchesFolder(const std::string& folder) const;
    // Each run of printable characters in the program's writable memory that holds the text, as often as it
    // is found there: how a journey learns what the program keeps to itself (a server's secret URL), as a
    // person's debugger would.
    std::vector<std::string> textsInMemory(const std::string& text) const;

private:
    bool childEnded(std::chrono::milliseconds wait);
    // Waits until the program ended, up to the limit; true when it did.
    bool waitForEnd(std::chrono::milliseconds limit);
    void failOnEnd(const std::string& what);
    void pointerAt(CGPoint point);
    // The key that types the X keysym, a spare one bound to it when no key does; 0 when none is left.
    unsigned keyTyping(unsigned long keysym);

    const JourneyHome& home_;
    XTestServer server_;
    Display* display_ = nullptr;
    Window window_ = 0;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int status_ = 0;
    bool ended_ = false;
    double scale_ = 1;
    int captures_ = 0;
    std::string logPath_;
    std::size_t logStart_ = 0;  // what earlier runs left in the log file
    std::string bundlePath_;
    bool offline_ = false;
    bool relativeHome_ = false;
    bool readOnlyHome_ = false;
    std::string browserFolder_;
    // The keys the keyboard leaves without symbols, found on first use; those bound to characters typed that
    // no key typed, by keysym; and how many bindings were made, which picks the spare key bound next (once
    // every spare key is bound, the one bound longest ago is bound anew).
    std::vector<unsigned> spareKeys_;
    std::map<unsigned long, unsigned> boundKeys_;
    std::size_t bindings_ = 0;
};

// Picture checks, on regions in points.
namespace journey_picture {
// The fraction of the region's pixels that differ between the pictures by more than a little.
double differingFraction(const UIRenderedPicture& a, const UIRenderedPicture& b, JourneyRegion region = {});
// The mean colour of the region, 0-255 per channel.
struct Colour {
    double r = 0, g = 0, b = 0;
    double brightness() const { return (r + g + b) / 3; }
};
Colour mean(const UIRenderedPicture& picture, JourneyRegion region);
// The fraction of the region's pixels that stand out from the region's most common colour: how much
// is drawn on it (text, artwork) rather than plain background.
double detail(const UIRenderedPicture& picture, JourneyRegion region);
}  // namespace journey_picture
