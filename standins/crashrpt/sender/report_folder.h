#pragma once
// The user's report folder as a queue: its report folders with their
// records, and the removal of one. Other programs of the user can write
// there: records are parsed as hostile and nothing is removed through a link.
#include <string>
#include <vector>

#include "queue_record.h"
#include "report_queue.h"

std::int64_t secondsSince1970();

std::vector<QueuedReport> listQueuedReports(const std::string& root);
bool readQueueRecord(const std::string& folder, QueueRecord& record);
bool writeQueueRecord(const std::string& folder, const QueueRecord& record);
// Removes root\name and its files; a link in its place is removed itself.
bool removeQueuedReport(const std::string& root, const std::string& name);
