/*
 * Checks the failure rules by tables. The main test plays sequences of answers through decide()
 * with one history per case, so that it covers the repeat counting as well as single statuses.
 * Further tests cover the parsing of the Retry-After header and of the offset in an answer's body,
 * and the grouping of upload states into active, uploading and ended.
 */
#include "app/UploadManager/KZZozOzivazFailureRules.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/UploadManager/KZUploadProtocol.h"
#include "platform/foundation/json.h"

namespace {

using Action = KZZozOzivazFailureDecision::Action;

// Without an offset it stands for an answer whose body named none, which the chunk rules count
// apart from one that did.
struct Answer {
    std::int32_t status;
    std::optional<std::uint64_t> offset = std::nullopt;
};

// The description is compared for Fail only; the other actions leave it empty.
struct Outcome {
    Action action;
    std::string description = "";
};

struct Case {
    const char* name;
    KZZozOzivazStep step;
    std::vector<Answer> answers;
    std::vector<Outcome> outcomes;  // one per answer
};

// Passed as the chunk's own offset in each case, so an answer with 1048576 agrees with the sender,
// while one with 300000 asks for a correction.
constexpr std::uint64_t kChunkOffset = 1048576;
// The texts are spelled out again here, so a change of wording in the rules shows up as a failure.
const std::string kTwice = "Received same HTTP error twice - failing";
const std::string kThrice = "Received same HTTP error three times - failing";
const Outcome kRetry{Action::Retry};

// Each case feeds one step's failure answers in order to one history; the last one ends the step unless
// every answer is retried.
TEST(KZZozOzivazFailureRules, StepTables) {
    // The chunk limits depend on the offset: a status without one fails on its third answer in a
    // row, while 400s repeating the chunk's own offset fail on the fourth. Init fails on the
    // second equal answer, 429 included, whereas chunk and commit retry 429 without limit. On the
    // commit a 429 between two 500s also breaks the run, so it takes a further 500 to fail.
    const std::vector<Case> cases = {
        {"five 500s on a chunk", KZZozOzivazStep::Chunk, {{500}, {500}, {500}},
         {kRetry, kRetry, {Action::Fail, kTwice}}},
        {"400s with the chunk's own offset", KZZozOzivazStep::Chunk,
         {{400, kChunkOffset}, {400, kChunkOffset}, {400, kChunkOffset}, {400, kChunkOffset}},
         {kRetry, kRetry, kRetry, {Action::Fail, kThrice}}},
        {"503s without offset", KZZozOzivazStep::Chunk, {{503}, {503}, {503}},
         {kRetry, kRetry, {Action::Fail, kTwice}}},
        {"a differing offset corrects", KZZozOzivazStep::Chunk, {{500}, {400, 300000}},
         {kRetry, {Action::CorrectOffset}}},
        {"a status change starts the count afresh", KZZozOzivazStep::Chunk, {{500}, {502}, {500}, {502}},
         {kRetry, kRetry, kRetry, kRetry}},
        {"429 on a chunk always retried", KZZozOzivazStep::Chunk, {{429}, {429}, {429}, {429}},
         {kRetry, kRetry, kRetry, kRetry}},
        {"406 on a chunk", KZZozOzivazStep::Chunk, {{406}}, {{Action::Fail, "Chunk upload failed"}}},
        {"507 on a chunk", KZZozOzivazStep::Chunk, {{507}},
         {{Action::Fail, "Unable to upload chunk - insufficient space"}}},
        {"500/502 alternating on init", KZZozOzivazStep::Init, {{500}, {502}, {500}, {502}},
         {kRetry, kRetry, kRetry, kRetry}},
        {"the same status twice on init", KZZozOzivazStep::Init, {{500}, {500}}, {kRetry, {Action::Fail, kTwice}}},
        {"406 on init", KZZozOzivazStep::Init, {{406}}, {{Action::Fail, "Upload init failed"}}},
        {"507 on init", KZZozOzivazStep::Init, {{507}},
         {{Action::Fail, "Unable to obtain upload id - insufficient space"}}},
        {"406 on the thumbnail", KZZozOzivazStep::Thumbnail, {{406}}, {{Action::Fail, "Thunbnail upload failed"}}},
        {"507 on the thumbnail", KZZozOzivazStep::Thumbnail, {{507}},
         {{Action::Fail, "Unable to upload thumbnail - insufficient space"}}},
        {"429 twice on init is the same status", KZZozOzivazStep::Init, {{429}, {429}}, {kRetry, {Action::Fail, kTwice}}},
        {"429 on the commit always retried", KZZozOzivazStep::Commit, {{429}, {429}, {429}},
         {kRetry, kRetry, kRetry}},
        {"406 on the commit", KZZozOzivazStep::Commit, {{406}}, {{Action::Fail, "Commit failed"}}},
        {"415 on the commit", KZZozOzivazStep::Commit, {{415}}, {{Action::Fail, "Commit failed"}}},
        {"470 on the commit", KZZozOzivazStep::Commit, {{470}}, {{Action::Fail, "Commit failed"}}},
        {"507 on the commit", KZZozOzivazStep::Commit, {{507}},
         {{Action::Fail, "Unable to upload chunk - insufficient space"}}},
        {"a 429 between two 500s on the commit", KZZozOzivazStep::Commit, {{500}, {429}, {500}, {500}},
         {kRetry, kRetry, kRetry, {Action::Fail, kTwice}}},
    };
    for (const auto& c : cases) {
        // Guards the outcomes[i] access below: a case with fewer outcomes than answers would read
        // past the end.
        ASSERT_EQ(c.answers.size(), c.outcomes.size()) << c.name;
        // Fresh for each case, since a status left over from the case before could count as a
        // repeat.
        KZZozOzivazFailureHistory history;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            // No Retry-After is passed, so each retry expected below has the default delay of 5
            // seconds.
            const auto decision = KZZozOzivazFailureRules::decide(c.step, history, c.answers[i].status, std::nullopt,
                                                                   c.answers[i].offset, kChunkOffset);
            const Outcome& expected = c.outcomes[i];
            // An assertion that stops the test, because the switch goes on to read fields that are
            // filled for one action only, such as the error for Fail.
            ASSERT_EQ(decision.action, expected.action) << c.name << ", answer " << i;
            switch (decision.action) {
            case Action::Retry:
                EXPECT_EQ(decision.retryDelay, 5) << c.name;
                break;
            case Action::Fail: {
                // Stops the test on a null error before the lines below dereference it.
                ASSERT_TRUE(decision.error) << c.name;
                EXPECT_EQ(decision.error->domain(), "ZozOzivaz") << c.name;
                EXPECT_EQ(decision.error->code(), c.answers[i].status) << c.name;
                EXPECT_EQ(decision.error->localizedDescription(), expected.description) << c.name;
                const bool noStorage = c.answers[i].status == 507;
                // The count is checked for the other statuses too, so a no-storage reason on, say,
                // a 406 would fail the test.
                EXPECT_EQ(decision.error->userInfo().count("KZZozOzivazErrorInfoReasonKey"), noStorage ? 1u : 0u);
                if (noStorage) {
                    EXPECT_EQ(decision.error->userInfo().at("KZZozOzivazErrorInfoReasonKey").stringValue(),
                              "KZZozOzivazErrorInfoReasonNoStorage");
                }
                break;
            }
            case Action::CorrectOffset:
                // The dereference holds because CorrectOffset is expected only for answers that
                // carry an offset.
                EXPECT_EQ(decision.offset, *c.answers[i].offset) << c.name;
                break;
            }
        }
    }
}

// Both ends of the range, 5 and 18000, are accepted as they stand. "18001" shows that a longer
// delay falls back to 5 instead of being cut to 18000, and the date form of the header falls back
// as well.
TEST(KZZozOzivazFailureRules, RetryAfterDelay) {
    const std::vector<std::pair<std::optional<std::string>, double>> cases = {
        {std::nullopt, 5}, {"3", 5}, {"5", 5}, {"10", 10}, {"18000", 18000}, {"18001", 5}, {"20000", 5},
        {"-10", 5}, {"soon", 5}, {"Wed, 21 Oct 2026 07:28:00 GMT", 5},
    };
    for (const auto& [header, delay] : cases) EXPECT_EQ(KZZozOzivazFailureRules::retryDelay(header), delay) << header.value_or("none");
    KZZozOzivazFailureHistory history;
    // Shows that decide() hands the header on to retryDelay: with "10" the retry waits 10 seconds,
    // not the default 5.
    EXPECT_EQ(KZZozOzivazFailureRules::decide(KZZozOzivazStep::Chunk, history, 429, std::string("10")).retryDelay, 10);
}

// An offset of 0 must stay distinct from no offset. A negative one, an object without the key, an
// array and text that is not JSON all count as none.
TEST(KZZozOzivazFailureRules, OffsetOfAnAnswer) {
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {R"({"offset": 300000})", 300000}, {R"({"offset": 0})", 0}, {R"({"upload_id": "u"})", std::nullopt},
        {R"({"offset": -4})", std::nullopt}, {R"([1, 2])", std::nullopt}, {"not json", std::nullopt},
    };
    for (const auto& [body, offset] : cases)
        EXPECT_EQ(KZZozOzivazFailureRules::answerOffset(NSJSONSerialization::JSONObjectWithString(body)), offset) << body;
}

TEST(KZUploadProtocol, StateClasses) {
    // created, uploading, paused, cancelled, finished, failed, starting, resuming
    const bool active[] = {true, true, true, false, false, false, true, true};
    // Paused is the one state that is active without uploading; starting and resuming count as
    // both.
    const bool uploading[] = {false, true, false, false, false, false, true, true};
    // The state number is the index into both arrays, so their order must follow the numbering of
    // the states.
    for (std::int32_t state = 0; state < 8; ++state) {
        EXPECT_EQ(KZUploadStateIsActive(state), active[state]) << state;
        EXPECT_EQ(KZUploadStateIsUploading(state), uploading[state]) << state;
        // Ended is expected to be the exact opposite of active, so no state may be both or
        // neither.
        EXPECT_EQ(KZUploadStateHasEnded(state), !active[state]) << state;
    }
}

}  // namespace
