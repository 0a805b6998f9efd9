#pragma once
// The request layout of the crash collector's HTTP protocol: a POST of
// multipart/form-data to the upload URL with the fields below, the zipped
// report as the file field "crashrpt". The collector answers HTTP 200 with
// a body that starts with "200" when it took the report; any other answer
// leaves the report queued.
#include <string>
#include <vector>

#include "multipart_body.h"
#include "queue_record.h"

constexpr char kCollectorFileField[] = "crashrpt";
constexpr char kCollectorFileType[] = "application/zip";
constexpr char kCollectorSubject[] = "crash report";

// appname, appversion, crashguid, emailfrom, emailsubject, description and
// md5 (of the zip, 32 lower-case hex digits).
std::vector<FormField> collectorFields(const QueueRecord& record, const std::string& zipMd5);

// The file part: "<guid>.zip".
FormFile collectorFile(const QueueRecord& record, std::uint64_t zipSize);

// Whether the collector's answer says the report was taken.
bool collectorTookReport(unsigned long httpStatus, const std::string& body);
