#pragma once

// How the steps of a chunked upload judge a failure answer (status 400 or more): retry after a delay,
// fail the step with an error of the "ZozOzivaz" domain, or (chunks only) move to the offset the
// receiver expects. Each step keeps its own failure history; the rules read and update it.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

inline constexpr const char* KZZozOzivazErrorDomain = "ZozOzivaz";

enum class KZZozOzivazStep { Init, Thumbnail, Chunk, Commit };

// What a step remembers of its earlier failure answers.
struct KZZozOzivazFailureHistory {
    std::int32_t lastHTTPError = 0;            // status of the previous failure answer, 0 at first
    std::int32_t sameConditionRetryCount = 0;  // chunks: repeats of the same status and has-offset
    bool hadOffset = false;                    // chunks: whether the previous failure answer had an offset
};

struct KZZozOzivazFailureDecision {
    enum class Action { Retry, Fail, CorrectOffset };
    Action action = Action::Retry;
    double retryDelay = 0;         // seconds, for Retry
    NSErrorPtr error;              // for Fail
    std::uint64_t offset = 0;      // the receiver's offset, for CorrectOffset
};

class KZZozOzivazFailureRules {
public:
    // The delay of a retried answer: its "Retry-After" in whole seconds when from 5 to 18,000, else 5.
    static double retryDelay(const std::optional<std::string>& retryAfter);

    // The "offset" of a failure answer's body when it is a JSON object holding one.
    static std::optional<std::uint64_t> answerOffset(const Value& json);

    // Judges one failure answer of a step and updates the step's history. `chunkOffset` is the chunk
    // step's offset; `answerOffset` the offset the answer carries (chunks only).
    static KZZozOzivazFailureDecision decide(KZZozOzivazStep step, KZZozOzivazFailureHistory& history,
                                             std::int32_t status, const std::optional<std::string>& retryAfter,
                                             std::optional<std::uint64_t> answerOffset = std::nullopt,
                                             std::uint64_t chunkOffset = 0);

    // A step error: the domain "ZozOzivaz", the code, the description; the no-storage reason on request.
    static NSErrorPtr error(const std::string& description, long code, bool noStorage = false);
    // The init answered below 400 without an upload id.
    static NSErrorPtr missingUploadIDError();
};
