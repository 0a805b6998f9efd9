#pragma once
// What the update code writes to its logs, which every user of the machine
// may read: a launch parameter "token" is the user's credential and never
// appears in them in clear, whether in a command line (-token VALUE, VALUE
// plain or in double quotes) or in a universal URL (?token=VALUE or
// &token=VALUE).
#include <string>

// `text` with every token value replaced by kHiddenToken.
std::string withTokensHidden(const std::string& text);

constexpr char kHiddenToken[] = "(hidden)";

// What the privileged updaters log of a value any user may have chosen, of
// any length: at most kLoggedValueMaxBytes of it, then "... (N bytes)".
constexpr std::size_t kLoggedValueMaxBytes = 1024;
std::string cappedForLog(const std::string& text);
