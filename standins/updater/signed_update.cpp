#include "signed_update.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "file_bytes.h"
#include "link_safe_removal.h"
#include "unique_handle.h"
#include "update_signature.h"
#include "updater_paths.h"

namespace {

// Every entry under the staged folder is opened as itself: a link is never
// followed, and the final path must be the one asked for. The system's
// identification-only impersonation level keeps a pipe or a remote share
// that a link could still lead to from acting as the updater.
constexpr DWORD kAsItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT |
                            SECURITY_IDENTIFICATION;
// Held while listed or read: nobody may rename or delete it meanwhile.
constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::string asFinalPath(const std::string& path) {
    return path.compare(0, 4, "\\\\?\\") == 0 ? path : "\\\\?\\" + path;
}

DWORD attributesOf(HANDLE handle) {
    FILE_BASIC_INFO info = {};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info))
        return INVALID_FILE_ATTRIBUTES;
    return info.FileAttributes;
}

// The entry at `path` opened as itself with `access`; none when it cannot
// be, when what opened lies elsewhere, or when it is a link. Its attributes
// go to `attributes`.
UniqueFileHandle openAsItself(const std::string& path, DWORD access, DWORD& attributes) {
    UniqueFileHandle entry(CreateFileA(path.c_str(), access, kShareNoDelete, nullptr, OPEN_EXISTING, kAsItself,
                                       nullptr));
    attributes = entry ? attributesOf(entry.get()) : INVALID_FILE_ATTRIBUTES;
    if (!entry || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !sameFinalPath(finalPathOf(entry.get()), asFinalPath(path)))
        return UniqueFileHandle();
    return entry;
}

// The file opened for reading, and its size; none when it cannot be or is
// no plain file at that very path.
UniqueFileHandle openForReading(const std::string& path, std::uint64_t& size) {
    DWORD attributes = 0;
    UniqueFileHandle file = openAsItself(path, GENERIC_READ, attributes);
    LARGE_INTEGER actual = {};
    if (!file || (attributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(file.get(), &actual))
        return UniqueFileHandle();
    size = static_cast<std::uint64_t>(actual.QuadPart);
    return file;
}

// Exactly `size` bytes of the file, or false when it holds another number.
bool readExactly(const std::string& path, std::uint64_t size, Bytes& contents, std::string& error) {
    std::uint64_t actual = 0;
    const UniqueFileHandle file = openForReading(path, actual);
    if (file && actual != size) {
        error = "size of " + path + " differs from the manifest";
        return false;
    }
    if (!file || !readAll(file.get(), size, contents)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool readText(const std::string& path, std::size_t limit, std::string& text, std::string& error) {
    std::uint64_t size = 0;
    const UniqueFileHandle file = openForReading(path, size);
    if (!file) {
        error = "no " + path;
        return false;
    }
    Bytes contents;
    if (size > limit) {
        error = path + " is too large";
        return false;
    }
    if (!readAll(file.get(), size, contents)) {
        error = "cannot read " + path;
        return false;
    }
    text.assign(contents.begin(), contents.end());
    return true;
}

// Every file below the held folder at `path` (relative paths, letter case
// lowered) goes to `files`; each entry is opened as itself and each folder
// listed through its handle while held, so a folder swapped for a link
// meanwhile is noticed, never followed. A link voids the update.
bool listFiles(HANDLE folder, const std::string& path, const std::string& relative, std::set<std::string>& files,
               std::string& error) {
    std::vector<std::string> names;
    if (!namesInFolder(folder, names)) {
        error = "cannot list " + path;
        return false;
    }
    for (const std::string& name : names) {
        const std::string inside = relative.empty() ? name : relative + "\\" + name;
        DWORD attributes = 0;
        const UniqueFileHandle entry =
            openAsItself(path + "\\" + name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, attributes);
        if (!entry) {
            error = "link in the update folder: " + inside;
            return false;
        }
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            files.insert(lowerCase(inside));
        else if (!listFiles(entry.get(), path + "\\" + name, inside, files, error))
            return false;
    }
    return true;
}

}  // namespace

bool readVerifiedUpdate(const std::string& folder, const unsigned char* publicKeyBlob, std::size_t blobSize,
                        VerifiedUpdate& update, std::string& error) {
    update = VerifiedUpdate();
    // Held from the first read to the last: the folder cannot be swapped meanwhile.
    DWORD attributes = 0;
    const UniqueFileHandle top =
        openAsItself(folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, attributes);
    if (!top || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "the update folder is a link or no folder: " + folder;
        return false;
    }
    std::string& manifestText = update.manifestText;
    std::string signatureText;
    Bytes signature;
    if (!readText(fileInDirectory(folder, kManifestFileName), kManifestMaxBytes, manifestText, error) ||
        !readText(fileInDirectory(folder, kSignatureFileName), 4 * kSignatureBytes, signatureText, error))
        return false;
    if (!fromHex(signatureText, kSignatureBytes, signature)) {
        error = "the signature file is not a signature";
        return false;
    }
    if (!verifyManifestSignature(manifestText, signature, publicKeyBlob, blobSize, error))
        return false;
    // Only a text the publisher signed is parsed.
    if (!parseManifest(manifestText, update.manifest, error))
        return false;

    std::set<std::string> present;
    if (!listFiles(top.get(), folder, std::string(), present, error))
        return false;
    present.erase(lowerCase(kManifestFileName));
    present.erase(lowerCase(kSignatureFileName));
    for (const ManifestFile& file : update.manifest.files)
        present.erase(lowerCase(file.path));
    if (!present.empty()) {
        error = "file not in the manifest: " + *present.begin();
        return false;
    }

    for (const ManifestFile& file : update.manifest.files) {
        Bytes contents;
        Bytes digest;
        if (!readExactly(fileInDirectory(folder, file.path.c_str()), file.size, contents, error))
            return false;
        if (!sha256Of(contents.data(), contents.size(), digest)) {
            error = "SHA-256 failed";
            return false;
        }
        if (digest != file.sha256) {
            error = "SHA-256 of " + file.path + " differs from the manifest";
            return false;
        }
        update.contents.push_back(std::move(contents));
    }
    return true;
}
