#pragma once

// Reads the storage drive's XML answers (its own API and WebDAV multistatus) into one dictionary per
// entry element. Element names are lower-cased; each entry gathers the trimmed texts of its children
// under their names, its attributes, and "file_dir" (the folder that was listed). The root "ruzizo"
// element's "errcode" attribute is the answer's error code. Parsing is synchronous: the delegate
// hears the result before parseData returns.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

class KZXMLParserDelegate {
public:
    virtual ~KZXMLParserDelegate() = default;
    virtual void parsingFinished(const ValueArray& results, const std::string& dir, long errCode) = 0;
    virtual void parsingFailed(const NSErrorPtr& error) = 0;
};

class KZXMLParser {
public:
    explicit KZXMLParser(std::shared_ptr<KZXMLParserDelegate> delegate) : delegate_(std::move(delegate)) {}

    // The per-entry element name is compared in lower case.
    void parseData(const NSData& data, const std::string& key, const std::string& dir);

    // The parser's events, in document order.
    void didStartDocument();
    void didStartElement(const std::string& name, const ValueDictionary& attributes);
    void foundCharacters(const std::string& text);
    void didEndElement(const std::string& name);
    void didEndDocument();

private:
    std::shared_ptr<KZXMLParserDelegate> delegate_;
    std::string keyTag_;
    ValueArray results_;
    std::shared_ptr<ValueDictionary> curItem_;
    std::string curTag_;
    std::string curPath_;
    std::string baseDir_;
    long errCode_ = 0;
};
