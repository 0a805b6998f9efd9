#pragma once
// The address a product's update check hands over as its download page is
// opened by the shell, which starts whatever a text names (a program, a
// file, another scheme's handler). Only a web address is ever opened.
#include <string>

// Whether `url` starts with http:// or https:// (letter case aside) and holds
// no blank, quote, apostrophe or control byte.
bool isOpenableDownloadPage(const std::string& url);
