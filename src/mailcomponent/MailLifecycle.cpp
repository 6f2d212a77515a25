/*
 * Passes the component's start, end and TLS-memory calls on to the runtime, and checks each option
 * value before storing it in the shared settings.
 */
#include "MailComponent.h"

#include "TlsMemory.h"
#include "MailRuntime.h"
#include "MailSettings.h"

int MailInitializeWinSock()
{
    return mailruntime::start();
}

int MailSetOption(int option, int value)
{
    // Stays -1 for an unknown option or a refused value, and the settings are left unchanged;
    // option 2 with 0 or 3601 gives -1.
    int result = -1;
    changeMailSettings([&](MailSettings& s) {
        switch (option) {
        case 1:
            if (value >= 2) {
                s.bufferSize = static_cast<size_t>(value);
                result = 0;
            }
            break;
        case 2:
            if (value >= 1 && value <= 3600) {
                s.timeoutSeconds = value;
                result = 0;
            }
            break;
        case 3:
            if (value >= 1024) {
                s.maxMessageBytes = static_cast<size_t>(value);
                result = 0;
            }
            break;
        default:
            break;
        }
    });
    return result;
}

int MailEndWinSock()
{
    return mailruntime::end();
}

int MailSetTlsMemory(const std::string& path)
{
    tlsmemory::setFile(path);
    // Always 0.
    return 0;
}
