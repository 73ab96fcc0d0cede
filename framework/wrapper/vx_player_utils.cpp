#include "framework/wrapper/vx_player_utils.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "framework/wrapper/vx_media_handler_protocols.h"
#include "framework/wrapper/vx_text.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_log.h"

namespace {

const char* const kEngineKey = "MirovoEngine";
const char* const kClaimedExtensions[] = {"kd", "kdvb", "tw", "ew", "wma", "wmv"};
const char* const kClaimedMimeTypes[] = {"video/quicktime", "application/vnd.tq-kaldor", "audio/vnd.tq-auvela",
                                         "audio/x-qj-auvela"};


bool IsClaimedExtension(const std::string& extension)
{
    return std::any_of(std::begin(kClaimedExtensions), std::end(kClaimedExtensions),
                       [&](const char* claimed) { return extension == claimed; });
}

bool ArrayHoldsString(const ValueArray& array, const std::string& text)
{
    return std::any_of(array.begin(), array.end(),
                       [&](const Value& entry) { return entry.isString() && *entry.asString() == text; });
}

// Every string of the arrays appended by getFromTypesOf.
bool ArraysHoldString(const ValueArray& arrays, const std::string& text)
{
    for (const Value& entry : arrays) {
        if (entry.isString() && *entry.asString() == text)
            return true;
        if (const ValueArray* inner = entry.asArray(); inner && ArrayHoldsString(*inner, text))
            return true;
    }
    return false;
}

ValueArray DocumentTypes()
{
    const Value types = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleDocumentTypes");
    return types.isArray() ? *types.asArray() : ValueArray{};
}

ValueArray StringArray(const Value& entry, const std::string& key)
{
    const Value& value = entry[key];
    return value.isArray() ? *value.asArray() : ValueArray{};
}

bool ArrayHoldsLowerString(const ValueArray& array, const std::string& lower)
{
    return std::any_of(array.begin(), array.end(),
                       [&](const Value& entry) { return entry.isString() && VXLowercased(*entry.asString()) == lower; });
}

}  // namespace

ValueArray VXPlayerUtils::getFromTypesOf(const std::string& typesKey, const std::string& arrayKey,
                                         const std::optional<std::string>& engine)
{
    ValueArray result;
    const Value types = NSBundle::mainBundle().objectForInfoDictionaryKey(typesKey);
    if (!types.isArray())
        return result;
    for (const Value& entry : *types.asArray()) {
        if (!entry.isDictionary())
            continue;
        if (engine && !ArrayHoldsString(StringArray(entry, kEngineKey), *engine))
            continue;
        const Value& array = entry[arrayKey];
        if (array.isArray())
            result.push_back(array);
    }
    return result;
}

std::optional<ValueArray> VXPlayerUtils::getFromDocumentTypeAtIndex(size_t index, const std::string& key)
{
    const ValueArray types = DocumentTypes();
    if (index >= types.size())
        return std::nullopt;
    return StringArray(types[index], key);
}

bool VXPlayerUtils::infoPlistForEngine(const std::string& engine, const VXMetaURL* metaURL)
{
    if (!metaURL)
        return false;
    const auto mimeType = metaURL->mimeType();
    if (mimeType && !mimeType->empty() && !isGenericMimeType(mimeType))
        return std::any_of(std::begin(kClaimedMimeTypes), std::end(kClaimedMimeTypes),
                           [&](const char* claimed) { return *mimeType == claimed; });
    const std::string extension = VXLowercased(metaURL->extension());
    if (IsClaimedExtension(extension))
        return true;
    NSLog("extension: %s is not supported yet!!", extension.c_str());
    const auto scheme = metaURL->scheme();
    if (!scheme || scheme->empty())
        return false;
    const std::string lowerScheme = VXLowercased(*scheme);
    if (lowerScheme == "http") {
        const std::string text = metaURL->absoluteString();
        const size_t found = text.find("mediaextension=");
        if (found != std::string::npos && IsClaimedExtension(text.substr(found + 15)))
            return true;
    }
    return ArraysHoldString(getFromTypesOf("CFBundleURLTypes", "CFBundleURLSchemes", engine), lowerScheme);
}

bool VXPlayerUtils::isGenericMimeType(const std::optional<std::string>& mimeType)
{
    return mimeType && (*mimeType == "application/octet-stream" || *mimeType == "text/plain");
}

std::optional<std::string> VXPlayerUtils::guessMIMETypeForURL(const std::optional<NSURL>& url, bool rigorousCheck)
{
    if (!url)
        return std::nullopt;
    const std::string extension = VXLowercased(url->pathExtension());
    const ValueArray types = DocumentTypes();
    if (extension != "html" && extension != "htm" && !rigorousCheck) {
        for (const Value& type : types)
            if (ArrayHoldsLowerString(StringArray(type, "CFBundleTypeExtensions"), extension))
                return std::nullopt;
    }
    std::optional<std::string> second;
    if (const size_t underscore = extension.find('_'); underscore != std::string::npos)
        second = extension.substr(0, underscore);
    for (const Value& type : types) {
        const ValueArray mimeTypes = StringArray(type, "CFBundleTypeMIMETypes");
        if (mimeTypes.empty() || !mimeTypes.front().isString())
            continue;
        const ValueArray extensions = StringArray(type, "CFBundleTypeExtensions");
        if (ArrayHoldsLowerString(extensions, extension) || (second && ArrayHoldsLowerString(extensions, *second)))
            return *mimeTypes.front().asString();
    }
    return std::nullopt;
}

std::shared_ptr<NSObject> VXPlayerUtils::openWith(const VXMetaURLPtr& metaURL, const std::shared_ptr<NSObject>& sender,
                                                  bool autoPlay, bool checkForDupe)
{
    if (!metaURL)
        return nullptr;
    VXMetaURLPtr item = metaURL;
    const auto mimeType = metaURL->mimeType();
    if (mimeType && !mimeType->empty()) {
        if (isGenericMimeType(mimeType)) {
            item = metaURL->copy();
            item->setMimeType(std::nullopt);
        }
    } else if (const auto guessed = guessMIMETypeForURL(metaURL->URL()); guessed && !guessed->empty()) {
        item = metaURL->copy();
        item->setMimeType(guessed);
    }
    std::shared_ptr<NSObject> opener = sender;
    while (opener) {
        auto* asOpener = dynamic_cast<VXOpenerProtocol*>(opener.get());
        if (asOpener && asOpener->canOpen(*item)) {
            auto* reopener = dynamic_cast<VXReOpenerProtocol*>(opener.get());
            if (checkForDupe && reopener && reopener->currentlyOpen() == item)
                return opener;
            std::shared_ptr<NSObject> opened = asOpener->openWith(item, opener);
            if (autoPlay && opened)
                if (auto* player = dynamic_cast<VXMediaHandlerProtocol*>(opened.get()))
                    player->play();
            return opened;
        }
        auto* child = dynamic_cast<VXParentProtocol*>(opener.get());
        opener = child ? child->parent() : nullptr;
    }
    return nullptr;
}

bool VXPlayerUtils::isMediaContentFileAtPath(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    file.read(magic, 4);
    const std::streamsize read = file.gcount();
    if (read >= 3 && std::string(magic, 3) == ".ew")
        return true;
    return read == 4 && (std::string(magic, 4) == ".KDF" || std::string(magic, 4) == ".KDS");
}

std::optional<ValueDictionary> VXPlayerUtils::extractRadioDetailsFromClipInfoTitle(
    const std::optional<std::string>& title)
{
    if (!title || VXLowercased(title->substr(0, 9)) != "clipinfo:")
        return std::nullopt;
    ValueDictionary details;
    const std::string rest = title->substr(9);
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t bar = rest.find('|', start);
        const std::string field = rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        const size_t equals = field.find('=');
        if (equals != std::string::npos) {
            std::string name = field.substr(0, equals);
            std::string value = field.substr(equals + 1);
            name.erase(0, name.find_first_not_of(" \t\r\n"));
            value.erase(0, std::min(value.find_first_not_of(" \t\r\n"), value.size()));
            if (!name.empty() && !value.empty()) {
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return std::toupper(c); });
                details[name] = Value(value);
            }
        }
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return details;
}

bool VXPlayerUtils::isExternalHurlTarget(const std::string& target)
{
    return target == "_osdefaultbrowser" || target == "_kzexternal" || target == "_exweb";
}
