#pragma once
// The names a report folder uses for its own files; an attached file may not
// take them.
constexpr char kDumpFileName[] = "crashdump.dmp";
constexpr char kDescriptionFileName[] = "report.txt";
constexpr char kScreenshotFileName[] = "screenshot.bmp";
constexpr char kQueueRecordFileName[] = "queue.txt";
constexpr char kZipFileName[] = "report.zip";

constexpr const char* kReportOwnFileNames[] = {kDumpFileName, kDescriptionFileName, kScreenshotFileName,
                                               kQueueRecordFileName, kZipFileName};
