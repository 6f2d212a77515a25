// Times the viewer's work on a received-mail store of RECORDS records (default 10,000; the
// store holds at most 32,767).
//   viewer_bench load|delete|search PROGRAM_DIR RUNS [RECORDS]
// The store PROGRAM_DIR/★MailData/plmdata2.data is made when it does not hold RECORDS records:
// records of a 3,000-character body each; only the last record holds the search word
// (kSearchWord below). Prints one line per run: the milliseconds of
//   load    opening the viewer and listing every record (detail fields and clipboard on the last);
//           on stderr, the resident memory of the process with the whole list shown
//   delete  deleting the record in the middle (the store is made whole again between runs,
//           untimed: the search word again in the last record only)
//   search  finding the search word from the first row on (it is in the last record only)
#include "AppContext.h"
#include "MailRecordStore.h"
#include "MailSearch.h"
#include "QtDesktop.h"
#include "TyakuForm.h"
#include "ViewerLoading.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>

namespace {

const QString kSearchWord = QStringLiteral("最終確認用の検索語");
int kRecords = 10000;

// The resident memory of this process in KiB (VmRSS), or -1.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

MailRecord benchRecord(int i)
{
    QString body(3000, u'本');
    if (i == kRecords)
        body += kSearchWord;
    return MailRecord::fromTexts(QStringLiteral("件名 %1 のお知らせ").arg(i),
                                 QStringLiteral("差出人%1 <user%1@example.jp>").arg(i),
                                 QStringLiteral("Sat, 12 Dec 2026 10:00:00 +0900"), body);
}

void makeStore(const ReceivedMailStore& store)
{
    if (store.count() == kRecords)
        return;
    QByteArray all;
    all.reserve(qsizetype(kRecords) * MailRecord::kLength);
    for (int i = 1; i <= kRecords; ++i)
        all += benchRecord(i).bytes();
    QFile f(store.path());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(all);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s load|delete|search PROGRAM_DIR RUNS [RECORDS]\n", argv[0]);
        return 2;
    }
    const char* mode = argv[1];
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const int runs = std::atoi(argv[3]);
    if (argc > 4)
        kRecords = std::atoi(argv[4]);
    if (kRecords < 2 || kRecords > ReceivedMailStore::kMaxRecords)
        return 2;
    const int middle = kRecords / 2;
    QDir().mkpath(dir + QStringLiteral("/★MailData"));
    ReceivedMailStore store(dir);
    makeStore(store);

    AppState state;
    state.programDir = dir;
    QtDesktop desktop;
    ComponentMailService mail;
    WindowRegistry windows;
    AppContext ctx{state, desktop, mail, windows, [] {}};
    windows.add<TyakuForm>([&ctx] { return new TyakuForm(ctx); });
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        if (std::strcmp(mode, "load") == 0) {
            t.start();
            TyakuForm* v = viewerloading::load(ctx);
            const qint64 ms = t.elapsed();
            if (!v || v->MailListView->topLevelItemCount() != kRecords)
                return 1;
            std::printf("%lld\n", static_cast<long long>(ms));
            if (i == runs - 1)
                std::fprintf(stderr, "resident %ld KiB\n", residentKiB());
        } else if (std::strcmp(mode, "delete") == 0) {
            t.start();
            const bool removed = store.remove(middle) == MailRecordStore::Removal::Removed;
            const qint64 ms = t.elapsed();
            // Made whole again: the record that moved up into the last-but-one place held the
            // search word, which must stay in the last record only for the search runs.
            if (!removed || store.count() != kRecords - 1 || !store.write(kRecords - 1, benchRecord(kRecords - 1))
                || store.append(benchRecord(kRecords)) != kRecords)
                return 1;
            std::printf("%lld\n", static_cast<long long>(ms));
        } else if (std::strcmp(mode, "search") == 0) {
            t.start();
            const qint64 found = mailsearch::findNext(store.path(), kSearchWord, 0);
            const qint64 ms = t.elapsed();
            if (found != kRecords)
                return 1;
            std::printf("%lld\n", static_cast<long long>(ms));
        } else {
            return 2;
        }
    }
    windows.unloadAll();
    return 0;
}
