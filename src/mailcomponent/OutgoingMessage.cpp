#include "OutgoingMessage.h"

#include "AttachmentList.h"
#include "Cp932.h"
#include "MailCharset.h"
#include "MailComponent.h"
#include "MailError.h"
#include "MessageReader.h"
#include "MimeText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gmime/gmime.h>
#include <iterator>
#include <sys/stat.h>

namespace outgoing {
namespace {


// "addr", "name<addr>", "\"name\" <addr>", separated by commas. A comma inside quotes or
// angle brackets never separates; neither does one in a display name written without quotes
// ("Taro, Jr. <taro@example.jp>", as a name card holds it): a comma separates only once the
// text before it has reached an address (an '@').
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::string cur;
    bool quote = false, sawAddress = false;
    int angle = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A CP932 trail byte can be any byte from 0x40: keep double-byte characters whole.
        if (cp932::isLeadByte(c) && i + 1 < text.size()) {
            cur += text[i];
            cur += text[++i];
            continue;
        }
        if (quote && c == '\\' && i + 1 < text.size()) {
            cur += text[i];
            cur += text[++i];
            continue;
        }
        if (c == '"')
            quote = !quote;
        else if (c == '<' && !quote)
            ++angle;
        else if (c == '>' && !quote && angle > 0)
            --angle;
        else if (c == '@' && !quote)
            sawAddress = true;
        if (c == ',' && !quote && angle == 0 && (sawAddress || mimetext::trim(cur).empty())) {
            items.push_back(cur);
            cur.clear();
            sawAddress = false;
            continue;
        }
        cur += static_cast<char>(c);
    }
    items.push_back(cur);
    return items;
}

// A display name as written in the To text: surrounding quotes removed and their escapes
// undone, made safe for a header.
std::string displayName(std::string name)
{
    name = mimetext::trim(mimetext::headerSafe(name));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        std::string inner;
        for (size_t i = 1; i + 1 < name.size(); ++i) {
            if (name[i] == '\\' && i + 2 < name.size())
                ++i;
            inner += name[i];
        }
        name = mimetext::trim(inner);
    }
    return name;
}

// The name a file is announced under: a file name may hold line breaks and other control
// characters, which have no place in a header parameter.
std::string attachmentName(const std::string& fileName)
{
    std::string name;
    for (unsigned char c : fileName)
        name += c < 0x20 || c == 0x7F ? '_' : static_cast<char>(c);
    return name;
}

// An ASCII display name as a quoted string (commas and the like stay part of the name).
std::string quoted(const std::string& name)
{
    std::string q = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

// The width of the last line of a folded text that began at column `used`.
size_t lastLineWidth(const std::string& folded, size_t used)
{
    size_t nl = folded.rfind('\n');
    return nl == std::string::npos ? used + folded.size() : folded.size() - nl - 1;
}

// One recipient of the To field, beginning at column `used`: the bare address, or the display
// name (a quoted string when it is plain ASCII and fits the line, encoded words otherwise)
// followed by the address in angle brackets, on the next line when the name fills its own.
std::string recipientText(const Recipient& r, size_t used)
{
    const std::string address = "<" + r.address + ">";
    if (r.name.empty())
        return r.address;
    if (mailcharset::isAscii(r.name) && r.name.find("=?") == std::string::npos) {
        std::string text = quoted(r.name) + " " + address;
        if (used + text.size() <= mimetext::kHeaderLineMax)
            return text;
    }
    std::string words = mimetext::encodeWords(r.name, used);
    words += lastLineWidth(words, used) + 1 + address.size() <= mimetext::kHeaderLineMax ? " " : "\n ";
    return words + address;
}

// True when a line of `text` is too long to go out unencoded (SMTP allows 998 bytes a line).
bool hasOverlongLine(const std::string& text)
{
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        size_t len = (nl == std::string::npos ? text.size() : nl) - start;
        if (len > 900)
            return true;
        if (nl == std::string::npos)
            return false;
        start = nl + 1;
    }
}

// Sets a field to a value already folded for the wire (beginning with its blank).
void setRawHeader(GMimeObject* obj, const char* name, const std::string& value)
{
    g_mime_object_set_header(obj, name, "x", nullptr);
    GMimeHeader* h = g_mime_header_list_get_header(g_mime_object_get_header_list(obj), name);
    g_mime_header_set_raw_value(h, (value + "\n").c_str());
}

GMimeDataWrapper* wrap(const std::string& bytes)
{
    GMimeStream* s = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeDataWrapper* w = g_mime_data_wrapper_new_with_stream(s, GMIME_CONTENT_ENCODING_DEFAULT);
    g_object_unref(s);
    return w;
}

GMimeObject* textPart(const std::string& bodyCp932)
{
    // Every line end (CR LF, a lone CR or a lone LF) becomes CR LF, the canonical form of
    // text that base64 carries as it is. The 7bit form is handed over with LF, which the
    // writer turns into CR LF with the rest of the message. A NUL has no place in mail text.
    std::string crlf, lf;
    crlf.reserve(bodyCp932.size() + bodyCp932.size() / 32);
    for (size_t i = 0; i < bodyCp932.size(); ++i) {
        const char c = bodyCp932[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bodyCp932.size() && bodyCp932[i + 1] == '\n')
                ++i;
            crlf += "\r\n";
            lf += '\n';
        } else if (c != '\0') {
            crlf += c;
            lf += c;
        }
    }
    GMimeTextPart* part = g_mime_text_part_new_with_subtype("plain");
    std::string bytes;
    if (mailcharset::fitsJisX0208(lf)) {
        bytes = mailcharset::cp932ToIso2022Jp(lf);
        g_mime_content_type_set_parameter(g_mime_object_get_content_type(GMIME_OBJECT(part)), "charset",
                                          "ISO-2022-JP");
        const bool base64 = hasOverlongLine(bytes);
        if (base64)
            bytes = mailcharset::cp932ToIso2022Jp(crlf);
        g_mime_part_set_content_encoding(GMIME_PART(part), base64 ? GMIME_CONTENT_ENCODING_BASE64
                                                                  : GMIME_CONTENT_ENCODING_7BIT);
    } else {
        bytes = mailcharset::cp932ToUtf8(crlf);
        g_mime_content_type_set_parameter(g_mime_object_get_content_type(GMIME_OBJECT(part)), "charset", "UTF-8");
        g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_BASE64);
    }
    GMimeDataWrapper* w = wrap(bytes);
    g_mime_part_set_content(GMIME_PART(part), w);
    g_object_unref(w);
    return GMIME_OBJECT(part);
}

GMimeObject* filePart(const FileAttachment& a)
{
    // A type the database could not give (an attachment built elsewhere) goes as plain bytes.
    const std::string type = a.type.find('/') == std::string::npos ? "application/octet-stream" : a.type;
    size_t slash = type.find('/');
    GMimePart* part = g_mime_part_new_with_type(type.substr(0, slash).c_str(), type.substr(slash + 1).c_str());
    GMimeDataWrapper* w = wrap(a.bytes);
    g_mime_part_set_content(part, w);
    g_object_unref(w);
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_part_set_filename(part, a.name.c_str());
    // Content-Disposition filename as RFC 2231 (UTF-8); Content-Type name as an encoded word,
    // which older Japanese mail programs read.
    GMimeParam* fn = g_mime_param_list_get_parameter(
        g_mime_content_disposition_get_parameters(g_mime_object_get_content_disposition(GMIME_OBJECT(part))),
        "filename");
    if (fn) {
        g_mime_param_set_encoding_method(fn, GMIME_PARAM_ENCODING_METHOD_RFC2231);
        g_mime_param_set_charset(fn, "UTF-8");
    }
    GMimeParam* nm = g_mime_param_list_get_parameter(
        g_mime_content_type_get_parameters(g_mime_object_get_content_type(GMIME_OBJECT(part))), "name");
    if (nm) {
        g_mime_param_set_encoding_method(nm, GMIME_PARAM_ENCODING_METHOD_RFC2047);
        g_mime_param_set_charset(nm, "UTF-8");
    }
    return GMIME_OBJECT(part);
}

// The message's content: the text alone, or the text and the files in a multipart/mixed. The
// text part is taken over.
void setContent(GMimeMessage* msg, GMimeObject* text, const std::vector<FileAttachment>& files)
{
    if (files.empty()) {
        g_mime_message_set_mime_part(msg, text);
    } else {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        g_mime_multipart_add(mixed, text);
        for (const FileAttachment& f : files) {
            GMimeObject* p = filePart(f);
            g_mime_multipart_add(mixed, p);
            g_object_unref(p);
        }
        g_mime_message_set_mime_part(msg, GMIME_OBJECT(mixed));
        g_object_unref(mixed);
    }
    g_object_unref(text);
}

// The message written out with CR LF line ends; the message is released.
std::string written(GMimeMessage* msg)
{
    GMimeFormatOptions* opts = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(opts, GMIME_NEWLINE_FORMAT_DOS);
    GMimeStream* mem = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(msg), opts, mem);
    GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    std::string out(reinterpret_cast<const char*>(arr->data), arr->len);
    g_object_unref(mem);
    g_mime_format_options_free(opts);
    g_object_unref(msg);
    return out;
}

// A header text on one line: line breaks and other control characters become blanks.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return text;
}

} // namespace

bool plausibleAddress(const std::string& a)
{
    if (a.empty() || a.find('@') == std::string::npos)
        return false;
    for (unsigned char c : a)
        if (c <= ' ' || c >= 0x7F || c == '<' || c == '>' || c == ',' || c == '"')
            return false;
    return true;
}

int parseRecipients(const std::string& to, std::vector<Recipient>& out)
{
    for (const std::string& item : splitList(to)) {
        std::string t = mimetext::trim(item);
        if (t.empty())
            continue;
        Recipient r;
        size_t lt = t.rfind('<');
        size_t gt = lt == std::string::npos ? std::string::npos : t.find('>', lt);
        if (gt != std::string::npos) {
            r.address = mimetext::trim(t.substr(lt + 1, gt - lt - 1));
            r.name = displayName(t.substr(0, lt));
        } else {
            r.address = t;
        }
        if (!plausibleAddress(r.address)) {
            mailerror::set("宛先のメールアドレス「" + mailcharset::cp932ToUtf8(r.address) + "」が正しくありません。");
            return MAIL_ERR_ARGUMENT;
        }
        out.push_back(std::move(r));
    }
    if (out.empty()) {
        mailerror::set("宛先のメールアドレスが入力されていません。");
        return MAIL_ERR_ARGUMENT;
    }
    return MAIL_OK;
}

namespace {

std::string megabytes(std::uint64_t bytes)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return buf;
}

} // namespace

// Every listed file is looked at before any is read: a missing one, a folder, or a list too
// large for one message stops the send before anything is built or sent.
int readAttachments(const std::string& list, std::vector<FileAttachment>& out)
{
    const std::vector<std::string> paths = attachmentlist::split(list);
    std::uint64_t total = 0;
    for (const std::string& path : paths) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            mailerror::set("添付ファイル「" + path + "」が見つからないため、メールを送信しませんでした。");
            return MAIL_ERR_FILE;
        }
        if (S_ISDIR(st.st_mode)) {
            mailerror::set("「" + path + "」はフォルダのため添付できません。メールを送信しませんでした。"
                           "添付できるのはファイルだけです。");
            return MAIL_ERR_FILE;
        }
        if (!S_ISREG(st.st_mode)) {
            mailerror::set("添付ファイル「" + path + "」を開けないため、メールを送信しませんでした。");
            return MAIL_ERR_FILE;
        }
        total += static_cast<std::uint64_t>(st.st_size);
    }
    if (total > attachmentlist::kMaxTotalBytes) {
        mailerror::set("添付ファイルが大きすぎるため、メールを送信しませんでした（合計 " + megabytes(total)
                       + "MB）。添付できるのは１通につき合計 " + megabytes(attachmentlist::kMaxTotalBytes)
                       + "MB までです。");
        return MAIL_ERR_TOO_LARGE;
    }
    for (const std::string& path : paths) {
        std::ifstream f(path, std::ios::binary);
        if (!f.is_open()) {
            mailerror::set("添付ファイル「" + path + "」を開けないため、メールを送信しませんでした。");
            return MAIL_ERR_FILE;
        }
        std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (f.bad()) {
            mailerror::set("添付ファイル「" + path + "」を読み込めないため、メールを送信しませんでした。");
            return MAIL_ERR_FILE;
        }
        // A file that grew past the limit after it was looked at is still refused.
        if (data.size() > attachmentlist::kMaxTotalBytes) {
            mailerror::set("添付ファイル「" + path + "」が大きすぎるため、メールを送信しませんでした。");
            return MAIL_ERR_TOO_LARGE;
        }
        size_t slash = path.find_last_of('/');
        const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string type = attachmentlist::contentType(fileName, data.substr(0, 4096));
        out.push_back({attachmentName(fileName), std::move(type), std::move(data)});
    }
    return MAIL_OK;
}

std::string buildMessage(const std::string& from, const std::vector<Recipient>& to, const std::string& subject,
                         const std::string& body, const std::vector<FileAttachment>& files)
{
    GMimeMessage* msg = g_mime_message_new(TRUE);
    GMimeObject* obj = GMIME_OBJECT(msg);
    setRawHeader(obj, "From", " " + from);
    // One recipient a line; each line within the width the standard asks for.
    std::string toHeader = " ";
    for (const Recipient& r : to) {
        if (toHeader.size() > 1)
            toHeader += ",\n ";
        toHeader += recipientText(r, toHeader.size() == 1 ? std::strlen("To: ") : 1);
    }
    setRawHeader(obj, "To", toHeader);
    setRawHeader(obj, "Subject", mimetext::foldText(subject, std::strlen("Subject:")));
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(msg, now);
    g_date_time_unref(now);
    size_t at = from.find('@');
    std::string domain = at == std::string::npos ? "localhost" : from.substr(at + 1);
    if (!plausibleAddress("x@" + domain))
        domain = "localhost";
    char* id = g_mime_utils_generate_message_id(domain.c_str());
    g_mime_message_set_message_id(msg, id);
    g_free(id);
    g_mime_object_set_header(obj, "X-Mailer", "koseimail", nullptr);

    setContent(msg, textPart(body), files);
    return written(msg);
}

std::string buildStoredMessage(const std::string& fromUtf8, const std::string& subjectUtf8, const std::string& date,
                               const std::string& messageId, const std::string& textUtf8,
                               const std::vector<FileAttachment>& files, std::string* senderAddress,
                               long long* seconds)
{
    MailInitializeWinSock(); // GMime must be started; a no-op when the program did it
    GMimeMessage* msg = g_mime_message_new(TRUE);
    GMimeObject* obj = GMIME_OBJECT(msg);
    const std::string from = oneLine(fromUtf8);
    std::string address;
    InternetAddressList* parsed = from.empty() ? nullptr : internet_address_list_parse(nullptr, from.c_str());
    if (parsed && internet_address_list_length(parsed) > 0) {
        internet_address_list_append(g_mime_message_get_from(msg), parsed);
        InternetAddress* first = internet_address_list_get_address(parsed, 0);
        if (INTERNET_ADDRESS_IS_MAILBOX(first))
            address = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first));
    } else if (!from.empty()) {
        // Not an address a program could answer to: kept as text, encoded.
        char* encoded = g_mime_utils_header_encode_text(nullptr, from.c_str(), "UTF-8");
        setRawHeader(obj, "From", std::string(" ") + encoded);
        g_free(encoded);
    }
    if (parsed)
        g_object_unref(parsed);
    if (senderAddress)
        *senderAddress = address;
    g_mime_message_set_subject(msg, oneLine(subjectUtf8).c_str(), "UTF-8");
    const std::string when = oneLine(date);
    long long time = -1;
    if (!when.empty() && std::all_of(when.begin(), when.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        setRawHeader(obj, "Date", " " + when);
        if (GDateTime* d = g_mime_utils_header_decode_date(when.c_str())) {
            time = g_date_time_to_unix(d);
            g_date_time_unref(d);
        }
    }
    if (seconds)
        *seconds = time;
    if (!messageId.empty())
        g_mime_message_set_message_id(msg, oneLine(messageId).c_str());

    GMimeTextPart* text = g_mime_text_part_new_with_subtype("plain");
    g_mime_content_type_set_parameter(g_mime_object_get_content_type(GMIME_OBJECT(text)), "charset", "UTF-8");
    g_mime_part_set_content_encoding(GMIME_PART(text), GMIME_CONTENT_ENCODING_BASE64);
    GMimeDataWrapper* w = wrap(toCrLf(textUtf8));
    g_mime_part_set_content(GMIME_PART(text), w);
    g_object_unref(w);
    setContent(msg, GMIME_OBJECT(text), files);
    return written(msg);
}

} // namespace outgoing
