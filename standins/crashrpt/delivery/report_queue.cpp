/*
 * planQueue sorts the reports newest first and walks them once. It removes reports that are given
 * up or over the count and byte bounds, and puts the kept ones into send or ask. It only computes;
 * the caller acts on the plan.
 */
#include "report_queue.h"

#include <algorithm>

namespace {

std::int64_t madeAt(const QueuedReport& report) {
    return report.hasRecord ? report.record.createdAt : report.folderTime;
}

bool givenUp(const QueuedReport& report, const QueueSituation& situation, const QueueLimits& limits) {
    // A folder without a record is given up after the grace period. One with a record is given up
    // after maxTries failures or maxAgeSeconds of age, whatever the user decided.
    if (!report.hasRecord)
        return situation.now - report.folderTime > limits.unfinishedGraceSeconds;
    return report.record.tries >= limits.maxTries || situation.now - report.record.createdAt > limits.maxAgeSeconds;
}

}  // namespace

QueuePlan planQueue(std::vector<QueuedReport> reports, const QueueSituation& situation, const QueueLimits& limits) {
    QueuePlan plan;
    // Newest first, so that the bounds drop the oldest.
    std::stable_sort(reports.begin(), reports.end(), [](const QueuedReport& a, const QueuedReport& b) {
        // Equal times are ordered by folder name, descending, so they still get a fixed order.
        return madeAt(a) > madeAt(b) || (madeAt(a) == madeAt(b) && a.folder > b.folder);
    });
    std::size_t count = 0;
    std::uint64_t bytes = 0;
    for (const QueuedReport& report : reports) {
        // The folder in situation.keep is never removed, yet it still counts toward the bounds, so
        // older reports go instead.
        const bool protectedReport = report.folder == situation.keep;
        if (!protectedReport && givenUp(report, situation, limits)) {
            plan.remove.push_back(report.folder);
            continue;
        }
        if (!protectedReport && (count + 1 > limits.maxReports || bytes + report.bytes > limits.maxBytes)) {
            plan.remove.push_back(report.folder);
            continue;
        }
        ++count;
        bytes += report.bytes;
        if (!report.hasRecord || !situation.sendingAllowed)
            continue;
        // Keep reports are never sent or asked about.
        if (report.record.decision == ReportDecision::Send && report.record.nextAttemptAt <= situation.now)
            plan.send.push_back(report.folder);
        else if (report.record.decision == ReportDecision::Undecided && situation.canAsk)
            plan.ask.push_back(report.folder);
    }
    return plan;
}

std::int64_t nextAttemptAfter(std::int64_t now, std::uint32_t tries, const QueueLimits& limits) {
    // With the default limits, 0 or 1 tries give now, 2 give now + 3600, 3 give 7200 and 6 give
    // 57600. At 7 the wait would reach 115200 and is capped at 86400.
    if (tries <= 1)
        return now;
    std::int64_t wait = limits.firstBackoffSeconds;
    for (std::uint32_t i = 2; i < tries && wait < limits.maxBackoffSeconds; ++i)
        wait *= 2;
    return now + std::min(wait, limits.maxBackoffSeconds);
}
