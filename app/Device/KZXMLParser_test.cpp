// The drive answer parser against a model of its rules applied to pugixml's tree of the same bytes:
// varied multistatus and XML-API bodies, documents only the full parser reads, faulty documents, and
// every truncation and many one-byte changes of a small body.

#include "app/Device/KZXMLParser.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Fields = std::map<std::string, std::string>;

// The form to which both the parser's and the model's results are reduced, so that one comparison
// covers everything. A failed parse leaves the entries empty and the error code 0 on both sides,
// so two failures are equal whatever their error texts say.
struct Outcome {
    bool failed = false;
    std::vector<Fields> entries;
    long errCode = 0;
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints an Outcome with it when a
// comparison fails.
void PrintTo(const Outcome& outcome, std::ostream* out) {
    if (outcome.failed) {
        *out << "failed";
        return;
    }
    *out << "errcode " << outcome.errCode << ", " << outcome.entries.size() << " entries:";
    for (const Fields& fields : outcome.entries) {
        *out << " {";
        for (const auto& [name, text] : fields) *out << " " << name << "=\"" << text << "\"";
        *out << " }";
    }
}

// Copies names and texts into strings of its own during the callback, because the entries are
// views into the parser's buffers and the parser in parsed() is gone before the outcome is read.
class Recorder : public KZXMLParserDelegate {
public:
    void parsingFinished(const KZXMLEntries& results, const std::string&, long errCode) override {
        outcome.errCode = errCode;
        for (std::size_t i = 0; i < results.size(); ++i) {
            Fields fields;
            for (std::size_t f = 0; f < results[i].fieldCount(); ++f) {
                // emplace keeps the first of two equal names, so a repeated name would leave the
                // map smaller than fieldCount and fail the check below.
                fields.emplace(std::string(results[i].nameAt(f)), std::string(results[i].textAt(f)));
            }
            // A name appears once in an entry.
            EXPECT_EQ(fields.size(), results[i].fieldCount());
            outcome.entries.push_back(std::move(fields));
        }
    }
    void parsingFailed(const NSErrorPtr&) override { outcome.failed = true; }
    Outcome outcome;
};

// The delegate is called before parseData returns, so the outcome can be read at once. A new
// parser and recorder for each call keep the error code and entries of one document out of the
// next.
Outcome parsed(const std::string& document, const std::string& key, const std::string& dir = "/videos/") {
    auto recorder = std::make_shared<Recorder>();
    // Taking the iterator range keeps NUL bytes inside the document, which some of the documents
    // below contain.
    KZXMLParser(recorder).parseData(NSData(document.begin(), document.end()), key, dir);
    return recorder->outcome;
}

// Changes ASCII letters only, like the parser, so the bytes of other UTF-8 letters stay as they
// are.
std::string lowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Strips the four XML blanks from both ends. For " a b " the first other character is at 1 and the
// last at 3, so 3 - 1 + 1 = 3 characters remain, "a b". Text made of blanks alone gives "".
std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The parser's rules over pugixml's tree: an entry per key element (a nested one starts afresh), its
// attributes, the trimmed texts of its elements joined under their lower-cased names, "file_dir" last.
struct Model {
    std::string key, dir;
    Outcome outcome;
    // Holds a value while a key element is being gathered. Once a nested key element has ended it
    // is empty, so the rest of the outer element is ignored.
    std::optional<Fields> entry;

    // Visits the children in document order and calls itself for each element, passing that
    // element's lower-cased name as the one its texts belong to. The recursion is as deep as the
    // document's nesting, which is small in these tests.
    void walk(const pugi::xml_node& node, const std::string& enclosing) {
        for (pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                // The enclosing name is empty only at the top of the tree, where there is no
                // element to file a text under.
                if (!entry || enclosing.empty()) continue;
                // Each piece is trimmed before it is joined, so blanks at the seams are lost. A
                // piece that trims to "" still creates the field.
                const std::string piece = trim(child.value());
                auto present = entry->find(enclosing);
                if (present == entry->end()) {
                    (*entry)[enclosing] = piece;
                } else {
                    present->second += piece;
                }
                continue;
            }
            if (child.type() != pugi::node_element) continue;
            const std::string name = lowercase(child.name());
            // This has to come before the attributes are read, so that the element's own
            // attributes land in the new entry and those of an outer one are dropped.
            if (name == key) entry = Fields();
            // Attribute names keep their case, unlike element names. The error code is looked for
            // only while no entry is open; inside an entry, "errcode" is a field like the others.
            for (pugi::xml_attribute attribute : child.attributes()) {
                if (entry) {
                    (*entry)[attribute.name()] = attribute.value();
                } else if (name == "ruzizo" && std::string(attribute.name()) == "errcode") {
                    outcome.errCode = std::strtol(attribute.value(), nullptr, 10);
                }
            }
            walk(child, name);
            // The outer of two nested key elements finds no entry here and adds none. "file_dir"
            // is written at the end, so it replaces a child element's text of the same name.
            if (name == key && entry) {
                (*entry)["file_dir"] = dir;
                outcome.entries.push_back(std::move(*entry));
                // Moving the map out leaves the optional engaged, so it must be reset to show that
                // no entry is open.
                entry.reset();
            }
        }
    }
};

// Loads the bytes with the same pugixml options and encoding as KZXMLParser's full parser, so a
// difference points to the plain reader or to the rules applied to the tree, not to the settings.
Outcome modelled(const std::string& document, const std::string& key, const std::string& dir = "/videos/") {
    Model model{lowercase(key), dir, {}, {}};
    pugi::xml_document tree;
    if (!tree.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_utf8)) {
        model.outcome.failed = true;
        return model.outcome;
    }
    model.walk(tree, "");
    return model.outcome;
}

// Puts the arguments in unescaped, so a test can pass character references in the href and have
// them reach the parser. There are no blanks between the tags.
std::string davEntry(const std::string& href, const std::string& type, const std::string& length) {
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:getcontenttype>" + type +
           "</D:getcontenttype><D:getcontentlength>" + length +
           "</D:getcontentlength><D:getlastmodified>Thu, 17 Dec 2026 12:00:00 GMT</D:getlastmodified></D:prop>"
           "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

// Pretty-printed with CR LF line ends, namespaces, references, character data, comments, empty and
// self-closing elements, attributes on entries, names in other cases and a nested entry element.
const std::string kVariedMultistatus =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!-- listing -->\r\n"
    "<D:multistatus xmlns:D=\"DAV:\" xmlns:lp1='http://apache.org/dav/props/'>\r\n"
    "  <D:response lp1:id=\"7\" kind='a &amp; b'>\r\n"
    "    <D:href>/videos/</D:href>\r\n"
    "    <D:propstat>\r\n"
    "      <D:prop><D:resourcetype><D:collection/></D:resourcetype>"
    "<D:getcontenttype>text/directory</D:getcontenttype></D:prop>\r\n"
    "      <D:status>HTTP/1.1 200 OK</D:status>\r\n"
    "    </D:propstat>\r\n"
    "  </D:response>\r\n"
    "  <d:RESPONSE><d:HREF>/videos/Tom%20&amp;%20Jerry.mp4</d:HREF><d:propstat><d:prop>"
    "<d:getcontentlength>  1000\r\n</d:getcontentlength><d:getcontentlength>2</d:getcontentlength>"
    "<d:displayname>caf&#233; &#x4E2D; &lt;&gt;&quot;&apos;</d:displayname>"
    "<lp1:executable>F</lp1:executable><d:getetag/><d:empty></d:empty><d:blank>   </d:blank><d:space>&#32;</d:space>"
    "</d:prop></d:propstat></d:RESPONSE>\r\n"
    "  <D:response><D:href><![CDATA[/videos/a]]>b<!-- between -->c<![CDATA[ ]]></D:href>"
    "<D:getlastmodified>line one\r\nline two\rthree</D:getlastmodified><file_dir>mine</file_dir>"
    "<D:href2 D:x=\"1\" >t</D:href2><D:selfclosed a=\"1\" /></D:response>\r\n"
    "  <D:response><D:href>/outer</D:href><D:response><D:href>/inner.mp4</D:href></D:response>"
    "<D:href>after</D:href></D:response>\r\n"
    "  <D:response><D:href>Vid\xC3\xA9os/\xE4\xB8\xAD.mkv</D:href><D:status>x</D:status>tail text</D:response>\r\n"
    "  between entries\r\n" +
    davEntry("/videos/clip%201.mp4", "video/mp4", "123") + "\r\n</D:multistatus>\r\n";

TEST(KZXMLParser, AVariedMultistatusReadsAsThePugixmlTreeGives) {
    const Outcome outcome = parsed(kVariedMultistatus, "d:response");
    // The model covers each field of each entry; the literals below are needed as well, since
    // parser and model could agree on the same wrong result.
    EXPECT_EQ(outcome, modelled(kVariedMultistatus, "d:response"));
    // Seven key elements start but six entries come out: the inner of the nested pair discards the
    // outer one's fields, and the outer end then finds no open entry.
    ASSERT_EQ(outcome.entries.size(), 6u);
    EXPECT_EQ(outcome.entries[0].at("kind"), "a & b");
    EXPECT_EQ(outcome.entries[0].at("d:getcontenttype"), "text/directory");
    EXPECT_EQ(outcome.entries[1].at("d:href"), "/videos/Tom%20&%20Jerry.mp4");
    // Two elements of the same name are trimmed separately, to "1000" and "2", and then joined.
    EXPECT_EQ(outcome.entries[1].at("d:getcontentlength"), "10002");
    EXPECT_EQ(outcome.entries[1].at("d:displayname"), "caf\xC3\xA9 \xE4\xB8\xAD <>\"'");
    // An element without a text node makes no field. With its default options pugixml also drops
    // text made only of literal blanks, so "d:blank" has no text node either.
    EXPECT_EQ(outcome.entries[1].count("d:empty") + outcome.entries[1].count("d:blank"), 0u);
    // The blank is written as a character reference here, so pugixml keeps the text node; it
    // decodes to one blank, which is trimmed to "", and the field exists.
    EXPECT_EQ(outcome.entries[1].at("d:space"), "");
    // The pieces are "/videos/a", "b", "c" and a blank; the comment splits the text but adds
    // nothing, and the blank trims away.
    EXPECT_EQ(outcome.entries[2].at("d:href"), "/videos/abc");
    // By default pugixml turns both CR LF and a lone CR into one LF.
    EXPECT_EQ(outcome.entries[2].at("d:getlastmodified"), "line one\nline two\nthree");
    // The document has its own "file_dir" element with the text "mine", which the listed folder
    // replaces when the entry ends.
    EXPECT_EQ(outcome.entries[2].at("file_dir"), "/videos/");
    EXPECT_EQ(outcome.entries[3].at("d:href"), "/inner.mp4");
    // Text standing directly in the key element is filed under the key element's own name.
    EXPECT_EQ(outcome.entries[4].at("d:response"), "tail text");
    EXPECT_EQ(outcome.entries[5].at("d:getcontentlength"), "123");
}

TEST(KZXMLParser, AnXMLAPIListingReadsItsEntriesAndErrorCode) {
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ruzizo api=\"1.0\" errcode=\"116\"><dir>"
        "<entry><path><![CDATA[/videos/a ]]]]><![CDATA[> b.mp4]]></path><is_dir>false</is_dir><bytes>10</bytes></entry>"
        "<Entry type=\"x\"><PATH>c</PATH><is_dir>TRUE</is_dir></Entry></dir></ruzizo>";
    const Outcome outcome = parsed(document, "entry");
    EXPECT_EQ(outcome, modelled(document, "entry"));
    // The attribute sits on the root element, which starts before an entry is open; that is the
    // only place where it counts as the error code.
    EXPECT_EQ(outcome.errCode, 116);
    ASSERT_EQ(outcome.entries.size(), 2u);
    // A character data block cannot contain its own end mark, so the path is split into "/videos/a
    // ]]" and "> b.mp4". Neither piece has a blank at its ends, so joining them restores the path.
    EXPECT_EQ(outcome.entries[0].at("path"), "/videos/a ]]> b.mp4");
    // The element is written "Entry" and still matches the key after lower-casing; its attribute
    // becomes a field of the entry.
    EXPECT_EQ(outcome.entries[1].at("type"), "x");
}

TEST(KZXMLParser, DocumentsOutsideThePlainFormAndFaultyOnesReadAsThePugixmlTreeGives) {
    const std::string entry = davEntry("/a.mp4", "video/mp4", "1");
    // No expected results are listed: each document must either fail on both sides or give equal
    // entries and error codes on both. A new case can therefore be added as a bare string.
    const std::vector<std::string> documents = {
        // Read by the full parser.
        "<!DOCTYPE multistatus><D:multistatus>" + entry + "</D:multistatus>",
        "<D:multistatus><?pi data?>" + entry + "</D:multistatus>",
        "<D:multistatus>" + davEntry("/a&nbsp;b&#0;&#xD800;&#X41;&#;", "video/mp4", "1") + "</D:multistatus>",
        "<D:multistatus><D:response a=\"line\nend\" b=\"tab\there\" c = \"spaced\"><D:href>/x</D:href ></D:response></D:multistatus>",
        "  <D:multistatus>" + entry + "</D:multistatus>",
        "\xEF\xBB\xBF<D:multistatus>" + entry + "</D:multistatus>",
        "<D:multistatus>" + entry + "</D:multistatus><D:multistatus>" + entry + "</D:multistatus>",
        "<D:multistatus>" + entry + "</D:multistatus>trailing",
        "<D:multistatus><D:response><D:href><![CDATA[a\r\nb]]></D:href><!-- a -- b --></D:response></D:multistatus>",
        "<?xml version=\"1.0\"?><?xml-stylesheet href=\"a\"?><D:multistatus/>",
        "<D:multistatus><D:response><D:href>\xC3\xA9</D:href><\xC3\xA9l\xC3\xA9ment>x</\xC3\xA9l\xC3\xA9ment></D:response></D:multistatus>",
        // Faulty.
        "",
        "not xml at all",
        "<D:multistatus>" + entry,
        "<D:multistatus>" + entry + "</D:multistatuS>",
        "<D:multistatus><D:response><D:href>/x</D:response></D:href></D:multistatus>",
        "<D:multistatus><D:response a=\"1></D:response></D:multistatus>",
        "<D:multistatus><D:response><![CDATA[x</D:response></D:multistatus>",
        "<D:multistatus><!-- open</D:multistatus>",
        "<D:multistatus><1a/></D:multistatus>",
        std::string("<D:multistatus><D:response><D:href>a") + '\0' + "b</D:href></D:response></D:multistatus>",
    };
    for (const std::string& document : documents) {
        EXPECT_EQ(parsed(document, "d:response"), modelled(document, "d:response")) << document;
    }
}

TEST(KZXMLParser, EveryTruncationAndManyOneByteChangesReadAsThePugixmlTreeGives) {
    const std::string body = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">\n<D:response k='v'><D:href>/a&amp;b</D:href>"
                             "<!--c--><D:prop><D:x/><D:len> 12 </D:len><![CDATA[d]]></D:prop></D:response>\n</D:multistatus>";
    // The bounds take in both the empty document and the whole body, so each token is also cut at
    // each of its bytes.
    for (std::size_t length = 0; length <= body.size(); ++length) {
        const std::string document = body.substr(0, length);
        EXPECT_EQ(parsed(document, "d:response"), modelled(document, "d:response")) << document;
    }
    for (std::size_t at = 0; at < body.size(); ++at) {
        // Characters that open, close or separate markup, line ends, a NUL and a plain letter.
        // Where the replacement equals the byte already there, the unchanged body is simply
        // checked again.
        for (const char replacement : {'<', '>', '/', '&', ';', '"', '\'', ' ', '\r', '\n', '\0', '!', '?', '-', ']', 'x', '#'}) {
            // Starts from the intact body each time, so changes do not add up and a failure comes
            // from one byte.
            std::string document = body;
            document[at] = replacement;
            EXPECT_EQ(parsed(document, "d:response"), modelled(document, "d:response")) << document;
        }
    }
}

}  // namespace
