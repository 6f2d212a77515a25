#pragma once
// The mail record of one received message, built from what the mail component returned,
// without any window, so that receiving can be driven and measured on its own.
//
// The body field holds 32,000 bytes. A readable text that does not fit is saved whole as a
// text file in the attachment folder (named after the subject, never over an existing file),
// and the stored body ends with a line that names the file, as the attachment line does.
#include "MailRecord.h"

#include <QString>
#include <string>

struct ReceivedRecord {
    MailRecord record;
    // The texts as the viewer's detail fields and body pane show the message.
    QString subject, sender, date, body;
    // Name of the file in the attachment folder that holds the whole text (empty: it fitted).
    QString wholeTextFile;
    // Set when the whole text could not be saved: the record must not be stored then, or the
    // end of the message would be lost with the server copy.
    QString error;

    bool ok() const { return error.isEmpty(); }

    // subject, sender, date: CP932 as the component returned them; text: the readable body
    // (CP932, CR LF) as the attachment step left it; attachmentMark: the raw body held the word
    // "attachment". attachFolder: where the whole text goes when it does not fit.
    static ReceivedRecord build(const std::string& subject, const std::string& sender, const std::string& date,
                                const std::string& text, bool attachmentMark, const QString& attachFolder);

    static QString attachmentLine();
    static QString wholeTextLine(const QString& fileName);
};
