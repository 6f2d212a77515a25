// How the time of the parsers of untrusted input grows with the input, on the inputs that
// once made them quadratic, and how much memory a message of many small parts takes beside a
// message of the same size with one attachment. Prints one line per case.
#include "HtmlText.h"
#include "MailComponent.h"
#include "MessageReader.h"
#include "MimeText.h"
#include "TestFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string manyParts(size_t bytes)
{
    return "Subject: parts\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
        + repeated("--b\r\nContent-Type: application/x-a\r\n\r\nx\r\n", bytes) + "--b--\r\n";
}

std::string oneAttachment(size_t bytes)
{
    std::string body = repeated("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2\r\n", bytes);
    return "Subject: one\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\ntext\r\n"
           "--b\r\nContent-Type: application/octet-stream; name=a.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + body + "--b--\r\n";
}

// A subject of unterminated encoded words, `bytes` long, and a short body.
std::string hugeSubject(size_t bytes)
{
    return "Subject: " + repeated("=?a?B?x", bytes) + "\r\n\r\nbody\r\n";
}

// The attachment step on a whole message, into a fresh folder that is removed afterwards.
void attachmentStep(const std::string& raw)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "parsebench.XXXXXX").string();
    std::string folder = mkdtemp(tmpl.data());
    std::string header, body;
    mimetext::splitMessage(raw, header, body);
    MailAttachmentFileFirst(0, "", "", "", header, body, folder + "/", "", "", 0);
    MailAttachmentFileClose(0);
    std::filesystem::remove_all(folder);
}

// Processor time of the process (user and system), not the wall clock: the machine is shared,
// and time spent waiting for a processor is no part of the parser's growth.
double cpuSeconds()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double seconds(const std::function<void()>& f)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        double t0 = cpuSeconds();
        f();
        best = std::min(best, cpuSeconds() - t0);
    }
    return best;
}

// Processor time at size n and 8n, the best of five runs each: linear growth gives a ratio near 8,
// quadratic near 64. Both sizes are well beyond the processor's caches, so that the ratio is
// the parser's and not the memory's.
void growth(const char* name, size_t n, const std::function<void(size_t)>& run)
{
    double small = seconds([&] { run(n); });
    double large = seconds([&] { run(8 * n); });
    double ratio = large / small;
    std::printf("%-44s %8zu KB %8.4f s   %8zu KB %8.4f s   ratio %6.1f (exponent %.2f)\n", name, n >> 10, small,
                (8 * n) >> 10, large, ratio, std::log(ratio) / std::log(8.0));
}

// Peak memory of the attachment step on `raw`, in a child process, less the child's memory
// before the step.
double peakMegabytes(const std::string& raw)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        struct rusage before;
        getrusage(RUSAGE_SELF, &before);
        attachmentStep(raw);
        struct rusage after;
        getrusage(RUSAGE_SELF, &after);
        long kb = after.ru_maxrss - before.ru_maxrss;
        (void)!write(fds[1], &kb, sizeof kb);
        _exit(0);
    }
    long kb = -1;
    (void)!read(fds[0], &kb, sizeof kb);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    return kb / 1024.0;
}

} // namespace

int main()
{
    MailInitializeWinSock();
    std::printf("case                                          size        time       8 x size       time\n");
    growth("encoded words: unclosed =?a?B?x", 1 << 20, [](size_t n) {
        mimetext::decodeWords(repeated("=?a?B?x", n), mimetext::Target::Cp932);
    });
    growth("encoded words: words in two charsets", 1 << 20, [](size_t n) {
        mimetext::decodeWords(repeated("=?a?B?x?= =?b?B?x?=", n), mimetext::Target::Cp932);
    });
    growth("HTML: <script></script> pairs", 2 << 20, [](size_t n) { htmlToText(repeated("<script></script>x", n)); });
    growth("HTML: bare &", 2 << 20, [](size_t n) { htmlToText(repeated("a & b ", n)); });
    growth("message: unnamed parts (attachment step)", 64 << 10, [](size_t n) { attachmentStep(manyParts(n)); });
    growth("message: one attachment (attachment step)", 2 << 20, [](size_t n) { attachmentStep(oneAttachment(n)); });
    growth("message: huge subject (attachment step)", 512 << 10, [](size_t n) { attachmentStep(hugeSubject(n)); });
    growth("message: 60 KB subjects, many (attachment step)", 512 << 10, [](size_t n) {
        attachmentStep(repeated("Subject: " + repeated("=?a?B?x", 60 << 10) + "\r\n", n) + "\r\nbody\r\n");
    });

    const size_t size = 16 << 20;
    const std::string parts = manyParts(size);
    const std::string one = oneAttachment(size);
    double mParts = peakMegabytes(parts);
    double mOne = peakMegabytes(one);
    std::printf("peak memory, 16 MiB of small parts: %.0f MB (%.1f x the message)\n", mParts,
                mParts / (parts.size() / 1048576.0));
    std::printf("peak memory, 16 MiB with one attachment: %.0f MB (%.1f x the message)\n", mOne,
                mOne / (one.size() / 1048576.0));
    std::printf("ratio small parts / one attachment: %.2f\n", mParts / mOne);
    return 0;
}
