// Real problem messages from tests/data, each named after its fault, through the same steps
// the receive procedure uses: subject and sender decoding, then the attachment step.
#include "MailComponent.h"
#include "MimeText.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Expected {
    const char* file;
    const char* subject;                  // UTF-8
    std::vector<const char*> bodyHas;     // UTF-8 pieces the readable text must contain
    std::vector<const char*> bodyLacks;   // ... and must not contain
    std::map<std::string, std::string> files; // attachment name (UTF-8) -> bytes
    int result;                           // of MailAttachmentFileFirst
};

struct Outcome {
    std::string subject, body; // CP932
    int result = 0;
};

Outcome run(const std::string& raw, const fs::path& folder)
{
    std::string header, body;
    mimetext::splitMessage(raw, header, body);
    Outcome o;
    o.subject = mimetext::decodeWords(mimetext::headerField(header, "Subject"), mimetext::Target::Cp932);
    o.body = body;
    o.result = MailAttachmentFileFirst(0, o.subject, "", "", header, o.body, folder.string() + "/", "", "", 0);
    MailAttachmentFileClose(0);
    return o;
}

std::map<std::string, std::string> filesIn(const fs::path& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            out[e.path().filename().string()] = readBytes(e.path());
    return out;
}

void PrintTo(const Expected& e, std::ostream* os) { *os << e.file; }

bool onlyCrLf(const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if ((s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')))
            return false;
    return true;
}

class ProblemMessage : public ::testing::TestWithParam<Expected> {};

TEST_P(ProblemMessage, DecodesSubjectTextAndAttachments)
{
    const Expected& e = GetParam();
    TempFolder tmp;
    fs::path folder = tmp.path() / "添付フォルダ";
    fs::create_directory(folder);
    Outcome o = run(readBytes(fs::path(KOSEI_TEST_DATA_DIR) / e.file), folder);

    EXPECT_EQ(u8(o.subject), e.subject);
    EXPECT_TRUE(mailcharset::isValidCp932(o.body));
    std::string body = u8(o.body);
    for (const char* piece : e.bodyHas)
        EXPECT_NE(body.find(piece), std::string::npos) << "missing: " << piece << "\nin: " << body;
    for (const char* piece : e.bodyLacks)
        EXPECT_EQ(body.find(piece), std::string::npos) << "unwanted: " << piece << "\nin: " << body;
    EXPECT_TRUE(onlyCrLf(o.body)) << "line ends must be CR LF";
    EXPECT_EQ(filesIn(folder), e.files);
    EXPECT_EQ(o.result, e.result);
    // Nothing may land beside the attachment folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

std::string bytes0to255()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += static_cast<char>(i);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    TestData, ProblemMessage,
    ::testing::Values(
        Expected{"iso2022jp-nec-ibm-extensions.eml", "①㈱～髙", {"丸数字①と㈱、波線～、髙橋さん。"}, {"〓"}, {}, 0},
        Expected{"sjis-bytes-labelled-iso2022jp.eml", "ラベル違い", {"シフトJISの本文です①"}, {"〓"}, {}, 0},
        Expected{"eucjp-with-nec-row13.eml", "EUCの件名", {"EUCの本文です。①"}, {"〓"}, {}, 0},
        Expected{"utf8-8bit-with-emoji.eml", "UTF-8の件名〓", {"こんにちは〓世界\r\n二行目"}, {}, {}, 0},
        Expected{"utf8-base64.eml", "base64 body", {"ベース64の本文\r\n改行あり"}, {}, {}, 0},
        Expected{"quoted-printable-utf8-soft-breaks.eml", "引用 QP", {"引用印字可能です。 a=b"}, {"="
                                                                                                "\r\n"},
                 {}, 0},
        Expected{"adjacent-encoded-words-base64-padding.eml", "日本語xテスト", {"body"}, {}, {}, 0},
        Expected{"folded-encoded-words-split-character.eml", "とても長い件名が折り返されています", {"body"}, {}, {}, 0},
        Expected{"rfc2231-continuations-iso2022jp.eml", "rfc2231", {"添付します。"}, {"mitsumori"},
                 {{"見積書①.txt", sj("中身①")}}, 1},
        Expected{"halfwidth-kana-iso2022jp.eml", "ﾊﾝｶｸｶﾅ", {"ｶﾀｶﾅと漢字"}, {}, {}, 0},
        Expected{"nested-multipart-alternative-related.eml", "nested", {"プレーンの本文"}, {"HTMLの本文", "--alt"},
                 {{"report.pdf", "%PDF-1.4 tiny\n"}}, 1},
        Expected{"html-only-shift-jis.eml", "html only", {"こんにちは&ようこそ\r\n", "二行目①", "三行目<終>"},
                 {"alert", "color", "<p>", "&amp;"}, {}, 0},
        Expected{"attachment-named-dotdot-path.eml", "dotdot", {"see attachment"}, {}, {{"x", "escape attempt"}}, 1},
        Expected{"same-name-attachments-encoded-word.eml", "same name", {"two files"}, {},
                 {{"資料.txt", "first"}, {"資料(2).txt", "second"}}, 1},
        Expected{"no-mime-raw-shift-jis.eml", "生の件名", {"生のシフトJIS本文"}, {}, {}, 0},
        Expected{"no-mime-unlabelled-iso2022jp.eml", "昔の件名", {"ラベルの無いJISの本文"}, {}, {}, 0},
        Expected{"text-part-with-name-is-whole-message.eml", "memo", {"メモの本文です。"}, {}, {}, 0},
        Expected{"inline-text-part-with-name.eml", "inline named", {"インラインの本文"}, {"list file"},
                 {{"list.txt", "list file"}}, 1},
        Expected{"forwarded-message-with-attachment.eml", "Fwd",
                 {"転送します。\r\n\r\n-------- 転送されたメール --------\r\n差出人: 次郎 <jiro@example.jp>\r\n"
                  "件名: 元の件名\r\n日付: Sun, 6 Dec 2026 09:00:00 +0900\r\n\r\n転送されたメールの本文"},
                 {"Content-Type"}, {{"data.bin", std::string("\x00\x01inner", 7)}}, 1},
        Expected{"delivery-status-report.eml", "Undelivered Mail",
                 {"Your message could not be delivered.", "Action: failed\r\nStatus: 5.1.1",
                  "550 5.1.1 User unknown", "Subject: lost mail"},
                 {}, {}, 0},
        Expected{"format-flowed-delsp.eml", "flowed",
                 {"長い一行が送る側で折り返されています。\r\n> 引用も続きます\r\n\r\nFrom の行\r\n-- \r\n署名"}, {}, {}, 0},
        Expected{"attachment-names-dash-override-zero.eml", "odd names", {"three files"}, {},
                 {{"rf", "dash"}, {"invoicetxt.exe", "rlo"}, {"0.txt", "zero"}}, 1},
        Expected{"attachment-names-format-and-separator-characters.eml", "invisible names", {"three files"}, {},
                 {{"請求書.pdf", "zero width"}, {"linepara.txt", "separators"}, {"tag.txt", "tag"}}, 1},
        // JIS X 0212 kanji that Windows has keep their characters, the rest of the line stays.
        Expected{"iso2022jp2-jisx0212-and-latin1.eml", "濵田と草彅",
                 {"濵田さんと草彅さん、〓の字、caf〓 §1\r\n次の行もそのまま。"}, {}, {}, 0},
        Expected{"iso2022jp3-jisx0213-planes.eml", "①Ⅰ〓～",
                 {"丸数字①、ローマ数字Ⅰ、森〓外、波線～、〓、か〓\r\n次の行"}, {}, {}, 0},
        Expected{"uuencoded-attachment-in-text-body.eml", "uuencode",
                 {"ファイルを送ります。\r\n\r\n以上です。\r\nbegin 644 not-a-file\r\nこの行は本文です。"},
                 {"begin 644 資料", "M  $", "\r\nend\r\n"}, {{"資料①.bin", bytes0to255() + bytes0to255()}}, 1},
        // A NUL cuts nothing: it and the other control characters become the geta mark.
        Expected{"nul-and-controls-in-decoded-text.eml", "nul〓in〓subject",
                 {"NULの前〓NULの後〓ベル〓[31mエスケープ\tタブ\r\n最後の行"}, {}, {}, 0}),
    [](const ::testing::TestParamInfo<Expected>& info) {
        std::string n = info.param.file;
        n = n.substr(0, n.find('.'));
        for (char& c : n)
            if (c == '-')
                c = '_';
        return n;
    });

TEST(ProblemMessage, NecCharactersKeepTheirWindowsCodes)
{
    TempFolder tmp;
    Outcome o = run(readBytes(fs::path(KOSEI_TEST_DATA_DIR) / "iso2022jp-nec-ibm-extensions.eml"), tmp.path());
    // ① 87 40, ㈱ 87 8A, ～ 81 60, 髙 EE E0 (the NEC-selected IBM extension row of ISO-2022-JP-MS).
    EXPECT_EQ(o.subject, "\x87\x40\x87\x8A\x81\x60\xEE\xE0");
}

// A split message is kept until its last part arrives, in either order, then rebuilt whole.
TEST(ProblemMessage, SplitMessageIsJoinedWhenAllPartsHaveArrived)
{
    for (bool reversed : {false, true}) {
        TempFolder tmp;
        std::string first = readBytes(fs::path(KOSEI_TEST_DATA_DIR) / "message-partial-1-of-2.eml");
        std::string second = readBytes(fs::path(KOSEI_TEST_DATA_DIR) / "message-partial-2-of-2.eml");
        if (reversed)
            std::swap(first, second);
        Outcome a = run(first, tmp.path());
        EXPECT_EQ(a.result, MAIL_ERR_PARTIAL);
        EXPECT_NE(u8(a.body).find("分割されたメールの一部"), std::string::npos);
        EXPECT_EQ(filesIn(tmp.path()).size(), 0u);
        Outcome b = run(second, tmp.path());
        EXPECT_EQ(b.result, 1);
        EXPECT_NE(u8(b.body).find("組み立て後の本文"), std::string::npos) << u8(b.body);
        EXPECT_EQ(filesIn(tmp.path()), (std::map<std::string, std::string>{{"whole.bin", bytes0to255()}}));
        EXPECT_FALSE(fs::exists(tmp.path() / ".分割メール")) << "the kept parts are removed once joined";
    }
}

// Parts of a split message that name the same id but come from another sender are kept apart:
// they neither complete the message nor see its parts.
TEST(ProblemMessage, SplitMessagePartsFromAnotherSenderAreKeptApart)
{
    TempFolder tmp;
    const fs::path data = KOSEI_TEST_DATA_DIR;
    EXPECT_EQ(run(readBytes(data / "message-partial-1-of-2.eml"), tmp.path()).result, MAIL_ERR_PARTIAL);
    EXPECT_EQ(run(readBytes(data / "message-partial-2-of-2-other-sender.eml"), tmp.path()).result, MAIL_ERR_PARTIAL);
    EXPECT_EQ(filesIn(tmp.path()).size(), 0u);
    Outcome whole = run(readBytes(data / "message-partial-2-of-2.eml"), tmp.path());
    EXPECT_EQ(whole.result, 1);
    EXPECT_EQ(filesIn(tmp.path()), (std::map<std::string, std::string>{{"whole.bin", bytes0to255()}}));
    // The intruder's part still waits on its own; its folder is all that is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() / ".分割メール"), fs::directory_iterator()), 1);
}

// The parts of one split message together may be no bigger than one message: a part beyond
// that is kept as the text of its own message, and nothing of it is lost.
TEST(ProblemMessage, SplitMessagePartsAreBoundedByTheMessageLimit)
{
    MailSetOption(3, 4096);
    TempFolder tmp;
    const std::string big(3000, 'x');
    auto part = [&](int n) {
        return "From: a@example.jp\r\nSubject: p\r\nContent-Type: message/partial; id=\"big@x\"; number="
            + std::to_string(n) + "; total=3\r\n\r\n" + big + std::to_string(n) + "\r\n";
    };
    EXPECT_EQ(run(part(1), tmp.path()).result, MAIL_ERR_PARTIAL);
    Outcome second = run(part(2), tmp.path());
    MailSetOption(3, 64 * 1024 * 1024);
    EXPECT_EQ(second.result, 0);
    EXPECT_NE(second.body.find(big + "2"), std::string::npos) << "the part is the text of its own message";
    EXPECT_NE(lastError().find("大きすぎる"), std::string::npos) << lastError();
}

// A header field beyond 64 KB (here 100 KB of unterminated encoded words in the subject) is
// read cut, and the message is kept whole beside it, named in the text.
TEST(ProblemMessage, HugeHeaderFieldIsReadCutAndTheMessageKeptWhole)
{
    TempFolder tmp;
    const std::string raw = readBytes(fs::path(KOSEI_TEST_DATA_DIR) / "huge-subject-unterminated-encoded-words.eml");
    Outcome o = run(raw, tmp.path());
    EXPECT_EQ(o.result, 1);
    const std::string body = u8(o.body);
    EXPECT_NE(body.find("the body after a huge subject"), std::string::npos) << body;
    EXPECT_NE(body.find("「元のメール.eml」に保存しました"), std::string::npos) << body;
    const auto files = filesIn(tmp.path());
    ASSERT_EQ(files.count("元のメール.eml"), 1u);
    std::string header, rest;
    mimetext::splitMessage(raw, header, rest);
    EXPECT_EQ(files.at("元のメール.eml"), header + "\r\n" + rest);
}

// An attachment folder that cannot be made (here: its parent is a file) gives -5, and the
// readable text still reaches the caller.
TEST(ProblemMessage, FolderThatCannotBeMadeGivesMinusFiveAndStillTheText)
{
    TempFolder tmp;
    writeBytes(tmp.path() / "file", "x");
    Outcome o = run(readBytes(fs::path(KOSEI_TEST_DATA_DIR) / "rfc2231-continuations-iso2022jp.eml"),
                    tmp.path() / "file" / "添付フォルダ");
    EXPECT_EQ(o.result, MAIL_ERR_FILE);
    EXPECT_NE(u8(o.body).find("添付します。"), std::string::npos);
    EXPECT_NE(lastError().find("添付フォルダ"), std::string::npos) << lastError();
}

} // namespace
