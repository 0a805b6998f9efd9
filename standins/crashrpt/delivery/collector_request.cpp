/*
 * Builds the parts of a collector upload from a queued report and reads the collector's answer.
 * The fields and the file part go to layoutMultipart, which turns them into the request body.
 */
#include "collector_request.h"

std::vector<FormField> collectorFields(const QueueRecord& record, const std::string& zipMd5) {
    return {
        {"appname", record.applicationName},
        {"appversion", record.applicationVersion},
        {"crashguid", record.guid},
        {"emailfrom", record.email},
        {"emailsubject", record.applicationName + " " + kCollectorSubject},
        {"description", record.description},
        {"md5", zipMd5},
    };
}

FormFile collectorFile(const QueueRecord& record, std::uint64_t zipSize) {
    FormFile file;
    file.field = kCollectorFileField;
    file.fileName = record.guid + ".zip";
    file.contentType = kCollectorFileType;
    file.size = zipSize;
    return file;
}

// True only for status 200 with a body that starts "200" and has no digit after it: "200" and "200
// OK" count, "2001" and "20" do not.
bool collectorTookReport(unsigned long httpStatus, const std::string& body) {
    return httpStatus == 200 && body.compare(0, 3, "200") == 0 && (body.size() == 3 || body[3] < '0' || body[3] > '9');
}
