#pragma once

// An event-driven XML parser: the document is parsed whole, then its elements are reported in order to
// the delegate (start with attributes, character data, end). Documents with a document type declaration
// are refused, so no DTD is read and no entity of one is expanded. Names are reported as written
// (no namespace processing).

#include <map>
#include <memory>
#include <string>


class NSXMLParser;

class NSXMLParserDelegate {
public:
    virtual ~NSXMLParserDelegate() = default;
    virtual void didStartElement(NSXMLParser&, const std::string& /*name*/,
                                 const std::map<std::string, std::string>& /*attributes*/) {}
    virtual void foundCharacters(NSXMLParser&, const std::string& /*text*/) {}
    virtual void didEndElement(NSXMLParser&, const std::string& /*name*/) {}
};

class NSXMLParser {
public:
    explicit NSXMLParser(std::string document) : document_(std::move(document)) {}

    void setDelegate(NSXMLParserDelegate* delegate) { delegate_ = delegate; }
    // Reports the document to the delegate; false (and nothing reported) when it is not well-formed XML.
    bool parse();
    const std::string& parserError() const { return error_; }

private:
    std::string document_;
    NSXMLParserDelegate* delegate_ = nullptr;
    std::string error_;
};
