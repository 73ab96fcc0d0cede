// VXMetaURL: one playable item of the player wrapper, a URL and an open set of properties kept in
// one dictionary (so it archives and stores as a property list). Equality is identity. It also
// reads and writes the M3U, PLS and ewm list texts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_coder.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// Declared only by name, which is enough for the pointers below and spares users of this header
// the full definition.
struct VXMediaHandlerClass;

// These strings are the stored format: they end up in archives and saved lists. Changing one makes
// values saved under the old string unreadable, though the code still builds.
inline const char* const kMetaURLURLKey = "url";
inline const char* const kMetaURLTitleKey = "title";
inline const char* const kMetaURLMIMETypeKey = "mimetype";
inline const char* const kMetaURLAliasKey = "alias";
inline const char* const kMetaURLLastUsedKey = "lastused";
inline const char* const kMetaURLIconInfoKey = "iconinfo";
inline const char* const kMetaURLPresDataKey = "presentationdata";
inline const char* const kMetaURLVideoSettingsKey = "videosettings";
inline const char* const kMetaURLDurationKey = "duration";
inline const char* const kMetaURLStoppedAtDictKey = "stoppedat2";
// This key and the track key belong inside the nested stop position dictionary, not beside the
// other properties of the item.
inline const char* const kMetaURLStoppedAtTimeKey = "time";
inline const char* const kMetaURLStoppedAtTrackKey = "track";
inline const char* const kMetaURLLastOpenedTitleKey = "lasttitle";
inline const char* const kMetaURLLastOpenedURLKey = "lasturl";
inline const char* const kMetaURLMediaHandlerClassKey = "mediahandlerclass";
inline const char* const kMetaURLLastError = "lasterror";
inline const char* const kMetaURLLastErrMsg = "lasterrmsg";
inline const char* const kMetaURLDidPlayThisShuffleIteration = "didplayshuffle";

// Lists hold shared pointers, so copying a list copies no items, and a change made through one
// list shows in every other that holds the same item.
class VXMetaURL;
using VXMetaURLPtr = std::shared_ptr<VXMetaURL>;
using VXMetaURLArray = std::vector<VXMetaURLPtr>;

// Nothing parsed is cached beside the dictionary, so a setter takes effect for every getter at
// once. There is no lock, so callers sharing an item between threads must take turns themselves.
class VXMetaURL : public NSObject {
public:
    static VXMetaURLPtr metaURLWithURL(const std::optional<NSURL>& url);
    static VXMetaURLPtr metaURLWithURL(const std::optional<NSURL>& url, const std::optional<std::string>& mimeType);
    // Static like the other init methods: it makes a new item and changes no existing one. The
    // text is stored without being parsed, so a bad URL shows up only when URL() answers none.
    static VXMetaURLPtr initWithURLString(const std::string& text,
                                          const std::optional<std::string>& mimeType = std::nullopt);
    // The dictionary is taken as it is, with unknown keys kept and types unchecked.
    static VXMetaURLPtr initWithProperties(const ValueDictionary& properties);
    static VXMetaURLPtr initWithCoder(const NSCoder& coder);
    void encodeWithCoder(NSCoder& coder) const;
    VXMetaURLPtr copy() const;
    std::string description() const override;

    // Refers to the live dictionary, so it follows later setters and is valid only as long as the
    // item; copy it to keep a snapshot.
    const ValueDictionary& properties() const { return mProperties; }
    Value objectForKey(const std::string& key) const;
    // A none value removes the key; an empty key is ignored.
    void setObject(const Value& value, const std::string& key);

    std::optional<std::string> URLString() const;
    void setURLString(const std::optional<std::string>& text);
    std::optional<NSURL> URL() const;
    void setURL(const std::optional<NSURL>& url);
    std::string absoluteString() const;
    // None when there is no URL or it doesn't parse; the same goes for the host and the path.
    std::optional<std::string> scheme() const;
    std::optional<std::string> host() const;
    std::optional<std::string> path() const;
    // The path extension; empty when there is none.
    std::string extension() const;
    bool isFileURL() const;

    std::string title() const;
    void setTitle(const std::optional<std::string>& title);
    std::string author() const { return {}; }
    std::string copyright() const { return {}; }
    std::optional<NSURL> contextURL() const { return std::nullopt; }
    std::optional<std::string> mimeType() const;
    void setMimeType(const std::optional<std::string>& mimeType);
    // The accessors that deal in a plain Value pass it through unchecked: a missing key gives a
    // none value, and setting a none value removes the key.
    Value presentationData() const { return objectForKey(kMetaURLPresDataKey); }
    void setPresentationData(const Value& value) { setObject(value, kMetaURLPresDataKey); }
    Value alias() const { return objectForKey(kMetaURLAliasKey); }
    void setAlias(const Value& value) { setObject(value, kMetaURLAliasKey); }
    Value iconInfo() const { return objectForKey(kMetaURLIconInfoKey); }
    void setIconInfo(const Value& value) { setObject(value, kMetaURLIconInfoKey); }
    Value videoSettings() const { return objectForKey(kMetaURLVideoSettingsKey); }
    void setVideoSettings(const Value& value) { setObject(value, kMetaURLVideoSettingsKey); }
    Value lastUsed() const { return objectForKey(kMetaURLLastUsedKey); }
    void setLastUsed(const Value& value) { setObject(value, kMetaURLLastUsedKey); }
    std::optional<std::string> lastOpenedTitle() const;
    void setLastOpenedTitle(const std::optional<std::string>& title);
    Value lastError() const { return objectForKey(kMetaURLLastError); }
    void setLastError(const Value& value) { setObject(value, kMetaURLLastError); }
    Value lastErrMsg() const { return objectForKey(kMetaURLLastErrMsg); }
    void setLastErrMsg(const Value& value) { setObject(value, kMetaURLLastErrMsg); }
    std::optional<NSURL> lastOpenedURL() const;
    void setLastOpenedURL(const std::optional<NSURL>& url);
    // Only the classes registered with the media handler base resolve; any other name is none.
    const VXMediaHandlerClass* mediaHandlerClass() const;
    void setMediaHandlerClass(const VXMediaHandlerClass* handlerClass);
    double duration() const;
    void setDuration(double seconds);
    bool didPlayThisShuffleIteration() const;
    void setDidPlayThisShuffleIteration(bool played);
    Value stoppedAt() const { return objectForKey(kMetaURLStoppedAtDictKey); }
    // Replaces time and track together. To change one and keep the other, use
    // setLastStoppedAtTime() or setLastOpenedIndex().
    void setStoppedAt(const Value& value) { setObject(value, kMetaURLStoppedAtDictKey); }
    double lastStoppedAtTime() const;
    uint16_t lastOpenedIndex() const;
    void setLastStoppedAtTime(double seconds);
    void setLastOpenedIndex(uint16_t index);
    bool loadIconInfo();

    static VXMetaURLArray metaURLArrayWithArrayOfProperties(const ValueArray& array);
    // The inverse of metaURLArrayWithArrayOfProperties(): the pair takes a list to plain
    // dictionaries and back. The items read back are new ones, equal in properties but not in
    // identity.
    static ValueArray arrayOfPropertiesWithMetaURLArray(const VXMetaURLArray& items);
    // Writes a file URL as a plain path, and whole seconds as the length, with -1 for 0.4 seconds.
    // The PLS writer does the same, while the ewm writer puts out the URLs alone, so titles and
    // durations are lost there.
    static std::string stringWithM3UForMetaURLArray(const VXMetaURLArray& items);
    static std::string stringWithPLSForMetaURLArray(const VXMetaURLArray& items);
    static std::string stringWithEWMForMetaURLArray(const VXMetaURLArray& items);
    static std::optional<VXMetaURLArray> arrayOfMetaURLsWithM3UString(const std::optional<std::string>& text,
                                                                      const std::string& path);
    // The entry count in the text is needed: without it the result is an empty list, even when the
    // text has File lines.
    static std::optional<VXMetaURLArray> arrayOfMetaURLsWithPLSString(const std::optional<std::string>& text,
                                                                      const std::string& path);
    static std::optional<VXMetaURLArray> arrayOfMetaURLsWithEWMString(const std::optional<std::string>& text,
                                                                      const std::string& path);

    // Public because std::make_shared must be able to call it. The dictionary comes by value and
    // is moved in, so a caller's own copy is untouched.
    explicit VXMetaURL(ValueDictionary properties) : mProperties(std::move(properties)) {}

private:
    // Answers none for a missing key and for a value that isn't text.
    std::optional<std::string> stringForKey(const std::string& key) const;
    void setString(const std::optional<std::string>& text, const std::string& key);

    // The item's entire state. setObject() never puts a none value in it, but a dictionary handed
    // to the constructor is not filtered.
    ValueDictionary mProperties;
};
