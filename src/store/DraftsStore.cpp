#include "DraftsStore.h"

#include "ProgramPaths.h"
#include "ShiftJis.h"

#include <QFileInfo>

DraftsStore::DraftsStore(const QString& programDir)
    : MailRecordStore(programDir, QStringLiteral("plmdata10.data"), QStringLiteral("PLMDATA10.TMP"),
                      QStringLiteral("下書きの保存件数が上限の32767件に達しています。不要な下書きを削除して下さい。"))
    , m_programDir(programDir)
{
}

MailRecord DraftsStore::draftRecord(const QString& subject, const QString& destination, const QString& body)
{
    QByteArray bytes = MailRecord::fromTexts(subject, destination, QString(), body).bytes();
    bytes.replace(MailRecord::kDateOffset, MailRecord::kDateWidth, QByteArray(MailRecord::kDateWidth, '\0'));
    return MailRecord::fromBytes(bytes);
}

qint64 DraftsStore::append(const QString& subject, const QString& destination, const QString& body,
                           QString* error) const
{
    if (!paths::ensureFolder(m_programDir, paths::kDataFolder)) {
        if (error)
            *error = QStringLiteral("データフォルダ「%1」を作れませんでした。").arg(paths::kDataFolder);
        return -1;
    }
    recover(error);
    return append(draftRecord(subject, destination, body), error);
}

bool DraftsStore::subjects(QStringList& out, QString* error) const
{
    out.clear();
    if (!QFileInfo::exists(path()))
        return true;
    return records::readHeads(path(), MailRecord::kLength, MailRecord::kSubjectWidth,
                              [&out](qint64, const QByteArray& head) {
                                  out.append(TrimNull(sjis::toUnicode(head)));
                                  return true;
                              },
                              error);
}

DraftsStore::Draft DraftsStore::draftOf(const MailRecord& record)
{
    return {TrimSpaces(TrimNull(record.from()).left(MailRecord::kFromWidth)),
            TrimSpaces(TrimNull(record.subject()).left(MailRecord::kSubjectWidth)),
            TrimSpaces(TrimNull(record.body()))};
}
