/*
 * Reads a document in one pass with a cursor, p_, that moves only forward, in turns of a text and
 * the tag that ends it. Each step checks the bytes at the cursor, hands events to the parser and
 * returns false at the first thing it does not read; that false goes straight up through read() to
 * the caller. The stack of open element names decides whether an end tag fits, whether text may
 * stand here and whether the document is complete. Names and plain texts are views into the input,
 * so its bytes must stay in place and unchanged for the whole run.
 */
#include "app/Device/KZXMLPlainReader.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Single bits, so that one table lookup answers several questions and the classes of several bytes
// can be joined with | ("one of them is") or & ("all of them are").
enum : unsigned char { kSpace = 1, kNameStart = 2, kNameChar = 4, kTextSpecial = 8, kTextStop = 16 };

// Bytes from 0x80 up get no class. In a text they therefore count as printing characters, while in
// a name they end it, and the tag is then given up because neither a space, "=", "/" nor ">"
// follows.
constexpr std::array<unsigned char, 256> kCharClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (unsigned char c : {' ', '\t', '\r', '\n'}) classes[c] |= kSpace;
    for (int c = 'a'; c <= 'z'; ++c) classes[c] |= kNameStart | kNameChar;
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= kNameStart | kNameChar;
    for (unsigned char c : {'_', ':'}) classes[c] |= kNameStart | kNameChar;
    for (int c = '0'; c <= '9'; ++c) classes[c] |= kNameChar;
    for (unsigned char c : {'-', '.'}) classes[c] |= kNameChar;
    // Texts with these need decoding.
    for (unsigned char c : {'&', '\r'}) classes[c] |= kTextSpecial;
    classes['<'] |= kTextStop;
    return classes;
}();

// The cast matters: where char is signed, a byte such as 0xE9 would be a negative index into the
// table.
unsigned char classOf(char c) { return kCharClasses[static_cast<unsigned char>(c)]; }
bool isSpace(char c) { return classOf(c) & kSpace; }
bool isNameStart(char c) { return kCharClasses[static_cast<unsigned char>(c)] & kNameStart; }
bool isNameChar(char c) { return kCharClasses[static_cast<unsigned char>(c)] & kNameChar; }

// Expects a code of at most 0x10FFFF, which decodeReference checks before the call. Each following
// byte carries six bits: 0x20AC has 2 above bit 12, then 0x02 and 0x2C, and becomes E2 82 AC.
void appendUTF8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Decodes one reference starting after its "&"; false for any but the five named ones and numeric
// references to a character (not NUL, not a surrogate).
bool decodeReference(std::string_view text, std::size_t& at, std::string& out) {
    // The names include their semicolon, so "&lt" without one matches nothing here, fails the "#"
    // test below and is refused.
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
    const std::string_view rest = text.substr(at);
    for (const auto& [name, character] : kNamed) {
        if (rest.starts_with(name)) {
            out += character;
            at += name.size();
            return true;
        }
    }
    if (!rest.starts_with('#')) return false;
    const bool hex = rest.size() > 1 && rest[1] == 'x';
    std::size_t i = hex ? 2 : 1;
    unsigned code = 0;
    const std::size_t firstDigit = i;
    // Eight digits at most keep the code within 32 bits, since eight hex digits reach 0xFFFFFFFF
    // and no further. A ninth digit, even after leading zeros, is left standing where the ";" is
    // expected, and the reference is refused.
    for (; i < rest.size() && i - firstDigit < 8; ++i) {
        const char c = rest[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        code = code * (hex ? 16 : 10) + digit;
    }
    // Refuses a reference without digits, one cut off by the end of the text and one with a
    // foreign character before the ";". An upper-case "X" ends here too, as it is not taken for
    // the hex mark and is no digit.
    if (i == firstDigit || i >= rest.size() || rest[i] != ';') return false;
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    appendUTF8(out, code);
    // Here i is the index of the ";", so one more steps past it: for "#x41;" i is 4, "A" is
    // appended and the position moves by 5.
    at += i + 1;
    return true;
}

// A text with references or carriage returns, decoded into out; false for a reference not read here.
bool decodeText(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at++];
        if (c == '&') {
            if (!decodeReference(text, at, out)) return false;
        } else if (c == '\r') {
            // Both "\r\n" and a lone "\r" give one "\n". A carriage return written as "&#13;"
            // stays one, because it takes the path through decodeReference.
            out += '\n';
            if (at < text.size() && text[at] == '\n') ++at;
        } else {
            out += c;
        }
    }
    return true;
}

// Good for one document: read() uses up the cursor and nothing sets it back. The bytes and the
// parser are borrowed and must outlive the reader.
class PlainXMLReader {
public:
    PlainXMLReader(const NSData& data, KZXMLParser& parser)
        : p_(reinterpret_cast<const char*>(data.data())), end_(p_ + data.size()), parser_(parser) {}

    bool read() {
        // The full parser takes a NUL byte for the document's end; an empty document is its to refuse.
        if (p_ == end_ || std::memchr(p_, 0, remaining().size())) return false;
        // The space after "<?xml" has to be checked, or "<?xml-stylesheet" would pass for a
        // declaration. Without it the loop below meets the "?" and gives up.
        static constexpr std::string_view kDeclaration = "<?xml";
        if (remaining().starts_with(kDeclaration) && remaining().size() > kDeclaration.size() &&
            isSpace(p_[kDeclaration.size()])) {
            const std::size_t close = remaining().find("?>");
            if (close == std::string_view::npos) return false;
            p_ += close + 2;
        }
        bool rootRead = false;
        while (p_ < end_) {
            // After readText() the cursor stands on a "<" or at the end. The two end checks that
            // follow make p_[1] readable, and readEndTag() relies on them as well.
            if (!readText()) return false;
            if (p_ == end_) break;
            if (p_ + 1 == end_) return false;
            const char next = p_[1];
            if (next == '/') {
                if (!readEndTag()) return false;
            } else if (next == '!') {
                if (!readMarkup()) return false;
            } else {
                // One root element, and no processing instructions.
                if (next == '?' || (open_.empty() && rootRead)) return false;
                rootRead = true;
                if (!readStartTag()) return false;
            }
        }
        // False for a document of comments and white space only, and for one that ends with
        // elements still open.
        return rootRead && open_.empty();
    }

private:
    std::string_view remaining() const { return std::string_view(p_, static_cast<std::size_t>(end_ - p_)); }

    // The text up to the next tag.
    bool readText() {
        const char* start = p_;
        bool printing = false, special = false;
        // Four bytes at a time while none of them ends the text, then byte by byte.
        while (end_ - p_ >= 4) {
            // The joined classes show whether one of the four bytes ends the text or needs
            // decoding. The common bits keep kSpace only if all four are white space, so " \n x"
            // counts as printing.
            const unsigned char a = classOf(p_[0]), b = classOf(p_[1]), c = classOf(p_[2]), d = classOf(p_[3]);
            // Leaves this group unread; the loop below then finds the exact byte where the text
            // ends.
            if ((a | b | c | d) & kTextStop) break;
            printing |= !(a & b & c & d & kSpace);
            special |= ((a | b | c | d) & kTextSpecial) != 0;
            p_ += 4;
        }
        while (p_ < end_) {
            const unsigned char classes = kCharClasses[static_cast<unsigned char>(*p_)];
            if (classes & kTextStop) break;
            printing |= !(classes & kSpace);
            special |= (classes & kTextSpecial) != 0;
            ++p_;
        }
        // White space alone gives no event.
        if (!printing) return true;
        // Printing text before or after the root is refused. A byte order mark at the start of the
        // document falls under this too.
        if (open_.empty()) return false;
        const std::string_view text(start, static_cast<std::size_t>(p_ - start));
        if (!special) {
            parser_.foundCharacters(text);
            return true;
        }
        // The parser gets a view into decoded_, which the next decoded text or attribute value
        // overwrites.
        if (!decodeText(text, decoded_)) return false;
        parser_.foundCharacters(decoded_);
        return true;
    }

    // An empty result means that no name starts here, as with "1a" or "-a"; the callers take it as
    // a reason to give up. The first byte is tested apart because digits, "-" and "." may only
    // follow.
    std::string_view readName() {
        const char* start = p_;
        if (p_ == end_ || !isNameStart(*p_)) return {};
        while (end_ - p_ >= 4 && (classOf(p_[0]) & classOf(p_[1]) & classOf(p_[2]) & classOf(p_[3]) & kNameChar)) p_ += 4;
        while (p_ < end_ && isNameChar(*p_)) ++p_;
        return std::string_view(start, static_cast<std::size_t>(p_ - start));
    }

    // Attributes are collected first and the start event is sent only once the tag's end is seen,
    // so a broken tag gives no event. A tag ending in "/>" sends start and end together and never
    // enters open_.
    bool readStartTag() {
        ++p_;
        const std::string_view name = readName();
        if (name.empty()) return false;
        pending_.clear();
        values_.clear();
        for (;;) {
            if (p_ == end_) return false;
            if (*p_ == '>') {
                ++p_;
                startElement(name);
                open_.push_back(name);
                return true;
            }
            if (*p_ == '/') {
                if (p_ + 1 == end_ || p_[1] != '>') return false;
                p_ += 2;
                startElement(name);
                parser_.didEndElement();
                return true;
            }
            // Comes round again after each attribute, so white space is required between two of
            // them: a="1"b="2" is refused here.
            if (!isSpace(*p_)) return false;
            while (p_ < end_ && isSpace(*p_)) ++p_;
            if (p_ == end_) return false;
            // White space before the tag's end is allowed; the next turn of the loop handles the
            // ">" or "/".
            if (*p_ == '>' || *p_ == '/') continue;
            if (!readAttribute()) return false;
        }
    }

    bool readAttribute() {
        const std::string_view name = readName();
        // The check for two remaining bytes covers both the "=" and the quote read next. White
        // space around the "=" is refused.
        if (name.empty() || p_ + 1 >= end_ || *p_ != '=') return false;
        const char quote = p_[1];
        if (quote != '"' && quote != '\'') return false;
        p_ += 2;
        const char* start = p_;
        bool references = false;
        for (; p_ < end_ && *p_ != quote; ++p_) {
            const char c = *p_;
            // XML turns tabs and line ends in attribute values into spaces. This reader does not,
            // so it gives up rather than hand over a different value.
            if (c == '<' || c == '\t' || c == '\n' || c == '\r') return false;
            references |= c == '&';
        }
        if (p_ == end_) return false;
        const std::string_view raw(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        // Decoded values are noted as offset and length, not as views, because values_ may move
        // its memory as it grows. With a="&lt;" b="x&amp;y" it holds "<x&y", and the pairs are 0,
        // 1 and 1, 3.
        Attribute attribute{name, raw, 0, 0, references};
        if (references) {
            attribute.offset = values_.size();
            if (!decodeText(raw, decoded_)) return false;
            values_ += decoded_;
            attribute.length = decoded_.size();
        }
        pending_.push_back(attribute);
        return true;
    }

    // Called once all attributes of the tag are read. From then on values_ no longer grows, so
    // views into it hold until the next start tag clears it.
    void startElement(std::string_view name) {
        attributes_.clear();
        for (const Attribute& attribute : pending_) {
            attributes_.emplace_back(attribute.name, attribute.decoded ? std::string_view(values_).substr(attribute.offset, attribute.length)
                                                                       : attribute.raw);
        }
        parser_.didStartElement(name, attributes_);
    }

    bool readEndTag() {
        // The name must be the open element's, followed by the tag's end (not by more of a name).
        if (open_.empty()) return false;
        const std::string_view name = open_.back();
        const std::string_view tag = remaining().substr(2);
        // The size test comes first, so that the index is in range. For an open "item", "item>"
        // has ">" at index 4 and the cursor moves 2 + 4 + 1 = 7 bytes; "items>" and "item >" are
        // refused.
        if (tag.size() <= name.size() || tag[name.size()] != '>' || !tag.starts_with(name)) return false;
        p_ += 2 + name.size() + 1;
        open_.pop_back();
        parser_.didEndElement();
        return true;
    }

    // A comment or a character data block.
    bool readMarkup() {
        static constexpr std::string_view kComment = "<!--", kCharacterData = "<![CDATA[";
        if (remaining().starts_with(kComment)) {
            // The search starts behind the opening, so "<!-->" is not taken for a complete
            // comment.
            const std::size_t close = remaining().find("-->", kComment.size());
            if (close == std::string_view::npos) return false;
            const std::string_view comment = remaining().substr(kComment.size(), close - kComment.size());
            // XML allows neither "--" inside a comment nor a "-" right before its end, as in "<!--
            // a --->".
            if (comment.find("--") != std::string_view::npos || comment.ends_with('-')) return false;
            p_ += close + 3;
            return true;
        }
        // A character data block counts as text and so needs an open element. A document type also
        // ends here, since it matches neither opening.
        if (!remaining().starts_with(kCharacterData) || open_.empty()) return false;
        const std::size_t close = remaining().find("]]>", kCharacterData.size());
        if (close == std::string_view::npos) return false;
        const std::string_view data = remaining().substr(kCharacterData.size(), close - kCharacterData.size());
        if (data.find('\r') != std::string_view::npos) return false;
        p_ += close + 3;
        // The data goes out as it stands, with "&" not decoded. Unlike in readText(), an empty or
        // all-white block gives an event too.
        parser_.foundCharacters(data);
        return true;
    }

    // With decoded set, the value is the given range of values_; otherwise it is raw, and offset
    // and length are unused.
    struct Attribute {
        std::string_view name;
        std::string_view raw;
        std::size_t offset;
        std::size_t length;
        bool decoded;
    };

    const char* p_;
    const char* end_;
    KZXMLParser& parser_;
    // Names of the elements not yet closed, innermost last, as views into the document.
    std::vector<std::string_view> open_;
    std::vector<Attribute> pending_;
    std::string values_;
    std::string decoded_;
    KZXMLParser::Attributes attributes_;
};

}  // namespace

// The reader and its buffers live only for this call, and so do the views of decoded texts and
// values that the parser was given.
bool readPlainXMLEvents(const NSData& data, KZXMLParser& parser) {
    return PlainXMLReader(data, parser).read();
}
