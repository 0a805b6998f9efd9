#include "logged_text.h"


namespace {

constexpr char kCommandLineKey[] = "-token";
constexpr char kUrlKey[] = "token=";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// A plain value ends at a blank, as the host reads it, or at the apostrophe
// that closes a logged -cmd (the text's last character).
bool endsPlainValue(const std::string& text, std::size_t at) {
    return isBlank(text[at]) || (at + 1 == text.size() && text[at] == '\'');
}

// A key starts the text, follows a blank, or opens a quoted or apostrophed value.
bool startsCommandLineKey(const std::string& text, std::size_t at) {
    return at == 0 || isBlank(text[at - 1]) || text[at - 1] == '"' || text[at - 1] == '\'';
}

// The value of "-token" that starts at `at` (blanks before it skipped):
// its first and one-past-last character.
std::size_t commandLineValueEnd(const std::string& text, std::size_t& at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    if (at < text.size() && text[at] == '"') {
        const std::size_t close = text.find('"', at + 1);
        return close == std::string::npos ? text.size() : close + 1;
    }
    std::size_t end = at;
    while (end < text.size() && !endsPlainValue(text, end))
        ++end;
    return end;
}

std::size_t urlValueEnd(const std::string& text, std::size_t at) {
    // A quoted URL ends at its quote.
    while (at < text.size() && text[at] != '&' && text[at] != '"' && !endsPlainValue(text, at))
        ++at;
    return at;
}

}  // namespace

std::string withTokensHidden(const std::string& text) {
    std::string hidden;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::size_t value = std::string::npos;
        std::size_t end = 0;
        if (text.compare(at, sizeof kCommandLineKey - 1, kCommandLineKey) == 0 && startsCommandLineKey(text, at) &&
            at + sizeof kCommandLineKey - 1 < text.size() && isBlank(text[at + sizeof kCommandLineKey - 1])) {
            value = at + sizeof kCommandLineKey - 1;
            end = commandLineValueEnd(text, value);
        } else if (text.compare(at, sizeof kUrlKey - 1, kUrlKey) == 0 && at > 0 &&
                   (text[at - 1] == '?' || text[at - 1] == '&' || text[at - 1] == ';')) {
            value = at + sizeof kUrlKey - 1;
            end = urlValueEnd(text, value);
        }
        if (value == std::string::npos || end == value)
            continue;
        hidden.append(text, copied, value - copied);
        hidden += kHiddenToken;
        copied = end;
        at = end - 1;
    }
    hidden.append(text, copied, std::string::npos);
    return hidden;
}

std::string cappedForLog(const std::string& text) {
    if (text.size() <= kLoggedValueMaxBytes)
        return text;
    return text.substr(0, kLoggedValueMaxBytes) + "... (" + std::to_string(text.size()) + " bytes)";
}
