// The ASF objects that describe the content: titles and descriptors, metadata records,
// languages, codecs, script commands, markers and branding. Strings are owned UTF-8, values
// owned byte copies.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/formats/asf/asf_object.h"
#include "framework/formats/asf/asf_unpack.h"

// The five lengths come first in the object and the five strings follow in the same order, so a
// string starts at the sum of the lengths before it: with lengths 10 and 6, the third string
// starts 16 bytes into the text.
class CQZASFContentDescriptionObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    // Byte lengths as the file gives them.
    uint16_t m_unTitleLength = 0;
    uint16_t m_unAuthorLength = 0;
    uint16_t m_unCopyrightLength = 0;
    uint16_t m_unDescriptionLength = 0;
    uint16_t m_unRatingLength = 0;
    QZASFString m_pszTitle;
    QZASFString m_pszAuthor;
    QZASFString m_pszCopyright;
    QZASFString m_pszDescription;
    QZASFString m_pszRating;
};

// The value types of descriptors and metadata records.
enum QZASFContentDescriptorValueType : uint16_t {
    QZASF_DESCRIPTOR_UNICODE = 0,
    QZASF_DESCRIPTOR_BYTES = 1,
    // The format stores this in 4 bytes in an extended content descriptor but in 2 bytes in a
    // metadata record, so the type alone does not give the width.
    QZASF_DESCRIPTOR_BOOL = 2,
    QZASF_DESCRIPTOR_DWORD = 3,
    QZASF_DESCRIPTOR_QWORD = 4,
    QZASF_DESCRIPTOR_WORD = 5,
    QZASF_DESCRIPTOR_GUID = 6,
};

struct CQZASFContentDescriptor {
    uint16_t m_unNameLength = 0;
    QZASFString m_pszName;
    uint16_t m_unValueDataType = 0;
    // With 16 bits a value ends at 65535 bytes; a larger one needs a metadata record, whose data
    // length has 32 bits.
    uint16_t m_unValueLength = 0;
    QZASFBytes m_Value;
};

class CQZASFExtendedContentDescriptionObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint16_t m_unContentDescriptorsCount = 0;
    std::vector<CQZASFContentDescriptor> m_ContentDescriptors;
};

struct CQZASFDescriptionRecord {
    uint32_t m_ulLibrary = 0;
    // Position in the file's language list, counted from 0. The format uses it in the Metadata
    // Library Object and keeps these two bytes reserved in the Metadata Object.
    uint16_t m_unLanguageListIndex = 0;
    // 0 stands for the whole file, 1 to 127 for one ASF stream. These are not the group numbers
    // the engine uses.
    uint16_t m_unStreamNumber = 0;
    uint16_t m_unNameLength = 0;
    uint16_t m_unDataType = 0;
    uint32_t m_ulDataLength = 0;
    QZASFString m_pszName;
    QZASFBytes m_Data;
};

// The Metadata Object (library flag 0) and the Metadata Library Object (1).
class CQZASFMetadataObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint32_t m_ulLibrary = 0;
    uint16_t m_unDescriptionRecordsCount = 0;
    std::vector<CQZASFDescriptionRecord> m_DescriptionRecords;
};

struct CQZASFLanguageIDRecord {
    uint8_t m_ucLanguageIDLength = 0;
    QZASFString m_pszLanguageID;
};

class CQZASFLanguageListObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint16_t m_unLanguageIDRecordsCount = 0;
    // Other objects name a language by its position here, so the order of the file matters.
    std::vector<CQZASFLanguageIDRecord> m_LanguageIDRecords;
};

struct CQZASFCodecEntry {
    // 0xFFFF for an entry that was not read.
    uint16_t m_unType = 0xFFFF;
    // The format counts both codec texts in 16-bit characters but the codec information in bytes:
    // a name length of 5 covers 10 bytes.
    uint16_t m_unCodecNameLength = 0;
    QZASFString m_pszCodecName;
    uint16_t m_unCodecDescriptionLength = 0;
    QZASFString m_pszCodecDescription;
    uint16_t m_unCodecInformationLength = 0;
    QZASFBytes m_CodecInformation;
};

class CQZASFCodecListObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint32_t m_ulCodecEntriesCount = 0;
    std::vector<CQZASFCodecEntry> m_CodecEntries;
};

struct CQZASFCommandType {
    uint16_t m_unCommandTypeNameLength = 0;
    QZASFString m_pszCommandTypeName;
};

struct CQZASFCommand {
    uint32_t m_ulPresentationTime = 0;
    // Index from 0 into m_CommandTypes, which lets commands of one type share its name.
    uint16_t m_unTypeIndex = 0;
    uint16_t m_unCommandNameLength = 0;
    QZASFString m_pszCommandName;
};

class CQZASFScriptCommandObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint16_t m_unCommandsCount = 0;
    uint16_t m_unCommandTypesCount = 0;
    std::vector<CQZASFCommandType> m_CommandTypes;
    std::vector<CQZASFCommand> m_Commands;
};

struct CQZASFMarker {
    uint64_t m_ullOffset = 0;
    // In units of 100 nanoseconds, while m_ulSendTime is in milliseconds: 3 seconds is 30000000
    // here and 3000 there.
    uint64_t m_ullPresentationTime = 0;
    uint16_t m_unEntryLength = 0;
    uint32_t m_ulSendTime = 0;
    uint32_t m_ulFlags = 0;
    // The format counts this in 16-bit characters, whereas the name length of the marker object is
    // in bytes.
    uint32_t m_ulMarkerDescriptionLength = 0;
    QZASFString m_pszMarkerDescription;
};

class CQZASFMarkerObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint32_t m_ulMarkersCount = 0;
    uint16_t m_unNameLength = 0;
    QZASFString m_pszName;
    std::vector<CQZASFMarker> m_Markers;
};

class CQZASFContentBrandingObject : public CQZASFObject {
public:
    QZRESULT Unpack(const uint8_t* pData, uint32_t ulLength) override;
    uint32_t m_ulBannerImageType = 0;
    uint32_t m_ulBannerImageDataSize = 0;
    QZASFBytes m_BannerImageData;
    uint32_t m_ulBannerImageURLLength = 0;
    // ASCII text with a 0 byte added.
    QZASFBytes m_BannerImageURL;
    uint32_t m_ulCopyrightURLLength = 0;
    QZASFBytes m_CopyrightURL;
};
