/*
 * Writes and reads queue.txt: a fixed header line, then one key=value line per field in a fixed
 * order. Backslash, newline and carriage return are escaped, so each value stays on its line.
 * parseQueueRecord splits each line at its first '=' and unescapes the value. It then demands
 * exactly the ten keys formatQueueRecord writes, each within its size bound, plus a well-formed
 * guid, a known decision name and plain decimal numbers. Only after that does it copy the values
 * into the record.
 */
#include "queue_record.h"

#include <cstdlib>
#include <map>

namespace {

const char kHeader[] = "quorvel crash report queue 1\n";

// Escapes only the three bytes that would break the line format. '=' needs no escape, because a
// line is split at its first '=' and no key holds one.
std::string escaped(const std::string& value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

bool unescape(const std::string& value, std::string& out) {
    out.clear();
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '\\') {
            out += value[at];
            continue;
        }
        // A backslash at the very end, or before anything but a backslash, n or r, is an escape
        // formatQueueRecord never writes, so the value is refused. The characters a, backslash, n,
        // b become a, newline, b.
        if (++at == value.size())
            return false;
        switch (value[at]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

const char* decisionName(ReportDecision decision) {
    switch (decision) {
    case ReportDecision::Send: return "send";
    case ReportDecision::Keep: return "keep";
    // Undecided, and any value outside the three named ones, is written as "undecided".
    case ReportDecision::Undecided: break;
    }
    return "undecided";
}

bool parseDecision(const std::string& text, ReportDecision& decision) {
    for (const ReportDecision candidate : {ReportDecision::Undecided, ReportDecision::Send, ReportDecision::Keep}) {
        if (text == decisionName(candidate)) {
            decision = candidate;
            return true;
        }
    }
    return false;
}

// Decimal digits only, no sign or blank, at most `max`.
bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    // A limit of 19 digits keeps the value under 10^19, below the 2^64 limit of std::uint64_t, so
    // the loop cannot overflow. A leading zero is refused, except in "0" itself, because
    // std::to_string never writes one.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0'))
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value <= max;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

bool isReportGuid(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool dash = at == 8 || at == 13 || at == 18 || at == 23;
        if (dash ? text[at] != '-' : !isHexDigit(text[at]))
            return false;
    }
    return true;
}

std::string formatQueueRecord(const QueueRecord& record) {
    std::string text = kHeader;
    const auto line = [&text](const char* key, const std::string& value) {
        text += key;
        text += '=';
        text += escaped(value);
        text += '\n';
    };
    line("guid", record.guid);
    line("application", record.applicationName);
    line("version", record.applicationVersion);
    line("email", record.email);
    line("description", record.description);
    line("decision", decisionName(record.decision));
    line("tries", std::to_string(record.tries));
    line("created", std::to_string(record.createdAt));
    line("next", std::to_string(record.nextAttemptAt));
    line("failure", record.lastFailure);
    return text;
}

bool parseQueueRecord(const std::string& text, QueueRecord& record) {
    if (text.size() > kMaxQueueRecordBytes || !startsWith(text, kHeader))
        return false;
    std::map<std::string, std::string> values;
    // Lines start right after the header; sizeof counts the array's terminating NUL, hence the -1.
    std::size_t at = sizeof kHeader - 1;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // The last line must end in a newline too; text without one is refused.
        if (end == std::string::npos)
            return false;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            return false;
        std::string value;
        // emplace fails on a repeated key, so a duplicate refuses the record instead of letting
        // the later line win.
        if (!unescape(line.substr(equals + 1), value) || !values.emplace(line.substr(0, equals), value).second)
            return false;
    }
    const char* const keys[] = {"guid", "application", "version", "email", "description",
                                "decision", "tries", "created", "next", "failure"};
    // Ten distinct keys that are each found below leave no room for an unknown key.
    if (values.size() != sizeof keys / sizeof keys[0])
        return false;
    for (const char* key : keys) {
        const auto found = values.find(key);
        if (found == values.end())
            return false;
        // The description may hold up to 4 KiB; every other value, the decision and the numbers
        // included, at most 256 bytes.
        const std::size_t bound = std::string(key) == "description" ? kMaxDescriptionBytes : kMaxRecordTextBytes;
        if (found->second.size() > bound)
            return false;
    }
    std::uint64_t tries = 0;
    std::uint64_t created = 0;
    std::uint64_t next = 0;
    // Times must fit std::int64_t and tries 32 bits, so the casts below keep their values.
    constexpr std::uint64_t kMaxTime = static_cast<std::uint64_t>(INT64_MAX);
    if (!isReportGuid(values["guid"]) || !parseDecision(values["decision"], record.decision) ||
        !parseNumber(values["tries"], UINT32_MAX, tries) || !parseNumber(values["created"], kMaxTime, created) ||
        !parseNumber(values["next"], kMaxTime, next))
        return false;
    // Each key is present here, so operator[] adds no empty entries.
    record.guid = values["guid"];
    record.applicationName = values["application"];
    record.applicationVersion = values["version"];
    record.email = values["email"];
    record.description = values["description"];
    record.tries = static_cast<std::uint32_t>(tries);
    record.createdAt = static_cast<std::int64_t>(created);
    record.nextAttemptAt = static_cast<std::int64_t>(next);
    record.lastFailure = values["failure"];
    return true;
}
