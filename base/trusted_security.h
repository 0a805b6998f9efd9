#pragma once
// Whether a file or folder is one that only trusted accounts may change:
// the system, administrators and the system's own installer service. Not
// the account the program itself runs as: an administrator's processes that
// run unelevated may change what that account owns. What a program reads
// from, or writes into, a place another user could change is that user's to
// decide.
#include <windows.h>
#include <accctrl.h>

#include <vector>

#include "unique_handle.h"

// Memory the security functions hand out with LocalAlloc.
inline void freeLocalMemory(void* memory) { LocalFree(memory); }
using UniqueLocalMemory = UniqueHandle<NullInvalidTraits<void*, freeLocalMemory>>;

// The self-relative security descriptor of an SDDL text; empty when it
// cannot be made.
std::vector<BYTE> securityDescriptorOf(const char* sddl);

// The owner and access list of the opened file or folder (or kernel object:
// SE_KERNEL_OBJECT), as the system keeps them; empty when they cannot be read.
std::vector<BYTE> securityOf(HANDLE object, SE_OBJECT_TYPE type = SE_FILE_OBJECT);

// The account this program runs as (SYSTEM for the service), or none.
std::vector<BYTE> ownAccount();

// The account to trust beside the system, administrators and the installer
// service as the owner of files and folders: none on Windows. Wine keeps no
// owner or access list of a file and answers every file as owned by, and
// changeable by, its one user (the account every program runs as), so
// there, and only there, that account stands for the owner Windows keeps.
std::vector<BYTE> accountStandingForFileOwners();

// Whether the object the descriptor describes is owned by, and can be
// changed (written, appended to, deleted, its entries added or removed, its
// rights or owner changed) by, only the system, administrators or
// `trustedAccount` (accountStandingForFileOwners). No access list at all lets
// everybody change it.
bool onlyTrustedMayChange(const void* descriptor, const void* trustedAccount);

// The same for a folder on the way to an installation: owned by a trusted
// account, and no other account may delete or rename it or its entries, or
// change its rights or owner; adding entries to it (as users may at a
// drive's root) is harmless, and entries that only pass to what is created
// inside do not count for the folder itself.
bool onlyTrustedMayReplace(const void* descriptor, const void* trustedAccount);

// Whether a kernel object (a mutex) is owned by the system or administrators
// and lets no other account open it at all.
bool onlyTrustedMayOpen(const void* descriptor);
