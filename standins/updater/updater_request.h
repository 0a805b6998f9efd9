#pragma once
// What the stand-in updaters are asked to do, read from the elevated
// executable's parameter text or from the service's arguments.
#include <string>
#include <vector>

struct UpdaterRequest {
    std::string product;
    std::string productName;
    std::string src;
    std::string dst;
    std::string cmd;
    unsigned long hostProcessId = 0;  // 0: wait for the command's executable
};

// -product P -product-name "N" -src "S" -dst "D" [-pid N] -cmd 'C', each
// option once. Values may be quoted; the -cmd value is everything between the apostrophe after
// -cmd and the last apostrophe. False, with the reason, when the text is not
// such a request.
bool parseUpdaterParameterText(const std::string& text, UpdaterRequest& request,
                               std::string& error);

// The service's arguments after its name: option and value pairs, each
// option once, the -cmd value between apostrophes, "{}" for an empty
// product name.
bool parseUpdaterServiceArguments(const std::vector<std::string>& arguments,
                                  UpdaterRequest& request, std::string& error);

// What the host's relauncher is asked to wait for: the run of the updater
// service of `product`, or the elevated updater's process whose handle it
// inherited; then it starts the installed host with `command`'s arguments.
struct RelauncherRequest {
    std::string product;                // -service <product>
    unsigned long updaterProcess = 0;   // -process <inherited handle value>
    std::string command;                // -cmd 'C'
};

// -service P -cmd 'C' or -process H -cmd 'C' (the -cmd value is everything
// between the apostrophe after -cmd and the last apostrophe). False, with
// the reason, for any other text.
bool parseRelauncherParameterText(const std::string& text, RelauncherRequest& request, std::string& error);

// A command line split into its program (quotes removed) and the rest.
std::string programOfCommandLine(const std::string& commandLine);
std::string parametersOfCommandLine(const std::string& commandLine);
