#pragma once
// One message on its way into the received-mail store, read the same way whether it came from
// the server or from a mail file the user imports: the attachment mark taken from the body as
// it came, the attachments expanded into the attachment folder, the body made readable text.
#include "ReceivedFilesIndex.h"

#include <QList>
#include <QString>

#include <string>
#include <vector>

class MailService;

struct IncomingMessage {
    // CP932 texts as the mail component returned them; body: every byte after the header.
    std::string subject, date, sender, header, body;
    bool attachmentMark = false;
    int attachments = 0; // the attachment step's result (1, 0, -5 or -6)
    std::vector<std::string> files; // the names of the files it wrote, in the order written

    // The attachment mark, then the attachment step into attachDir: body becomes the readable
    // text. Returns the attachment step's result.
    int expand(MailService& mail, const QString& attachDir);

    // The files it brought, for the index of the store: the attachments the step wrote, and the
    // file of its whole text (wholeTextFile, when the text did not fit the record).
    QList<ReceivedFile> indexedFiles(const QString& attachDir, const QString& wholeTextFile) const;
};
