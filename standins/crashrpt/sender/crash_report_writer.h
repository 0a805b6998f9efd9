#pragma once
// Writes the report folder of a crashed process: minidump, screenshot,
// attached files and report.txt, the token hidden wherever it is written
// in text.
#include <windows.h>

#include <string>

#include "crash_settings.h"
#include "minidump_writer.h"

// Returns the report folder's name inside the report root ("" when not even
// the folder could be made). Each part that fails is noted in report.txt;
// the others are still written.
std::string writeCrashReport(const CrashSettings& settings, const CrashFacts& crash, HANDLE process,
                             DWORD processId, const MinidumpWriter& minidump);
