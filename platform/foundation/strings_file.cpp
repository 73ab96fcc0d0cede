/*
 * Reads the text in one forward pass with a single cursor, i_, which parse(), token() and
 * skipSpaceAndComments() all move on. parse() loops over the entries, skipping blanks and comments
 * around each piece and calling token() for each key and value, until nothing but those is left. A
 * failure anywhere drops the entries read so far and gives nullopt. Each parseStringsFile() call
 * makes a new parser, so nothing carries over.
 */
#include "platform/foundation/strings_file.h"

#include <cctype>

namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    std::optional<ValueDictionary> parse() {
        ValueDictionary result;
        for (;;) {
            if (!skipSpaceAndComments()) return std::nullopt;
            if (i_ >= s_.size()) return result;
            auto key = token();
            if (!key || !skipSpaceAndComments()) return std::nullopt;
            // A key with no "=" serves as its own value, so the entry "ok"; stores "ok" under
            // "ok".
            std::string value = *key;
            if (i_ < s_.size() && s_[i_] == '=') {
                ++i_;
                if (!skipSpaceAndComments()) return std::nullopt;
                auto v = token();
                if (!v || !skipSpaceAndComments()) return std::nullopt;
                value = *v;
            }
            if (i_ >= s_.size() || s_[i_] != ';') return std::nullopt;
            ++i_;
            // A repeated key overwrites the earlier entry, so the last one wins.
            result[*key] = value;
        }
    }

private:
    bool skipSpaceAndComments() {
        for (;;) {
            while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
            // At the end of the text compare() sees an empty piece, which matches neither comment
            // opener.
            if (s_.compare(i_, 2, "//") == 0) {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else if (s_.compare(i_, 2, "/*") == 0) {
                std::size_t end = s_.find("*/", i_ + 2);
                if (end == std::string::npos) return false;
                i_ = end + 2;
            } else {
                return true;
            }
        }
    }

    static void appendUTF8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::optional<std::string> token() {
        if (i_ >= s_.size()) return std::nullopt;
        if (s_[i_] != '"') {
            std::size_t start = i_;
            while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' ||
                                      s_[i_] == '.' || s_[i_] == '-')) {
                ++i_;
            }
            // A bare token cannot be empty, so a stray character fails here; a quoted one may be
            // empty.
            if (i_ == start) return std::nullopt;
            return s_.substr(start, i_ - start);
        }
        ++i_;
        std::string out;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            char e = s_[i_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'U':
            case 'u': {
                unsigned code = 0;
                // Exactly four hex digits are taken, so "\U00e9a" is one character followed by
                // "a".
                for (int k = 0; k < 4; ++k) {
                    if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return std::nullopt;
                    char h = s_[i_++];
                    code = code * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                                 ? h - '0'
                                                                 : std::tolower(static_cast<unsigned char>(h)) - 'a' + 10);
                }
                appendUTF8(out, code);
                break;
            }
            // Quotes and backslashes come through here, as does an unknown escaped character,
            // which loses its backslash.
            default: out += e; break;
            }
        }
        if (i_ >= s_.size()) return std::nullopt;
        ++i_;
        return out;
    }

    // Only referenced, so the text must outlive the parser.
    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace

std::optional<ValueDictionary> parseStringsFile(const std::string& text) {
    return Parser(text).parse();
}
