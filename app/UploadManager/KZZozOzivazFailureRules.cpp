/*
 * Turns a failure answer's status, Retry-After and offset into a decision to retry, fail or move
 * to another offset. decide() hands the answer to the table of its step, which compares it with
 * the history of earlier answers, and only then writes the answer into that history. The caller
 * must therefore keep one history per step and pass the answers in the order they came.
 */
#include "app/UploadManager/KZZozOzivazFailureRules.h"

#include <charconv>

#include "app/UploadManager/KZUploadProtocol.h"

namespace {

constexpr const char* kTwice = "Received same HTTP error twice - failing";
constexpr const char* kThreeTimes = "Received same HTTP error three times - failing";

using Decision = KZZozOzivazFailureDecision;

Decision retry(const std::optional<std::string>& retryAfter) {
    return {Decision::Action::Retry, KZZozOzivazFailureRules::retryDelay(retryAfter), nullptr, 0};
}

// The HTTP status doubles as the error code; noStorage adds the reason entry and is set for 507
// only.
Decision fail(const std::string& description, std::int32_t status, bool noStorage = false) {
    return {Decision::Action::Fail, 0, KZZozOzivazFailureRules::error(description, status, noStorage), 0};
}

// Init and thumbnail share one table; only their texts differ.
Decision decideSingle(KZZozOzivazStep step, const KZZozOzivazFailureHistory& history, std::int32_t status,
                      const std::optional<std::string>& retryAfter) {
    const bool init = step == KZZozOzivazStep::Init;
    if (status == 507)
        return fail(init ? "Unable to obtain upload id - insufficient space"
                         : "Unable to upload thumbnail - insufficient space",
                    status, true);
    // The history starts at 0, which no failure status equals, so a first answer cannot count as a
    // repeat. 429 has no exemption here: a second one in a row fails the step.
    if (status == history.lastHTTPError) return fail(kTwice, status);
    if (status == 406) return fail(init ? "Upload init failed" : "Thunbnail upload failed", status);
    return retry(retryAfter);
}

Decision decideCommit(const KZZozOzivazFailureHistory& history, std::int32_t status,
                      const std::optional<std::string>& retryAfter) {
    if (status == 406 || status == 415 || status == 470) return fail("Commit failed", status);
    if (status == 507) return fail("Unable to upload chunk - insufficient space", status, true);
    // Tested before the repeat check, so 429 may come any number of times. It still becomes the
    // last status: after 500, 429, 500 the second 500 is retried, and only another 500 right after
    // it fails.
    if (status == 429) return retry(retryAfter);
    if (status == history.lastHTTPError) return fail(kTwice, status);
    return retry(retryAfter);
}

Decision decideChunk(const KZZozOzivazFailureHistory& history, std::int32_t status,
                     const std::optional<std::string>& retryAfter, std::optional<std::uint64_t> answerOffset,
                     std::uint64_t chunkOffset) {
    // Repeats counted up to the previous answer; the present one is not yet included. For three
    // 500s in a row c is 0, 0 and 1, so the third one fails.
    const int c = history.sameConditionRetryCount;
    if (status == 400 || status == 503) {
        // An offset that differs from the chunk's own is no repeat to be counted but a correction,
        // so it is tested before the retry limits.
        if (answerOffset && *answerOffset != chunkOffset) return {Decision::Action::CorrectOffset, 0, nullptr, *answerOffset};
        // hadOffset describes the previous answer, not this one. Four 400s carrying the chunk's
        // own offset see c as 0, 0, 1 and 2, so the fourth fails.
        if (history.hadOffset) return c >= 2 ? fail(kThreeTimes, status) : retry(retryAfter);
        return c >= 1 ? fail(kTwice, status) : retry(retryAfter);
    }
    if (status == 406) return fail("Chunk upload failed", status);
    if (status == 507) return fail("Unable to upload chunk - insufficient space", status, true);
    if (status == 429) return retry(retryAfter);
    return c >= 1 ? fail(kTwice, status) : retry(retryAfter);
}

}  // namespace

double KZZozOzivazFailureRules::retryDelay(const std::optional<std::string>& retryAfter) {
    if (!retryAfter) return 5;
    long long seconds = 0;
    const char* begin = retryAfter->data();
    const char* end = begin + retryAfter->size();
    while (begin != end && *begin == ' ') ++begin;
    // from_chars skips no blanks itself, hence the loop above. Text without leading digits, such
    // as an HTTP date, and numbers too large for long long give the default of 5.
    if (std::from_chars(begin, end, seconds).ec != std::errc{}) return 5;
    // Values out of range fall back to 5 and are not clamped: "18001" gives 5, not 18000.
    return seconds >= 5 && seconds <= 18000 ? static_cast<double>(seconds) : 5;
}

std::optional<std::uint64_t> KZZozOzivazFailureRules::answerOffset(const Value& json) {
    const Value& offset = json["offset"];
    if (!json.isDictionary() || !offset.isNumber()) return std::nullopt;
    const std::int64_t value = offset.integerValue();
    // Rejected before the cast, which would turn a negative offset into a huge one. Zero is a
    // valid offset.
    if (value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

KZZozOzivazFailureDecision KZZozOzivazFailureRules::decide(KZZozOzivazStep step, KZZozOzivazFailureHistory& history,
                                                          std::int32_t status,
                                                          const std::optional<std::string>& retryAfter,
                                                          std::optional<std::uint64_t> answerOffset,
                                                          std::uint64_t chunkOffset) {
    KZZozOzivazFailureDecision decision;
    switch (step) {
    case KZZozOzivazStep::Init:
    case KZZozOzivazStep::Thumbnail:
        decision = decideSingle(step, history, status, retryAfter);
        break;
    case KZZozOzivazStep::Commit:
        decision = decideCommit(history, status, retryAfter);
        break;
    case KZZozOzivazStep::Chunk: {
        decision = decideChunk(history, status, retryAfter, answerOffset, chunkOffset);
        const bool hasOffset = answerOffset.has_value();
        const bool same = status == history.lastHTTPError && hasOffset == history.hadOffset;
        // Must follow decideChunk, which judges by the old count. A new status, or an offset
        // appearing or vanishing, sets the count back to 0.
        history.sameConditionRetryCount = same ? history.sameConditionRetryCount + 1 : 0;
        history.hadOffset = hasOffset;
        break;
    }
    }
    // Written last, because the tables compare the status with that of the previous answer.
    history.lastHTTPError = status;
    return decision;
}

NSErrorPtr KZZozOzivazFailureRules::error(const std::string& description, long code, bool noStorage) {
    ValueDictionary info{{NSLocalizedDescriptionKey, description}};
    if (noStorage) info[KZUploadErrorInfoReasonKey] = KZUploadErrorInfoReasonNoStorage;
    return NSError::errorWithDomain(KZZozOzivazErrorDomain, code, std::move(info));
}

NSErrorPtr KZZozOzivazFailureRules::missingUploadIDError() {
    // The code -1 cannot be confused with an HTTP status, which the other step errors carry.
    return error("Upload ID not obtained by the server. (Empty string returned for upload ID)", -1);
}
