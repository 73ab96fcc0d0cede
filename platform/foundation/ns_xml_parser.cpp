/*
 * Parses the document into a pugixml tree, refuses it or accepts it as a whole, and only then
 * walks the tree to call the delegate, so a refused document causes no events.
 */
#include "platform/foundation/ns_xml_parser.h"

#include <pugixml.hpp>

namespace {

void xmlReportNode(NSXMLParser& parser, NSXMLParserDelegate& delegate, const pugi::xml_node& node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
        case pugi::node_element: {
            // Sorted by name, so the delegate does not see the order of the document. The map and
            // the name strings last only for the call.
            std::map<std::string, std::string> attributes;
            for (pugi::xml_attribute attribute = child.first_attribute(); attribute; attribute = attribute.next_attribute())
                attributes[attribute.name()] = attribute.value();
            delegate.didStartElement(parser, child.name(), attributes);
            xmlReportNode(parser, delegate, child);
            delegate.didEndElement(parser, child.name());
            break;
        }
        // Plain text and CDATA are separate nodes, so adjoining pieces arrive as separate calls.
        case pugi::node_pcdata:
        case pugi::node_cdata:
            delegate.foundCharacters(parser, child.value());
            break;
        default:
            break;
        }
    }
}

}  // namespace

bool NSXMLParser::parse() {
    pugi::xml_document document;
    // The declaration is kept so that a document type declaration can be seen and refused.
    const auto result = document.load_buffer(document_.data(), document_.size(),
                                             pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single);
    if (!result) {
        error_ = result.description();
        return false;
    }
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_doctype) {
            error_ = "document type declarations are not accepted";
            return false;
        }
    }
    if (!document.document_element()) {
        error_ = "no root element";
        return false;
    }
    // Starts at the document node, which is not itself reported, so the root element comes first.
    if (delegate_) xmlReportNode(*this, *delegate_, document);
    return true;
}
