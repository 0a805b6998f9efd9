/*
 * Parses updater and relauncher requests, either from one raw parameter text or from a service's
 * argument list. Values are blank-ended words or double-quoted strings without escapes. In a text,
 * -cmd ends parsing: its value runs from its first apostrophe to the text's last one, so it may
 * hold blanks and quotes. Each option may appear once, and a request needs -cmd, -product, -src
 * and -dst.
 */
#include "updater_request.h"

#include <cstdlib>
#include <set>

#include "plain_file_name.h"
#include "updater_names.h"

namespace {

constexpr char kBlanks[] = " \t\r\n";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string::size_type skipBlanks(const std::string& text, std::string::size_type at) {
    const std::string::size_type next = text.find_first_not_of(kBlanks, at);
    return next == std::string::npos ? text.size() : next;
}

// Reads a quoted or a plain value at `at`; false for an unclosed quote.
bool readValue(const std::string& text, std::string::size_type& at, std::string& value) {
    // A quoted value ends at the next double quote, so it cannot contain one; "" gives an empty
    // value.
    if (at < text.size() && text[at] == '"') {
        const std::string::size_type close = text.find('"', at + 1);
        if (close == std::string::npos)
            return false;
        value = text.substr(at + 1, close - at - 1);
        at = close + 1;
        return true;
    }
    std::string::size_type end = at;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    value = text.substr(at, end - at);
    at = end;
    return true;
}

// Only unsigned decimal digits, and zero is refused: "0042" gives 42, while "+5" and "0" fail.
bool readProcessId(const std::string& value, unsigned long& processId) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    processId = std::strtoul(value.c_str(), nullptr, 10);
    return processId != 0;
}

// Stores one option's value; false for an option the updater does not know
// or one given before (`seen` holds those).
bool storeOption(const std::string& option, const std::string& value, UpdaterRequest& request,
                 std::set<std::string>& seen, std::string& error) {
    // seen is checked before the option is known, so an unknown option given twice is reported as
    // repeated.
    if (!seen.insert(option).second) {
        error = "repeated option " + option;
        return false;
    }
    if (option == "-product") {
        request.product = value;
    } else if (option == "-product-name") {
        request.productName = value;
    } else if (option == "-src") {
        request.src = value;
    } else if (option == "-dst") {
        request.dst = value;
    } else if (option == "-pid") {
        if (!readProcessId(value, request.hostProcessId)) {
            error = "bad process id " + value;
            return false;
        }
    } else {
        error = "unknown option " + option;
        return false;
    }
    return true;
}

bool complete(const UpdaterRequest& request, bool sawCommand, std::string& error) {
    // Checked in this order, so only the first missing part is named.
    if (!sawCommand)
        error = "no -cmd";
    else if (request.product.empty())
        error = "no -product";
    else if (request.src.empty() || request.dst.empty())
        error = "no -src or -dst";
    else
        return true;
    return false;
}

}  // namespace

bool parseUpdaterParameterText(const std::string& text, UpdaterRequest& request,
                               std::string& error) {
    request = UpdaterRequest();
    std::set<std::string> seen;
    std::string::size_type at = skipBlanks(text, 0);
    while (at < text.size()) {
        std::string option;
        readValue(text, at, option);
        at = skipBlanks(text, at);
        // Everything up to the text's last apostrophe is the command and the rest is ignored: -cmd
        // 'a 'b' c gives a 'b. A single apostrophe is refused.
        if (option == "-cmd") {
            const std::string::size_type last = text.rfind('\'');
            if (at >= text.size() || text[at] != '\'' || last == at) {
                error = "-cmd is not between apostrophes";
                return false;
            }
            request.cmd = text.substr(at + 1, last - at - 1);
            return complete(request, true, error);
        }
        std::string value;
        if (!readValue(text, at, value)) {
            error = "unclosed quote after " + option;
            return false;
        }
        if (!storeOption(option, value, request, seen, error))
            return false;
        at = skipBlanks(text, at);
    }
    return complete(request, false, error);
}

bool parseUpdaterServiceArguments(const std::vector<std::string>& arguments,
                                  UpdaterRequest& request, std::string& error) {
    request = UpdaterRequest();
    std::set<std::string> seen;
    bool sawCommand = false;
    // Elements pair as option then value; an odd last element is reported only after every pair
    // before it was accepted.
    for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
        const std::string& option = arguments[i];
        const std::string& value = arguments[i + 1];
        if (option == "-cmd" && sawCommand) {
            error = "repeated option -cmd";
            return false;
        }
        if (option == "-cmd") {
            // At least two characters with an apostrophe at each end: 'x' gives x, '' gives an
            // empty command.
            if (value.size() < 2 || value.front() != '\'' || value.back() != '\'') {
                error = "-cmd is not between apostrophes";
                return false;
            }
            request.cmd = value.substr(1, value.size() - 2);
            sawCommand = true;
        } else if (!storeOption(option, value, request, seen, error)) {
            return false;
        }
    }
    if (arguments.size() % 2 != 0) {
        error = "option without a value: " + arguments.back();
        return false;
    }
    // Only this service path clears such a name; the text parser keeps it as given.
    if (request.productName == kEmptyProductNameArgument)
        request.productName.clear();
    return complete(request, sawCommand, error);
}

bool parseRelauncherParameterText(const std::string& text, RelauncherRequest& request, std::string& error) {
    request = RelauncherRequest();
    std::string::size_type at = skipBlanks(text, 0);
    std::string option;
    std::string value;
    std::string cmd;
    // Exactly three tokens come first: -service with a plain file name or -process with a nonzero
    // id, then -cmd, read as in parseUpdaterParameterText.
    for (std::string* token : {&option, &value, &cmd}) {
        readValue(text, at, *token);
        at = skipBlanks(text, at);
    }
    if (option == "-service" && isPlainFileName(value)) {
        request.product = value;
    } else if (option != "-process" || !readProcessId(value, request.updaterProcess)) {
        error = "not -service <product> or -process <handle> first";
        return false;
    }
    const std::string::size_type last = text.rfind('\'');
    if (cmd != "-cmd" || at >= text.size() || text[at] != '\'' || last == at) {
        error = "-cmd is not between apostrophes";
        return false;
    }
    request.command = text.substr(at + 1, last - at - 1);
    return true;
}

std::string programOfCommandLine(const std::string& commandLine) {
    std::string::size_type at = skipBlanks(commandLine, 0);
    std::string program;
    // The first blank-ended word or quoted string, read as a value is.
    readValue(commandLine, at, program);
    return program;
}

std::string parametersOfCommandLine(const std::string& commandLine) {
    std::string::size_type at = skipBlanks(commandLine, 0);
    std::string program;
    // An unclosed quote around the program gives an empty text; otherwise everything after the
    // program and its following blanks, unparsed.
    if (!readValue(commandLine, at, program))
        return std::string();
    return commandLine.substr(skipBlanks(commandLine, at));
}
