#include "app/Device/KZXMLParser.h"

#include <pugixml.hpp>

#include <cstdlib>

#include "platform/foundation/ns_log.h"

namespace {

// Element names are lower-cased in ASCII only, whatever the locale.
void lowercaseInto(std::string& slot, std::string_view text) {
    slot.assign(text);
    for (char& c : slot) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

std::string_view trimmed(std::string_view text) {
    const char* space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Walks the tree depth first, element starts and ends around their children, texts and character
// data blocks where they stand.
void xmlParserWalk(const pugi::xml_node& node, KZXMLParser& parser, KZXMLParser::Attributes& attributes) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
        case pugi::node_element:
            attributes.clear();
            for (pugi::xml_attribute attribute = child.first_attribute(); attribute; attribute = attribute.next_attribute()) {
                attributes.emplace_back(attribute.name(), attribute.value());
            }
            parser.didStartElement(child.name(), attributes);
            xmlParserWalk(child, parser, attributes);
            parser.didEndElement();
            break;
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
    lowercaseInto(keyTag_, key);
    baseDir_ = dir;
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
    item_.clear();
    inItem_ = false;
    depth_ = 0;
}

void KZXMLParser::didStartElement(std::string_view name, const Attributes& attributes) {
    if (depth_ == tags_.size()) tags_.emplace_back();
    std::string& tag = tags_[depth_++];
    lowercaseInto(tag, name);
    if (tag == keyTag_) {
        item_.clear();
        inItem_ = true;
    }
    if (attributes.empty()) return;
    if (inItem_) {
        for (const auto& [attribute, value] : attributes) item_[std::string(attribute)] = Value(std::string(value));
    } else if (tag == "ruzizo") {
        for (const auto& [attribute, value] : attributes) {
            if (attribute == "errcode") errCode_ = std::strtol(std::string(value).c_str(), nullptr, 10);
        }
    }
}

void KZXMLParser::foundCharacters(std::string_view text) {
    if (!inItem_ || depth_ == 0) return;
    Value& value = item_[tags_[depth_ - 1]];
    const std::string_view piece = trimmed(text);
    if (const std::string* present = value.asString()) {
        // Blank text between elements only makes sure the field is there.
        if (piece.empty()) return;
        std::string joined = *present;
        joined += piece;
        value = Value(std::move(joined));
        return;
    }
    value = Value(std::string(piece));
}

void KZXMLParser::didEndElement() {
    if (depth_ == 0) return;
    const bool entryEnds = tags_[--depth_] == keyTag_;
    if (entryEnds && inItem_) {
        item_["file_dir"] = Value(baseDir_);
        // The entry is complete: it moves into the results (later text no longer reaches it).
        results_.emplace_back(std::move(item_));
        item_.clear();
        inItem_ = false;
    }
}

void KZXMLParser::didEndDocument() {
    if (delegate_) delegate_->parsingFinished(results_, baseDir_, errCode_);
}
