/*
 * Defines the numbers that stand for media kinds, file places, containers, codecs and
 * orientations, and declares the functions that name or convert them. Media types and codecs are
 * bit masks, to be combined with | and tested with &, while container types, families, profiles
 * and sample formats are plain numbers that index name tables. The functions take std::int64_t and
 * not the enums, so that combined masks and out-of-range numbers can be passed; each has a defined
 * answer for values it does not know.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Kinds, places, containers, codecs and stream formats of media, and the texts that name them.

enum KZMediaType : std::int64_t {
    KZMediaTypeMusic = 0x1,
    KZMediaTypePodcast = 0x2,
    KZMediaTypeAudioBook = 0x4,
    KZMediaTypeAudioITunesU = 0x8,
    // Covers the whole low byte, including the bits 0x10 to 0x80 that have no enumerator here.
    KZMediaTypeAnyAudio = 0xFF,
    KZMediaTypeMovie = 0x100,
    KZMediaTypeTVShow = 0x200,
    KZMediaTypeVideoPodcast = 0x400,
    KZMediaTypeMusicVideo = 0x800,
    KZMediaTypeVideoITunesU = 0x1000,
    KZMediaTypeVideoWeb = 0x2000,
    KZMediaTypeRecordedVideo = 0x4000,
    KZMediaTypeVideoUnclassified = 0x8000,
    // Exactly the eight video bits from 0x100 to 0x8000 together.
    KZMediaTypeAnyVideo = 0xFF00,
    KZMediaTypePhoto = 0x10000,
    // All 64 bits are set, so & with any non-zero mask is non-zero.
    KZMediaTypeAny = -1,
};

// The values can be tested as bits, as KZMediaItem does, but the description function matches them
// whole.
enum KZMediaLocalFileLocation : std::int64_t {
    KZMediaLocalFileLocationUnknown = 0,
    KZMediaLocalFileLocationAppSandboxImports = 1,
    KZMediaLocalFileLocationAppSandboxDownloads = 2,
    KZMediaLocalFileLocationITunes = 4,
    KZMediaLocalFileLocationCameraRoll = 8,
    // 16 + 2 + 1: both sandbox places and a further bit without an enumerator. It shares no bit
    // with ITunes (4) or CameraRoll (8).
    KZMediaLocalFileLocationAppSandboxAny = 19,
    KZMediaLocalFileLocationAny = 255,
};

// Not interchangeable with the locations: CameraRoll is 16 here and 8 there.
enum KZMediaLocalFileOrigin : std::int64_t {
    KZMediaLocalFileOriginUnknown = 0,
    KZMediaLocalFileOriginPC = 1,
    KZMediaLocalFileOriginFacebook = 2,
    KZMediaLocalFileOriginWeb = 4,
    KZMediaLocalFileOriginHub = 8,
    KZMediaLocalFileOriginCameraRoll = 16,
    KZMediaLocalFileOriginFacebookLiked = 32,
    KZMediaLocalFileOriginFacebookShared = 64,
    KZMediaLocalFileOriginAny = 255,
};

// Consecutive numbers, not bits, so compare them with ==. They index the name and family tables,
// so renumbering one means moving its table entries too.
enum KZContainerFileType : std::int64_t {
    KZContainerFileTypeUnknown = 0,
    KZContainerFileTypeMP4 = 1,
    KZContainerFileTypeMOV = 2,
    KZContainerFileTypeDMF = 3,
    KZContainerFileTypeAVI = 4,
    KZContainerFileTypeMKV = 5,
    KZContainerFileTypeFLV = 6,
    KZContainerFileTypeMP3 = 7,
    KZContainerFileTypeMPEGTS = 8,
    KZContainerFileTypeKD = 9,
    KZContainerFileTypeWMV = 10,
    KZContainerFileTypeOther = 11,
    KZContainerFileTypeWEBM = 12,
    KZContainerFileTypeMPEGPS = 13,
    KZContainerFileTypeMPEGRAW = 14,
};

// Groups containers: MP4 and MOV are both ISOBase, and MP3, MPEGTS, MPEGPS and MPEGRAW are all
// MPEG.
enum KZContainerFamily : std::int64_t {
    KZContainerFamilyUnknown = 0,
    KZContainerFamilyISOBase = 1,
    KZContainerFamilyAVI = 2,
    KZContainerFamilyMatroska = 3,
    KZContainerFamilyFlashLegacy = 4,
    KZContainerFamilyMPEG = 5,
    KZContainerFamilyKaldor = 6,
    KZContainerFamilyWindowsMedia = 7,
    KZContainerFamilyOther = 8,
};

// One bit per codec, so one value can hold several: 0x41 is H264 and TW40.
enum KZVideoCodec : std::int64_t {
    KZVideoCodecNone = 0,
    KZVideoCodecH264 = 0x1,
    KZVideoCodecMPEG4 = 0x2,
    KZVideoCodecVP6 = 0x4,
    KZVideoCodecVP8 = 0x8,
    KZVideoCodecTW = 0x10,
    KZVideoCodecTW30 = 0x20,
    KZVideoCodecTW40 = 0x40,
    KZVideoCodecWMV1 = 0x80,
    KZVideoCodecWMV2 = 0x100,
    KZVideoCodecWMV3 = 0x200,
    KZVideoCodecWVC1 = 0x400,
    KZVideoCodecMP43 = 0x800,
    KZVideoCodecMP42 = 0x1000,
    KZVideoCodecMP41 = 0x2000,
    KZVideoCodecOther = 0x4000,
    KZVideoCodecMPEG1 = 0x8000,
    KZVideoCodecMPEG2 = 0x10000,
    KZVideoCodecMJPEG = 0x20000,
    KZVideoCodecH263 = 0x40000,
    // Overlaps every mask except None, as -1 & 0 is still 0.
    KZVideoCodecAny = -1,
};

// Shares its numbers with the video codecs: 0x1 is AAC here and H264 there, so the two masks must
// be kept apart.
enum KZAudioCodec : std::int64_t {
    KZAudioCodecNone = 0,
    KZAudioCodecAAC = 0x1,
    KZAudioCodecMP3 = 0x2,
    KZAudioCodecAC3 = 0x4,
    KZAudioCodecEW = 0x8,
    KZAudioCodecTarvel = 0x10,
    KZAudioCodecSipr = 0x20,
    KZAudioCodecAtrc = 0x40,
    KZAudioCodecEwlf = 0x80,
    KZAudioCodec161 = 0x100,
    KZAudioCodec162 = 0x200,
    KZAudioCodecVorbis = 0x400,
    KZAudioCodecMP1 = 0x800,
    KZAudioCodecMP2 = 0x1000,
    KZAudioCodecPCM = 0x2000,
    KZAudioCodecOther = 0x4000,
    KZAudioCodecADPCM = 0x8000,
    KZAudioCodecAny = -1,
};

// Video profiles: 0 unknown, 1-13 H.264, 14-29 MPEG-4 Part 2, 30 other.
using KZVideoProfile = std::int64_t;
// AAC object types: 0 unknown ... 9 other.
using KZAudioProfile = std::int64_t;
// 0 unknown ... 11 other.
using KZAudioSampleFormat = std::int64_t;

// 0 unknown; 1-4: turn clockwise by 0, 90, 180, 270 degrees to stand upright.
enum KZMediaVideoOrientation : std::int64_t {
    // Known values are degrees / 90 + 1, which both conversion functions rely on.
    KZMediaVideoOrientationUnknown = 0,
    KZMediaVideoOrientationUp = 1,
    KZMediaVideoOrientationRight = 2,
    KZMediaVideoOrientationDown = 3,
    KZMediaVideoOrientationLeft = 4,
};

// Names of single values: null for a value outside the table.
std::string KZMediaTypeDescription(std::int64_t mediaType);
// A combination such as 3 (imports and downloads) gives null, because only listed values have a
// name.
std::optional<std::string> KZMediaLocalFileLocationDescription(std::int64_t location);
std::optional<std::string> KZMediaLocalFileOriginDescription(std::int64_t origin);
std::optional<std::string> KZContainerFileTypeDescription(std::int64_t containerType);
// Gives KZContainerFamilyUnknown, not null, for a type outside 1-14.
std::int64_t KZContainerFamilyFromContainerFileType(std::int64_t containerType);
std::optional<std::string> KZContainerFamilyDescription(std::int64_t family);
// "Any" for -1, "None" for 0, else the names of the set bits in a fixed order, joined by ",".
std::string KZVideoCodecDescription(std::int64_t codecs);
// Same rules as for video, with the order taken from the audio table: 0x300 gives "161,162".
std::string KZAudioCodecDescription(std::int64_t codecs);
// Null below 0 and above 30, so "Unknown" (0) and "Other" (30) are real answers, distinct from no
// answer.
std::optional<std::string> KZVideoProfileDescription(std::int64_t profile);
std::optional<std::string> KZAudioProfileDescription(std::int64_t profile);
std::optional<std::string> KZAudioSampleFormatDescription(std::int64_t format);
// Appends "," when the text is not empty, then the addition.
void KZAppendStringToDescription(std::string& description, const std::string& addition);
// 0, 90, 180 or 270 for orientations 1-4; -1 otherwise.
int KZClockwiseDegreeRotationFromMediaVideoOrientation(std::int64_t orientation);
// Any angle, reduced to 0-359: 0 → 1, 90 → 2, 180 → 3, 270 → 4, anything else 0.
std::int64_t KZMediaVideoOrientationFromClockwiseDegreeRotation(long long degrees);
