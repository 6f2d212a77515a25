// The attachments argument: how the list is cut into paths, the content type of each file, and
// the files that stop a send before anything is built (no server is needed for those).
#include "AttachmentList.h"
#include "MailComponent.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class AttachmentList : public ::testing::Test {
protected:
    void SetUp() override { MailInitializeWinSock(); }
    std::string file(const std::string& name, const std::string& bytes = "x")
    {
        fs::path p = files.path() / name;
        fs::create_directories(p.parent_path());
        writeBytes(p, bytes);
        return p.string();
    }
    TempFolder files;
};

TEST_F(AttachmentList, CutOnlyWhereACommaBeginsAnotherFullPath)
{
    const std::string plain1 = file("a.txt"), plain2 = file("写真.png");
    const std::string comma = file("見積書,第2版.pdf");
    const std::string commaDir = file("案件,/z.txt");  // a folder whose name ends in a comma
    const std::string missing = (files.path() / "無い.pdf").string();
    const struct {
        std::string list;
        std::vector<std::string> paths;
    } cases[] = {
        {"", {}},
        {plain1, {plain1}},
        {plain1 + "," + plain2, {plain1, plain2}},
        {plain1 + ", " + plain2 + " ", {plain1, plain2}},
        {comma, {comma}},
        {plain1 + "," + comma + "," + plain2, {plain1, comma, plain2}},
        {comma + "," + comma, {comma, comma}},
        {commaDir + "," + plain1, {commaDir, plain1}},
        // A missing file stays one path, so that the message can name it.
        {plain1 + "," + missing, {plain1, missing}},
        {missing + "," + plain1, {missing, plain1}},
        {plain1 + ",,", {plain1 + ",,"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attachmentlist::split(c.list), c.paths) << c.list;
}

// Paths chosen one by one go across in the exact form: every one comes back as it was, also one
// that a comma list would cut at ",/" into another existing file.
TEST_F(AttachmentList, TheExactFormKeepsEveryChosenPathWhole)
{
    const std::string other = file("資料");               // an existing file ...
    const std::string chosen = file("資料,/報告 .txt");     // ... and the one chosen, below "資料,"
    const std::string plain = file("a.txt");
    EXPECT_EQ(attachmentlist::split(chosen), (std::vector<std::string>{other, "/報告 .txt"}));
    const std::vector<std::vector<std::string>> lists = {
        {}, {chosen}, {plain, chosen}, {chosen, chosen}, {" blank ends "}, {"a,b", ",/", "/x"},
    };
    for (const auto& paths : lists)
        EXPECT_EQ(attachmentlist::split(attachmentlist::join(paths)), paths);
    EXPECT_EQ(attachmentlist::split(std::string("/a\0\0/b", 6)), (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(AttachmentList, ContentTypeComesFromTheMimeDatabase)
{
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    EXPECT_EQ(attachmentlist::contentType("写真.png", png), "image/png");
    EXPECT_EQ(attachmentlist::contentType("名前なし", png), "image/png");  // by its first bytes
    EXPECT_EQ(attachmentlist::contentType("資料.pdf", "%PDF-1.4\n"), "application/pdf");
    EXPECT_EQ(attachmentlist::contentType("メモ.txt", "abc\r\n"), "text/plain");
    EXPECT_EQ(attachmentlist::contentType("表.ods", "PK\x03\x04"), "application/vnd.oasis.opendocument.spreadsheet");
    EXPECT_EQ(attachmentlist::contentType("data.bin", std::string("\0\1\2\3\xff", 5)), "application/octet-stream");
}

TEST_F(AttachmentList, FilesThatCannotBeSentStopTheSendWithAClearText)
{
    const std::string ok = file("ok.txt");
    const fs::path folder = files.path() / "フォルダ";
    fs::create_directories(folder);
    const std::string big = (files.path() / "大きい.iso").string();
    {
        // 200 MB that take no room on disk: the size alone must stop the send, before reading.
        writeBytes(big, "");
        ASSERT_EQ(::truncate(big.c_str(), 200LL * 1024 * 1024), 0);
    }
    const struct {
        std::string list;
        int result;
        const char* text;
    } cases[] = {
        {ok + "," + (files.path() / "消えた.doc").string(), MAIL_ERR_FILE, "消えた.doc」が見つからない"},
        {folder.string(), MAIL_ERR_FILE, "はフォルダのため添付できません"},
        {ok + "," + big, MAIL_ERR_TOO_LARGE, "合計 200.0MB"},
    };
    for (const auto& c : cases) {
        // The server is never reached: the port is closed, and the file check comes first.
        EXPECT_EQ(MailSmtpSendMail("127.0.0.1:1", "to@example.jp", "", "", "s@example.jp", "x", "y", "", c.list, 0),
                  c.result)
            << c.list;
        EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
        EXPECT_NE(lastError().find("送信しませんでした"), std::string::npos) << lastError();
    }
}

} // namespace
