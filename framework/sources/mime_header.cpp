// Printing MIME headers, and hexadecimal text to bytes.
#include "framework/sources/mime_header.h"

#include <utility>

#include "framework/runtime/url_escape_util.h"

MIMEParameter::MIMEParameter(std::string name, std::string value) : m_name(std::move(name)), m_value(std::move(value))
{
}

void MIMEParameter::asString(std::string& str) const
{
    str = m_value.empty() ? m_name : m_name + "=" + m_value;
}

void MIMEHeaderValue::addParameter(const std::string& name, const std::string& value)
{
    m_parameters.push_back(std::make_unique<MIMEParameter>(name, value));
}

void MIMEHeaderValue::addParameter(const std::string& name) { addParameter(name, std::string()); }

const MIMEParameter* MIMEHeaderValue::getFirstParameter()
{
    m_position = 0;
    return getNextParameter();
}

const MIMEParameter* MIMEHeaderValue::getNextParameter()
{
    return m_position < m_parameters.size() ? m_parameters[m_position++].get() : nullptr;
}

void MIMEHeaderValue::asString(std::string& str) const
{
    if (m_parameters.empty())
        return;
    str.clear();
    std::string parameter;
    for (size_t i = 0; i < m_parameters.size(); ++i) {
        if (i > 0)
            str += ';';
        m_parameters[i]->asString(parameter);
        str += parameter;
    }
}

std::string MIMEHeaderValue::value() const
{
    std::string str;
    asString(str);
    return str;
}

void MIMEHeaderValue::clearParameterList()
{
    m_parameters.clear();
    m_position = 0;
}

MIMEHeader::MIMEHeader(std::string name) : m_name(std::move(name)) {}

void MIMEHeader::addHeaderValue(std::unique_ptr<MIMEHeaderValue> pValue)
{
    if (pValue)
        m_values.push_back(std::move(pValue));
}

void MIMEHeader::addHeaderValue(const std::string& text)
{
    auto pValue = std::make_unique<MIMEHeaderValue>();
    pValue->addParameter(text);
    addHeaderValue(std::move(pValue));
}

MIMEHeaderValue* MIMEHeader::getFirstHeaderValue()
{
    m_position = 0;
    return getNextHeaderValue();
}

MIMEHeaderValue* MIMEHeader::getNextHeaderValue()
{
    return m_position < m_values.size() ? m_values[m_position++].get() : nullptr;
}

void MIMEHeader::asString(std::string& str) const
{
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (i > 0)
            str += ',';
        str += m_values[i]->value();
    }
    str += "\r\n";
}

QZRESULT HexStringToBinary(uint8_t* pOutput, uint32_t ulOutputSize, const char* pszText)
{
    if (!pszText || (!pOutput && pszText[0]))
        return QZR_POINTER;
    uint32_t ulWritten = 0;
    for (const char* p = pszText; *p; p += 2) {
        const int high = QZEscapeUtil::HexDigitValue(p[0]);
        const int low = p[1] ? QZEscapeUtil::HexDigitValue(p[1]) : 0;
        if (high < 0 || low < 0 || ulWritten == ulOutputSize)
            return QZR_FAIL;
        pOutput[ulWritten++] = static_cast<uint8_t>(high << 4 | low);
        if (!p[1])
            break;
    }
    return QZR_OK;
}
