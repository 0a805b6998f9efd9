// A staged update's manifest. The updaters parse only a text the publisher
// signed, but the signing tool parses what it is given, and a parser fault
// would be the privileged updaters' own.
#include <string>

#include "fuzz_support.h"
#include "update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::inputText(data, size);
    UpdateManifest manifest;
    std::string error;
    if (!parseManifest(text, manifest, error)) {
        fuzz::require(!error.empty());
        return 0;
    }
    // What is understood names safe paths only and reads back as itself.
    fuzz::require(isManifestVersion(manifest.version) && !manifest.files.empty());
    for (const ManifestFile& file : manifest.files)
        fuzz::require(isSafeRelativePath(file.path) && file.sha256.size() == kSha256Bytes);
    UpdateManifest again;
    fuzz::require(parseManifest(formatManifest(manifest), again, error));
    fuzz::require(formatManifest(again) == formatManifest(manifest));
    return 0;
}
