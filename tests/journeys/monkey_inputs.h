#pragma once

// The monkey's inputs: what a person does to the program, drawn from a seed. Each input is one event,
// written to the run's event log as one line that reads back as the same event, so that a log replays
// its run exactly; a seed draws the same events again as long as the pictures they are drawn on are the
// same. Taps and long presses aim at what the window shows: the things drawn on its background.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/journeys/journey_app.h"

namespace monkey {

enum class EventKind {
    Tap,               // x y
    Taps,              // x y count milliseconds [held]: quick taps at one place, as an impatient person's, each
                       // held 40 ms or as long as given (a burst: 20 taps in 200 ms)
    LongPress,         // x y milliseconds
    Swipe,             // x y x2 y2 milliseconds: a press moved to the end and let go
    Scroll,            // x y clicks sideways(0/1)
    Type,              // [milliseconds] text: the milliseconds between two characters (none: all at once)
    Key,               // key name
    Turn,              // width height: the window resized, portrait or landscape
    Relaunch,          // how: 0 the window closed, 1 SIGTERM, 2 SIGKILL; then a launch
    Fault,             // peer fault: a peer misbehaves from now on (fault 0: it behaves again)
    InterruptedPress,  // x y milliseconds how: a long press that something else cuts short while held: 0 the
                       // window turned, 1 a key, 2 the pointer moved far away; then let go
    TapTurn,           // x y milliseconds width height: a tap, and the window turned that soon after it, while
                       // what the tap began is still on its way
    Network,           // up: the machine's network comes back (1) or goes (0)
};

struct Event {
    EventKind kind = EventKind::Tap;
    std::vector<double> numbers;
    std::string text;
};

// Whether the event is a person's input, rather than a peer's fault or the network's change.
bool isInput(const Event& event);
// How many single inputs (keys, taps, presses, turns) the event sends.
std::size_t singleInputsOf(const Event& event);

// The event as a line of the log, and back; nothing for a line that is no event.
std::string describe(const Event& event);
std::optional<Event> parse(const std::string& line);

// A thing drawn in the window: the box around it and the middles of its cells, in points.
struct Target {
    double x = 0, y = 0, width = 0, height = 0;
    std::vector<std::pair<double, double>> cells;
};
// The things drawn in the picture: groups of neighbouring cells that hold edges (text, icons, the borders
// of buttons, fields and tiles).
std::vector<Target> targetsOf(const UIRenderedPicture& picture);

// The texts a person types into the program's fields: the loopback accounts' addresses and passwords,
// the titles and names the peers hold, nothing at all, a very long text and texts beyond ASCII; the same
// value comes back often, as a person's does.
std::vector<std::string> vocabulary(const std::vector<std::string>& extra);

// How many peers can misbehave, and how many kinds of misbehaviour there are (kinds 1 ... faultKinds-1).
struct FaultSpace {
    int peers = 0;
    int kinds = 0;
};

// A coarse picture of the screen, written before each input in the event log: its way round and the
// brightness of a grid of cells below the status bar. A replay waits for the screen the log recorded.
std::string screenOf(const UIRenderedPicture& picture);
// Whether two screens are the same but for a little (a playing video's picture, a caret).
bool sameScreen(const std::string& a, const std::string& b);

// Draws the run's events from the seed. Each event takes the same count of numbers from the seed's
// stream, whatever the picture shows, so a run that saw another picture once goes on as the seed says.
class EventSource {
public:
    // A run that starts without network has it back before its input numbered offlineEvents (0: none).
    EventSource(std::uint64_t seed, std::vector<std::string> words, FaultSpace faults, std::size_t offlineEvents = 0);
    // The next events, drawn for the picture shown: one input, and before it at times a peer's fault
    // beginning or ending, or the network coming back.
    std::vector<Event> next(const UIRenderedPicture& picture);

private:
    double uniform();
    Event input(const UIRenderedPicture& picture, const std::vector<double>& u);

    std::mt19937_64 inputs_;
    std::mt19937_64 faults_;
    std::vector<std::string> words_;
    FaultSpace faultSpace_;
    // The fault going on (peer, events left), if any.
    int faultPeer_ = -1;
    int faultEventsLeft_ = 0;
    std::size_t offlineEvents_;
    std::size_t inputsDrawn_ = 0;
};

}  // namespace monkey
