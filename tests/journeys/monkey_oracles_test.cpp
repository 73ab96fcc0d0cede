// The monkey's request-storm oracle: a peer asked without end fails the run; requests that follow a person's
// fast typing one for one (a search for each key) do not.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>

#include "tests/journeys/monkey_oracles.h"

namespace {

using monkey::RequestRates;
using namespace std::chrono_literals;

struct StormCase {
    const char* name;
    std::size_t requestsPerTenth;  // the peer's requests each 100 ms
    std::size_t inputsPerTenth;    // the person's keys each 100 ms, sent over the first second only
    bool storm;
};

TEST(MonkeyOracles, AStormIsTheRequestsBeyondWhatThePersonsInputsAskedFor) {
    for (const StormCase& c : {StormCase{"a retry loop, no input", 3, 0, true},
                               StormCase{"a search for each of a long text's keys", 3, 60, false},
                               StormCase{"a loop while a few keys are typed", 4, 1, true},
                               StormCase{"a calm peer", 1, 0, false}}) {
        SCOPED_TRACE(c.name);
        RequestRates rates(1);
        const auto start = RequestRates::Clock::time_point{} + 1h;
        std::size_t requests = 0;
        double found = 0;
        for (int tenth = 0; tenth <= 70 && found == 0; ++tenth) {
            const auto now = start + tenth * 100ms;
            if (tenth < 10) rates.noteInputs(c.inputsPerTenth, now);
            requests += c.requestsPerTenth;
            found = rates.storming(0, requests, now);
        }
        EXPECT_EQ(found > 0, c.storm);
    }
}

}  // namespace
