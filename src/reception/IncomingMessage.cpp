#include "IncomingMessage.h"

#include <QFile>
#include <QFileInfo>

#include "MailService.h"

#include <QFile>

int IncomingMessage::expand(MailService& mail, const QString& attachDir)
{
    // The attachment mark, from the body as it came (up to a NUL).
    const size_t nul = body.find('\0');
    const size_t found = body.find("attachment");
    attachmentMark = found != std::string::npos && (nul == std::string::npos || found < nul);
    // The attachment step is handed the header and the body as they are: no scratch file in the
    // user's folder, where a received file of that name (or a link planted there) would be
    // overwritten.
    const std::string folder = QFile::encodeName(attachDir + u'/').toStdString();
    attachments = mail.MailAttachmentFileFirst(0, subject, date, sender, header, body, folder, {}, {}, 0);
    files.clear();
    if (attachments == 1)
        mail.MailAttachmentFileNames(files);
    mail.MailAttachmentFileClose(0);
    // Files the text did not name as attachments (uuencoded into it, for one) were expanded all
    // the same: the record says so.
    if (attachments == 1)
        attachmentMark = true;
    return attachments;
}

QList<ReceivedFile> IncomingMessage::indexedFiles(const QString& attachDir, const QString& wholeTextFile) const
{
    QList<ReceivedFile> list;
    auto note = [&](ReceivedFile::Kind kind, const QString& name) {
        list.append({kind, name, QFileInfo(attachDir + u'/' + name).size(), {}, false, false});
    };
    for (const std::string& name : files)
        note(ReceivedFile::Kind::Attachment, QFile::decodeName(QByteArray::fromStdString(name)));
    if (!wholeTextFile.isEmpty())
        note(ReceivedFile::Kind::WholeText, wholeTextFile);
    return list;
}
