#pragma once
// Process-wide settings of the component, set through MailSetOption and MailSetSmtpAccount.
// They are kept by the component's runtime (MailRuntime.h) under its lock: readers get a copy,
// so a worker thread never sees a value half written.
#include <cstddef>
#include <functional>
#include <string>

struct MailSettings {
    size_t bufferSize = 8192;                 // status texts and error messages are cut below this
    long timeoutSeconds = 60;                 // a server silent this long has failed
    size_t maxMessageBytes = 64 * 1024 * 1024; // a larger message is refused, not read on forever
    std::string smtpUser, smtpPassword;       // SMTP AUTH account (CP932)
};

// A copy of the settings as they are now (const: assigning to it would change nothing).
const MailSettings mailSettings();
// Changes the settings under the lock.
void changeMailSettings(const std::function<void(MailSettings&)>& change);
