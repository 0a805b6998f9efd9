#pragma once
// What the sender does with reports: the one just written, asked about and
// sent or kept, and the queue's pass at a later start.
#include <string>

#include "crash_settings.h"
#include "queue_record.h"

// Writes the queue record of the report in root\name, just written, before
// the crashed process may end: undecided, or kept when sending is off.
QueueRecord recordNewReport(const CrashSettings& settings, const std::string& name);

// Then: the queue held to its bounds, this report kept; the report asked
// about when sending is allowed and a user can answer, then sent or removed.
void handleNewReport(const CrashSettings& settings, const std::string& name, const QueueRecord& record);

// At a host start: the queue held to its bounds, reports of earlier runs
// (made before `runStart`, seconds since 1970) whose delivery is due sent,
// undecided ones asked about where a user can answer. A report of this run
// is the crash's own to handle.
void deliverQueuedReports(const CrashSettings& settings, std::int64_t runStart);
