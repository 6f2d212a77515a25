// Finding stored mail by text, on stores made from the input: a search word and records whose
// subject, sender and body hold any bytes. The search over the store's bytes must find exactly
// the record that matching the fields as the viewer shows them finds, from every starting row,
// and its quick test on a field's bytes never rules out a field that holds the word.
// The quick-save file name made from any subject stays one safe name.
#include "FuzzSupport.h"
#include "MailRecord.h"
#include "MailSearch.h"
#include "QuickSave.h"
#include "ShiftJis.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

namespace {

QString shown(const QByteArray& record, int offset, int width)
{
    return TrimSpaces(TrimNull(sjis::toUnicode(record.mid(offset, width))));
}

bool holds(const QByteArray& record, const QString& needle)
{
    for (auto [offset, width] : {std::pair{MailRecord::kSubjectOffset, MailRecord::kSubjectWidth},
                                 std::pair{MailRecord::kFromOffset, MailRecord::kFromWidth},
                                 std::pair{MailRecord::kBodyOffset, MailRecord::kBodyWidth}})
        if (mailsearch::locate(shown(record, offset, width), needle).found())
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (in.isEmpty())
        return 0;
    const int needleBytes = (static_cast<unsigned char>(in[0]) & 0x7F) % 12;
    const QString needle = sjis::toUnicode(in.mid(1, needleBytes));
    const QByteArray rest = in.mid(1 + needleBytes);

    // The name a subject gives: short enough, no way out of the folder, never hidden or empty.
    const QString name = quicksave::fileName(sjis::toUnicode(rest.left(300)) + needle);
    FUZZ_CHECK(name.toUtf8().size() <= 255);
    FUZZ_CHECK(!name.contains(u'/') && !name.contains(QChar(0)));
    FUZZ_CHECK(!name.startsWith(u'.') && name.endsWith(QStringLiteral(".txt")) && name.size() > 4);
    FUZZ_CHECK(QString::fromUtf8(name.toUtf8()) == name);

    // Records of 290 input bytes each: 100 for the subject, 90 for the sender, the rest for
    // the start of the body; the last one may be cut short by the end of the file.
    QByteArray store;
    QList<QByteArray> records;
    for (qsizetype at = 0; at < rest.size() && records.size() < 8; at += 290) {
        const QByteArray piece = rest.mid(at, 290);
        QByteArray r = MailRecord().bytes();
        r.replace(MailRecord::kSubjectOffset, qMin<qsizetype>(piece.size(), 100), piece.left(100));
        if (piece.size() > 100)
            r.replace(MailRecord::kFromOffset, qMin<qsizetype>(piece.size() - 100, 90), piece.mid(100, 90));
        if (piece.size() > 190)
            r.replace(MailRecord::kBodyOffset, piece.size() - 190, piece.mid(190));
        records.append(r);
        store += r;
    }
    if (!records.isEmpty() && (in[0] & 0x80)) {
        // The last record loses everything after the end of its piece.
        const qsizetype keep = (records.size() - 1) * MailRecord::kLength + 290;
        store.truncate(keep);
        records.back() = store.mid((records.size() - 1) * MailRecord::kLength);
    }
    FuzzFolder folder;
    const QString path = QString::fromStdString((folder.path() / "plmdata2.data").string());
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly));
    FUZZ_CHECK(f.write(store) == store.size());
    f.close();

    // The byte filter never rules out a field that holds the word once decoded and folded; it
    // looks at the field's stored bytes, blanks and NULs included, as the search does.
    const mailsearch::ByteFilter filter(mailsearch::fold(needle).units);
    for (const QByteArray& r : records) {
        for (auto [offset, width] : {std::pair{MailRecord::kSubjectOffset, MailRecord::kSubjectWidth},
                                     std::pair{MailRecord::kFromOffset, MailRecord::kFromWidth},
                                     std::pair{MailRecord::kBodyOffset, MailRecord::kBodyWidth}}) {
            if (offset >= r.size())
                break;
            const auto* begin = reinterpret_cast<const unsigned char*>(r.constData()) + offset;
            const auto* end = begin + qMin<qsizetype>(width, r.size() - offset);
            if (mailsearch::locate(shown(r, offset, width), needle).found())
                FUZZ_CHECK(filter.mayHold(begin, end));
        }
    }

    const qint64 count = records.size();
    for (qint64 after = 0; after <= count; ++after) {
        qint64 expected = 0;
        if (!mailsearch::fold(needle).units.empty()) {
            for (qint64 i = 1; i <= count && expected == 0; ++i) {
                const qint64 r = (after + i - 1) % count + 1;
                if (holds(records[r - 1], needle))
                    expected = r;
            }
        }
        FUZZ_CHECK(mailsearch::findNext(path, needle, after) == expected);
    }
    return 0;
}
