// The crash sender's queue record (queue.txt). It lies in a folder of the
// user's that any program of the user can write, and the sender reads it at
// every host start.
#include <string>

#include "fuzz_support.h"
#include "queue_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::inputText(data, size);
    QueueRecord record;
    if (!parseQueueRecord(text, record))
        return 0;
    // What is understood is within its bounds, names no path, and reads
    // back as itself.
    fuzz::require(isReportGuid(record.guid));
    fuzz::require(record.description.size() <= kMaxDescriptionBytes && record.email.size() <= kMaxRecordTextBytes);
    QueueRecord again;
    fuzz::require(parseQueueRecord(formatQueueRecord(record), again));
    fuzz::require(formatQueueRecord(again) == formatQueueRecord(record));
    return 0;
}
