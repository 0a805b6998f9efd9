#pragma once
// Who may do what with the updater service and its log: the system and
// administrators as by default; interactive users may start the service
// and read its status and do nothing else with it, and only read its log. A
// standard user so updates without an elevation prompt, and cannot steer
// the update: what the service does is decided by the installation's
// configuration and the update's signature, not by who started it.
#include <windows.h>

#include <vector>

#include "trusted_security.h"

// The folders of the privileged updaters' log: SYSTEM and Administrators
// may change them, users only read (inherited by the log file); not
// inheriting anything from the folder above.
constexpr char kProtectedLogFolderSecurity[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";

// The descriptor (its access list) the service is registered with.
std::vector<BYTE> updaterServiceSecurity();
