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

// At a host start: the queue held to its bounds, reports whose delivery is
// due sent, undecided ones asked about where a user can answer.
void deliverQueuedReports(const CrashSettings& settings);
