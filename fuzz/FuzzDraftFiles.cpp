// What the drafts keep beside their store, as it may lie on the disk after a stray edit: the
// attachments file, the whole-text files and the line of a record's body that names one.
// Whatever the bytes: every attachment line read has a record number and at least one path
// without a NUL, and reads back the same once written; a body never names a file outside the
// whole-text folder; a whole-text file written from what was read reads back the same.
#include "DraftsStore.h"
#include "FuzzSupport.h"
#include "ShiftJis.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const QList<DraftsStore::AttachmentLine> lines = DraftsStore::parseAttachments(bytes);
    for (const DraftsStore::AttachmentLine& l : lines) {
        FUZZ_CHECK(l.number >= 1 && l.number <= DraftsStore::kMaxRecords);
        FUZZ_CHECK(!l.check.isEmpty() && !l.paths.isEmpty());
        for (const QString& p : l.paths)
            FUZZ_CHECK(!p.isEmpty() && !p.contains(QChar(u'\0')));
    }
    const QList<DraftsStore::AttachmentLine> again = DraftsStore::parseAttachments(DraftsStore::attachmentBytes(lines));
    FUZZ_CHECK(again.size() == lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        FUZZ_CHECK(again[i].number == lines[i].number && again[i].check == lines[i].check
                   && again[i].paths == lines[i].paths);

    const QString name = DraftsStore::wholeTextNamed(sjis::toUnicode(bytes));
    FUZZ_CHECK(!name.contains(u'/') && !name.startsWith(u'.') && !name.contains(u'\n'));

    const DraftsStore::Draft d = DraftsStore::parseWholeText(bytes);
    const DraftsStore::Draft back = DraftsStore::parseWholeText(DraftsStore::wholeTextBytes(d));
    FUZZ_CHECK(back.body == TrimSpaces(d.body));
    FUZZ_CHECK(!back.subject.contains(u'\n') && !back.to.contains(u'\n'));
    return 0;
}
