/*
 * Turns the integer codes and bit masks that describe media into text, and converts containers to
 * families and orientations to degrees. Masks are described by walking a table of bits and joining
 * the names of those set, while single values are found by exact match in a table of pairs or by
 * position in a plain array. The tables are constant and private to these functions, which keep no
 * state between calls. Positions in the plain arrays must agree with the enum values in the
 * header, since nothing but the index links a number to its name.
 */
#include "app/AssetLibrary/KZMediaEnumerations.h"

#include <array>
#include <utility>

namespace {

using Bit = std::pair<std::int64_t, const char*>;

// The value is the position in the array. With 15 names, 14 gives the last one, and 15 gives
// nullopt.
template <std::size_t N>
std::optional<std::string> nameAt(const std::array<const char*, N>& names, std::int64_t value) {
    // Negative values must be refused before the cast to size_t, which would turn -1 into a huge
    // index.
    if (value < 0 || value >= static_cast<std::int64_t>(N)) return std::nullopt;
    return std::string(names[static_cast<std::size_t>(value)]);
}

// Compares whole values and does not test bits: in kLocations 19 finds "AppSandboxAny", but 3
// finds nothing although 1 and 2 are both listed.
template <std::size_t N>
std::optional<std::string> nameOf(const std::array<Bit, N>& table, std::int64_t value) {
    for (const auto& [v, name] : table) {
        if (v == value) return std::string(name);
    }
    return std::nullopt;
}

// The order of the text follows the table, whatever the size of the bits. Set bits without an
// entry are dropped silently, so a mask made only of those leaves the text as it was.
template <std::size_t N>
void appendSetBits(std::string& text, std::int64_t mask, const std::array<Bit, N>& ordered) {
    for (const auto& [bit, name] : ordered) {
        if (mask & bit) KZAppendStringToDescription(text, name);
    }
}

template <std::size_t N>
std::string codecDescription(std::int64_t mask, const std::array<Bit, N>& ordered) {
    // -1 has every bit set and must be caught first, or the text would list the whole table.
    if (mask == -1) return "Any";
    if (mask == 0) return "None";
    std::string text;
    appendSetBits(text, mask, ordered);
    // Empty when no set bit is in the table: 0x80000 as a video mask gives "", not "None".
    return text;
}

// Only the four low bits have names. 0x0F therefore lists all four, while "AnyAudio" needs the
// full byte 0xFF.
const std::array<Bit, 4> kAudioTypes{{{0x1, "Music"}, {0x2, "Podcast"}, {0x4, "AudioBook"}, {0x8, "AudioITunesU"}}};
const std::array<Bit, 8> kVideoTypes{{{0x100, "Movie"},
                                      {0x200, "TVShow"},
                                      {0x400, "VideoPodcast"},
                                      {0x800, "MusicVideo"},
                                      {0x1000, "VideoITunesU"},
                                      {0x2000, "VideoWeb"},
                                      {0x4000, "RecordedVideo"},
                                      {0x8000, "VideoUnclassified"}}};

// Matched as whole values. 19 is 16 + 2 + 1, and 16 has no entry of its own.
const std::array<Bit, 7> kLocations{{{0, "Unknown"},
                                     {1, "AppSandboxImports"},
                                     {2, "AppSandboxDownloads"},
                                     {4, "ITunes"},
                                     {8, "CameraRoll"},
                                     {19, "AppSandboxAny"},
                                     {255, "Any"}}};
const std::array<Bit, 9> kOrigins{{{0, "Unknown"},
                                   {1, "PC"},
                                   {2, "Facebook"},
                                   {4, "Web"},
                                   {8, "Hub"},
                                   {16, "CameraRoll"},
                                   {32, "FacebookLiked"},
                                   {64, "FacebookShared"},
                                   {255, "Any"}}};

// Indexed by KZContainerFileType. A new type needs an entry here, one in kContainerFamilies and a
// higher upper bound in KZContainerFamilyFromContainerFileType.
const std::array<const char*, 15> kContainerNames{"Unknown", "MP4",  "MOV", "DMF",   "AVI",  "MKV",    "FLV",    "MP3",
                                                  "MPEGTS",  "KD",   "WMV", "Other", "WEBM", "MPEGPS", "MPEGRAW"};
// The position is the container type and the number is its family: position 12 (WEBM) holds 3
// (Matroska), position 3 (DMF) holds 2 (AVI).
const std::array<std::int64_t, 15> kContainerFamilies{0, 1, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 3, 5, 5};
const std::array<const char*, 9> kFamilyNames{"Unknown", "ISOBase", "AVI",          "Matroska", "FlashLegacy",
                                              "MPEG",    "Kaldor",  "WindowsMedia", "Other"};

// Alphabetical order of the names, not the order of the bits.
const std::array<Bit, 19> kVideoCodecs{{{0x40000, "H263"}, {0x1, "H264"},    {0x20000, "MJPEG"}, {0x2000, "MP41"},
                                        {0x1000, "MP42"},  {0x800, "MP43"},  {0x8000, "MPEG1"},  {0x10000, "MPEG2"},
                                        {0x2, "MPEG4"},    {0x4000, "Other"}, {0x10, "TW"},      {0x20, "TW30"},
                                        {0x40, "TW40"},    {0x4, "VP6"},     {0x8, "VP8"},       {0x80, "WMV1"},
                                        {0x100, "WMV2"},   {0x200, "WMV3"},  {0x400, "WVC1"}}};
// The order here is the order in the text: 0x8012 is 0x8000 + 0x10 + 0x2 and reads
// "ADPCM,Tarvel,MP3".
const std::array<Bit, 16> kAudioCodecs{{{0x100, "161"},  {0x200, "162"},  {0x1, "AAC"},     {0x4, "AC3"},
                                        {0x8000, "ADPCM"}, {0x40, "Atrc"}, {0x10, "Tarvel"},  {0x800, "MP1"},
                                        {0x1000, "MP2"}, {0x2, "MP3"},    {0x4000, "Other"}, {0x2000, "PCM"},
                                        {0x8, "EW"},     {0x80, "Ewlf"},  {0x20, "Sipr"},    {0x400, "Vorbis"}}};

// The position is the profile number, so an entry put in the middle would rename all that follow
// it. 13 is the last H.264 name and 29 the last MPEG-4 one.
const std::array<const char*, 31> kVideoProfiles{
    "Unknown",
    "H264-Baseline",
    "H264-ConstrainedBaseline",
    "H264-Main",
    "H264-Extended",
    "H264-High",
    "H264-High10",
    "H264-High10Intra",
    "H264-High422",
    "H264-High422Intra",
    "H264-High444",
    "H264-High444Predictive",
    "H264-High444Intra",
    "H264-Cavlc444",
    "MPEG4-Simple",
    "MPEG4-SimpleScalable",
    "MPEG4-Core",
    "MPEG4-Main",
    "MPEG4-NBit",
    "MPEG4-ScalableTexture",
    "MPEG4-SimpleFaceAnimation",
    "MPEG4-BasicAnimatedTexture",
    "MPEG4-Hybrid",
    "MPEG4-AdvancedRealTime",
    "MPEG4-CoreScalable",
    "MPEG4-AdvancedCoding",
    "MPEG4-AdvancedCore",
    "MPEG4-AdvancedScalableTexture",
    "MPEG4-SimpleStudio",
    "MPEG4-AdvancedSimple",
    "Other",
};
const std::array<const char*, 10> kAudioProfiles{"Unknown", "AAC-Main", "AAC-Low", "AAC-SSR", "AAC-LTP",
                                                 "AAC-HE",  "AAC-HEV2", "AAC-LD",  "AAC-ELD", "Other"};
const std::array<const char*, 12> kSampleFormats{"Unknown",         "Unsigned8",       "Signed16",        "Signed32",
                                                 "Float",           "Double",          "Unsigned8Planar", "Signed16Planar",
                                                 "Signed32Planar",  "FloatPlanar",     "DoublePlanar",    "Other"};

}  // namespace

void KZAppendStringToDescription(std::string& description, const std::string& addition) {
    // The comma depends on the description alone, so an empty addition to a non-empty text leaves
    // a comma at the end.
    if (!description.empty()) description += ',';
    description += addition;
}

// Describes the low byte (audio), the second byte (video) and the photo bit in turn. 0x4101 splits
// into 0x1, 0x100 and 0x4000 and reads "Music,Movie,RecordedVideo". Unlike the codec texts, 0
// gives an empty string.
std::string KZMediaTypeDescription(std::int64_t mediaType) {
    if (mediaType == -1) return "Any";
    std::string text;
    // All eight bits must be set for the short name. 0xFE lacks one, so its named bits are listed
    // one by one.
    if ((mediaType & 0xFF) == 0xFF) {
        KZAppendStringToDescription(text, "AnyAudio");
    } else {
        appendSetBits(text, mediaType, kAudioTypes);
    }
    if ((mediaType & 0xFF00) == 0xFF00) {
        KZAppendStringToDescription(text, "AnyVideo");
    } else {
        appendSetBits(text, mediaType, kVideoTypes);
    }
    if (mediaType & 0x10000) KZAppendStringToDescription(text, "Photo");
    return text;
}

std::optional<std::string> KZMediaLocalFileLocationDescription(std::int64_t location) {
    return nameOf(kLocations, location);
}

std::optional<std::string> KZMediaLocalFileOriginDescription(std::int64_t origin) {
    return nameOf(kOrigins, origin);
}

std::optional<std::string> KZContainerFileTypeDescription(std::int64_t containerType) {
    return nameAt(kContainerNames, containerType);
}

std::int64_t KZContainerFamilyFromContainerFileType(std::int64_t containerType) {
    // 14 is the last position in kContainerFamilies, so this check also guards the index below.
    // Unknown types give the Unknown family, not null.
    if (containerType < 1 || containerType > 14) return KZContainerFamilyUnknown;
    return kContainerFamilies[static_cast<std::size_t>(containerType)];
}

std::optional<std::string> KZContainerFamilyDescription(std::int64_t family) {
    return nameAt(kFamilyNames, family);
}

std::string KZVideoCodecDescription(std::int64_t codecs) {
    return codecDescription(codecs, kVideoCodecs);
}

std::string KZAudioCodecDescription(std::int64_t codecs) {
    return codecDescription(codecs, kAudioCodecs);
}

std::optional<std::string> KZVideoProfileDescription(std::int64_t profile) {
    return nameAt(kVideoProfiles, profile);
}

std::optional<std::string> KZAudioProfileDescription(std::int64_t profile) {
    return nameAt(kAudioProfiles, profile);
}

std::optional<std::string> KZAudioSampleFormatDescription(std::int64_t format) {
    return nameAt(kSampleFormats, format);
}

int KZClockwiseDegreeRotationFromMediaVideoOrientation(std::int64_t orientation) {
    if (orientation < 1 || orientation > 4) return -1;
    // Orientation 3 gives (3 - 1) * 90 = 180.
    return static_cast<int>((orientation - 1) * 90);
}

std::int64_t KZMediaVideoOrientationFromClockwiseDegreeRotation(long long degrees) {
    long long angle = degrees % 360;
    // The remainder keeps the sign of the dividend in C++: -90 % 360 is -90, and adding 360 makes
    // it 270, which is Left.
    if (angle < 0) angle += 360;
    switch (angle) {
    case 0: return KZMediaVideoOrientationUp;
    case 90: return KZMediaVideoOrientationRight;
    case 180: return KZMediaVideoOrientationDown;
    case 270: return KZMediaVideoOrientationLeft;
    // Angles are not rounded to the nearest quarter turn, so 45 ends here. So does the -1 of the
    // reverse function, which becomes 359.
    default: return KZMediaVideoOrientationUnknown;
    }
}
