// The attachment step: attachments into the folder, the body into readable text, split
// messages kept until they are whole.
#include "MailComponent.h"

#include "AttachmentFiles.h"
#include "MailCharset.h"
#include "MailError.h"
#include "MailRuntime.h"
#include "MailSettings.h"
#include "MessageReader.h"
#include "MimeText.h"

#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kPartialFolder[] = ".分割メール";

bool readFile(const std::string& path, std::string& out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// Replaces the file at `path` whole, readable by the user only; it reaches the disk with the
// receive's other files.
bool writeFile(const std::string& path, const std::string& bytes)
{
    std::string tmp = path + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + off, bytes.size() - off);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        off += static_cast<size_t>(w);
    }
    if (close(fd) != 0 || off != bytes.size() || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

void removeFolder(const std::string& dir)
{
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                unlink((dir + "/" + n).c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// Writes the attachments and the text of one whole message. When one file cannot be written,
// those already written for it are removed again: the message is then left on the server and
// comes again whole, instead of leaving copies that would be numbered "(2)" next time.
int handleWhole(const std::string& raw, std::string& body, std::string folder)
{
    MessageContent content = readMessage(raw);
    body = std::move(content.text); // the text also when the files cannot be written
    // The folder is needed (and made when it is missing) only when there is a file to write.
    if ((!content.attachments.empty() || content.tooManyParts || content.headerCut) && !prepareFolder(folder)) {
        mailerror::set("添付フォルダ「" + folder + "」を作成できませんでした。");
        return MAIL_ERR_FILE;
    }
    std::vector<std::string> written;
    auto undo = [&] {
        for (const std::string& name : written)
            unlink((folder + "/" + name).c_str());
        return MAIL_ERR_FILE;
    };
    for (const MailAttachment& a : content.attachments) {
        std::string name = safeFileName(a.name);
        if (name.empty())
            name = "添付ファイル.dat";
        std::string saved = writeNewFile(folder, name, a.bytes);
        if (saved.empty())
            return undo();
        written.push_back(std::move(saved));
    }
    if (content.tooManyParts || content.headerCut) {
        // The message was read in part only: it is kept whole beside what was taken from it,
        // so that nothing of it is lost, and the text says where.
        std::string saved = writeNewFile(folder, "元のメール.eml", raw);
        if (saved.empty())
            return undo();
        written.push_back(saved);
        std::string note = content.tooManyParts
            ? "このメールは部分の数が多すぎるため、初めの " + std::to_string(kMaxMessageParts) + " 個までを展開しました。"
            : std::string("このメールにはとても長いヘッダーの項目があったため、その項目を途中まで読みました。");
        note += "メール全体は添付フォルダの「" + saved + "」に保存しました。";
        if (!body.empty())
            body += "\r\n\r\n";
        body += mailcharset::utf8ToCp932(note);
    }
    return written.empty() ? 0 : 1;
}

// A part number or count as the sender wrote it; -1 when it is not a number or is out of range.
int partNumber(const std::string& text)
{
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end != text.data() ? value : -1;
}

// A part that is not kept for joining, as the text of its own message.
std::string partAsText(const std::string& partBody)
{
    return mailcharset::replaceControls(toCrLf(mailcharset::toCp932(partBody, "")));
}

// The sender's address of a header, in lower case: the part in angle brackets when there is
// one, else the whole field.
std::string senderKey(const std::string& head)
{
    std::string from = mimetext::headerField(head, "From");
    const size_t lt = from.rfind('<');
    const size_t gt = from.find('>', lt == std::string::npos ? 0 : lt);
    if (lt != std::string::npos && gt != std::string::npos)
        from = from.substr(lt + 1, gt - lt - 1);
    return mimetext::lower(mimetext::trim(from));
}

// Bytes of the parts already kept in `dir`, leaving out part `number` (which is written anew).
unsigned long long keptBytes(const std::string& dir, int number)
{
    unsigned long long total = 0;
    const std::string own = std::to_string(number) + ".part";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            struct stat st;
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".part") == 0 && n != own
                && stat((dir + "/" + n).c_str(), &st) == 0)
                total += static_cast<unsigned long long>(st.st_size);
        }
        closedir(d);
    }
    return total;
}

// One part of a message/partial: kept in the folder until all have arrived. The parts of one
// message are known by their id and their sender together, so that a message from someone
// else cannot add itself to them, and together they may be no bigger than one message.
int handlePartial(const std::string& head, const std::string& contentType, const std::string& partBody,
                  std::string& body, std::string folder)
{
    std::string id = mimetext::parameter(contentType, "id");
    int number = partNumber(mimetext::parameter(contentType, "number"));
    int total = partNumber(mimetext::parameter(contentType, "total"));
    if (id.empty() || number < 1 || number > 10000 || (total > 0 && number > total)) {
        // Not a usable part: keep what there is as text.
        body = partAsText(partBody);
        return 0;
    }
    // The folder's name is made plain (no trailing slash, "." for none) before paths are built on it.
    const bool folderMade = prepareFolder(folder);
    const std::string key = id + '\n' + senderKey(head);
    gchar* hash = g_compute_checksum_for_string(G_CHECKSUM_SHA1, key.c_str(), static_cast<gssize>(key.size()));
    std::string dir = folder + "/" + kPartialFolder + "/" + std::string(hash).substr(0, 20);
    g_free(hash);
    std::string base = folder + "/" + kPartialFolder;
    const unsigned long long limit = mailSettings().maxMessageBytes;
    if (keptBytes(dir, number) + partBody.size() > limit) {
        // The parts would make a message bigger than any one message may be: this part is kept
        // as the text of its own message instead.
        body = partAsText(partBody);
        mailerror::set("分割されたメールの部分が合わせて大きすぎるため（上限" + std::to_string(limit)
                       + "バイト）、組み立てずにこの部分だけを保存しました。");
        return 0;
    }
    if (!folderMade || (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) || (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        || !writeFile(dir + "/" + std::to_string(number) + ".part", partBody)
        || (total > 0 && !writeFile(dir + "/total", std::to_string(total)))) {
        mailerror::set("分割されたメールの一部を保管できませんでした。");
        body = partAsText(partBody);
        return MAIL_ERR_FILE;
    }
    std::string totalText;
    if (total <= 0 && readFile(dir + "/total", totalText))
        total = partNumber(totalText);
    std::string whole;
    int have = 0;
    for (int i = 1; total > 0 && i <= total; ++i) {
        std::string piece;
        if (!readFile(dir + "/" + std::to_string(i) + ".part", piece))
            break;
        whole += piece;
        ++have;
    }
    if (total <= 0 || have < total) {
        std::string note = "分割されたメールの一部（" + std::to_string(number) + "/"
            + (total > 0 ? std::to_string(total) : std::string("?")) + "）を受け取りました。"
            + "残りの部分が届くと、元のメールに組み立てて表示します。";
        body = mailcharset::utf8ToCp932(note);
        mailerror::set("分割されたメールが全て揃っていません。");
        return MAIL_ERR_PARTIAL;
    }
    int r = handleWhole(whole, body, folder);
    if (r == MAIL_ERR_FILE)
        return r; // the parts stay until the whole message can be written
    removeFolder(dir);
    rmdir(base.c_str()); // only when no other split message is waiting
    return r;
}

} // namespace

int MailAttachmentFileFirst(int, const std::string&, const std::string&, const std::string&,
                            const std::string& header, std::string& body, const std::string& folderPath,
                            const std::string&, const std::string& scratchText, int)
{
    MailInitializeWinSock(); // GMime must be started; a no-op when the program did it
    std::string head = mailruntime::fullHeader(header, body);
    // The body is rewritten below in any case: it is taken over rather than copied, so that a
    // big message is held once (the message is then built around it in place).
    std::string content = std::move(body);
    body = std::string();
    if (head.empty() && content.empty())
        mimetext::splitMessage(scratchText, head, content);
    if (!head.empty() && head.back() != '\n')
        head += "\r\n";

    const std::string ct = mimetext::headerField(head, "Content-Type");
    const bool partial = mimetext::mainValue(ct) == "message/partial";
    if (partial)
        return handlePartial(head, ct, content, body, folderPath);
    content.insert(0, head + "\r\n");
    return handleWhole(content, body, folderPath);
}

int MailAttachmentFileClose(int) { return 0; }
