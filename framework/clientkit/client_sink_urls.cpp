#include "framework/clientkit/client_sink_urls.h"

#include <cstring>
#include <vector>

#include "framework/clientkit/unescape_url.h"

namespace {

// One leading and one trailing double quote are dropped.
std::string Unquoted(std::string value)
{
    if (!value.empty() && value.front() == '"')
        value.erase(0, 1);
    if (!value.empty() && value.back() == '"')
        value.pop_back();
    return value;
}

std::string Unescaped(const std::string& value)
{
    std::vector<char> text(value.begin(), value.end());
    text.push_back('\0');
    UnescapeURLInPlace(text.data());
    return text.data();
}

// The value of a parameter found anywhere in the text, up to the next "&" or the end.
std::optional<std::string> ParameterValue(const std::string& text, const char* pszKey)
{
    const size_t at = text.find(pszKey);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t start = at + std::strlen(pszKey);
    const size_t end = text.find('&', start);
    return Unquoted(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

}  // namespace

std::optional<std::string> QZClientTextHolding(const std::string& trackURL, const std::string& componentURL,
                                               const char* pszKey)
{
    if (trackURL.find(pszKey) != std::string::npos)
        return trackURL;
    if (componentURL.find(pszKey) != std::string::npos)
        return componentURL;
    return std::nullopt;
}

std::optional<QZClientRedirect> QZClientRedirectURL(const std::string& trackURL, const std::string& componentURL)
{
    static constexpr char kKey[] = "kzurl=";
    const std::optional<std::string> text = QZClientTextHolding(trackURL, componentURL, kKey);
    if (!text)
        return std::nullopt;
    const size_t start = text->find(kKey) + std::strlen(kKey);
    const size_t amp = text->find('&', start);
    const size_t query = text->find('?', start);
    // The value ends at the first "&" unless a "?" comes before it.
    const bool toEnd = amp == std::string::npos || (query != std::string::npos && query < amp);
    std::string value = text->substr(start, toEnd ? std::string::npos : amp - start);
    QZClientRedirect redirect;
    redirect.url = Unescaped(Unquoted(value));
    redirect.target = ParameterValue(*text, "kzurltarget=");
    return redirect;
}

std::optional<std::string> QZClientContextURL(const std::string& trackURL, const std::string& componentURL)
{
    static constexpr char kKey[] = "kzcontexturl=";
    const std::optional<std::string> text = QZClientTextHolding(trackURL, componentURL, kKey);
    if (!text)
        return std::nullopt;
    const size_t start = text->find(kKey) + std::strlen(kKey);
    const size_t query = text->find('?', start);
    const size_t amp = text->find('&', start);
    const bool endsAtAmp = query == std::string::npos || (amp != std::string::npos && amp < query);
    const std::string value =
        text->substr(start, endsAtAmp && amp != std::string::npos ? amp - start : std::string::npos);
    const char* joiner = endsAtAmp ? "?" : "&";
    const size_t scheme = text->find("://", start);
    const size_t limit = std::min(query, amp);
    const bool hasScheme = scheme != std::string::npos && scheme < limit;

    std::string result = hasScheme ? "" : "http://";
    result += Unquoted(value);
    result += joiner;
    if (const std::optional<std::string> params = ParameterValue(*text, "kzcontextparams=")) {
        result += Unescaped(*params);
        result += "&";
    }
    result += "kztarget=_kzcontextwin";
    if (const std::optional<std::string> width = ParameterValue(*text, "kzcontextwidth="))
        result += "&kzcontextwidth=" + *width;
    if (const std::optional<std::string> height = ParameterValue(*text, "kzcontextheight="))
        result += "&kzcontextheight=" + *height;
    return Unescaped(result);
}
