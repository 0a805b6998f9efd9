/*
 * Reads the report root as a queue: each folder entry with a plain name is one report, with its
 * creation time in Unix seconds, its parsed queue record and the total size of its plain files.
 * Records are written by whole-file replacement, and removal goes through the link-safe remover
 * after the root's trailing separator is trimmed.
 */
#include "report_folder.h"

#include <windows.h>

#include "link_safe_removal.h"
#include "plain_file_name.h"
#include "report_files.h"
#include "report_names.h"

namespace {

constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL;

std::int64_t toUnixSeconds(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // FILETIME counts 100-ns ticks from 1601; subtracting the 1970 offset and dividing by 10^7
    // gives seconds, so the offset itself maps to 0.
    return (static_cast<std::int64_t>(value.QuadPart) - kUnixEpochIn100ns) / 10000000;
}

std::uint64_t bytesIn(const std::string& folder) {
    std::uint64_t total = 0;
    for (const FolderEntry& file : filesIn(folder))
        total += file.size;
    return total;
}

}  // namespace

std::int64_t secondsSince1970() {
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return toUnixSeconds(now);
}

std::vector<QueuedReport> listQueuedReports(const std::string& root) {
    std::vector<QueuedReport> reports;
    for (const FolderEntry& entry : entriesIn(root)) {
        if (!entry.isFolder() || !isPlainFileName(entry.name))
            continue;
        QueuedReport report;
        report.folder = entry.name;
        report.folderTime = toUnixSeconds(entry.created);
        // Through a link the folder is not ours to read; it only goes.
        if (!entry.isLink()) {
            // The folder is passed with a trailing separator, because readQueueRecord appends the
            // record's file name directly.
            report.hasRecord = readQueueRecord(root + entry.name + "\\", report.record);
            report.bytes = bytesIn(root + entry.name + "\\");
        }
        reports.push_back(report);
    }
    return reports;
}

bool readQueueRecord(const std::string& folder, QueueRecord& record) {
    std::string text;
    DWORD error = 0;
    return readSmallFile(folder + kQueueRecordFileName, kMaxQueueRecordBytes, text, error) &&
           parseQueueRecord(text, record);
}

bool writeQueueRecord(const std::string& folder, const QueueRecord& record) {
    return replaceFile(folder + kQueueRecordFileName, formatQueueRecord(record));
}

bool removeQueuedReport(const std::string& root, const std::string& name) {
    std::string base = root;
    // "C:\r\" becomes "C:\r", so the remover gets the folder itself as its base and the name as
    // the one component below it.
    if (!base.empty() && base.back() == '\\')
        base.pop_back();
    const RemovalOutcome outcome = removeBelowWithoutFollowingLinks(base, {name});
    // Absent counts as success: a report that is already gone is what the caller wants.
    return outcome == RemovalOutcome::Removed || outcome == RemovalOutcome::Absent;
}
