#pragma once
// Who may do what with the updater service and its log: the system and
// administrators as by default; interactive users may start the service and
// do nothing else with it, and only read its log. A standard user so
// updates without an elevation prompt, and cannot steer the update: what
// the service does is decided by the installation's configuration and the
// update's signature, not by who started it.
#include <windows.h>

#include <vector>

#include "unique_handle.h"

// Memory the security functions hand out with LocalAlloc.
inline void freeLocalMemory(void* memory) { LocalFree(memory); }
using UniqueLocalMemory = UniqueHandle<NullInvalidTraits<void*, freeLocalMemory>>;

// The folders of the privileged updaters' log: SYSTEM and Administrators
// may change them, users only read (inherited by the log file); not
// inheriting anything from the folder above.
constexpr char kProtectedLogFolderSecurity[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";

// The self-relative security descriptor of an SDDL text; empty when it
// cannot be made.
std::vector<BYTE> securityDescriptorOf(const char* sddl);

// The descriptor (its access list) the service is registered with.
std::vector<BYTE> updaterServiceSecurity();

// Whether the object the descriptor describes is owned by, and can be
// changed (written, appended to, deleted, its entries added or removed, its
// rights or owner changed) by, only the system, administrators or
// `trustedAccount` (the account the program itself runs as: the system for
// the service). No access list at all lets everybody change it.
bool onlyTrustedMayChange(const void* descriptor, const void* trustedAccount);
