// Imports an mbox file into a program folder once, as the viewer's import does, without any
// window.
//   import_bench PROGRAM_DIR MBOX
// Prints the number of messages imported; exit 1 when anything could not be imported. On
// stderr: the peak memory of the process.
#include "MailImport.h"
#include "MailService.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM_DIR MBOX\n", argv[0]);
        return 2;
    }
    const QString programDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(programDir + QStringLiteral("/★MailData"));
    ComponentMailService mail;
    mail.initialize();
    mail.setOption(1, 8192);
    const ImportSummary s = MailImport(mail, programDir).fromMbox(QString::fromLocal8Bit(argv[2]));
    mail.end();
    std::printf("%d\n", s.imported);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak memory %ld KB\n", usage.ru_maxrss);
    if (s.failed > 0 || !s.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", MailImport::summaryText(s).toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
