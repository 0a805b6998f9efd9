#pragma once
// Delivering one queued report: its files zipped (report.zip), the zip's
// MD5, and the POST to the collector over HTTPS with WinHTTP.
#include <string>

#include "queue_record.h"

// Zips every file of `folder` (queue.txt and the zip itself aside) into
// folder\report.zip, then removes the zipped files. False, the files left
// as they were, when the zip cannot be made.
bool zipReportFiles(const std::string& folder, std::string& error);

// POSTs folder\report.zip to `uploadUrl`; true when the collector answered
// that it took the report. `outcome` says what happened, in one line.
bool uploadReport(const std::string& folder, const QueueRecord& record, const std::string& uploadUrl,
                  std::string& outcome);
