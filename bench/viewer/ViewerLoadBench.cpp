// Times the viewer's list loading from a received-mail store of many records.
//   viewer_load_bench PROGRAM_DIR RUNS
// The store PROGRAM_DIR/★MailData/plmdata2.data is made with 10,000 records when missing.
// Prints one line per run: the milliseconds of one full loading (open the viewer, list every
// record, detail fields and clipboard on the last record).
#include "AppContext.h"
#include "MainForm.h"
#include "QtDesktop.h"
#include "MailRecordStore.h"
#include "TyakuForm.h"
#include "ViewerLoading.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM_DIR RUNS\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int runs = std::atoi(argv[2]);
    QDir().mkpath(dir + QStringLiteral("/★MailData"));
    ReceivedMailStore store(dir);
    if (store.count() == 0) {
        QByteArray all;
        for (int i = 1; i <= 10000; ++i) {
            all += MailRecord::fromTexts(QStringLiteral("件名 %1 のお知らせ").arg(i),
                                         QStringLiteral("差出人%1 <user%1@example.jp>").arg(i),
                                         QStringLiteral("Sat, 12 Dec 2026 10:00:00 +0900"),
                                         QString(3000, u'本'))
                       .bytes();
        }
        QFile f(store.path());
        f.open(QIODevice::WriteOnly);
        f.write(all);
    }

    AppState state;
    state.programDir = dir;
    QtDesktop desktop;
    ComponentMailService mail;
    WindowRegistry windows;
    AppContext ctx{state, desktop, mail, windows, [] {}};
    windows.add<TyakuForm>([&ctx] { return new TyakuForm(ctx); });
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        TyakuForm* v = viewerloading::load(ctx);
        const qint64 ms = t.elapsed();
        if (!v || v->MailListView->topLevelItemCount() != store.count())
            return 1;
        std::printf("%lld\n", static_cast<long long>(ms));
    }
    windows.unloadAll();
    return 0;
}
