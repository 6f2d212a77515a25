#include "MessageReader.h"

#include "HtmlText.h"
#include "MailCharset.h"
#include "MimeText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// A read-only GMime stream over bytes that the caller keeps alive for as long as the parsed
// message lives. The parser reads the message where it lies instead of from a copy of it, and
// the content of every part it builds is a piece of the same bytes (a substream of this one).
struct ViewStream {
    GMimeStream parent;
    const char* data;
    gint64 size;
};

struct ViewStreamClass {
    GMimeStreamClass parentClass;
};

G_DEFINE_TYPE(ViewStream, view_stream, GMIME_TYPE_STREAM)

ViewStream* asView(GMimeStream* s) { return reinterpret_cast<ViewStream*>(s); }

gint64 viewEnd(GMimeStream* s)
{
    return s->bound_end != -1 ? s->bound_end : asView(s)->size;
}

ssize_t viewRead(GMimeStream* s, char* buf, size_t len)
{
    const gint64 end = viewEnd(s);
    if (s->position < s->bound_start || s->position > end)
        return -1;
    const size_t n = static_cast<size_t>(std::min<gint64>(end - s->position, static_cast<gint64>(len)));
    if (n > 0) {
        std::memcpy(buf, asView(s)->data + s->position, n);
        s->position += static_cast<gint64>(n);
    }
    return static_cast<ssize_t>(n);
}

ssize_t viewWrite(GMimeStream*, const char*, size_t) { return -1; }
int viewFlush(GMimeStream*) { return 0; }
int viewClose(GMimeStream*) { return 0; }
gboolean viewEos(GMimeStream* s) { return s->position >= viewEnd(s); }

int viewReset(GMimeStream* s)
{
    s->position = s->bound_start;
    return 0;
}

gint64 viewSeek(GMimeStream* s, gint64 offset, GMimeSeekWhence whence)
{
    const gint64 end = viewEnd(s);
    gint64 to = offset;
    if (whence == GMIME_STREAM_SEEK_CUR)
        to = s->position + offset;
    else if (whence == GMIME_STREAM_SEEK_END)
        to = end + offset;
    if (to < s->bound_start || to > end) {
        errno = EINVAL;
        return -1;
    }
    s->position = to;
    return to;
}

gint64 viewTell(GMimeStream* s) { return s->position; }
gint64 viewLength(GMimeStream* s) { return viewEnd(s) - s->bound_start; }

GMimeStream* newViewStream(const char* data, gint64 size, gint64 start, gint64 end)
{
    auto* v = static_cast<ViewStream*>(g_object_new(view_stream_get_type(), nullptr));
    v->data = data;
    v->size = size;
    g_mime_stream_construct(GMIME_STREAM(v), start, end);
    return GMIME_STREAM(v);
}

GMimeStream* viewSubstream(GMimeStream* s, gint64 start, gint64 end)
{
    return newViewStream(asView(s)->data, asView(s)->size, start, end);
}

void view_stream_init(ViewStream* v)
{
    v->data = nullptr;
    v->size = 0;
}

void view_stream_class_init(ViewStreamClass* c)
{
    GMimeStreamClass* s = &c->parentClass;
    s->read = viewRead;
    s->write = viewWrite;
    s->flush = viewFlush;
    s->close = viewClose;
    s->eos = viewEos;
    s->reset = viewReset;
    s->seek = viewSeek;
    s->tell = viewTell;
    s->length = viewLength;
    s->substream = viewSubstream;
}

// The content of a part, decoded: a view into the message being read when the part is not
// transfer-encoded (its bytes are then the content as they stand), otherwise its own bytes.
struct PartContent {
    std::string owned;
    std::string_view bytes;

    PartContent() = default;
    PartContent(const PartContent&) = delete;
    PartContent& operator=(const PartContent&) = delete;

    // The bytes as a string of their own (taken over when they are already owned).
    std::string take()
    {
        if (bytes.data() == owned.data() && bytes.size() == owned.size()) {
            bytes = {};
            return std::move(owned);
        }
        std::string copy(bytes);
        bytes = {};
        return copy;
    }
};

void decodedContent(GMimePart* part, PartContent& out)
{
    out.owned.clear();
    out.bytes = {};
    GMimeDataWrapper* w = g_mime_part_get_content(part);
    if (!w)
        return;
    GMimeStream* source = g_mime_data_wrapper_get_stream(w);
    if (!source)
        return;
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(w);
    const bool plain = encoding == GMIME_CONTENT_ENCODING_DEFAULT || encoding == GMIME_CONTENT_ENCODING_7BIT
        || encoding == GMIME_CONTENT_ENCODING_8BIT || encoding == GMIME_CONTENT_ENCODING_BINARY;
    if (plain && G_TYPE_CHECK_INSTANCE_TYPE(source, view_stream_get_type())) {
        const gint64 start = source->bound_start;
        const gint64 end = viewEnd(source);
        if (start >= 0 && start <= end && end <= asView(source)->size) {
            out.bytes = std::string_view(asView(source)->data + start, static_cast<size_t>(end - start));
            return;
        }
    }
    // Decoded straight into the string (room for it reserved from the encoded length, which it
    // never exceeds), not into a memory stream that is then copied: a big part is held once.
    g_mime_stream_reset(source);
    GMimeStream* decoded = g_mime_stream_filter_new(source);
    GMimeFilter* decoder = g_mime_filter_basic_new(encoding, FALSE);
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded), decoder);
    g_object_unref(decoder);
    std::string& bytes = out.owned;
    const gint64 length = g_mime_stream_length(source);
    if (length > 0)
        bytes.reserve(static_cast<size_t>(length));
    char buf[64 * 1024];
    for (ssize_t n; (n = g_mime_stream_read(decoded, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<size_t>(n));
    g_object_unref(decoded);
    g_mime_stream_reset(source);
    out.bytes = bytes;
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
std::string partText(std::string_view bytes, const std::string& contentType)
{
    std::string text = mailcharset::toCp932(bytes, mimetext::parameter(contentType, "charset"));
    if (mimetext::lower(mimetext::parameter(contentType, "format")) == "flowed")
        text = unflow(text, mimetext::lower(mimetext::parameter(contentType, "delsp")) == "yes");
    return text;
}

// The blocks one after the other, an empty line between them. A lone block is handed on
// rather than copied: the text of a big message is then never held twice.
std::string joinBlocks(std::vector<std::string>&& blocks)
{
    size_t total = 0;
    std::string* only = nullptr;
    size_t count = 0;
    for (std::string& t : blocks) {
        if (t.empty())
            continue;
        total += t.size();
        only = &t;
        ++count;
    }
    if (count == 1)
        return std::move(*only);
    std::string joined;
    joined.reserve(total + 4 * count);
    for (const std::string& t : blocks) {
        if (t.empty())
            continue;
        if (!joined.empty())
            joined += "\r\n\r\n";
        joined += t;
    }
    return joined;
}

// One line of a uuencoded block: its length character, then four characters for every three
// bytes, each in ' ' .. '`'. False for a line that is not one (prose, a cut line).
bool uudecodeLine(std::string_view line, std::string& out)
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    while (line.size() > 1 && line.back() == ' ')
        line.remove_suffix(1); // blanks stand for zero bits, which the decoding supplies anyway
    if (line.empty())
        return false;
    auto value = [](char c) { return static_cast<unsigned>(c - ' ') & 0x3F; };
    for (char c : line)
        if (c < ' ' || c > '`')
            return false;
    const size_t length = value(line[0]);
    const size_t needed = (length + 2) / 3 * 4;
    // Trailing blanks (zero bits) may have been dropped on the way, and some encoders add a
    // check character: a line a little longer than its length says is still one.
    if (line.size() - 1 > needed + 2)
        return false;
    auto at = [&](size_t k) { return k < line.size() ? value(line[k]) : 0u; };
    for (size_t i = 0, k = 1; i < length; i += 3, k += 4) {
        const unsigned v = at(k) << 18 | at(k + 1) << 12 | at(k + 2) << 6 | at(k + 3);
        out += static_cast<char>(v >> 16 & 0xFF);
        if (i + 1 < length)
            out += static_cast<char>(v >> 8 & 0xFF);
        if (i + 2 < length)
            out += static_cast<char>(v & 0xFF);
    }
    return true;
}

// "begin 644 name": the mode (three or four octal digits) and the file name after it.
bool uuBeginLine(std::string_view line, std::string_view& name)
{
    if (line.substr(0, 6) != "begin ")
        return false;
    size_t i = 6;
    size_t digits = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '7') {
        ++i;
        ++digits;
    }
    if (digits < 3 || digits > 4 || i >= line.size() || line[i] != ' ')
        return false;
    name = line.substr(i + 1);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return true;
}

struct UuFile {
    std::string name; // CP932, as the text names it
    std::string bytes;
};

// Takes the uuencoded files out of a text (CP932): each block from its "begin" line to its
// "end" line is decoded into a file, and the text before and after it stays. A block that does
// not end in "end" after lines that are all uuencoded is left as text: it is no file, or not a
// whole one. At most `room` files are taken.
std::vector<UuFile> takeUuencoded(std::string& text, size_t room)
{
    std::vector<UuFile> files;
    if (room == 0 || text.find("begin ") == std::string::npos)
        return files;
    std::string kept;
    size_t copied = 0; // text before this has been copied into `kept` (or dropped as a block)
    size_t pos = 0;
    auto lineAt = [&](size_t at, size_t& next) {
        const size_t nl = text.find('\n', at);
        next = nl == std::string::npos ? text.size() : nl + 1;
        std::string_view line(text.data() + at, (nl == std::string::npos ? text.size() : nl) - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    };
    while (pos < text.size() && files.size() < room) {
        size_t next = 0;
        std::string_view name;
        if (!uuBeginLine(lineAt(pos, next), name)) {
            pos = next;
            continue;
        }
        UuFile file{std::string(name), {}};
        const size_t afterBegin = next;
        size_t at = next;
        bool ended = false;
        bool sawZero = false;
        while (at < text.size()) {
            const std::string_view line = lineAt(at, next);
            if (line == "end" || line.substr(0, 4) == "end ") {
                ended = true;
                at = next;
                break;
            }
            if (sawZero || !uudecodeLine(line, file.bytes))
                break;
            sawZero = !line.empty() && (line[0] == '`' || line[0] == ' ');
            at = next;
        }
        if (!ended) {
            pos = afterBegin;
            continue;
        }
        kept.append(text, copied, pos - copied);
        copied = at;
        pos = at;
        files.push_back(std::move(file));
    }
    if (!files.empty()) {
        kept.append(text, copied, std::string::npos);
        text = std::move(kept);
    }
    return files;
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

    // A text part of the message: files uuencoded into it (still sent by older mailers and
    // gateways) are taken out as attachments, the text around them stays.
    void addPlain(std::string text)
    {
        for (UuFile& f : takeUuencoded(text, partsLeft)) {
            --partsLeft;
            attach(mailcharset::cp932ToUtf8(f.name), "application/octet-stream", std::move(f.bytes));
        }
        plain.push_back(std::move(text));
    }

    // The text of the message; the walker's blocks are used up.
    std::string takeText()
    {
        std::vector<std::string> blocks;
        blocks.reserve(1 + forwarded.size());
        blocks.push_back(joinBlocks(std::move(plain.empty() ? html : plain)));
        for (std::string& f : forwarded)
            blocks.push_back(std::move(f));
        return joinBlocks(std::move(blocks));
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
        std::string innerText = sub.takeText();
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
        PartContent content;
        decodedContent(GMIME_PART(obj), content);
        const std::string_view bytes = content.bytes;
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
            addPlain(partText(bytes, ct));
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
        attach(name, type, content.take());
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

std::string toCrLf(std::string&& text)
{
    // A text whose line ends are all CR LF already (the usual case) is handed back as it is: a
    // big text is then never copied.
    const std::string_view t = text;
    for (size_t i = t.find_first_of("\r\n"); i != std::string_view::npos; i = t.find_first_of("\r\n", i + 2)) {
        if (t[i] == '\n' || i + 1 == t.size() || t[i + 1] != '\n')
            return toCrLf(t);
    }
    return std::move(text);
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
    // Header fields beyond any sane length are cut before the MIME library sees them, so that
    // the time a message takes grows with its size and no faster.
    std::string bounded;
    if (mimetext::boundHeaderFields(raw, mimetext::kHeaderFieldMax, bounded)) {
        out.headerCut = true;
        raw = bounded;
    }
    // A message of very many parts is read up to its last part within the limit.
    std::string_view parsed = raw.substr(0, partsCut(raw, kMaxMessageParts));
    if (parsed.size() < raw.size())
        out.tooManyParts = true;
    // The parser reads `raw` where it lies; the message it builds refers to it and is let go
    // below, before `raw` can go.
    GMimeStream* stream = newViewStream(parsed.data(), static_cast<gint64>(parsed.size()), 0, -1);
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
        w.addPlain(mailcharset::toCp932(body, ""));
    }
    if (msg)
        g_object_unref(msg);
    out.text = mailcharset::replaceControls(toCrLf(w.takeText()));
    return out;
}
