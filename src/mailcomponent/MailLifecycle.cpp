#include "MailComponent.h"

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
    if (option == 1 && value > 0)
        return 0;
    return -1;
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
