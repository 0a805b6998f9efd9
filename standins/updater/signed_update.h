#pragma once
// A staged update folder, read and checked as a whole before anything of it
// is written: the manifest's signature with the built-in public key, then
// every listed file's size and SHA-256, and that the folder holds nothing
// else. The checked bytes are kept in memory and are what gets written, so a
// file changed in the folder after its check is never copied.
#include <functional>
#include <string>
#include <vector>

#include "update_manifest.h"

struct VerifiedUpdate {
    std::string manifestText;  // as signed
    UpdateManifest manifest;
    std::vector<Bytes> contents;  // one per manifest file, in its order
};

// False, with the reason, when `folder` is not an update signed by the key
// in `publicKeyBlob`.
bool readVerifiedUpdate(const std::string& folder, const unsigned char* publicKeyBlob, std::size_t blobSize,
                        VerifiedUpdate& update, std::string& error);

enum class InterruptedUpdate { None, PutBack, NotPutBack };

// An update stopped half-way (its work folder is still in `folder`) is
// undone: every file it replaced goes back in place, then the work folder
// goes. Run before anything else is written.
InterruptedUpdate restoreInterruptedUpdate(const std::string& folder);

// Writes every file of the update (and its manifest) below `folder`, all or
// nothing: each is first written into a work folder inside `folder`, then
// all are swapped in, the replaced ones kept aside, then `commit` records
// the update; when any step fails (`commit` returning false with its
// reason among them) every file swapped in is put back. `written` gets each
// file's full path once the update is committed.
bool writeVerifiedUpdate(const std::string& folder, const VerifiedUpdate& update,
                         const std::function<bool(std::string&)>& commit, std::vector<std::string>& written,
                         std::string& error);
