#pragma once
// The values the whole program shares for one run. One object, owned by the application and
// handed to every window; nothing of it is saved except through the settings files.
#include "MailRecord.h"

#include <QString>

struct AppState {
    QString programDir;   // where the stores, settings and assets are (see paths::programFolder)

    // From the server file, or as last confirmed in the server dialog.
    QString smtpServer;
    QString pop3Server;
    QString mailAddress;
    qint16 apop = 0;

    // From the account file, or as last confirmed in the account dialog.
    QString userId;
    QString password;

    qint16 currentRecordNumber = 0;
    qint16 listMode = 0;
    qint16 panelToggleCount = 0;
    MailRecord currentMailRecord;

    // Editor state shared by the rich-text panes.
    QString editorFile;
    bool editorModified = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
