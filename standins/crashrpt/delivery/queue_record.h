#pragma once
// What the sender keeps beside a queued report (queue.txt): whose report it
// is, what the user decided and how delivery went. It goes to the collector
// the reporter is installed with when it is sent, not to an address of its own. The file lies in a
// folder of the user's that any program of the user can write, so it is
// read as hostile: parseQueueRecord takes only what formatQueueRecord
// writes, within the bounds below.
#include <cstdint>
#include <string>

enum class ReportDecision {
    Undecided,  // nobody has been asked yet (no desktop at the crash)
    Send,       // the user said Send: delivered when the collector takes it
    Keep,       // sending is off: the report stays until the queue drops it
};

struct QueueRecord {
    std::string guid;  // the report's own id, 36 characters (8-4-4-4-12 hex digits)
    std::string applicationName;
    std::string applicationVersion;
    std::string email;
    std::string description;
    ReportDecision decision = ReportDecision::Undecided;
    std::uint32_t tries = 0;          // failed deliveries so far
    std::int64_t createdAt = 0;       // seconds since 1970, UTC
    std::int64_t nextAttemptAt = 0;   // no delivery before this time
    std::string lastFailure;          // what the last failed delivery met, one line
};

constexpr std::size_t kMaxQueueRecordBytes = 16 * 1024;
constexpr std::size_t kMaxRecordTextBytes = 256;         // names, version, e-mail, last failure
constexpr std::size_t kMaxDescriptionBytes = 4 * 1024;

bool isReportGuid(const std::string& text);

std::string formatQueueRecord(const QueueRecord& record);
// False (and `record` unspecified) for anything formatQueueRecord would not
// have written: unknown or repeated keys, a missing key, a value out of
// bounds, a bad escape, a text over kMaxQueueRecordBytes.
bool parseQueueRecord(const std::string& text, QueueRecord& record);
