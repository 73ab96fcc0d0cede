/*
 * Keeps a playable item as a dictionary of properties and gives typed access to it. Reads go
 * through objectForKey() and writes through setObject(), with stringForKey() and setString()
 * between them for text, so type checks happen on reading and a missing or mistyped value gives an
 * empty answer or a zero. The URL is stored as text and parsed again on each request, which keeps
 * its parts in step with the text. The stop time and track share one nested dictionary, so setting
 * either rewrites both. Archives and stored lists carry the same dictionary, and reading them back
 * builds new items from it.
 */
#include "framework/wrapper/vx_meta_url.h"

#include <cstdio>

#include "framework/wrapper/vx_media_handler_class.h"
#include "framework/wrapper/vx_player_utils.h"

namespace {

// Leaves the URL key out for empty text, so URLString() answers none and not an empty string. A
// MIME type that is given but empty is still stored.
ValueDictionary PropertiesFor(const std::string& text, const std::optional<std::string>& mimeType)
{
    ValueDictionary properties;
    if (!text.empty())
        properties[kMetaURLURLKey] = Value(text);
    if (mimeType)
        properties[kMetaURLMIMETypeKey] = Value(*mimeType);
    return properties;
}

}  // namespace

VXMetaURLPtr VXMetaURL::metaURLWithURL(const std::optional<NSURL>& url)
{
    return metaURLWithURL(url, std::nullopt);
}

VXMetaURLPtr VXMetaURL::metaURLWithURL(const std::optional<NSURL>& url, const std::optional<std::string>& mimeType)
{
    // No URL turns into empty text and so into an item without a URL key, whose absoluteString()
    // is empty. The caller gets an item either way, not a null pointer.
    return initWithURLString(url ? url->absoluteString() : std::string(), mimeType);
}

VXMetaURLPtr VXMetaURL::initWithURLString(const std::string& text, const std::optional<std::string>& mimeType)
{
    return std::make_shared<VXMetaURL>(PropertiesFor(text, mimeType));
}

VXMetaURLPtr VXMetaURL::initWithProperties(const ValueDictionary& properties)
{
    return std::make_shared<VXMetaURL>(properties);
}

VXMetaURLPtr VXMetaURL::initWithCoder(const NSCoder& coder)
{
    const Value& properties = coder.decodeObjectForKey("properties");
    // An archive whose entry is not a dictionary yields an item with no properties, so decoding
    // doesn't fail towards the caller.
    return std::make_shared<VXMetaURL>(properties.isDictionary() ? *properties.asDictionary() : ValueDictionary{});
}

void VXMetaURL::encodeWithCoder(NSCoder& coder) const
{
    coder.encodeObject(Value(mProperties), "properties");
}

VXMetaURLPtr VXMetaURL::copy() const
{
    // The new item gets its own dictionary, so setting or removing a key on one leaves the other
    // as it was.
    return std::make_shared<VXMetaURL>(mProperties);
}

std::string VXMetaURL::description() const
{
    // A 64-bit pointer printed as 0x and 16 digits takes 18 characters and the closing zero, well
    // within 32.
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<VXMetaURL ") + address + ">{title=\"" + title() + "\" URL=\"" + URLString().value_or("(null)") +
           "\"}";
}

Value VXMetaURL::objectForKey(const std::string& key) const
{
    // Uses find() and not operator[], which would add the missing key and can't be called on a
    // const dictionary.
    const auto it = mProperties.find(key);
    return it == mProperties.end() ? Value() : it->second;
}

void VXMetaURL::setObject(const Value& value, const std::string& key)
{
    if (key.empty())
        return;
    // The setters taking an optional rely on this: they pass a none value to clear their key, and
    // a later read finds nothing.
    if (value.isNone())
        mProperties.erase(key);
    else
        mProperties[key] = value;
}

std::optional<std::string> VXMetaURL::stringForKey(const std::string& key) const
{
    // The local value must stay alive while text points into it. A value of another type is not
    // converted: a number stored under the title key reads as no title.
    const Value value = objectForKey(key);
    if (const std::string* text = value.asString())
        return *text;
    return std::nullopt;
}

void VXMetaURL::setString(const std::optional<std::string>& text, const std::string& key)
{
    // Only a missing text clears the key; an empty string is stored as an empty string.
    setObject(text ? Value(*text) : Value(), key);
}

std::optional<std::string> VXMetaURL::URLString() const { return stringForKey(kMetaURLURLKey); }
void VXMetaURL::setURLString(const std::optional<std::string>& text) { setString(text, kMetaURLURLKey); }

std::optional<NSURL> VXMetaURL::URL() const
{
    const auto text = URLString();
    if (!text)
        return std::nullopt;
    // Text that doesn't parse answers none here, although URLString() still returns it.
    NSURL url = NSURL::URLWithString(*text);
    if (url.isNull())
        return std::nullopt;
    return url;
}

void VXMetaURL::setURL(const std::optional<NSURL>& url)
{
    // A null URL object is treated like no URL, so both remove the key.
    setString(url && !url->isNull() ? std::optional<std::string>(url->absoluteString()) : std::nullopt,
              kMetaURLURLKey);
}

std::string VXMetaURL::absoluteString() const
{
    if (const auto url = URL())
        return url->absoluteString();
    // Falls back to the raw text when it can't be parsed, so callers still see what was stored.
    return URLString().value_or("");
}

std::optional<std::string> VXMetaURL::scheme() const
{
    const auto url = URL();
    return url ? std::optional<std::string>(url->scheme()) : std::nullopt;
}

std::optional<std::string> VXMetaURL::host() const
{
    const auto url = URL();
    return url ? std::optional<std::string>(url->host()) : std::nullopt;
}

std::optional<std::string> VXMetaURL::path() const
{
    const auto url = URL();
    return url ? std::optional<std::string>(url->path()) : std::nullopt;
}

std::string VXMetaURL::extension() const
{
    const auto url = URL();
    return url ? url->pathExtension() : std::string();
}

bool VXMetaURL::isFileURL() const
{
    const auto url = URL();
    return url && url->isFileURL();
}

// A missing title and an empty one both read as an empty string; code that must tell them apart
// has to use objectForKey().
std::string VXMetaURL::title() const { return stringForKey(kMetaURLTitleKey).value_or(""); }
void VXMetaURL::setTitle(const std::optional<std::string>& title) { setString(title, kMetaURLTitleKey); }
std::optional<std::string> VXMetaURL::mimeType() const { return stringForKey(kMetaURLMIMETypeKey); }
void VXMetaURL::setMimeType(const std::optional<std::string>& mimeType) { setString(mimeType, kMetaURLMIMETypeKey); }
std::optional<std::string> VXMetaURL::lastOpenedTitle() const { return stringForKey(kMetaURLLastOpenedTitleKey); }
void VXMetaURL::setLastOpenedTitle(const std::optional<std::string>& title)
{
    setString(title, kMetaURLLastOpenedTitleKey);
}

std::optional<NSURL> VXMetaURL::lastOpenedURL() const
{
    const auto text = stringForKey(kMetaURLLastOpenedURLKey);
    if (!text)
        return std::nullopt;
    NSURL url = NSURL::URLWithString(*text);
    return url.isNull() ? std::nullopt : std::optional<NSURL>(url);
}

void VXMetaURL::setLastOpenedURL(const std::optional<NSURL>& url)
{
    setString(url && !url->isNull() ? std::optional<std::string>(url->absoluteString()) : std::nullopt,
              kMetaURLLastOpenedURLKey);
}

const VXMediaHandlerClass* VXMetaURL::mediaHandlerClass() const
{
    const auto name = stringForKey(kMetaURLMediaHandlerClassKey);
    return name ? VXRegisteredMediaHandlerClassNamed(*name) : nullptr;
}

void VXMetaURL::setMediaHandlerClass(const VXMediaHandlerClass* handlerClass)
{
    // Stores the class by name, since a pointer would mean nothing in an archive read by a later
    // run. The name is looked up again on each read.
    setString(handlerClass ? std::optional<std::string>(handlerClass->name) : std::nullopt,
              kMetaURLMediaHandlerClassKey);
}

double VXMetaURL::duration() const
{
    const Value value = objectForKey(kMetaURLDurationKey);
    // Zero stands for a missing or non-numeric duration as well as for a stored zero.
    return value.isNumber() ? value.doubleValue() : 0;
}

void VXMetaURL::setDuration(double seconds) { setObject(Value(seconds), kMetaURLDurationKey); }

bool VXMetaURL::didPlayThisShuffleIteration() const
{
    const auto text = stringForKey(kMetaURLDidPlayThisShuffleIteration);
    // The flag is kept as text, and text that doesn't start with a number reads as false.
    return text && std::atoi(text->c_str()) != 0;
}

void VXMetaURL::setDidPlayThisShuffleIteration(bool played)
{
    setObject(Value(played ? "1" : "0"), kMetaURLDidPlayThisShuffleIteration);
}

double VXMetaURL::lastStoppedAtTime() const
{
    const Value stopped = stoppedAt();
    // Both the dictionary and the entry in it are checked, because the stored value may come from
    // an archive or a caller and have any shape.
    return stopped.isDictionary() && stopped[kMetaURLStoppedAtTimeKey].isNumber()
               ? stopped[kMetaURLStoppedAtTimeKey].doubleValue()
               : 0;
}

uint16_t VXMetaURL::lastOpenedIndex() const
{
    const Value stopped = stoppedAt();
    // The cast keeps the low 16 bits, so a stored 65537 reads as 1.
    return stopped.isDictionary() && stopped[kMetaURLStoppedAtTrackKey].isNumber()
               ? static_cast<uint16_t>(stopped[kMetaURLStoppedAtTrackKey].integerValue())
               : 0;
}

void VXMetaURL::setLastStoppedAtTime(double seconds)
{
    // The nested dictionary is replaced whole, so the track is read from the old one first and
    // carried over. With nothing stored before, 42.5 gives time 42.5 and track 0.
    setStoppedAt(Value(ValueDictionary{{kMetaURLStoppedAtTimeKey, Value(seconds)},
                                       {kMetaURLStoppedAtTrackKey, Value(static_cast<int>(lastOpenedIndex()))}}));
}

void VXMetaURL::setLastOpenedIndex(uint16_t index)
{
    // The mirror case: after a time of 42.5, index 3 leaves time 42.5 and track 3. Any further key
    // in the old dictionary is dropped.
    setStoppedAt(Value(ValueDictionary{{kMetaURLStoppedAtTimeKey, Value(lastStoppedAtTime())},
                                       {kMetaURLStoppedAtTrackKey, Value(static_cast<int>(index))}}));
}

bool VXMetaURL::loadIconInfo()
{
    // False means that nothing was added, either because the item already has icon info or because
    // none was found. True is returned only when this call stored some.
    if (!iconInfo().isNone())
        return false;
    const Value info = VXPlayerUtils::iconInfoForMetaURL(*this);
    if (info.isNone())
        return false;
    setIconInfo(info);
    return true;
}

VXMetaURLArray VXMetaURL::metaURLArrayWithArrayOfProperties(const ValueArray& array)
{
    VXMetaURLArray items;
    for (const Value& entry : array)
        items.push_back(initWithProperties(entry.isDictionary() ? *entry.asDictionary() : ValueDictionary{}));
    return items;
}

ValueArray VXMetaURL::arrayOfPropertiesWithMetaURLArray(const VXMetaURLArray& items)
{
    ValueArray array;
    // Each pointer is followed unchecked, so the list must hold no null items.
    for (const VXMetaURLPtr& item : items)
        array.push_back(Value(item->properties()));
    return array;
}
