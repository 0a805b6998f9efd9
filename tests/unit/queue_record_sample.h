#pragma once
// A queued report's record as the sender fills it for a crash of the host.
#include "queue_record.h"

inline QueueRecord sampleQueueRecord() {
    QueueRecord record;
    record.guid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    record.applicationName = "quorvelmeet";
    record.applicationVersion = "1.4.6.8405";
    record.email = "user@example.org";
    record.description = "It crashed\r\nwhen I opened scene 2";
    return record;
}
