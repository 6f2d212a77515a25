#include "MailComponent.h"

#include "MailSettings.h"

#include <curl/curl.h>
#include <gmime/gmime.h>

namespace {
bool g_started = false;
}

int MailInitializeWinSock()
{
    if (g_started)
        return 0;
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return -1;
    g_mime_init();
    g_started = true;
    return 0;
}

int MailSetOption(int option, int value)
{
    MailSettings& s = mailSettings();
    switch (option) {
    case 1:
        if (value < 2)
            return -1;
        s.bufferSize = static_cast<size_t>(value);
        return 0;
    case 2:
        if (value < 1 || value > 3600)
            return -1;
        s.timeoutSeconds = value;
        return 0;
    case 3:
        if (value < 1024)
            return -1;
        s.maxMessageBytes = static_cast<size_t>(value);
        return 0;
    default:
        return -1;
    }
}

int MailEndWinSock()
{
    if (!g_started)
        return 0;
    g_mime_shutdown();
    curl_global_cleanup();
    g_started = false;
    return 0;
}
