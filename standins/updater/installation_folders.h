#pragma once
// The folders of an installation that the privileged updaters rely on, made
// safe by the (elevated) installer through this program:
//   - the installation folder (this program's own): SYSTEM and
//     administrators change it, users read and run, whatever folder it was
//     installed to and whatever that folder inherited;
//   - <common application data>\Quorvel and its <product> folder: the same,
//     created so or taken over (owner Administrators, access list replaced,
//     what lies inside left as it is), refused when either is a link;
//   - <product>\staging: as above, but users may also write their staged
//     updates there; so the removals of it follow no link.
// Each prints what went wrong on standard error.
#include <string>

// Users may add, change and remove staged updates inside (0x1301bf: read,
// write, run, delete, passed to what is created there); of the folder itself
// they may only list it and add entries (0x1200af), not delete, rename or
// re-secure it.
constexpr char kStagingFolderSecurity[] =
    "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200af;;;BU)(A;OICIIO;0x1301bf;;;BU)";
// The installation folder: users read and run its programs.
constexpr char kInstallationFolderSecurity[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";

bool secureInstallationFolders(const std::string& product);

// Before the installer extracts anything into `folder` (run from a folder
// the installer makes that only administrators may change; refused from
// any other): every folder on its way from the drive root must be owned by
// the system, the administrators or the installer service and let no other
// account delete, rename or re-secure it or what lies in it (see
// onlyTrustedMayReplace);
// the installation folder itself must be one that only trusted accounts may
// change at all. Missing folders are created so (owner Administrators,
// protected list). Each is opened as itself, so a link on the way is
// refused. False, with what was refused on standard error, otherwise:
// another user could swap the folder, or plant a program in it, while it
// is filled or run.
bool secureInstallationPath(const std::string& folder);

// Removes <common application data>\Quorvel\<product>\staging and everything
// in it without following a link; true when it is gone (or was not there).
bool removeStagingFolder(const std::string& product);
