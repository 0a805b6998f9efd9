// What any user hands the privileged updaters: the elevated updater's
// parameter text, the service's arguments (the input cut at each NUL byte)
// and the relauncher's parameter text.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plain_file_name.h"
#include "updater_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::inputText(data, size);
    UpdaterRequest request;
    std::string error;
    // An understood request names a product and both folders; a refused one says why.
    if (parseUpdaterParameterText(text, request, error))
        fuzz::require(!request.product.empty() && !request.src.empty() && !request.dst.empty());
    else
        fuzz::require(!error.empty());

    std::vector<std::string> arguments(1);
    for (const char c : text) {
        if (c == '\0')
            arguments.emplace_back();
        else
            arguments.back() += c;
    }
    error.clear();
    if (parseUpdaterServiceArguments(arguments, request, error))
        fuzz::require(!request.product.empty() && !request.src.empty() && !request.dst.empty());
    else
        fuzz::require(!error.empty());

    RelauncherRequest relaunch;
    error.clear();
    if (parseRelauncherParameterText(text, relaunch, error))
        fuzz::require(relaunch.product.empty() ? relaunch.updaterProcess != 0 : isPlainFileName(relaunch.product));
    else
        fuzz::require(!error.empty());
    programOfCommandLine(text);
    parametersOfCommandLine(text);
    return 0;
}
