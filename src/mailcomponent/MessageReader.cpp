#include "MessageReader.h"

#include "HtmlText.h"
#include "MailCharset.h"
#include "MimeText.h"

#include <gmime/gmime.h>
#include <unordered_set>

namespace {

std::string rawHeader(GMimeObject* obj, const char* name)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(obj);
    GMimeHeader* h = list ? g_mime_header_list_get_header(list, name) : nullptr;
    if (!h)
        return {};
    const char* raw = g_mime_header_get_raw_value(h);
    if (!raw)
        return {};
    std::string v;
    for (const char* p = raw; *p; ++p)
        if (*p != '\r' && *p != '\n')
            v += *p;
    return mimetext::trim(v);
}

std::string decodedContent(GMimePart* part)
{
    GMimeDataWrapper* w = g_mime_part_get_content(part);
    if (!w)
        return {};
    // Decoded straight into the string (room for it reserved from the encoded length, which it
    // never exceeds), not into a memory stream that is then copied: a big part is held once.
    GMimeStream* source = g_mime_data_wrapper_get_stream(w);
    if (!source)
        return {};
    g_mime_stream_reset(source);
    GMimeStream* decoded = g_mime_stream_filter_new(source);
    GMimeFilter* decoder = g_mime_filter_basic_new(g_mime_data_wrapper_get_encoding(w), FALSE);
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded), decoder);
    g_object_unref(decoder);
    std::string bytes;
    const gint64 length = g_mime_stream_length(source);
    if (length > 0)
        bytes.reserve(static_cast<size_t>(length));
    char buf[64 * 1024];
    for (ssize_t n; (n = g_mime_stream_read(decoded, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<size_t>(n));
    g_object_unref(decoded);
    g_mime_stream_reset(source);
    return bytes;
}

std::string extensionFor(const std::string& type)
{
    static const std::pair<const char*, const char*> table[] = {
        {"image/jpeg", ".jpg"}, {"image/png", ".png"}, {"image/gif", ".gif"}, {"image/bmp", ".bmp"},
        {"application/pdf", ".pdf"}, {"text/plain", ".txt"}, {"text/html", ".html"},
        {"message/rfc822", ".eml"}, {"application/zip", ".zip"}, {"audio/midi", ".mid"},
        {"application/msword", ".doc"}, {"application/vnd.ms-excel", ".xls"},
    };
    for (auto& [t, e] : table)
        if (type == t)
            return e;
    return ".dat";
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

bool containsNoCase(std::string_view s, std::string_view lowerNeedle)
{
    for (size_t i = 0; i + lowerNeedle.size() <= s.size(); ++i)
        if (startsWithNoCase(s.substr(i), lowerNeedle))
            return true;
    return false;
}

// Where to cut `raw` so that the MIME parser meets at most `maxParts` parts. Every part the
// parser builds begins at a boundary line ("--" and a boundary declared somewhere in the
// message), and a nested message needs a "message/..." type on a header line of its own; both
// kinds of line are counted in one pass. Returns raw.size() when the message stays within the
// limit.
size_t partsCut(std::string_view raw, size_t maxParts)
{
    std::unordered_set<std::string_view> boundaries;
    static constexpr std::string_view kKey = "boundary=";
    for (size_t i = 0; i + kKey.size() <= raw.size(); ++i) {
        if ((raw[i] | 0x20) != 'b' || !startsWithNoCase(raw.substr(i), kKey))
            continue;
        size_t b = i + kKey.size();
        bool quoted = b < raw.size() && raw[b] == '"';
        if (quoted)
            ++b;
        size_t e = b;
        while (e < raw.size() && e - b < 200 && raw[e] != '\r' && raw[e] != '\n'
               && (quoted ? raw[e] != '"' : (raw[e] != ';' && raw[e] != ' ' && raw[e] != '\t')))
            ++e;
        if (e > b)
            boundaries.insert(raw.substr(b, e - b));
        i = e > i ? e - 1 : i;
    }
    size_t parts = 0;
    for (size_t pos = 0; pos < raw.size();) {
        size_t nl = raw.find('\n', pos);
        size_t end = nl == std::string_view::npos ? raw.size() : nl;
        std::string_view line = raw.substr(pos, end - pos);
        bool counts = false;
        if (line.size() > 2 && line[0] == '-' && line[1] == '-') {
            std::string_view rest = line.substr(2);
            while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t'))
                rest.remove_suffix(1);
            counts = boundaries.count(rest) > 0
                || (rest.size() > 2 && rest.substr(rest.size() - 2) == "--"
                    && boundaries.count(rest.substr(0, rest.size() - 2)) > 0);
        } else {
            counts = containsNoCase(line, "message/");
        }
        if (counts && ++parts > maxParts)
            return pos;
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    return raw.size();
}

bool isDeliveryReport(const std::string& type)
{
    return type == "message/delivery-status" || type == "message/global-delivery-status"
        || type == "message/disposition-notification" || type == "message/global-disposition-notification"
        || type == "message/global-headers";
}

// The readable text of a text part in CP932.
std::string partText(const std::string& bytes, const std::string& contentType)
{
    std::string text = mailcharset::toCp932(bytes, mimetext::parameter(contentType, "charset"));
    if (mimetext::lower(mimetext::parameter(contentType, "format")) == "flowed")
        text = unflow(text, mimetext::lower(mimetext::parameter(contentType, "delsp")) == "yes");
    return text;
}

std::string joinBlocks(const std::vector<std::string>& blocks)
{
    std::string joined;
    for (const std::string& t : blocks) {
        if (t.empty())
            continue;
        if (!joined.empty())
            joined += "\r\n\r\n";
        joined += t;
    }
    return joined;
}

// Collects the readable text and the attachments of one message (a forwarded message inside
// it gets a walker of its own, sharing the attachment list and the part budget).
struct Walker {
    MessageContent& out;
    size_t& partsLeft;
    std::vector<std::string> plain;     // CP932
    std::vector<std::string> html;      // CP932, already made plain text
    std::vector<std::string> forwarded; // CP932: header block and text of each forwarded message

    static bool containsPlain(GMimeObject* obj)
    {
        if (GMIME_IS_MULTIPART(obj)) {
            GMimeMultipart* mp = GMIME_MULTIPART(obj);
            for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
                if (containsPlain(g_mime_multipart_get_part(mp, i)))
                    return true;
            return false;
        }
        if (!GMIME_IS_PART(obj))
            return false;
        std::string ct = rawHeader(obj, "Content-Type");
        std::string type = ct.empty() ? "text/plain" : mimetext::mainValue(ct);
        return type == "text/plain" && mimetext::mainValue(rawHeader(obj, "Content-Disposition")) != "attachment";
    }

    // False once the message has used up its parts: the rest is left unread.
    bool takePart()
    {
        if (partsLeft == 0) {
            out.tooManyParts = true;
            return false;
        }
        --partsLeft;
        return true;
    }

    void attach(std::string name, const std::string& type, std::string bytes)
    {
        if (name.empty())
            name = "添付ファイル" + extensionFor(type);
        out.attachments.push_back({std::move(name), std::move(bytes)});
    }

    std::string text() const
    {
        std::vector<std::string> blocks{joinBlocks(plain.empty() ? html : plain)};
        blocks.insert(blocks.end(), forwarded.begin(), forwarded.end());
        return joinBlocks(blocks);
    }

    void forward(GMimeMessage* inner)
    {
        Walker sub{out, partsLeft, {}, {}, {}};
        GMimeObject* root = g_mime_message_get_mime_part(inner);
        if (root)
            sub.walk(root, "text/plain", true);
        GMimeObject* head = GMIME_OBJECT(inner);
        std::string block = mailcharset::utf8ToCp932("-------- 転送されたメール --------") + "\r\n";
        auto line = [&](const char* label, const std::string& cp932) {
            if (!cp932.empty())
                block += mailcharset::utf8ToCp932(label) + cp932 + "\r\n";
        };
        line("差出人: ", mimetext::decodeWords(rawHeader(head, "From"), mimetext::Target::Cp932));
        line("件名: ", mimetext::decodeWords(rawHeader(head, "Subject"), mimetext::Target::Cp932));
        line("日付: ", mailcharset::toCp932(rawHeader(head, "Date"), ""));
        std::string innerText = sub.text();
        if (!innerText.empty())
            block += "\r\n" + innerText;
        forwarded.push_back(std::move(block));
    }

    // `whole`: the object is the whole message (or the whole of a forwarded one, or the
    // alternative chosen as the text).
    void walk(GMimeObject* obj, const char* defaultType, bool whole)
    {
        if (!takePart())
            return;
        std::string ct = rawHeader(obj, "Content-Type");
        if (ct.empty())
            ct = defaultType;
        std::string type = mimetext::mainValue(ct);
        std::string cd = rawHeader(obj, "Content-Disposition");
        std::string disposition = mimetext::mainValue(cd);
        std::string name = mimetext::parameter(cd, "filename");
        if (name.empty())
            name = mimetext::parameter(ct, "name");

        if (GMIME_IS_MULTIPART(obj)) {
            GMimeMultipart* mp = GMIME_MULTIPART(obj);
            int n = g_mime_multipart_get_count(mp);
            const char* childDefault = type == "multipart/digest" ? "message/rfc822" : "text/plain";
            if (type == "multipart/alternative" && n > 0) {
                // One of the alternatives is the text: the plain one when there is one.
                GMimeObject* chosen = g_mime_multipart_get_part(mp, n - 1);
                for (int i = 0; i < n; ++i)
                    if (containsPlain(g_mime_multipart_get_part(mp, i))) {
                        chosen = g_mime_multipart_get_part(mp, i);
                        break;
                    }
                // The chosen alternative is the text whatever name it carries.
                walk(chosen, childDefault, true);
                return;
            }
            for (int i = 0; i < n && partsLeft > 0; ++i)
                walk(g_mime_multipart_get_part(mp, i), childDefault, false);
            if (partsLeft == 0 && n > 0)
                out.tooManyParts = true;
            return;
        }
        if (GMIME_IS_MESSAGE_PART(obj)) {
            if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj)))
                forward(inner);
            return;
        }
        if (!GMIME_IS_PART(obj))
            return;
        GMimePart* part = GMIME_PART(obj);
        std::string bytes = decodedContent(part);
        if (isDeliveryReport(type)) {
            plain.push_back(partText(bytes, ct));
            return;
        }
        // A text part is read as the text of the message unless it is meant as a file: one
        // marked as an attachment, or one with a name that is not shown inline, except when
        // it is all there is.
        bool named = !name.empty();
        bool text = whole || (disposition != "attachment" && (!named || disposition == "inline"));
        if (text && type == "text/plain") {
            plain.push_back(partText(bytes, ct));
            return;
        }
        if (text && type == "text/html") {
            std::string label = mimetext::parameter(ct, "charset");
            if (label.empty())
                label = htmlMetaCharset(bytes);
            html.push_back(mailcharset::utf8ToCp932(htmlToText(mailcharset::toUtf8(bytes, label))));
            return;
        }
        if (text && !named && type.rfind("text/", 0) == 0) {
            plain.push_back(partText(bytes, ct));
            return;
        }
        attach(name, type, std::move(bytes));
    }
};

} // namespace

std::string toCrLf(std::string_view t)
{
    std::string out;
    out.reserve(t.size() + t.size() / 32);
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < t.size() && t[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unflow(std::string_view text, bool delsp)
{
    std::string out;
    out.reserve(text.size());
    bool joining = false; // the line before ended in a soft break
    size_t joiningDepth = 0;
    for (size_t pos = 0; pos <= text.size();) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (nl == std::string_view::npos && line.empty() && pos == text.size() && pos > 0)
            break; // the text ended with a line end
        size_t depth = 0;
        while (depth < line.size() && line[depth] == '>')
            ++depth;
        std::string_view content = line.substr(depth);
        if (!content.empty() && content[0] == ' ')
            content.remove_prefix(1); // space-stuffing
        bool signature = content == "-- ";
        bool soft = !signature && !content.empty() && content.back() == ' ';
        if (joining && depth != joiningDepth) {
            out += '\n'; // a change of quote depth ends a paragraph whatever the line before said
            joining = false;
        }
        if (!joining && depth > 0) {
            out.append(depth, '>');
            out += ' ';
        }
        if (soft && delsp)
            content.remove_suffix(1);
        out += content;
        joining = soft;
        joiningDepth = depth;
        if (!soft && nl != std::string_view::npos)
            out += '\n';
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    return out;
}

MessageContent readMessage(std::string_view raw)
{
    MessageContent out;
    // A message of very many parts is read up to its last part within the limit.
    std::string_view parsed = raw.substr(0, partsCut(raw, kMaxMessageParts));
    if (parsed.size() < raw.size())
        out.tooManyParts = true;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(parsed.data(), parsed.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);

    size_t partsLeft = kMaxMessageParts;
    Walker w{out, partsLeft, {}, {}, {}};
    GMimeObject* root = msg ? g_mime_message_get_mime_part(msg) : nullptr;
    if (root) {
        w.walk(root, "text/plain", true);
    } else {
        std::string header, body;
        mimetext::splitMessage(raw, header, body);
        w.plain.push_back(mailcharset::toCp932(body, ""));
    }
    if (msg)
        g_object_unref(msg);
    out.text = toCrLf(w.text());
    return out;
}
