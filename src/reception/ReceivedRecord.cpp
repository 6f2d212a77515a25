#include "ReceivedRecord.h"

#include "AttachmentFiles.h"
#include "LineEnds.h"
#include "ReceivedFilesIndex.h"
#include "RecordFile.h"
#include "ShiftJis.h"

#include <QFile>

#include <string_view>

namespace {

// The component's texts end at their first NUL.
std::string_view cutAtNul(const std::string& s)
{
    const size_t nul = s.find('\0');
    return std::string_view(s).substr(0, nul == std::string::npos ? s.size() : nul);
}

QString text(std::string_view cp932)
{
    return sjis::fromWire(std::string(cp932));
}

std::string_view trimSpaces(std::string_view s)
{
    // 0x20 is never the second byte of a CP932 character, so bytes can be trimmed as they are.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The longest beginning of `s` within `limit` bytes that does not split a character or a CR LF.
std::string_view cutCp932(std::string_view s, size_t limit)
{
    size_t i = 0;
    while (i < s.size()) {
        const size_t step = sjis::isLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        if (i + step > limit)
            break;
        i += step;
    }
    if (i > 0 && s[i - 1] == '\r')
        --i;
    return s.substr(0, i);
}

// The file's name: the subject made safe (separators are not path parts here), or "本文".
std::string wholeTextName(const QString& subject)
{
    QString base = subject;
    base.replace(u'/', u'_').replace(u'\\', u'_');
    std::string name = safeFileName(base.toStdString());
    if (name.empty())
        name = "本文";
    return name + ".txt";
}

} // namespace

QString ReceivedRecord::attachmentLine()
{
    return QStringLiteral("♪♪♪　添付ファイルがありましたので、添付フォルダに展開しました。♪♪♪");
}

QString ReceivedRecord::wholeTextLine(const QString& fileName)
{
    return ReceivedFilesIndex::wholeTextLine(fileName);
}

ReceivedRecord ReceivedRecord::build(const std::string& subject, const std::string& sender, const std::string& date,
                                     const std::string& body, bool attachmentMark, const QString& attachFolder)
{
    ReceivedRecord r;
    r.subject = text(cutAtNul(subject));
    r.sender = text(cutAtNul(sender));
    r.date = text(cutAtNul(date));

    const std::string_view whole = cutAtNul(body);
    const QString mark = attachmentMark ? QStringLiteral("\r\n") + attachmentLine() : QString();
    const std::string_view stored = trimSpaces(whole);

    // A text of about the field's size is converted to see whether it fits as it will be stored
    // (line ends made CR LF, bytes that are not CP932 made 〓); a longer one is not converted.
    if (stored.size() <= size_t(2 * MailRecord::kBodyWidth)) {
        const QString body = lineends::toStored(text(whole)) + mark;
        if (sjis::fromUnicode(TrimSpaces(body)).size() <= MailRecord::kBodyWidth) {
            r.body = body;
            r.record = MailRecord::fromTexts(r.subject, r.sender, r.date, r.body);
            return r;
        }
    }
    {
        // Only the beginning is converted; the whole text goes to a file as it is.
        const std::string folder = QFile::encodeName(attachFolder).toStdString();
        const std::string name = writeNewFile(folder, wholeTextName(r.subject), whole);
        if (name.empty()) {
            r.error = QStringLiteral("本文が長いため全文をファイルに保存しようとしましたが、添付フォルダ「%1」に"
                                     "書き込めませんでした。")
                          .arg(attachFolder);
            return r;
        }
        // It reaches the disk with the run's other files, before the store and QUIT.
        r.wholeTextFile = QFile::decodeName(QByteArray::fromStdString(name));
        const QString tail = mark + QStringLiteral("\r\n") + wholeTextLine(r.wholeTextFile);
        const qsizetype tailBytes = sjis::toWire(tail).size();
        size_t budget = size_t(qMax<qsizetype>(0, MailRecord::kBodyWidth - tailBytes));
        QString head;
        // Bytes that are not CP932 may take more room once converted: cut again until it fits.
        for (;;) {
            head = lineends::toStored(text(cutCp932(stored, budget)));
            const size_t size = sjis::toWire(head).size();
            if (size + size_t(tailBytes) <= size_t(MailRecord::kBodyWidth) || budget == 0)
                break;
            budget -= qMin(budget, size + size_t(tailBytes) - size_t(MailRecord::kBodyWidth));
        }
        r.body = head + tail;
    }
    r.record = MailRecord::fromTexts(r.subject, r.sender, r.date, r.body);
    return r;
}
