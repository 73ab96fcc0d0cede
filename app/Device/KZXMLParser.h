#pragma once

// Reads the storage drive's XML answers (its own API and WebDAV multistatus) into one record per
// entry element. Element names are lower-cased; each entry gathers the trimmed texts of its children
// under their names, its attributes, and "file_dir" (the folder that was listed). The root "ruzizo"
// element's "errcode" attribute is the answer's error code. Parsing is synchronous: the delegate
// hears the result before parseData returns.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Device/KZXMLEntries.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

class KZXMLParserDelegate {
public:
    virtual ~KZXMLParserDelegate() = default;
    virtual void parsingFinished(const KZXMLEntries& results, const std::string& dir, long errCode) = 0;
    virtual void parsingFailed(const NSErrorPtr& error) = 0;
};

class KZXMLParser {
public:
    explicit KZXMLParser(std::shared_ptr<KZXMLParserDelegate> delegate) : delegate_(std::move(delegate)) {}

    // The per-entry element name is compared in lower case.
    void parseData(const NSData& data, const std::string& key, const std::string& dir);

    // The parser's events, in document order, with names and texts as the document has them.
    using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;
    void didStartDocument();
    void didStartElement(std::string_view name, const Attributes& attributes);
    void foundCharacters(std::string_view text);
    void didEndElement();
    void didEndDocument();

private:
    std::shared_ptr<KZXMLParserDelegate> delegate_;
    std::string keyTag_;
    KZXMLEntries::NameID elementName(std::string_view name);

    KZXMLEntries results_;
    KZXMLEntries::NameID keyName_ = 0;
    KZXMLEntries::NameID fileDirName_ = 0;
    KZXMLEntries::NameID rootName_ = 0;
    // Element names as written with their lower-cased names' numbers, the first few met.
    static constexpr std::size_t kWrittenNamesKept = 16;
    std::vector<std::pair<std::string, KZXMLEntries::NameID>> writtenNames_;
    // The lower-cased name being looked at, and the names of the open elements, innermost last.
    std::string tag_;
    std::vector<KZXMLEntries::NameID> tags_;
    std::string baseDir_;
    long errCode_ = 0;
};
