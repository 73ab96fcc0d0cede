/*
 * Names the metadata formats, key spaces and keys as C strings that the tag conversion writes into
 * items and that lookups compare against. A format labels a group of items, while a key space
 * travels with each item and tells apart keys that are spelled alike in two formats. These are
 * pointers, so == between two of them compares addresses; make one side a std::string to compare
 * the text.
 */
#pragma once

// Metadata formats of assets, the key space of each, and the keys the app looks for. Keys of a
// format are its own tag names: ID3 frame identifiers, MPEG-4 item-list atom names, movie user-data
// atom names and movie metadata key names.

inline const char* const AVMetadataFormatID3Metadata = "org.id3";
// For this format and the two movie formats below, the format name differs from the key space name
// ("mp4.ilst" against "itsk"), so one cannot stand in for the other.
inline const char* const AVMetadataFormatiTunesMetadata = "mp4.ilst";
inline const char* const AVMetadataFormatQuickTimeMetadata = "mov.mdta";
inline const char* const AVMetadataFormatQuickTimeUserData = "mov.udta";

// Not stored as the key space of items by the tag conversion; passing it to
// metadataItemsFromArrayWithKey switches the search to the items' common keys.
inline const char* const AVMetadataKeySpaceCommon = "comn";
// The same text as the ID3 format name, unlike the other pairs.
inline const char* const AVMetadataKeySpaceID3 = "org.id3";
inline const char* const AVMetadataKeySpaceiTunes = "itsk";
inline const char* const AVMetadataKeySpaceQuickTimeMetadata = "mdta";
inline const char* const AVMetadataKeySpaceQuickTimeUserData = "udta";

// Keys of the common key space, which every format's items map into.
inline const char* const AVMetadataCommonKeyTitle = "title";
// The tag tables map the composer here; the performer goes to the artist key.
inline const char* const AVMetadataCommonKeyCreator = "creator";
inline const char* const AVMetadataCommonKeySubject = "subject";
inline const char* const AVMetadataCommonKeyDescription = "description";
inline const char* const AVMetadataCommonKeyPublisher = "publisher";
inline const char* const AVMetadataCommonKeyContributor = "contributor";
// Mixed case, unlike the movie metadata key "creationdate" that maps to it. Comparisons are
// case-sensitive, so the two are not interchangeable.
inline const char* const AVMetadataCommonKeyCreationDate = "creationDate";
inline const char* const AVMetadataCommonKeyLastModifiedDate = "lastModifiedDate";
// Holds the genre in all four formats' mappings.
inline const char* const AVMetadataCommonKeyType = "type";
inline const char* const AVMetadataCommonKeyFormat = "format";
inline const char* const AVMetadataCommonKeyIdentifier = "identifier";
inline const char* const AVMetadataCommonKeySource = "source";
inline const char* const AVMetadataCommonKeyLanguage = "language";
inline const char* const AVMetadataCommonKeyRelation = "relation";
inline const char* const AVMetadataCommonKeyLocation = "location";
inline const char* const AVMetadataCommonKeyCopyrights = "copyrights";
inline const char* const AVMetadataCommonKeyAlbumName = "albumName";
inline const char* const AVMetadataCommonKeyAuthor = "author";
inline const char* const AVMetadataCommonKeyArtist = "artist";
inline const char* const AVMetadataCommonKeyArtwork = "artwork";
inline const char* const AVMetadataCommonKeyMake = "make";
inline const char* const AVMetadataCommonKeyModel = "model";
inline const char* const AVMetadataCommonKeySoftware = "software";

// ID3 frame identifiers have four characters. Frames without a generic name keep their identifier
// as the key, so these constants also find items that no mapping table lists, such as "TORY".
inline const char* const AVMetadataID3MetadataKeyTitleDescription = "TIT2";
inline const char* const AVMetadataID3MetadataKeyLeadPerformer = "TPE1";
inline const char* const AVMetadataID3MetadataKeyBand = "TPE2";
inline const char* const AVMetadataID3MetadataKeyAlbumTitle = "TALB";
inline const char* const AVMetadataID3MetadataKeyContentType = "TCON";
inline const char* const AVMetadataID3MetadataKeyComposer = "TCOM";
inline const char* const AVMetadataID3MetadataKeyTrackNumber = "TRCK";
inline const char* const AVMetadataID3MetadataKeyPartOfASet = "TPOS";
// A frame of ID3v2.4, which also has TDOR below; TORY is the older ID3v2.3 frame for the original
// release year.
inline const char* const AVMetadataID3MetadataKeyRecordingTime = "TDRC";
inline const char* const AVMetadataID3MetadataKeyOriginalReleaseYear = "TORY";
inline const char* const AVMetadataID3MetadataKeyOriginalReleaseTime = "TDOR";
inline const char* const AVMetadataID3MetadataKeyComments = "COMM";
inline const char* const AVMetadataID3MetadataKeyCopyright = "TCOP";
inline const char* const AVMetadataID3MetadataKeyPublisher = "TPUB";
inline const char* const AVMetadataID3MetadataKeyEncodedBy = "TENC";
inline const char* const AVMetadataID3MetadataKeyEncodedWith = "TSSE";
inline const char* const AVMetadataID3MetadataKeyLanguage = "TLAN";
inline const char* const AVMetadataID3MetadataKeyUnsynchronizedLyric = "USLT";
inline const char* const AVMetadataID3MetadataKeyAttachedPicture = "APIC";

inline const char* const AVMetadataiTunesMetadataKeySongName = "\xC2\xA9nam";
// The literal is split because a hex escape takes in every hex digit that follows: "\xA9ART" would
// read the A as part of the escape. Names that go on with a to f need the same split; "nam" above
// does not, as n is no hex digit.
inline const char* const AVMetadataiTunesMetadataKeyArtist = "\xC2\xA9" "ART";
// Some item-list atoms have plain four-letter names without the sign, so the prefix cannot be
// assumed.
inline const char* const AVMetadataiTunesMetadataKeyAlbumArtist = "aART";
inline const char* const AVMetadataiTunesMetadataKeyAlbum = "\xC2\xA9" "alb";
inline const char* const AVMetadataiTunesMetadataKeyUserGenre = "\xC2\xA9gen";
inline const char* const AVMetadataiTunesMetadataKeyComposer = "\xC2\xA9wrt";
inline const char* const AVMetadataiTunesMetadataKeyReleaseDate = "\xC2\xA9" "day";
// The conversion stores this key, the disc number and the compilation flag as numbers; the other
// item-list keys it maps hold text.
inline const char* const AVMetadataiTunesMetadataKeyTrackNumber = "trkn";
inline const char* const AVMetadataiTunesMetadataKeyDiscNumber = "disk";
inline const char* const AVMetadataiTunesMetadataKeyDiscCompilation = "cpil";
inline const char* const AVMetadataiTunesMetadataKeyUserComment = "\xC2\xA9" "cmt";
inline const char* const AVMetadataiTunesMetadataKeyEncodingTool = "\xC2\xA9too";
inline const char* const AVMetadataiTunesMetadataKeyCopyright = "cprt";
inline const char* const AVMetadataiTunesMetadataKeyDescription = "desc";
inline const char* const AVMetadataiTunesMetadataKeyGrouping = "\xC2\xA9grp";
inline const char* const AVMetadataiTunesMetadataKeyLyrics = "\xC2\xA9lyr";
inline const char* const AVMetadataiTunesMetadataKeyCoverArt = "covr";

// Several names, such as those for title, artist, album and genre, are the same bytes as the
// item-list keys above. A search by key alone therefore finds items of both kinds; give the key
// space to separate them.
inline const char* const AVMetadataQuickTimeUserDataKeyFullName = "\xC2\xA9nam";
inline const char* const AVMetadataQuickTimeUserDataKeyArtist = "\xC2\xA9" "ART";
inline const char* const AVMetadataQuickTimeUserDataKeyAlbum = "\xC2\xA9" "alb";
inline const char* const AVMetadataQuickTimeUserDataKeyGenre = "\xC2\xA9gen";
// Differs from the item-list composer, which ends in "wrt"; the software key below likewise ends
// in "swr" and not "too".
inline const char* const AVMetadataQuickTimeUserDataKeyComposer = "\xC2\xA9" "com";
inline const char* const AVMetadataQuickTimeUserDataKeyCreationDate = "\xC2\xA9" "day";
// The conversion uses this key for the location of MPEG-4 files as well as QuickTime movies.
inline const char* const AVMetadataQuickTimeUserDataKeyLocationISO6709 = "\xC2\xA9xyz";
inline const char* const AVMetadataQuickTimeUserDataKeyComment = "\xC2\xA9" "cmt";
inline const char* const AVMetadataQuickTimeUserDataKeyDescription = "\xC2\xA9" "des";
inline const char* const AVMetadataQuickTimeUserDataKeySoftware = "\xC2\xA9swr";
inline const char* const AVMetadataQuickTimeUserDataKeyCopyright = "\xC2\xA9" "cpy";
inline const char* const AVMetadataQuickTimeUserDataKeyAuthor = "\xC2\xA9" "aut";
inline const char* const AVMetadataQuickTimeUserDataKeyMake = "\xC2\xA9mak";
inline const char* const AVMetadataQuickTimeUserDataKeyModel = "\xC2\xA9mod";

// Movie metadata keys, as stored after the reverse-domain prefix of the movie's keys table.
inline const char* const AVMetadataQuickTimeMetadataKeyTitle = "title";
// These are plain words, some equal to common keys ("artist") and some not ("album" against
// "albumName"), so a lookup has to choose the matching key space.
inline const char* const AVMetadataQuickTimeMetadataKeyArtist = "artist";
inline const char* const AVMetadataQuickTimeMetadataKeyAlbum = "album";
inline const char* const AVMetadataQuickTimeMetadataKeyGenre = "genre";
inline const char* const AVMetadataQuickTimeMetadataKeyComposer = "composer";
inline const char* const AVMetadataQuickTimeMetadataKeyCreationDate = "creationdate";
// Contains a dot and capitals of its own. The conversion cuts the prefix after "quicktime." and
// not at the last dot, which would leave just "ISO6709".
inline const char* const AVMetadataQuickTimeMetadataKeyLocationISO6709 = "location.ISO6709";
inline const char* const AVMetadataQuickTimeMetadataKeyDescription = "description";
inline const char* const AVMetadataQuickTimeMetadataKeySoftware = "software";
inline const char* const AVMetadataQuickTimeMetadataKeyMake = "make";
inline const char* const AVMetadataQuickTimeMetadataKeyModel = "model";
