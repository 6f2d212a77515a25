#pragma once
// Process-wide settings of the component, set through MailSetOption and
// MailSetSmtpAccount.
#include <cstddef>
#include <string>

struct MailSettings {
    size_t bufferSize = 8192;                 // status texts and error messages are cut below this
    long timeoutSeconds = 60;                 // a server silent this long has failed
    size_t maxMessageBytes = 64 * 1024 * 1024; // a larger message is refused, not read on forever
    std::string smtpUser, smtpPassword;       // SMTP AUTH account (CP932)
};

MailSettings& mailSettings();
