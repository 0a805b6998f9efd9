#pragma once
// Typed text arrives one UTF-16 unit per message; a character outside the
// basic multilingual plane takes two of them. The joiner holds a high
// surrogate until its low half comes and hands out whole characters as
// UTF-8. Portable: no Win32 call.
#include <string>
#include <vector>

class Utf16Joiner {
public:
    // Takes the next unit and answers the characters it completes, in order:
    // none while a high surrogate waits, else one, or two when a waiting
    // high surrogate is not followed by a low one. A lone or unpaired half
    // becomes one replacement character (U+FFFD), so nothing typed is
    // dropped silently. U+0000 is the empty text.
    std::vector<std::string> push(char16_t unit);

private:
    char16_t pendingHigh_ = 0;  // 0: none waits
};
