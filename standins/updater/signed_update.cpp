#include "signed_update.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <set>

#include "link_safe_removal.h"
#include "unique_handle.h"
#include "update_signature.h"
#include "updater_paths.h"

namespace {

constexpr DWORD kReadChunk = 1 << 20;

std::string lowerCase(std::string text) {
    CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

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

// `size` bytes from the start of the open file.
bool readAll(HANDLE file, std::uint64_t size, Bytes& contents) {
    contents.assign(static_cast<std::size_t>(size), 0);
    std::size_t done = 0;
    while (done < contents.size()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(kReadChunk, contents.size() - done));
        DWORD read = 0;
        if (!ReadFile(file, contents.data() + done, wanted, &read, nullptr) || read == 0)
            return false;
        done += read;
    }
    return true;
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

bool writeWhole(const std::string& path, const Bytes& contents) {
    UniqueFileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    std::size_t done = 0;
    while (done < contents.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(kReadChunk, contents.size() - done));
        DWORD written = 0;
        if (!WriteFile(file.get(), contents.data() + done, chunk, &written, nullptr) || written != chunk)
            return false;
        done += written;
    }
    return FlushFileBuffers(file.get()) != FALSE;
}

// The folders on the way to `relative` below `folder`.
void createFoldersOf(const std::string& folder, const std::string& relative) {
    for (std::size_t at = relative.find('\\'); at != std::string::npos; at = relative.find('\\', at + 1))
        CreateDirectoryA(fileInDirectory(folder, relative.substr(0, at).c_str()).c_str(), nullptr);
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

namespace {

// Inside the installation folder, so protected as it is: the verified files
// wait in new\, the replaced ones in old\ until the update is committed.
constexpr char kWorkFolderName[] = "qmUpdate.work";
constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

struct Swap {
    std::string target;    // in the installation
    std::string incoming;  // work\new\...
    std::string previous;  // work\old\...
    bool hadPrevious = false;
    bool done = false;
};

// Puts every swapped file back as it was; the names of those that could not
// be go to `stuck`.
void undoSwaps(std::vector<Swap>& swaps, std::vector<std::string>& stuck) {
    for (auto swap = swaps.rbegin(); swap != swaps.rend(); ++swap) {
        if (!swap->done)
            continue;
        const bool back = swap->hadPrevious ? MoveFileExA(swap->previous.c_str(), swap->target.c_str(), kMoveFlags)
                                            : DeleteFileA(swap->target.c_str());
        if (!back)
            stuck.push_back(swap->target);
    }
}

// Moves every file below `from` (relative path `relative`) back to the same
// place below `to`; false when one cannot be.
bool moveBack(const std::string& from, const std::string& to, const std::string& relative) {
    WIN32_FIND_DATAA found = {};
    const std::string here = relative.empty() ? from : fileInDirectory(from, relative.c_str());
    UniqueFindHandle search(FindFirstFileA(fileInDirectory(here, "*").c_str(), &found));
    if (!search)
        return true;
    bool complete = true;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string inside = relative.empty() ? name : relative + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CreateDirectoryA(fileInDirectory(to, inside.c_str()).c_str(), nullptr);
            complete = moveBack(from, to, inside) && complete;
        } else if (!MoveFileExA(fileInDirectory(from, inside.c_str()).c_str(),
                                fileInDirectory(to, inside.c_str()).c_str(), kMoveFlags)) {
            complete = false;
        }
    } while (FindNextFileA(search.get(), &found));
    return complete;
}

}  // namespace

InterruptedUpdate restoreInterruptedUpdate(const std::string& folder) {
    const std::string work = fileInDirectory(folder, kWorkFolderName);
    if (GetFileAttributesA(work.c_str()) == INVALID_FILE_ATTRIBUTES)
        return InterruptedUpdate::None;
    // The replaced files wait in old\: they go back; the version of the
    // interrupted update was never recorded.
    if (!moveBack(fileInDirectory(work, "old"), folder, std::string()))
        return InterruptedUpdate::NotPutBack;
    const RemovalOutcome removed = removeBelowWithoutFollowingLinks(folder, {kWorkFolderName});
    return removed == RemovalOutcome::Removed || removed == RemovalOutcome::Absent ? InterruptedUpdate::PutBack
                                                                                   : InterruptedUpdate::NotPutBack;
}

bool writeVerifiedUpdate(const std::string& folder, const VerifiedUpdate& update,
                         const std::function<bool(std::string&)>& commit, std::vector<std::string>& written,
                         std::string& error) {
    // Nothing is left of an earlier update by now (restoreInterruptedUpdate).
    const RemovalOutcome stale = removeBelowWithoutFollowingLinks(folder, {kWorkFolderName});
    if (stale != RemovalOutcome::Absent && stale != RemovalOutcome::Removed) {
        error = "cannot clear " + fileInDirectory(folder, kWorkFolderName);
        return false;
    }
    const std::string work = fileInDirectory(folder, kWorkFolderName);
    const std::string incoming = fileInDirectory(work, "new");
    const std::string previous = fileInDirectory(work, "old");
    for (const std::string& made : {work, incoming, previous}) {
        if (!CreateDirectoryA(made.c_str(), nullptr)) {
            error = "cannot make " + made + " (" + std::to_string(GetLastError()) + ")";
            return false;
        }
    }

    // The manifest goes with the files: the installation keeps the one it runs.
    std::vector<std::pair<std::string, const Bytes*>> files;
    for (std::size_t i = 0; i < update.manifest.files.size(); ++i)
        files.emplace_back(update.manifest.files[i].path, &update.contents[i]);
    const Bytes manifest(update.manifestText.begin(), update.manifestText.end());
    files.emplace_back(kManifestFileName, &manifest);

    std::vector<Swap> swaps;
    bool ok = true;
    for (std::size_t i = 0; ok && i < files.size(); ++i) {
        const std::string& relative = files[i].first;
        Swap swap{fileInDirectory(folder, relative.c_str()), fileInDirectory(incoming, relative.c_str()),
                  fileInDirectory(previous, relative.c_str())};
        createFoldersOf(incoming, relative);
        createFoldersOf(previous, relative);
        if (swap.incoming.size() >= MAX_PATH || swap.previous.size() >= MAX_PATH ||
            !writeWhole(swap.incoming, *files[i].second)) {
            error = "cannot write " + swap.target + " (" + std::to_string(GetLastError()) + ")";
            ok = false;
        }
        swaps.push_back(swap);
    }
    // Every file is in place or none is: each replaced one waits in old\.
    for (std::size_t i = 0; ok && i < swaps.size(); ++i) {
        Swap& swap = swaps[i];
        createFoldersOf(folder, files[i].first);
        swap.hadPrevious = GetFileAttributesA(swap.target.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (swap.hadPrevious && !MoveFileExA(swap.target.c_str(), swap.previous.c_str(), kMoveFlags)) {
            error = "cannot replace " + swap.target + " (" + std::to_string(GetLastError()) + ")";
            ok = false;
        } else if (!MoveFileExA(swap.incoming.c_str(), swap.target.c_str(), kMoveFlags)) {
            error = "cannot replace " + swap.target + " (" + std::to_string(GetLastError()) + ")";
            if (swap.hadPrevious && !MoveFileExA(swap.previous.c_str(), swap.target.c_str(), kMoveFlags))
                error += "; " + swap.target + " is not put back";
            ok = false;
        } else {
            swap.done = true;
        }
    }
    std::string why;
    if (ok && !commit(why)) {
        error = why;
        ok = false;
    }
    if (!ok) {
        std::vector<std::string> stuck;
        undoSwaps(swaps, stuck);
        for (const std::string& path : stuck)
            error += "; " + path + " is not put back";
    } else {
        for (std::size_t i = 0; i < update.manifest.files.size(); ++i)
            written.push_back(swaps[i].target);
    }
    removeBelowWithoutFollowingLinks(folder, {kWorkFolderName});
    return ok;
}
