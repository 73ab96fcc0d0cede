// Which URLs an engine of the app claims (from the "MirovoEngine" lists of the app's information
// dictionary), MIME guesses, opening meta URLs through a chain of openers, and the "clipinfo:"
// titles of radio streams. Class operations only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/wrapper/vx_meta_url.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

class VXPlayerUtils {
public:
    VXPlayerUtils() = delete;

    static bool infoPlistForEngine(const std::string& engine, const VXMetaURL* metaURL);
    // The arrays under the array key of every entry of the types key that names the engine (every
    // entry when none is given), appended in order.
    static ValueArray getFromTypesOf(const std::string& typesKey, const std::string& arrayKey,
                                     const std::optional<std::string>& engine);
    static std::optional<ValueArray> getFromDocumentTypeAtIndex(size_t index, const std::string& key);
    static bool isGenericMimeType(const std::optional<std::string>& mimeType);
    static std::optional<std::string> guessMIMETypeForURL(const std::optional<NSURL>& url, bool rigorousCheck = false);
    static std::shared_ptr<NSObject> openWith(const VXMetaURLPtr& metaURL, const std::shared_ptr<NSObject>& sender,
                                              bool autoPlay, bool checkForDupe = false);
    static std::shared_ptr<NSObject> reopenWith(const VXMetaURLPtr&, const std::shared_ptr<NSObject>&, bool)
    {
        return nullptr;
    }
    static Value getPresentationDataForURL(const NSURL&) { return Value(); }
    static Value iconInfoForMetaURL(const VXMetaURL&) { return Value(); }
    static void openExternallyWith(const VXMetaURL&) {}
    static bool isMediaContentFileAtPath(const std::string& path);
    static std::optional<ValueDictionary> extractRadioDetailsFromClipInfoTitle(const std::optional<std::string>& title);
    static bool isExternalHurlTarget(const std::string& target);
};
