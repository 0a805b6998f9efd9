/*
 * Reads qmparams' options and turns one launch text into a JSON report of what the host's parse
 * makes of it. readInspectorArguments fills InspectorOptions, and inspectLaunchText feeds that to
 * qm::parseLaunchText on a ScriptedLaunchPlatform that stands in for the user's language and the
 * windows that exist. With --after, the text is parsed twice, with carryOver in between, as a
 * reset would do. The report's keys keep the order they are set in. Every byte text is widened to
 * the character of that number, so the JSON stays valid whatever bytes the parse kept.
 */
#include "params_report.h"

#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "command_line.h"
#include "launch_record.h"
#include "scripted_launch_platform.h"
#include "window_handle_number.h"

const char kInspectorUsage[] =
    "usage: qmparams [--lang LL] [--windows H1,H2,...] [--after TEXT0] -- TEXT\n"
    "       qmparams --batch\n"
    "       qmparams -h | --help\n"
    "Parses TEXT (the arguments after --, joined by spaces) as the host parses its\n"
    "command line or universal URL and prints the record as one JSON object.\n"
    "  --lang LL        the user's language the parse sees (default en)\n"
    "  --windows H,...  handle numbers (decimal or 0x hex) that count as windows for -owner\n"
    "  --after TEXT0    parse TEXT0 first, then reset with TEXT (adds resetDescription)\n"
    "  --batch          one case a line on standard input (arguments separated by tabs),\n"
    "                   for each the line \"case EXIT OUTBYTES ERRBYTES\" and what it printed\n"
    "Exit codes: 0 printed, 1 failed, 2 wrong arguments.\n";

namespace {

// Appends to `windows`, so repeated --windows options add up. The loop runs while start <= size so
// that the piece after the last comma is read too; an empty list, an empty piece or a trailing
// comma fails. Example: "1,0x10" gives 1 and 16, while "0x" alone is read as decimal and fails at
// the x.
bool readWindowList(const std::string& list, std::vector<uint32_t>& windows) {
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string number = list.substr(start, comma - start);
        char* end = nullptr;
        const bool hex = number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
        const unsigned long long value = std::strtoull(number.c_str(), &end, hex ? 16 : 10);
        if (number.empty() || *end != '\0')
            return false;
        windows.push_back(qm::windowHandleNumber(qm::windowHandleFromNumber(value)));
        start = comma + 1;
    }
    return true;
}

// The record's texts are bytes, not UTF-8: each byte becomes the character
// of that number, so a byte above 0x7F prints as \u00XX.
std::string bytesAsUtf8(const std::string& bytes) {
    std::string utf8;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // Two-byte UTF-8 for code points 0x80 to 0xFF; example: byte 0xE9 gives 0xC3 0xA9,
            // which is U+00E9.
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// Floats keep their own width, so each prints in the shortest form that
// reads back as that float (0.1, not 0.10000000149011612).
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, float>;

Json triple(const float (&values)[3]) {
    return Json::array({values[0], values[1], values[2]});
}

Json positionTool(const qm::PositionTool& tool) {
    Json json = Json::object();
    json["type"] = tool.type;
    json["id"] = tool.id;
    json["present"] = tool.present;
    json["path"] = bytesAsUtf8(tool.path);
    json["position"] = triple(tool.position);
    json["rotation"] = triple(tool.rotation);
    json["scale"] = triple(tool.scale);
    return json;
}

std::string description(const qm::LaunchParameters& record) {
    std::string text;
    qm::describe(record, text);
    return text;
}

}  // namespace

bool readInspectorArguments(const std::vector<std::string>& arguments, InspectorOptions& options,
                            std::string& error) {
    size_t i = 0;
    // Each option takes the argument after it. A repeated --lang or --after keeps the last value.
    for (; i < arguments.size() && arguments[i] != "--"; ++i) {
        const std::string& option = arguments[i];
        if (option != "--lang" && option != "--windows" && option != "--after") {
            error = "unknown option: " + option;
            return false;
        }
        if (i + 1 >= arguments.size()) {
            error = option + " needs a value";
            return false;
        }
        const std::string& value = arguments[++i];
        if (option == "--lang") {
            options.language = value;
        } else if (option == "--after") {
            options.reset = true;
            options.before = value;
        } else if (!readWindowList(value, options.windows)) {
            error = "--windows takes handle numbers separated by commas: " + value;
            return false;
        }
    }
    // Also reached when there are no options at all: the "--" is required even then.
    if (i == arguments.size()) {
        error = "missing -- before the text";
        return false;
    }
    options.text.clear();
    // The arguments after "--" are joined with single spaces; example: "-scene" and "3" give
    // "-scene 3". Nothing after "--" gives an empty text.
    for (++i; i < arguments.size(); ++i) {
        if (!options.text.empty())
            options.text += ' ';
        options.text += arguments[i];
    }
    return true;
}

std::string inspectLaunchText(const InspectorOptions& options) {
    qm::ScriptedLaunchPlatform platform;
    platform.language = options.language;
    platform.windows = options.windows;

    qm::LaunchParameters record = qm::defaultLaunchParameters();
    std::string resetDescription;
    if (options.reset) {
        // The same platform serves both parses, and its warnings are read only after both.
        qm::parseLaunchText(record, options.before.c_str(), platform);
        // `current` keeps the first parse's record for resetDescription before carryOver builds
        // the record that the second text is parsed into.
        const qm::LaunchParameters current = record;
        record = qm::carryOver(current);
        qm::parseLaunchText(record, options.text.c_str(), platform);
        resetDescription = "current:" + description(current) + " new:" + description(record);
    } else {
        qm::parseLaunchText(record, options.text.c_str(), platform);
    }

    Json report = Json::object();
    // This table fixes the order of these keys in the output, since the ordered map keeps
    // insertion order.
    const std::pair<const char*, const std::string*> texts[] = {
        {"product", &record.product}, {"state", &record.state}, {"language", &record.language},
        {"defaultClient", &record.defaultClient}, {"client", &record.client}, {"title", &record.title},
        {"token", &record.token}};
    for (const auto& text : texts)
        report[text.first] = bytesAsUtf8(*text.second);
    report["scene"] = record.scene;
    report["visitMode"] = record.visitMode;
    report["positionTool"] = positionTool(record.positionTool);
    report["owner"] = qm::windowHandleNumber(record.owner);
    report["extras"] = Json::array();
    for (const qm::LaunchParameters::Extra& extra : record.extras)
        report["extras"].push_back(Json::array({bytesAsUtf8(extra.first), bytesAsUtf8(extra.second)}));
    report["warnings"] = Json::array();
    for (const std::string& warning : platform.warnings)
        report["warnings"].push_back(bytesAsUtf8(warning));
    report["description"] = bytesAsUtf8(description(record));
    if (options.reset)
        report["resetDescription"] = bytesAsUtf8(resetDescription);
    // Indented by two, every byte outside printable ASCII escaped.
    return report.dump(2, ' ', true) + "\n";
}
