#include "MessageReader.h"

#include "HtmlText.h"
#include "MailCharset.h"
#include "MimeText.h"

#include <gmime/gmime.h>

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
    GMimeStream* mem = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(w, mem);
    GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    std::string bytes(reinterpret_cast<const char*>(arr->data), arr->len);
    g_object_unref(mem);
    return bytes;
}

std::string serialized(GMimeObject* obj)
{
    GMimeStream* mem = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(obj, nullptr, mem);
    GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    std::string bytes(reinterpret_cast<const char*>(arr->data), arr->len);
    g_object_unref(mem);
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

struct Walker {
    MessageContent& out;
    std::vector<std::string> plain; // CP932
    std::vector<std::string> html;  // CP932, already made plain text

    std::string contentType(GMimeObject* obj, const char* fallback)
    {
        std::string ct = rawHeader(obj, "Content-Type");
        return ct.empty() ? std::string(fallback) : ct;
    }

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

    void attach(std::string name, const std::string& type, std::string bytes)
    {
        if (name.empty())
            name = "添付ファイル" + extensionFor(type);
        out.attachments.push_back({std::move(name), std::move(bytes)});
    }

    void walk(GMimeObject* obj, const char* defaultType)
    {
        std::string ct = contentType(obj, defaultType);
        std::string type = mimetext::mainValue(ct);
        std::string cd = rawHeader(obj, "Content-Disposition");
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
                walk(chosen, childDefault);
                return;
            }
            for (int i = 0; i < n; ++i)
                walk(g_mime_multipart_get_part(mp, i), childDefault);
            return;
        }
        if (GMIME_IS_MESSAGE_PART(obj)) {
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
            if (name.empty() && inner) {
                const char* subj = g_mime_object_get_header(GMIME_OBJECT(inner), "Subject");
                if (subj) {
                    std::string s = mimetext::decodeWords(rawHeader(GMIME_OBJECT(inner), "Subject"),
                                                          mimetext::Target::Utf8);
                    if (!s.empty())
                        name = s + ".eml";
                }
            }
            attach(name, "message/rfc822", inner ? serialized(GMIME_OBJECT(inner)) : std::string());
            return;
        }
        if (!GMIME_IS_PART(obj))
            return;
        GMimePart* part = GMIME_PART(obj);
        std::string bytes = decodedContent(part);
        bool attachment = mimetext::mainValue(cd) == "attachment" || !name.empty();
        if (!attachment && type == "text/plain") {
            plain.push_back(mailcharset::toCp932(bytes, mimetext::parameter(ct, "charset")));
            return;
        }
        if (!attachment && type == "text/html") {
            std::string label = mimetext::parameter(ct, "charset");
            if (label.empty())
                label = htmlMetaCharset(bytes);
            html.push_back(mailcharset::utf8ToCp932(htmlToText(mailcharset::toUtf8(bytes, label))));
            return;
        }
        if (!attachment && type.rfind("text/", 0) == 0 && type != "text/html") {
            plain.push_back(mailcharset::toCp932(bytes, mimetext::parameter(ct, "charset")));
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

MessageContent readMessage(std::string_view raw)
{
    MessageContent out;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);

    Walker w{out, {}, {}};
    GMimeObject* root = msg ? g_mime_message_get_mime_part(msg) : nullptr;
    if (root) {
        w.walk(root, "text/plain");
    } else {
        std::string header, body;
        mimetext::splitMessage(raw, header, body);
        w.plain.push_back(mailcharset::toCp932(body, ""));
    }
    if (msg)
        g_object_unref(msg);

    const std::vector<std::string>& texts = w.plain.empty() ? w.html : w.plain;
    std::string joined;
    for (const std::string& t : texts) {
        if (!joined.empty())
            joined += "\r\n\r\n";
        joined += t;
    }
    out.text = toCrLf(joined);
    return out;
}
