#pragma once
#include <string>

// Removes the folder an earlier update staged for `client`,
// <staging>\<client>\lib, and everything below it, silently; the outcome is
// not an error either way. Nothing happens when there is no staging
// directory or the client is not a plain file name, so that nothing outside
// the staging directory can ever be named. The staging directory is shared
// by every user of the machine: no link found in it is followed (see
// link_safe_removal.h), and what is left because of one is logged.
void removeStagedLibraryFolder(const std::string& stagingDirectory, const std::string& client);
