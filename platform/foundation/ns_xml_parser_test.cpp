/*
 * Runs a table of documents through the parser and compares the full list of reported events,
 * including that refused documents report none and leave an error text.
 */
#include "platform/foundation/ns_xml_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes every event as one line, so a document's whole report compares as a list.
class XMLEventRecorder : public NSXMLParserDelegate {
public:
    std::vector<std::string> events;
    void didStartElement(NSXMLParser&, const std::string& name, const std::map<std::string, std::string>& attributes) override {
        std::string line = "<" + name;
        // The map is ordered by name, so the expected lines list attributes alphabetically.
        for (const auto& [key, value] : attributes) line += " " + key + "=" + value;
        events.push_back(line + ">");
    }
    // The quotes make the borders of each text call visible: 't' and '<raw>' in the CDATA case are
    // two events, not one.
    void foundCharacters(NSXMLParser&, const std::string& text) override { events.push_back("'" + text + "'"); }
    void didEndElement(NSXMLParser&, const std::string& name) override { events.push_back("</" + name + ">"); }
};

// For a document that must be refused the expected events are empty.
struct XMLCase {
    const char* document;
    bool parses;
    std::vector<std::string> events;
};

}  // namespace

TEST(NSXMLParser, ReportsElementsAttributesAndTextInOrderAndRefusesWhatIsNotPlainXML) {
    const XMLCase cases[] = {
        {"<a><b x=\"1\" y=\"two\">hi</b><c/></a>", true, {"<a>", "<b x=1 y=two>", "'hi'", "</b>", "<c>", "</c>", "</a>"}},
        {"<?xml version=\"1.0\"?><s:a xmlns:s=\"urn:x\">t<![CDATA[<raw>]]></s:a>", true,
         {"<s:a xmlns:s=urn:x>", "'t'", "'<raw>'", "</s:a>"}},
        {"<a>&amp;&lt;</a>", true, {"<a>", "'&<'", "</a>"}},
        // A document type (and so any entity it would declare) is refused outright.
        {"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", false, {}},
        {"<a><b></a>", false, {}},
        {"not xml at all", false, {}},
        {"", false, {}},
    };
    for (const auto& test : cases) {
        // A new parser and recorder for each case, so no event or error carries over.
        NSXMLParser parser(test.document);
        XMLEventRecorder recorder;
        parser.setDelegate(&recorder);
        EXPECT_EQ(parser.parse(), test.parses) << test.document;
        // Matters for refused input too: in "<a><b></a>" the start of a is readable before the
        // mismatch, yet must not be reported.
        EXPECT_EQ(recorder.events, test.events) << test.document;
        if (!test.parses) {
            EXPECT_FALSE(parser.parserError().empty()) << test.document;
        }
    }
}
