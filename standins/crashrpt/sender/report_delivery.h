#pragma once
// What the sender does with reports: the one just written, asked about and
// sent or kept, and the queue's pass at a later start.
#include <string>

#include "crash_settings.h"

// The report in root\name, just written: asked about when sending is
// allowed and a user can answer, then sent, kept or removed; then the queue
// is held to its bounds, this report kept.
void handleNewReport(const CrashSettings& settings, const std::string& name);

// At a host start: the queue held to its bounds, reports whose delivery is
// due sent, undecided ones asked about where a user can answer.
void deliverQueuedReports(const CrashSettings& settings);
