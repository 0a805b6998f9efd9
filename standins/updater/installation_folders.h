#pragma once
// The folders of an installation that the privileged updaters rely on, made
// safe by the (elevated) installer through this program:
//   - the installation folder (this program's own): SYSTEM and
//     administrators change it, users read and run, whatever folder it was
//     installed to and whatever that folder inherited;
//   - <common application data>\Quorvel and its <product> folder: the same,
//     created so or taken over (owner Administrators, access list replaced),
//     refused when either is a link;
//   - <product>\staging: as above, but users may also write their staged
//     updates there; so the removals of it follow no link.
// Each prints what went wrong on standard error.
#include <string>

// Users may add, change and remove staged updates; nothing else may be changed by them.
constexpr char kStagingFolderSecurity[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";
// The installation folder: users read and run its programs.
constexpr char kInstallationFolderSecurity[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";

bool secureInstallationFolders(const std::string& product);

// Removes <common application data>\Quorvel\<product>\staging and everything
// in it without following a link; true when it is gone (or was not there).
bool removeStagingFolder(const std::string& product);
