// A whole message as the receive path takes it from the server: header and body split, the
// subject, sender and date decoded, the attachment step writing into a fresh attachment
// folder, then the mail record built from what it left (a long text saved whole beside the
// attachments). Checks that the texts are CP932, the body has CR LF line ends, the record has
// its length and its live flag, every file lands in the folder under a safe name, and nothing
// is written beside it.
#include "FuzzSupport.h"
#include "MailCharset.h"
#include "MailComponent.h"
#include "MessageReader.h"
#include "MimeText.h"
#include "ReceivedRecord.h"
#include "RecordFile.h"

#include <QString>

#include <cstdint>
#include <glib.h>
#include <string>

namespace fs = std::filesystem;

namespace {

bool onlyCrLf(const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            return false;
        if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))
            return false;
    }
    return true;
}

bool safeName(const std::string& n)
{
    if (n.empty() || n[0] == '.' || n[0] == '-' || n[0] == ' ')
        return false;
    for (unsigned char c : n)
        if (c == '/' || c == '\\')
            return false;
    // Valid UTF-8 without a control, format (direction overrides, zero width, ...), line or
    // paragraph separator character.
    if (!g_utf8_validate(n.data(), static_cast<gssize>(n.size()), nullptr))
        return false;
    for (const char* p = n.c_str(); *p; p = g_utf8_next_char(p)) {
        const GUnicodeType t = g_unichar_type(g_utf8_get_char(p));
        if (t == G_UNICODE_CONTROL || t == G_UNICODE_FORMAT || t == G_UNICODE_LINE_SEPARATOR
            || t == G_UNICODE_PARAGRAPH_SEPARATOR)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (MailInitializeWinSock(), true);
    (void)started;
    const std::string raw(reinterpret_cast<const char*>(data), size);

    std::string header, body;
    mimetext::splitMessage(raw, header, body);
    FUZZ_CHECK(header.size() + body.size() <= raw.size());
    std::string subject = mimetext::decodeWords(mimetext::headerField(header, "Subject"), mimetext::Target::Cp932);
    std::string sender = mimetext::decodeWords(mimetext::headerField(header, "From"), mimetext::Target::Cp932);
    std::string date = mailcharset::toCp932(mimetext::headerField(header, "Date"), "");
    FUZZ_CHECK(mailcharset::isValidCp932(subject));
    FUZZ_CHECK(mailcharset::isValidCp932(sender));
    FUZZ_CHECK(mailcharset::isValidCp932(date));

    const bool attachmentMark = body.substr(0, body.find('\0')).find("attachment") != std::string::npos;
    FuzzFolder root;
    const fs::path folder = root.path() / "添付フォルダ";
    fs::create_directory(folder);
    int r = MailAttachmentFileFirst(0, subject, date, sender, header, body, folder.string() + "/", "", "", 0);
    MailAttachmentFileClose(0);
    FUZZ_CHECK(r == 0 || r == 1 || r == MAIL_ERR_FILE || r == MAIL_ERR_PARTIAL);
    FUZZ_CHECK(mailcharset::isValidCp932(body));
    FUZZ_CHECK(onlyCrLf(body));
    // No NUL or other control character but tab, CR and LF: nothing cuts the text after it.
    for (const std::string* text : {&subject, &sender, &body})
        for (unsigned char c : *text)
            FUZZ_CHECK(c >= 0x20 || c == '\t' || c == '\r' || c == '\n');

    const ReceivedRecord record = ReceivedRecord::build(subject, sender, date, body, attachmentMark,
                                                        QString::fromStdString(folder.string()));
    FUZZ_CHECK(record.record.bytes().size() == MailRecord::kLength);
    FUZZ_CHECK(records::liveFlag(record.record.bytes()) == 1);
    if (!record.wholeTextFile.isEmpty())
        FUZZ_CHECK(fs::is_regular_file(folder / record.wholeTextFile.toStdString()));

    // Everything written is inside the attachment folder.
    size_t beside = 0;
    for (const auto& e : fs::directory_iterator(root.path())) {
        (void)e;
        ++beside;
    }
    FUZZ_CHECK(beside == 1);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (e.is_directory()) {
            FUZZ_CHECK(name == ".分割メール"); // split messages waiting for their other parts
            continue;
        }
        FUZZ_CHECK(e.is_regular_file());
        FUZZ_CHECK(safeName(name));
        ++files;
    }
    const size_t wholeText = record.wholeTextFile.isEmpty() ? 0 : 1;
    FUZZ_CHECK(files <= kMaxMessageParts + 1 + wholeText);
    FUZZ_CHECK((r == 1) == (files - wholeText > 0) || r == MAIL_ERR_FILE || r == MAIL_ERR_PARTIAL);
    return 0;
}
