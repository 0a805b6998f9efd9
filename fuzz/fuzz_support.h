#pragma once
// What every fuzz target shares: a quiet log that still formats every line,
// a platform that answers without boxes, and the properties that must hold
// for any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "debug_log.h"
#include "launch_record.h"
#include "plain_file_name.h"
#include "scripted_launch_platform.h"

namespace fuzz {

inline void discardLine(const char*) {}

inline qm::ScriptedLaunchPlatform quietPlatform() {
    static const bool logConfigured = [] {
        setLogSink(&discardLine);
        setLogMask(kLogDebug | kLogInfo | kLogWarning | kLogError);
        return true;
    }();
    (void)logConfigured;
    qm::ScriptedLaunchPlatform platform;
    platform.windows = {4660};
    return platform;
}

inline void require(bool condition) {
    if (!condition)
        std::abort();
}

// A client is always a plain file name; one element per extras key; the
// description is one well-formed piece.
inline void checkRecord(const qm::LaunchParameters& record) {
    require(isPlainFileName(record.client));
    std::unordered_set<std::string> keys;
    for (const auto& extra : record.extras)
        require(keys.insert(extra.first).second);
    std::string text;
    qm::describe(record, text);
    require(text.compare(0, 9, "{product=") == 0 && text.back() == '}');
}

// Every field the same, the extras in the same order; numbers compared by
// their bytes, so that a NaN read from a parameter equals itself.
inline bool samePositionTool(const qm::PositionTool& a, const qm::PositionTool& b) {
    return a.type == b.type && a.id == b.id && a.present == b.present && a.path == b.path &&
           std::memcmp(a.position, b.position, sizeof a.position) == 0 &&
           std::memcmp(a.rotation, b.rotation, sizeof a.rotation) == 0 &&
           std::memcmp(a.scale, b.scale, sizeof a.scale) == 0 && a.ownerNotify == b.ownerNotify;
}

inline bool sameRecord(const qm::LaunchParameters& a, const qm::LaunchParameters& b) {
    return a.product == b.product && a.state == b.state && a.language == b.language &&
           a.defaultClient == b.defaultClient && a.client == b.client && a.title == b.title && a.token == b.token &&
           a.scene == b.scene && a.visitMode == b.visitMode && samePositionTool(a.positionTool, b.positionTool) &&
           a.owner == b.owner && a.extras == b.extras;
}

inline std::string inputText(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A new application record filled from `text` by `parse`, checked.
template <typename Parse>
qm::LaunchParameters checkedParse(const std::string& text, Parse parse) {
    const qm::ScriptedLaunchPlatform platform = quietPlatform();
    qm::LaunchParameters record = qm::defaultLaunchParameters();
    parse(record, text.c_str(), platform);
    checkRecord(record);
    return record;
}

}  // namespace fuzz
