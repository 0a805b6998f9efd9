#pragma once
// Asks the user whether a report goes to the publisher: what happened, what
// the report holds and its size, that the memory image may hold the token,
// the e-mail and description fields when the install record asks for them,
// and Send, Don't send and Show the files. Texts from the message
// catalogue, in the crashed run's language.
#include <string>

enum class Consent { Send, DontSend, NotAsked };

struct ConsentAnswer {
    Consent consent = Consent::NotAsked;
    std::string email;        // UTF-8
    std::string description;  // UTF-8
};

// Whether this process's window station is the interactive one, where a
// user can see and answer the dialog.
bool hasInteractiveDesktop();

// `folder` is the report folder (ends with a separator). NotAsked when the
// dialog cannot be shown.
ConsentAnswer askConsent(const std::string& language, const std::string& folder, bool withDetails);
