// Universal URLs, which any web page can choose. Two properties:
//
// Any text parses as a URL to exactly the record that its argument text
// gives as a command line; a text of neither shape leaves the record alone.
//
// The URL made of arguments parses like the command line made of them
// (joinLaunchArguments), wherever the URL can carry them. The input after
// its first byte is read as lines; the first byte chooses the shape and how
// the values are written:
//   bit 0 clear: "qm://launch?KEY=VALUE&KEY=VALUE..." from lines key, value,
//     key, value; each value byte that is no letter, digit or kept
//     punctuation goes as a percent escape (bit 1: lower-case hex digits),
//     and "%" always does.
//   bit 0 set: "qm://host/launch/CLIENT[/SCENE][/LANGUAGE]" from up to three
//     lines, read as "-client C", then "-scene S" and/or "-language L" (two
//     segments: a scene when the second starts with an integer).
// What the URL cannot carry, and so no input here holds: a separator (a URL
// value has no quoting), a byte 0 (a decoded zero ends the arguments), "&"
// in a value (it stays escaped) or "&", "=" in a key, a key starting with
// "amp;" (after "&" that is the escaped separator "&amp;"), "/" or "?" in a
// path segment, and a value starting with a quote: the command line reads
// that as the opening of a quoted value, which the joined command line's ""
// for an empty value would close, while the URL has nothing in that place.
#include <algorithm>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "fuzz_support.h"
#include "number_reading.h"
#include "universal_url.h"

namespace {

constexpr char kKeptPunctuation[] = "-_.!~*'();,/?:@&=+$#";

bool holdsAny(const std::string& text, const char* bytes, size_t count) {
    return std::any_of(text.begin(), text.end(), [&](char c) { return std::memchr(bytes, c, count) != nullptr; });
}

bool carriesAsQueryKey(const std::string& key) {
    return !key.empty() && !holdsAny(key, " \t\n&=", 6) && key.rfind("amp;", 0) != 0;
}

bool carriesAsQueryValue(const std::string& value) {
    return !holdsAny(value, " \t\n&", 5) && value.rfind("\"", 0) != 0;
}

bool carriesAsSegment(const std::string& segment) {
    return !segment.empty() && !holdsAny(segment, " \t\n/?", 6);
}

bool staysLiteral(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c != 0 && std::strchr(kKeptPunctuation, c) != nullptr);
}

std::string escaped(const std::string& value, bool lowerCase) {
    static const char upper[] = "0123456789ABCDEF", lower[] = "0123456789abcdef";
    const char* digits = lowerCase ? lower : upper;
    std::string text;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (staysLiteral(byte)) {
            text += c;
        } else {
            text += '%';
            text += digits[byte >> 4];
            text += digits[byte & 0xF];
        }
    }
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The URL and the arguments it stands for; false when the input holds
// something no URL of that shape carries.
bool urlAndArguments(const std::string& input, std::string& url, std::vector<std::string>& arguments) {
    if (input.empty() || input.find('\0') != std::string::npos)
        return false;
    const auto choice = static_cast<unsigned char>(input[0]);
    const std::vector<std::string> parts = lines(input.substr(1));
    if (choice & 1) {
        if (parts.size() > 3)
            return false;
        url = "qm://host/launch";
        for (const std::string& segment : parts) {
            if (!carriesAsSegment(segment))
                return false;
            url += "/" + segment;
        }
        arguments = {"-client", parts[0]};
        if (parts.size() == 2)
            arguments.insert(arguments.end(),
                             {qm::startsWithSignedInteger(parts[1]) ? "-scene" : "-language", parts[1]});
        if (parts.size() == 3)
            arguments.insert(arguments.end(), {"-scene", parts[1], "-language", parts[2]});
        return true;
    }
    if (parts.size() % 2)
        return false;
    url = "qm://launch?";
    for (size_t i = 0; i < parts.size(); i += 2) {
        if (!carriesAsQueryKey(parts[i]) || !carriesAsQueryValue(parts[i + 1]))
            return false;
        url += (i ? "&" : "") + parts[i] + "=" + escaped(parts[i + 1], (choice & 2) != 0);
        arguments.push_back("-" + parts[i]);
        arguments.push_back(parts[i + 1]);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = fuzz::inputText(data, size);
    const qm::ScriptedLaunchPlatform platform = fuzz::quietPlatform();

    const qm::LaunchParameters fromUrl = fuzz::checkedParse(input, qm::parseUniversalUrl);
    std::string argumentText;
    const bool hasShape = qm::universalUrlToArguments(input.c_str(), argumentText);
    qm::LaunchParameters fromArguments = qm::defaultLaunchParameters();
    if (hasShape)
        qm::parseCommandLine(fromArguments, argumentText.c_str(), platform);
    fuzz::require(fuzz::sameRecord(fromArguments, fromUrl));

    std::string url;
    std::vector<std::string> arguments;
    std::string commandLine;
    if (!urlAndArguments(input, url, arguments) || !qm::joinLaunchArguments(arguments, commandLine))
        return 0;
    qm::LaunchParameters viaUrl = qm::defaultLaunchParameters();
    qm::parseLaunchText(viaUrl, url.c_str(), platform);
    qm::LaunchParameters viaCommandLine = qm::defaultLaunchParameters();
    // Read as a command line even when a value holds "://".
    qm::parseCommandLine(viaCommandLine, commandLine.c_str(), platform);
    fuzz::require(fuzz::sameRecord(viaCommandLine, viaUrl));
    return 0;
}
