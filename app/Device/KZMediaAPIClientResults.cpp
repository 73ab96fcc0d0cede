#include "app/Device/KZMediaAPIClientResults.h"

#include "app/Categories/NSString+KZ.h"

NSErrorPtr mediaAPIError(const std::string& domain, long code, const std::optional<std::string>& description) {
    ValueDictionary info;
    if (description) info[NSLocalizedDescriptionKey] = *description;
    return NSError::errorWithDomain(domain, code, info);
}

std::string mediaAPIBodyText(const NSData& body) {
    std::string text(body.begin(), body.end());
    return isValidUTF8(text) ? text : std::string();
}

int mediaAPIStatus(const NSHTTPURLResponsePtr& response) {
    return response ? response->statusCode() : 0;
}

std::string mediaAPIPathSegment(const std::string& identifier) {
    return URLEncodedString(identifier);
}

