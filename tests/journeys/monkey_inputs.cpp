/*
 * Turns a seed and the picture on the screen into a stream of input events, and writes and reads
 * those events as lines of text. EventSource::next first puts out a fault or network event that is
 * due, then one input, whose kind and place input() takes from eight drawn numbers and from the
 * drawn things that targetsOf finds in the picture. Faults and inputs come from two separate
 * generators, so neither stream shifts the other. Apart from these, screenOf and sameScreen reduce
 * a picture to a short string and compare two of them loosely.
 */
#include "tests/journeys/monkey_inputs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "tests/journeys/journey_screens.h"

namespace monkey {

namespace {

// Both describe and parse go by this table, so a kind needs its entry here: without one its line
// would have no name and could not be read back.
constexpr std::array<std::pair<EventKind, const char*>, 13> kKindNames = {
    {{EventKind::Tap, "tap"}, {EventKind::Taps, "taps"}, {EventKind::LongPress, "long-press"}, {EventKind::Swipe, "swipe"},
     {EventKind::Scroll, "scroll"}, {EventKind::Type, "type"}, {EventKind::Key, "key"}, {EventKind::Turn, "turn"},
     {EventKind::Relaunch, "relaunch"}, {EventKind::Fault, "fault"}, {EventKind::InterruptedPress, "interrupted-press"},
     {EventKind::TapTurn, "tap-turn"}, {EventKind::Network, "network"}}};

// The places that lead to the peers a run seldom reaches by chance: the cast button of the library's bar
// and of the player, the chooser's receiver, the share channels' Twitter, and the share dialog's Send.
constexpr std::array<CGPoint, 5> kRarePeerPlaces = {journey_screens::kCastButtonCentre, journey_screens::kPlayerCastButton,
                                                   journey_screens::kChooserReceiver, journey_screens::kShareSheetTwitter,
                                                   journey_screens::kShareSend};

// The keys a person presses besides text.
constexpr std::array<const char*, 11> kKeys = {"Return", "BackSpace", "BackSpace", "Escape", "Tab", "Left",
                                               "Right", "Up", "Down", "space", "Delete"};

// The cast to unsigned char keeps bytes above 0x7f from being sign-extended into more than two
// digits. "é" in UTF-8 becomes "c3a9", and the buffer holds two digits and the closing zero.
std::string hexOf(const std::string& text) {
    std::string hex;
    char byte[3];
    for (const char c : text) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(c));
        hex += byte;
    }
    return hex;
}

// Reads two digits at a time and drops an odd last digit; a pair that is not hex becomes a zero
// byte.
std::string textOfHex(const std::string& hex) {
    std::string text;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return text;
}

// The screen's size in points as the picture shows it (turned or upright).
std::pair<double, double> pointSize(const UIRenderedPicture& picture) {
    // Without a usable picture the upright screen's size stands in, so callers can still divide by
    // it and place points.
    if (picture.width == 0 || picture.scale <= 0) return {kJourneyScreenWidth, kJourneyScreenHeight};
    return {static_cast<double>(picture.width) / picture.scale, static_cast<double>(picture.height) / picture.scale};
}

// The screen's grid, in cells a side, as the picture stands upright; a cell's brightness as a hex digit.
constexpr int kScreenColumns = 8, kScreenRows = 14;
// Takes only the lower-case digits that screenOf writes.
int digitOf(char hex) { return hex <= '9' ? hex - '0' : hex - 'a' + 10; }

}  // namespace

// The string is P or L for the way the screen stands, then one digit a cell, row by row: 1 + 8 *
// 14 = 113 characters either way round. A picture without pixels gives "-".
std::string screenOf(const UIRenderedPicture& picture) {
    if (picture.rgba.empty() || picture.scale <= 0) return "-";
    const auto [width, height] = pointSize(picture);
    const bool portrait = height >= width;
    // A turned screen swaps columns and rows, so the cells keep roughly their shape and the string
    // its length.
    const int columns = portrait ? kScreenColumns : kScreenRows, rows = portrait ? kScreenRows : kScreenColumns;
    std::string screen(1, portrait ? 'P' : 'L');
    // The grid starts below the top 20 points, so a change of the clock does not make another
    // screen.
    const double cellWidth = width / columns, cellHeight = (height - 20) / rows;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const auto mean = journey_picture::mean(picture, {column * cellWidth, 20 + row * cellHeight, cellWidth, cellHeight});
            // Sixteen levels of brightness share one digit: 200 / 16 is 12.5, cut to 12, written
            // "c". The clamp keeps the index inside the sixteen digits.
            screen += "0123456789abcdef"[std::clamp(static_cast<int>(mean.brightness() / 16), 0, 15)];
        }
    return screen;
}

// Screens of different orientation never match, since the first character must be equal. Two "-"
// strings do match, as they have no cells that could differ.
bool sameScreen(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty() || a[0] != b[0]) return false;
    std::size_t differing = 0;
    // A step of one digit does not count, because a tiny change can cross a border between levels:
    // 127 gives 7 and 128 gives 8.
    for (std::size_t i = 1; i < a.size(); ++i)
        if (std::abs(digitOf(a[i]) - digitOf(b[i])) > 1) ++differing;
    // At most a tenth of the cells may differ: with 112 cells, 11 pass (110 <= 112) and 12 do not.
    return differing * 10 <= a.size() - 1;
}

bool isInput(const Event& event) { return event.kind != EventKind::Fault && event.kind != EventKind::Network; }

// Counts what a person would do singly: a typed text counts its characters, a run of taps its
// taps, any other input one, and a fault or network event nothing.
std::size_t singleInputsOf(const Event& event) {
    if (!isInput(event)) return 0;
    if (event.kind == EventKind::Type)
        return static_cast<std::size_t>(std::count_if(event.text.begin(), event.text.end(), [](char c) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so the two
            // bytes of "é" count once. A letter with a separate combining accent counts twice.
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    if (event.kind == EventKind::Taps && event.numbers.size() > 2) return static_cast<std::size_t>(event.numbers[2]);
    return 1;
}

// The line is made to be read back by parse. Numbers are rounded to a tenth, 123.456 to 123.5, so
// an event read back can lie up to 0.05 off the one described.
std::string describe(const Event& event) {
    std::ostringstream line;
    for (const auto& [kind, name] : kKindNames)
        if (kind == event.kind) line << name;
    for (const double number : event.numbers) line << ' ' << std::lround(number * 10) / 10.0;
    // The hex form is what parse reads, since it has no spaces or quotes to trip over; the quoted
    // text after it is for the reader of the log.
    if (event.kind == EventKind::Type || event.kind == EventKind::Key) line << " hex=" << hexOf(event.text) << " \"" << event.text << '"';
    return line.str();
}

// Gives nothing for an empty line or an unknown name. The count of numbers is not checked against
// the kind, and a word that is no number is taken as 0.
std::optional<Event> parse(const std::string& line) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    Event event;
    const auto kind = std::find_if(kKindNames.begin(), kKindNames.end(), [&](const auto& entry) { return name == entry.second; });
    if (kind == kKindNames.end()) return std::nullopt;
    event.kind = kind->first;
    std::string word;
    while (words >> word) {
        // Reading must end here: the quoted copy that follows may hold spaces, and its words would
        // be taken for more numbers.
        if (word.rfind("hex=", 0) == 0) {
            event.text = textOfHex(word.substr(4));
            break;
        }
        event.numbers.push_back(std::strtod(word.c_str(), nullptr));
    }
    return event;
}

// Finds things by their edges alone: cells with enough sharp colour steps count as drawn, and
// touching drawn cells are flooded into one target. Targets come in the order of their first cell,
// row by row, so the same picture gives the same list.
std::vector<Target> targetsOf(const UIRenderedPicture& picture) {
    std::vector<Target> targets;
    if (picture.rgba.empty() || picture.scale <= 0) return targets;
    // Cells of 8 points; the status bar's 20 points at the top hold only the clock.
    constexpr double kCell = 8;
    const auto [width, height] = pointSize(picture);
    const int columns = static_cast<int>(width / kCell), rows = static_cast<int>(height / kCell);
    // The channels are widened to int so that a difference can be negative before abs; callers ask
    // for c from 0 to 2 and leave alpha out.
    const auto channel = [&](std::size_t x, std::size_t y, int c) { return static_cast<int>(picture.rgba[(y * picture.width + x) * 4 + c]); };
    std::vector<char> drawn(static_cast<std::size_t>(columns * rows), 0);
    const std::size_t cellPixels = static_cast<std::size_t>(kCell * picture.scale);
    // In whole numbers 20 / 8 is 2, so the scan starts at the row that begins at 16 points.
    for (int row = 20 / static_cast<int>(kCell); row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const std::size_t x0 = static_cast<std::size_t>(column * kCell * picture.scale);
            const std::size_t y0 = static_cast<std::size_t>(row * kCell * picture.scale);
            std::size_t edges = 0, all = 0;
            // Each pixel is compared with its right and lower neighbour, so the last row and
            // column of the picture are left out to stay inside the buffer.
            for (std::size_t y = y0; y < y0 + cellPixels && y + 1 < picture.height; ++y)
                for (std::size_t x = x0; x < x0 + cellPixels && x + 1 < picture.width; ++x, ++all) {
                    int step = 0;
                    for (int c = 0; c < 3; ++c)
                        step = std::max({step, std::abs(channel(x, y, c) - channel(x + 1, y, c)), std::abs(channel(x, y, c) - channel(x, y + 1, c))});
                    // Only a jump of more than 40 in one channel is an edge; soft gradients stay
                    // below it.
                    if (step > 40) ++edges;
                }
            // More than 4 % of the pixels must be edges. At scale 2 a cell has 256 pixels: 10
            // edges give 250 and fail, 11 give 275 and pass.
            if (all && edges * 25 > all) drawn[static_cast<std::size_t>(row * columns + column)] = 1;
        }
    // Neighbouring drawn cells make one target.
    std::vector<char> seen(drawn.size(), 0);
    for (int start = 0; start < columns * rows; ++start) {
        if (!drawn[static_cast<std::size_t>(start)] || seen[static_cast<std::size_t>(start)]) continue;
        std::vector<int> stack{start};
        seen[static_cast<std::size_t>(start)] = 1;
        Target target;
        // The bounds start inside out, so the first cell taken sets all four.
        int left = columns, right = 0, top = rows, bottom = 0;
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            const int row = cell / columns, column = cell % columns;
            target.cells.emplace_back((column + 0.5) * kCell, (row + 0.5) * kCell);
            left = std::min(left, column), right = std::max(right, column);
            top = std::min(top, row), bottom = std::max(bottom, row);
            // Cells that touch only at a corner are not joined, which keeps close things apart.
            for (const auto& [dr, dc] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
                const int r = row + dr, c = column + dc;
                if (r < 0 || r >= rows || c < 0 || c >= columns) continue;
                const auto next = static_cast<std::size_t>(r * columns + c);
                if (drawn[next] && !seen[next]) {
                    // Marked when pushed, not when popped; otherwise a cell reached from two
                    // neighbours would be listed twice and be drawn more often.
                    seen[next] = 1;
                    stack.push_back(r * columns + c);
                }
            }
        }
        // The cells in reading order, so that a draw picks the same cell of the same picture.
        std::sort(target.cells.begin(), target.cells.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        target.x = left * kCell, target.y = top * kCell;
        // Both end cells belong to the box: columns 2 to 4 give x 16 and width 24.
        target.width = (right - left + 1) * kCell, target.height = (bottom - top + 1) * kCell;
        targets.push_back(std::move(target));
    }
    return targets;
}

// A word listed twice is drawn twice as often. The extra words go last, but they lengthen the
// list, so the same seed then picks other words. The result is never empty, which input() needs.
std::vector<std::string> vocabulary(const std::vector<std::string>& extra) {
    std::vector<std::string> words = {"pat@example.org", "pat@example.org", "secret", "secret", "wrong-secret",
                                      "sam@example.org", "ann@example.org", "Pat", "Cue", "Beach", "Trips", "Kittens",
                                      "holiday", "Den", "Ann's phone", "DRIVE-7", "", "", " ",
                                      std::string(300, 'x'),
                                      "A very long title that goes on and on past the end of any field a phone shows, "
                                      "with words, commas, and more words again until it wraps twice or more",
                                      "Café déjà vu", "Zoë Ærøskøbing", "東京の夏", "Привет мир", "שלום", "😀🎬🎉", "e\xcc\x81t\xc3\xa9",
                                      "'; DROP TABLE items; --", "../../etc/passwd", "%s%s%n%x", "a/b\\c?d=e&f#g",
                                      "<b>bold</b> & \"quoted\"", "pat@example.org,", "sam@example.org, ann@example.org,"};
    words.insert(words.end(), extra.begin(), extra.end());
    return words;
}

// Both generators follow from the one seed, so a run can be repeated; the changed seed keeps the
// faults from mirroring the inputs.
EventSource::EventSource(std::uint64_t seed, std::vector<std::string> words, FaultSpace faults, std::size_t offlineEvents)
    : inputs_(seed), faults_(seed ^ 0x9e3779b97f4a7c15ULL), words_(std::move(words)), faultSpace_(faults), offlineEvents_(offlineEvents) {}

// The shift leaves at most 53 bits, which a double holds exactly, so the result is at least 0 and
// always below 1.
double EventSource::uniform() { return static_cast<double>(inputs_() >> 11) * 0x1.0p-53; }

// The input is always the last event returned, after any fault or network event, so those are in
// force before it.
std::vector<Event> EventSource::next(const UIRenderedPicture& picture) {
    std::vector<Event> events;
    // The faults' own stream: one draw an event, the same whatever the inputs were.
    const double f = static_cast<double>(faults_() >> 11) * 0x1.0p-53;
    // Drawn even when no fault begins, so that each call uses up three numbers and the later
    // faults stay where they were.
    const double which = static_cast<double>(faults_() >> 11) * 0x1.0p-53;
    const double length = static_cast<double>(faults_() >> 11) * 0x1.0p-53;
    if (faultSpace_.peers > 0) {
        // One fault runs at a time and ends with kind 0. The count goes down only while a fault is
        // on, and no new one begins in the call that ends it.
        if (faultPeer_ >= 0 && --faultEventsLeft_ <= 0) {
            events.push_back({EventKind::Fault, {static_cast<double>(faultPeer_), 0}, {}});
            faultPeer_ = -1;
        } else if (faultPeer_ < 0 && f < 1.0 / 25) {
            // Kind 0 means no fault and is left out, so kinds must be at least 2 or the division
            // below is by zero. With 3 peers and 4 kinds there are 9 combinations; a draw of 0.5
            // chooses 4, which is peer 1 with kind 2.
            const int combinations = faultSpace_.peers * (faultSpace_.kinds - 1);
            const int chosen = std::min(combinations - 1, static_cast<int>(which * combinations));
            faultPeer_ = chosen / (faultSpace_.kinds - 1);
            // Lasts 8 to 39 inputs, counting the one returned with its start.
            faultEventsLeft_ = 8 + static_cast<int>(length * 32);
            events.push_back({EventKind::Fault, {static_cast<double>(faultPeer_), static_cast<double>(1 + chosen % (faultSpace_.kinds - 1))}, {}});
        }
    }
    // The counter passes this value only once, so the event comes a single time, just before the
    // next input; an offlineEvents_ of 0 turns it off.
    if (offlineEvents_ > 0 && inputsDrawn_ == offlineEvents_) events.push_back({EventKind::Network, {1}, {}});
    // Eight numbers are drawn whatever the kind needs, so a picture that leads to another branch
    // does not shift the draws of later inputs.
    std::vector<double> u(8);
    for (double& value : u) value = uniform();
    events.push_back(input(picture, u));
    ++inputsDrawn_;
    return events;
}

// The draw u[0] picks the kind and the others its details. The limits below add up: a tap on a
// target is 36 in 100, a relaunch the last 0.7. Changing one limit changes the shares on both
// sides of it and what old seeds produce.
Event EventSource::input(const UIRenderedPicture& picture, const std::vector<double>& u) {
    const auto [width, height] = pointSize(picture);
    // Width and height are structured bindings, which a lambda cannot capture before C++20 except
    // by such copies.
    const auto anywhere = [&, width = width, height = height](double a, double b) {
        return std::pair{a * width, 20 + b * (height - 20)};
    };
    // A point on one of the things drawn, each thing as likely as another whatever its size; anywhere when
    // nothing is drawn.
    const auto aimed = [&](double a, double b, double c) {
        const std::vector<Target> targets = targetsOf(picture);
        if (targets.empty()) return anywhere(b, c);
        const Target& target = targets[std::min(targets.size() - 1, static_cast<std::size_t>(a * static_cast<double>(targets.size())))];
        // A small thing (a button, a word) at its middle, as a person aims; a large one (a list, a tile, a
        // page under an alert) at one of its cells, mostly.
        if (target.cells.size() <= 12 || c < 0.2) return std::pair{target.x + target.width / 2, target.y + target.height / 2};
        // The middle of a large thing's box may fall on an empty gap, while each of these cells
        // has something drawn in it.
        return target.cells[std::min(target.cells.size() - 1, static_cast<std::size_t>(b * static_cast<double>(target.cells.size())))];
    };
    const auto turned = [&, width = width, height = height](bool other) {
        // An upright screen with other set gives landscape, a turned one gives portrait; without
        // other the present way round is kept.
        const bool landscape = other == (height >= width);
        return std::pair{landscape ? kJourneyScreenHeight : kJourneyScreenWidth, landscape ? kJourneyScreenWidth : kJourneyScreenHeight};
    };
    const double kind = u[0] * 100;
    Event event;
    if (kind < 36) {
        const auto [x, y] = aimed(u[1], u[2], u[3]);
        event = {EventKind::Tap, {x, y}, {}};
    } else if (kind < 40) {
        const auto [x, y] = aimed(u[1], u[2], u[3]);
        // The third number is the count that singleInputsOf reads back, here 2 to 4.
        event = {EventKind::Taps, {x, y, 2 + std::floor(u[4] * 3), 30 + std::floor(u[5] * 150)}, {}};
    } else if (kind < 42) {
        // A burst: 20 taps in 200 ms.
        const auto [x, y] = aimed(u[1], u[2], u[3]);
        event = {EventKind::Taps, {x, y, 20, 5, 5}, {}};
    } else if (kind < 48) {
        const auto [x, y] = anywhere(u[1], u[2]);
        event = {EventKind::Tap, {x, y}, {}};
    } else if (kind < 54) {
        const auto [x, y] = aimed(u[1], u[2], u[3]);
        event = {EventKind::LongPress, {x, y, 600 + std::floor(u[4] * 1400)}, {}};
    } else if (kind < 56) {
        const auto [x, y] = aimed(u[1], u[2], u[3]);
        event = {EventKind::InterruptedPress, {x, y, 200 + std::floor(u[4] * 1200), std::floor(u[5] * 3)}, {}};
    } else if (kind < 66) {
        // Along one of the four directions, or from the left edge inwards (which opens a side menu).
        auto [x, y] = anywhere(u[1], u[2]);
        const double distance = 40 + u[3] * 260;
        const int direction = static_cast<int>(u[4] * 5);
        if (direction == 4) x = 2;
        const double dx = direction == 0 ? -distance : direction == 1 || direction == 4 ? distance : 0;
        const double dy = direction == 2 ? -distance : direction == 3 ? distance : 0;
        // The end is held inside the screen and below the status bar, so a swipe begun near an
        // edge comes out shorter than its distance.
        event = {EventKind::Swipe,
                 {x, y, std::clamp(x + dx, 1.0, width - 1), std::clamp(y + dy, 21.0, height - 1), 80 + std::floor(u[5] * 700)},
                 {}};
    } else if (kind < 71) {
        const auto [x, y] = anywhere(u[1], u[2]);
        // The amount is a whole number from -6 to 6, 0 included.
        event = {EventKind::Scroll, {x, y, std::floor(u[3] * 13) - 6, u[4] < 0.15 ? 1.0 : 0.0}, {}};
    } else if (kind < 81) {
        std::string text = words_[std::min(words_.size() - 1, static_cast<std::size_t>(u[1] * static_cast<double>(words_.size())))];
        // All at once as a paste is, in a burst at 5-10 ms a key, or at a person's pace (a long text at most
        // some seconds of it).
        std::vector<double> pace;
        // An empty pace means all at once. The slow pace is capped at 6000 ms over the bytes of
        // the text: 300 letters get at most 20 ms each.
        if (u[2] < 0.35) pace = {5 + std::floor(u[3] * 6)};
        else if (u[2] < 0.55) pace = {std::min(60 + std::floor(u[3] * 190), std::floor(6000.0 / static_cast<double>(std::max<std::size_t>(1, text.size()))))};
        event = {EventKind::Type, pace, std::move(text)};
    } else if (kind < 88) {
        event = {EventKind::Key, {}, kKeys[std::min(kKeys.size() - 1, static_cast<std::size_t>(u[1] * kKeys.size()))]};
    } else if (kind < 92) {
        // On an item's sheet its Share row (the second); elsewhere one of the places of the peers seldom reached.
        if (journey_screens::showsItemSheet(picture) && u[2] < 0.5) {
            const CGPoint share = journey_screens::itemSheetRow(picture, 1);
            event = {EventKind::Tap, {share.x, share.y}, {}};
        } else {
            const CGPoint place = kRarePeerPlaces[std::min(kRarePeerPlaces.size() - 1, static_cast<std::size_t>(u[1] * kRarePeerPlaces.size()))];
            event = {EventKind::Tap, {place.x, place.y}, {}};
        }
    } else if (kind < 94.5) {
        // A turn while what a tap began (a push, a sheet, a fade) is still on its way.
        const auto [x, y] = aimed(u[1], u[2], u[3]);
        const auto [w, h] = turned(true);
        // The size is that of the other way round, worked out from the picture before the tap.
        event = {EventKind::TapTurn, {x, y, 20 + std::floor(u[4] * 280), w, h}, {}};
    } else if (kind < 99.3) {
        // Mostly to the other way round; now and then the same once more.
        const auto [w, h] = turned(u[1] < 0.85);
        event = {EventKind::Turn, {w, h}, {}};
    } else {
        event = {EventKind::Relaunch, {std::floor(u[1] * 3)}, {}};
    }
    return event;
}

}  // namespace monkey
