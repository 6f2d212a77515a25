// The text and file-name rules of the attachment step: HTML to text, format=flowed, safe
// attachment names and their numbering, and the limit on the parts one message expands into.
#include "AttachmentFiles.h"
#include "HtmlText.h"
#include "MailComponent.h"
#include "MessageReader.h"
#include "MimeText.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

TEST(HtmlText, EntitiesKeepTheBlanksAroundThem)
{
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        {"Hello &amp; world", "Hello & world"},
        {"<p>a &lt;b&gt; c</p>", "a <b> c"},
        {"x&amp;y", "x&y"},
        {"<p>one</p> &copy; 2026", "one\n\xC2\xA9 2026"},
        {"a &unknown; b", "a &unknown; b"},
        {"tom &amp jerry", "tom &amp jerry"},
        {"<SCRIPT>hidden</script>shown<Style>p{}</STYLE>", "shown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(htmlToText(c.html), c.text) << c.html;
}

TEST(FlowedText, SoftBreaksJoinAndHardBreaksStay)
{
    struct Case {
        const char* in;
        bool delsp;
        const char* out;
    } cases[] = {
        {"one \r\ntwo\r\nthree\r\n", false, "one two\nthree\n"},
        {"one \r\ntwo\r\n", true, "onetwo\n"},
        {"> a \r\n> b\r\nc\r\n", false, "> a b\nc\n"},
        {"> a \r\n>> b\r\n", false, "> a \n>> b\n"}, // a change of quote depth ends the paragraph
        {" From me\r\n", false, "From me\n"},      // space-stuffing removed
        {"-- \r\nsig\r\n", false, "-- \nsig\n"},   // the signature line is never a soft break
        {"end \r\n", false, "end "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unflow(c.in, c.delsp), c.out) << c.in;
}

TEST(AttachmentNames, NothingHiddenOrMisleadingSurvives)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"-rf", "rf"},
        {"--help.txt", "help.txt"},
        {" .-x.pdf", "x.pdf"},
        {"invoice\u202Etxt.exe", "invoicetxt.exe"},
        {"a\u2066b\u2069\u200F.pdf", "ab.pdf"},
        {"\uFEFF\u200Bname.txt", "name.txt"},
        {"C:\\Users\\x\\..\\report.doc", "report.doc"},
        {"../../etc/passwd", "passwd"},
        {"tab\there", "tabhere"},
        {"見積書①.txt", "見積書①.txt"},
        {"\u202E", ""},
        {"-", ""},
        // Every format, line and paragraph separator character, not only the usual few.
        {"soft\u00ADhyphen\u2028line\u2029para.txt", "softhyphenlinepara.txt"},
        {"word\u2060joiner\u2061\u2062\u2063\u2064.txt", "wordjoiner.txt"},
        {"tag\U000E0001\U000E0041\U000E007F.txt", "tag.txt"},
        {"c1\u0085\u009B.txt", "c1.txt"},
        {"bad\xFF\xC0utf8.txt", "badutf8.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeFileName(c.in), c.out) << c.in;
}

// Same-named files are numbered on from the last number given, and from the start again once
// the folder has been emptied.
TEST(AttachmentNames, SameNamesAreNumberedOnAndAfreshInAnEmptiedFolder)
{
    TempFolder tmp;
    const std::string folder = tmp.path().string();
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i)
        names.push_back(writeNewFile(folder, "資料.txt", std::to_string(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"資料.txt", "資料(2).txt", "資料(3).txt", "資料(4).txt"}));
    EXPECT_EQ(readBytes(tmp.path() / "資料(3).txt"), "2");
    fs::remove(tmp.path() / "資料.txt");
    EXPECT_EQ(writeNewFile(folder, "資料.txt", "again"), "資料.txt");
    EXPECT_EQ(writeNewFile(folder, "資料.txt", "next"), "資料(5).txt");
    for (const auto& e : fs::directory_iterator(tmp.path()))
        fs::remove(e.path());
    EXPECT_EQ(writeNewFile(folder, "資料.txt", "a"), "資料.txt");
    EXPECT_EQ(writeNewFile(folder, "資料.txt", "b"), "資料(2).txt");
}

std::string manyPartsMessage(int parts)
{
    std::string m = "From: a@example.jp\r\nSubject: many\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n\r\ncover\r\n";
    for (int i = 0; i < parts; ++i)
        m += "--b\r\nContent-Type: application/octet-stream\r\n\r\n" + std::to_string(i) + "\r\n";
    return m + "--b--\r\n";
}

int runAttachmentStep(const std::string& raw, const fs::path& folder, std::string& body)
{
    std::string header;
    mimetext::splitMessage(raw, header, body);
    int r = MailAttachmentFileFirst(0, "", "", "", header, body, folder.string() + "/", "", "", 0);
    MailAttachmentFileClose(0);
    return r;
}

// A message of more parts than one message may expand: the first parts are written, numbered
// in order, the whole message is kept beside them and the text says so.
TEST(ManyParts, OnlyTheFirstPartsAreExpandedAndTheWholeMessageIsKept)
{
    MailInitializeWinSock();
    TempFolder tmp;
    const std::string raw = manyPartsMessage(3000);
    std::string body;
    EXPECT_EQ(runAttachmentStep(raw, tmp.path(), body), 1);

    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(tmp.path()))
        files[e.path().filename().string()] = readBytes(e.path());
    ASSERT_TRUE(files.count("元のメール.eml"));
    EXPECT_EQ(files["元のメール.eml"], raw);
    files.erase("元のメール.eml");
    ASSERT_GT(files.size(), kMaxMessageParts - 10);
    ASSERT_LE(files.size(), kMaxMessageParts);
    EXPECT_EQ(files["添付ファイル.dat"], "0");
    for (size_t n = 2; n <= files.size(); ++n)
        EXPECT_EQ(files["添付ファイル(" + std::to_string(n) + ").dat"], std::to_string(n - 1)) << n;
    const std::string text = u8(body);
    EXPECT_EQ(text.rfind("cover", 0), 0u) << text;
    EXPECT_NE(text.find("「元のメール.eml」に保存しました"), std::string::npos) << text;
}

TEST(ManyParts, AMessageWithinTheLimitIsExpandedWhole)
{
    MailInitializeWinSock();
    TempFolder tmp;
    std::string body;
    EXPECT_EQ(runAttachmentStep(manyPartsMessage(900), tmp.path(), body), 1);
    size_t files = std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator());
    EXPECT_EQ(files, 900u);
    EXPECT_EQ(u8(body), "cover");
}

} // namespace

namespace {

// The plain alternative is the text even when the sender gave it a file name.
TEST(MessageText, NamedPlainAlternativeIsTheText)
{
    MailInitializeWinSock();
    MessageContent c = readMessage("Subject: alt\r\nContent-Type: multipart/alternative; boundary=a\r\n\r\n"
                                   "--a\r\nContent-Type: text/plain; charset=us-ascii; name=\"body.txt\"\r\n\r\nplain text\r\n"
                                   "--a\r\nContent-Type: text/html\r\n\r\n<p>html text</p>\r\n--a--\r\n");
    EXPECT_EQ(c.text, "plain text");
    EXPECT_TRUE(c.attachments.empty());
}

} // namespace

namespace {

using namespace std::string_literals;

// The message as the attachment step hands it over, in bytes of its own that are gone before
// the result is looked at: nothing read from it may still point into it.
MessageContent readCopy(const std::string& raw)
{
    auto bytes = std::make_unique<std::string>(raw);
    MessageContent c = readMessage(*bytes);
    bytes->assign(bytes->size(), 'x');
    bytes.reset();
    return c;
}

// Every transfer encoding gives the part's bytes exactly: the plain ones as they stand (bare
// CR and LF, NUL, 8-bit bytes, a "From " line), up to the line end that belongs to the boundary
// or to the end of the message when the closing boundary is missing.
TEST(MessageContent, PartsAreReadExactlyWhateverTheirEncoding)
{
    MailInitializeWinSock();
    const std::string plain = "a\rb\nc\0d\r\nFrom me\r\n\xE3\x81\x82\xFF end"s;
    struct Case {
        const char* encoding; // empty: no Content-Transfer-Encoding field
        std::string encoded;
        std::string decoded;
    } cases[] = {
        {"", plain, plain},
        {"7bit", "line one\r\n.line two\r\n", "line one\r\n.line two\r\n"},
        {"8bit", plain, plain},
        {"binary", plain, plain},
        {"BINARY", "\r\n\r\n", "\r\n\r\n"},
        {"base64", "AAEC/w==\r\n", "\x00\x01\x02\xFF"s},
        {"quoted-printable", "a=3Db=\r\nc\r\n", "a=bc\r\n"},
    };
    for (const Case& c : cases) {
        for (bool closed : {true, false}) {
            std::string part = "--b\r\nContent-Type: application/octet-stream; name=\"f.bin\"\r\n";
            if (*c.encoding)
                part += "Content-Transfer-Encoding: "s + c.encoding + "\r\n";
            part += "Content-Disposition: attachment; filename=\"f.bin\"\r\n\r\n" + c.encoded;
            const std::string raw = "Subject: parts\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                    "--b\r\nContent-Type: text/plain\r\n\r\ncover\r\n"
                + part + (closed ? "\r\n--b--\r\n" : "");
            MessageContent m = readCopy(raw);
            ASSERT_EQ(m.attachments.size(), 1u) << c.encoding;
            EXPECT_EQ(m.attachments[0].bytes, c.decoded) << c.encoding << (closed ? " closed" : " open");
            EXPECT_EQ(m.attachments[0].name, "f.bin");
            EXPECT_EQ(m.text, "cover");
        }
    }
}

// The text always ends its lines in CR LF, whatever the sender used, and text parts are
// joined by an empty line.
TEST(MessageContent, TextLineEndsBecomeCrLf)
{
    MailInitializeWinSock();
    struct Case {
        std::string body;
        const char* text;
    } cases[] = {
        {"a\r\nb\r\n", "a\r\nb\r\n"}, {"a\nb\n", "a\r\nb\r\n"},     {"a\rb", "a\r\nb"},
        {"a\r\nb\r", "a\r\nb\r\n"},   {"a\r\n\nb", "a\r\n\r\nb"}, {"\n", "\r\n"},
    };
    for (const Case& c : cases) {
        MessageContent m = readCopy("Subject: x\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + c.body);
        EXPECT_EQ(m.text, c.text) << testing::PrintToString(c.body);
    }
    MessageContent two = readCopy("Subject: x\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                                  "--b\r\nContent-Type: text/plain\r\n\r\none\nline\r\n"
                                  "--b\r\nContent-Type: text/plain\r\n\r\ntwo\r\n--b--\r\n");
    EXPECT_EQ(two.text, "one\r\nline\r\n\r\ntwo");
}

// Header fields are handed to the MIME library bounded: one field over the limit is cut to its
// whole lines within it; the long fields (over a line) share the limit, and once it is used up
// each keeps a line's length; anything else (the body, short fields) is left alone.
TEST(HeaderBounds, LongFieldsShareABoundAndAreCutOnLines)
{
    const std::string line(900, 'w'), longLine(1200, 'v');
    const struct {
        std::string raw;
        size_t limit;
        bool changed;
        std::string out;
    } cases[] = {
        {"Subject: short\r\n\r\nbody\r\n", 2000, false, ""},
        {"Subject: a\r\n\r\nX: " + longLine + longLine + "\r\n", 2000, false, ""}, // the body is no header
        // Two long fields of 1813 bytes each: the first fits the budget of 2000, the second keeps
        // its first line (within 998 bytes).
        {"To: " + line + "\r\n " + line + "\r\nCc: " + line + "\r\n " + line + "\r\nX: y\r\n\r\nb\r\n", 2000, true,
         "To: " + line + "\r\n " + line + "\r\nCc: " + line + "\r\nX: y\r\n\r\nb\r\n"},
        // One field beyond the limit, cut on its last whole line within it.
        {"To: " + line + "\r\n " + line + "\r\n " + line + "\r\n\r\n", 2000, true,
         "To: " + line + "\r\n " + line + "\r\n\r\n"},
        // A single line beyond what it may have is cut at that length.
        {"Subject: " + longLine + "\r\n\r\n", 500, true, "Subject: " + longLine.substr(0, 989) + "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(mimetext::boundHeaderFields(c.raw, c.limit, out), c.changed) << c.raw.substr(0, 40);
        EXPECT_EQ(out, c.changed ? c.out : "untouched") << c.raw.substr(0, 40);
    }
}

} // namespace
