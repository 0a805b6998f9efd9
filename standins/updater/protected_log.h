#pragma once
// The privileged updaters' own log: the product's qmUpdater.log below the
// common application data folder, the file the host writes its hand-off to,
// opened so that no other user can turn the write against the machine.
//
// Every user may create folders in the common application data folder, so
// each folder on the way is created with a protected access list (SYSTEM
// and administrators change, users read: service_security.h) or, when it
// exists, checked to be such; each is opened as itself and its final path
// compared, so a link is never followed; folders and file are held open
// without sharing deletion while the log is attached. The file must be a
// plain file of one name (a hard link would let the write land in another
// file), and it is started anew before it would pass kProtectedLogMaxBytes,
// its lines moved to the previous files, which keep the lines of the last
// three times (each file at most kProtectedLogMaxBytes).
#include <string>

constexpr unsigned kProtectedLogMaxBytes = 1u << 20;
// Newest first.
constexpr const char* kPreviousUpdaterLogFileNames[] = {"qmUpdater.previous.log", "qmUpdater.previous.2.log",
                                                        "qmUpdater.previous.3.log"};

// Attaches the product's log to the process-wide logger; false, with
// nothing attached, when the product is not a plain name or a folder or the
// file is not what it must be.
bool setupProtectedUpdaterLog(const std::string& product, unsigned maxBytes = kProtectedLogMaxBytes);

// The same below `root` instead of the common application data folder
// (root\Quorvel\<product>\qmUpdater.log), for tests.
bool setupProtectedUpdaterLogBelow(const std::string& root, const std::string& product, unsigned maxBytes);
