// The MIME header model: a header (name and values), its values (each a list of parameters)
// and the parameters (name and optional value), each printing itself back as header text.
// HexStringToBinary turns hexadecimal text (such as a format line's "config") into bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/qz_result.h"

class MIMEParameter {
public:
    MIMEParameter(std::string name, std::string value);

    // name=value, or the name alone when the value is empty.
    void asString(std::string& str) const;

    std::string m_name;
    std::string m_value;
};

class MIMEHeaderValue {
public:
    MIMEHeaderValue() = default;
    virtual ~MIMEHeaderValue() = default;
    MIMEHeaderValue(const MIMEHeaderValue&) = delete;
    MIMEHeaderValue& operator=(const MIMEHeaderValue&) = delete;

    void addParameter(const std::string& name, const std::string& value);
    void addParameter(const std::string& name);
    // Restart the iteration and step through the parameters; null after the last.
    const MIMEParameter* getFirstParameter();
    const MIMEParameter* getNextParameter();
    // The parameters joined by ";"; the string is left as it is when there are none.
    virtual void asString(std::string& str) const;
    std::string value() const;
    void clearParameterList();

private:
    std::vector<std::unique_ptr<MIMEParameter>> m_parameters;
    size_t m_position = 0;
};

class MIMEHeader {
public:
    explicit MIMEHeader(std::string name);
    virtual ~MIMEHeader() = default;
    MIMEHeader(const MIMEHeader&) = delete;
    MIMEHeader& operator=(const MIMEHeader&) = delete;

    const std::string& name() const { return m_name; }
    // The header owns the value.
    void addHeaderValue(std::unique_ptr<MIMEHeaderValue> pValue);
    // A value of one parameter named by the text, without a value.
    void addHeaderValue(const std::string& text);
    MIMEHeaderValue* getFirstHeaderValue();
    MIMEHeaderValue* getNextHeaderValue();
    // Appends the values joined by "," and CR LF; the caller writes the name.
    virtual void asString(std::string& str) const;

private:
    std::string m_name;
    std::vector<std::unique_ptr<MIMEHeaderValue>> m_values;
    size_t m_position = 0;
};

// Two characters per byte, high digit first; a final lone digit fills the high four bits.
// The output must hold ulOutputSize bytes; text that needs more, or a character that is not a
// hexadecimal digit, gives QZR_FAIL with the bytes before it written.
QZRESULT HexStringToBinary(uint8_t* pOutput, uint32_t ulOutputSize, const char* pszText);
