#include "app/Device/KZXMLParser.h"

#include <pugixml.hpp>

#include <cstdlib>

#include "app/Device/KZXMLPlainReader.h"
#include "platform/foundation/ns_log.h"

namespace {

// Element names are lower-cased in ASCII only, whatever the locale.
void lowercaseInto(std::string& slot, std::string_view text) {
    slot.assign(text);
    for (char& c : slot) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    std::size_t first = 0, end = text.size();
    while (first < end && isXMLSpace(text[first])) ++first;
    while (end > first && isXMLSpace(text[end - 1])) --end;
    return text.substr(first, end - first);
}

// Walks the tree depth first, element starts and ends around their children, texts and character
// data blocks where they stand; without recursion, so a deeply nested document cannot exhaust the stack.
void xmlParserWalk(const pugi::xml_document& document, KZXMLParser& parser, KZXMLParser::Attributes& attributes) {
    pugi::xml_node node = document.first_child();
    while (node) {
        switch (node.type()) {
        case pugi::node_element:
            attributes.clear();
            for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
                attributes.emplace_back(attribute.name(), attribute.value());
            }
            parser.didStartElement(node.name(), attributes);
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            parser.didEndElement();
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            parser.foundCharacters(node.value());
            break;
        default:
            break;
        }
        // On to the next sibling, ending every element left on the way up.
        while (!node.next_sibling()) {
            node = node.parent();
            if (node == document) return;
            parser.didEndElement();
        }
        node = node.next_sibling();
    }
}

}  // namespace

void KZXMLParser::parseData(const NSData& data, const std::string& key, const std::string& dir) {
    lowercaseInto(keyTag_, key);
    baseDir_ = dir;
    const long errCode = errCode_;
    didStartDocument();
    results_.reserve(data.size());
    if (readPlainXMLEvents(data, *this)) return didEndDocument();
    // What the plain reader does not take, faults included, the full parser reads or refuses.
    errCode_ = errCode;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        auto error = NSError::errorWithDomain(
            "NSXMLParserErrorDomain", static_cast<long>(parsed.status),
            {{NSLocalizedDescriptionKey, Value(std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset))}});
        NSLog("Parse Error: %s", error->localizedDescription().c_str());
        if (delegate_) delegate_->parsingFailed(error);
        return;
    }
    didStartDocument();
    Attributes attributes;
    xmlParserWalk(document, *this, attributes);
    didEndDocument();
}

void KZXMLParser::didStartDocument() {
    results_.clear();
    fileDirName_ = results_.nameID("file_dir");
    keyName_ = results_.nameID(keyTag_);
    rootName_ = results_.nameID("ruzizo");
    tags_.clear();
}

KZXMLEntries::NameID KZXMLParser::elementName(std::string_view name) {
    // Answers repeat a few element names: those are found as written, without lower-casing them again.
    for (const auto& [written, id] : writtenNames_) {
        if (written.size() == name.size() && written.back() == name.back() && written == name) return id;
    }
    lowercaseInto(tag_, name);
    const KZXMLEntries::NameID id = results_.nameID(tag_);
    if (writtenNames_.size() < kWrittenNamesKept) writtenNames_.emplace_back(name, id);
    return id;
}

void KZXMLParser::didStartElement(std::string_view name, const Attributes& attributes) {
    const KZXMLEntries::NameID tag = elementName(name);
    tags_.push_back(tag);
    if (tag == keyName_) results_.beginEntry();
    if (attributes.empty()) return;
    if (results_.entryOpen()) {
        for (const auto& [attribute, value] : attributes) results_.setField(results_.nameID(attribute), value);
    } else if (tag == rootName_) {
        for (const auto& [attribute, value] : attributes) {
            if (attribute == "errcode") errCode_ = std::strtol(std::string(value).c_str(), nullptr, 10);
        }
    }
}

void KZXMLParser::foundCharacters(std::string_view text) {
    // Blank text between elements only makes sure the field is there.
    if (results_.entryOpen() && !tags_.empty()) results_.appendToField(tags_.back(), trimmed(text));
}

void KZXMLParser::didEndElement() {
    if (tags_.empty()) return;
    const bool entryEnds = tags_.back() == keyName_;
    tags_.pop_back();
    if (entryEnds && results_.entryOpen()) {
        // The entry is complete: later text no longer reaches it.
        results_.setField(fileDirName_, baseDir_);
        results_.endEntry();
    }
}

void KZXMLParser::didEndDocument() {
    if (delegate_) delegate_->parsingFinished(results_, baseDir_, errCode_);
}
