#include "app/Device/KZXMLParser.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

#include "platform/foundation/ns_log.h"

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Walks the tree depth first, element starts and ends around their children, texts and character
// data blocks where they stand.
void xmlParserWalk(const pugi::xml_node& node, KZXMLParser& parser) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
        case pugi::node_element: {
            ValueDictionary attributes;
            for (pugi::xml_attribute attribute = child.first_attribute(); attribute; attribute = attribute.next_attribute()) {
                attributes[attribute.name()] = Value(std::string(attribute.value()));
            }
            parser.didStartElement(child.name(), attributes);
            xmlParserWalk(child, parser);
            parser.didEndElement(child.name());
            break;
        }
        case pugi::node_pcdata:
        case pugi::node_cdata:
            parser.foundCharacters(child.value());
            break;
        default:
            break;
        }
    }
}

}  // namespace

void KZXMLParser::parseData(const NSData& data, const std::string& key, const std::string& dir) {
    keyTag_ = lowercased(key);
    baseDir_ = dir;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(data.data(), data.size(), pugi::parse_default,
                             pugi::encoding_utf8);
    if (!parsed) {
        auto error = NSError::errorWithDomain(
            "NSXMLParserErrorDomain", static_cast<long>(parsed.status),
            {{NSLocalizedDescriptionKey, Value(std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset))}});
        NSLog("Parse Error: %s", error->localizedDescription().c_str());
        if (delegate_) delegate_->parsingFailed(error);
        return;
    }
    didStartDocument();
    xmlParserWalk(document, *this);
    didEndDocument();
}

void KZXMLParser::didStartDocument() {
    results_.clear();
    curItem_.reset();
    curPath_.clear();
    curTag_.clear();
}

void KZXMLParser::didStartElement(const std::string& name, const ValueDictionary& attributes) {
    curTag_ = lowercased(name);
    curPath_ += "/" + curTag_;
    if (curTag_ == keyTag_) curItem_ = std::make_shared<ValueDictionary>();
    if (attributes.empty()) return;
    if (curItem_) {
        for (const auto& [attribute, value] : attributes) (*curItem_)[attribute] = value;
    } else if (curTag_ == "ruzizo") {
        auto found = attributes.find("errcode");
        if (found != attributes.end()) errCode_ = std::strtol(found->second.stringValue().c_str(), nullptr, 10);
    }
}

void KZXMLParser::foundCharacters(const std::string& text) {
    if (!curItem_) return;
    Value& value = (*curItem_)[curTag_];
    const std::string piece = trimmed(text);
    // Blank text between elements only makes sure the field is there.
    if (piece.empty() && value.isString()) return;
    value = Value(value.stringValue() + piece);
}

void KZXMLParser::didEndElement(const std::string& name) {
    const std::size_t slash = curPath_.rfind('/');
    curPath_.erase(slash == std::string::npos ? 0 : slash);
    const std::size_t last = curPath_.rfind('/');
    curTag_ = last == std::string::npos ? "" : curPath_.substr(last + 1);
    if (lowercased(name) == keyTag_ && curItem_) {
        (*curItem_)["file_dir"] = Value(baseDir_);
        // The entry is complete: it moves into the results (later text no longer reaches them).
        results_.emplace_back(std::move(*curItem_));
    }
}

void KZXMLParser::didEndDocument() {
    if (delegate_) delegate_->parsingFinished(results_, baseDir_, errCode_);
}
