#pragma once

// What the media-API endpoints share in reading answers and making errors.

#include <optional>
#include <string>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url_request.h"
#include "platform/foundation/value.h"

// An error with the domain, the code and, when given, the description.
NSErrorPtr mediaAPIError(const std::string& domain, long code, const std::optional<std::string>& description = std::nullopt);
// The body as UTF-8 text; empty when there is none or it is not well-formed UTF-8.
std::string mediaAPIBodyText(const NSData& body);
// The answer's status; 0 without an answer.
int mediaAPIStatus(const NSHTTPURLResponsePtr& response);
// An identifier as one path segment: every character that could end the segment or start a query is escaped.
std::string mediaAPIPathSegment(const std::string& identifier);
// Runs the block later on the queue, when there is a block.
template <class Block, class... Args>
void mediaAPIDeliver(const DispatchQueuePtr& queue, const Block& block, Args... args) {
    if (!block) return;
    queue->async([block, args...] { block(args...); });
}
