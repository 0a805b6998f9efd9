// A reset: the input is the start-up text, a byte 0, and the reset text.
// The carried-over record keeps exactly what a reset keeps and starts the
// rest over; the reset text then fills it like any record.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "command_line.h"
#include "universal_url.h"
#include "fuzz_support.h"

namespace {

// The extras less the first element of each of the two keys a reset drops.
std::vector<qm::LaunchParameters::Extra> extrasKeptByAReset(const std::vector<qm::LaunchParameters::Extra>& extras) {
    std::vector<qm::LaunchParameters::Extra> kept;
    bool toolDropped = false, sceneDropped = false;
    for (const auto& extra : extras) {
        if (!toolDropped && extra.first == "positionTool")
            toolDropped = true;
        else if (!sceneDropped && extra.first == "scene")
            sceneDropped = true;
        else
            kept.push_back(extra);
    }
    return kept;
}

bool isKeptKey(const std::string& key) {
    auto lower = [](std::string text) {
        for (char& c : text)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return text;
    };
    return std::any_of(std::begin(qm::keptExtraKeys), std::end(qm::keptExtraKeys),
                       [&](const char* kept) { return lower(key) == kept; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = fuzz::inputText(data, size);
    const size_t split = input.find('\0');
    const std::string startUp = input.substr(0, split);
    const std::string resetText = split == std::string::npos ? std::string() : input.substr(split + 1);

    const qm::ScriptedLaunchPlatform platform = fuzz::quietPlatform();
    qm::LaunchParameters current = qm::defaultLaunchParameters();
    qm::parseLaunchText(current, startUp.c_str(), platform);
    current.positionTool.ownerNotify = [](const void*) {};  // set by the host once it runs
    qm::LaunchParameters next = qm::carryOver(current);

    // Kept: who the product is, its language, both clients, the owner and the
    // extras; everything of the run itself is as in a new record.
    qm::LaunchParameters expected = qm::defaultLaunchParameters();
    expected.product = current.product;
    expected.state = current.state;
    expected.language = current.language;
    expected.defaultClient = current.defaultClient;
    expected.client = current.client;
    expected.owner = current.owner;
    expected.extras = extrasKeptByAReset(current.extras);
    fuzz::require(fuzz::sameRecord(expected, next));

    // The reset text's parse keeps of the carried extras only the kept keys;
    // what the text gives updates those or follows them, as a new record
    // made from the text alone lists it.
    qm::LaunchParameters fromText = qm::defaultLaunchParameters();
    qm::parseLaunchText(fromText, resetText.c_str(), platform);
    qm::parseLaunchText(next, resetText.c_str(), platform);
    // A URL of neither shape leaves the record exactly as it was.
    std::string arguments;
    const bool leftAlone = std::strstr(resetText.c_str(), "://") &&
                           !qm::universalUrlToArguments(resetText.c_str(), arguments);
    std::vector<qm::LaunchParameters::Extra> merged;
    for (const auto& extra : expected.extras) {
        if (leftAlone || isKeptKey(extra.first))
            merged.push_back(extra);
    }
    for (const auto& given : fromText.extras) {
        auto same = std::find_if(merged.begin(), merged.end(), [&](const auto& e) { return e.first == given.first; });
        if (same != merged.end())
            same->second = given.second;
        else
            merged.push_back(given);
    }
    fuzz::require(merged == next.extras);
    fuzz::checkRecord(current);
    fuzz::checkRecord(next);
    return 0;
}
