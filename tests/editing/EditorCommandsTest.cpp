// The toolbar commands on the real panes of the viewer and the compose window, with the file
// and print dialogs answered from a script and printing done into a PDF file read back.
#include "AppFixture.h"

#include "EditorCommands.h"
#include "LineEnds.h"
#include "ShiftJis.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

namespace {

// Tests the toolbars of the viewer and compose windows through the fixture's window registry. The
// shared editor state and the scripted desktop (answers, file names, clipboard, print settings)
// are reset or set per test.
class Toolbar : public AppFixture {
protected:
    // Both helpers take the window from the fixture's registry and show it before returning it, so
    // toolbar actions act on a visible pane.
    TyakuForm* viewer()
    {
        TyakuForm* f = windows.get<TyakuForm>();
        f->show();
        return f;
    }
    WriteForm* compose()
    {
        WriteForm* f = windows.get<WriteForm>();
        f->show();
        return f;
    }
    // Clicks the toolbar button of the key, as the user does.
    static void click(QToolBar* bar, const char* key)
    {
        // Triggers the first action whose objectName equals the key; with none found it adds a
        // non-fatal failure and the test goes on.
        for (QAction* a : bar->actions())
            if (a->objectName() == QLatin1String(key))
                return a->trigger();
        ADD_FAILURE() << "no button " << key;
    }
    // The anchor goes to from and the cursor to to, so the selection is [from, to) with the caret
    // at to; on "いろはにほへと", select(2, 4) takes "はに".
    static void select(QTextEdit* pane, int from, int to)
    {
        QTextCursor c = pane->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        pane->setTextCursor(c);
    }
    // pdftotext writes its text as UTF-8 to standard output ("-"); if it cannot run or takes over
    // 30 seconds, the result is empty, so the content checks fail rather than the test stopping.
    static QString pdfText(const QString& pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(Toolbar, ButtonsCarryTheirKeysTooltipsSeparatorsAndThemeIcons)
{
    // Each toolbar is paired with its expected layout: keys in order with "|" for separators, and
    // tooltips in the same order without separators.
    const struct {
        QToolBar* bar;
        const char* keys;
        const char* tips;
    } bars[] = {
        {viewer()->tbToolBar, "New Open Save | Print | Cut Copy Paste | Bold Italic Underline |",
         "新規作成 開く 名前を付けて保存 印刷 切り取り ｺﾋﾟｰ 貼り付け 太字 斜体 下線"},
        {compose()->tbToolBar, "New Open | Print | Cut Copy Paste | Bold Italic Underline",
         "新規作成 開く 印刷 切り取り ｺﾋﾟｰ 貼り付け 太字 斜体 下線"},
    };
    for (const auto& b : bars) {
        QStringList keys, tips;
        for (QAction* a : b.bar->actions()) {
            // Separators count only as "|" keys; actions with no objectName are neither keys nor
            // tips, so they cannot shift the comparison.
            if (a->isSeparator()) {
                keys << QStringLiteral("|");
            } else if (!a->objectName().isEmpty()) {
                keys << a->objectName();
                tips << a->toolTip();
                EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            }
        }
        // Joined with one space so the whole layout compares as one string; the viewer ends on a
        // separator and has Save, the compose window has neither.
        EXPECT_EQ(keys.join(u' '), QString::fromUtf8(b.keys));
        EXPECT_EQ(tips.join(u' '), QString::fromUtf8(b.tips));
    }
}

TEST_F(Toolbar, NewWritesAnEmptyFileInTheStartFolderOnceAndASecondNewDoesNothing)
{
    TyakuForm* f = viewer();
    f->rtfEd->setPlainText(QStringLiteral("表示していたメール"));
    // Guards the starting point: setting the text marks the shared state modified, so the later
    // false is New's doing.
    ASSERT_TRUE(state.editorModified);
    click(f->tbToolBar, "New");
    EXPECT_TRUE(f->rtfEd->toPlainText().isEmpty());
    EXPECT_EQ(state.editorFile, QStringLiteral("新規作成.TXT"));
    EXPECT_TRUE(dir.exists(QStringLiteral("新規作成.TXT")));  // the test's folder is the current one
    EXPECT_EQ(dir.read(QStringLiteral("新規作成.TXT")), QByteArray());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("新規作成.TXT      新規作成.TXT"));
    EXPECT_FALSE(state.editorModified);

    f->rtfEd->setPlainText(QStringLiteral("書きかけ"));
    // With the editor already on 新規作成.TXT, a second New neither asks nor clears the pane, even
    // though the file exists and the pane was changed.
    click(f->tbToolBar, "New");
    EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("書きかけ"));
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(Toolbar, NewWhereTheFileCannotBeWrittenSaysSoAndChangesNothing)
{
    // New takes its folder from the current editor file, so here it tries to write 新規作成.TXT in a
    // folder that does not exist.
    state.editorFile = dir.path() + QStringLiteral("/無いフォルダ/下書き.txt");
    WriteForm* f = compose();
    f->rtfEd->setPlainText(QStringLiteral("大事な本文"));
    state.editorModified = false;
    click(f->tbToolBar, "New");
    EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("大事な本文"));
    EXPECT_EQ(state.editorFile, dir.path() + QStringLiteral("/無いフォルダ/下書き.txt"));
    // On failure the compose window keeps its own caption instead of taking the file name.
    EXPECT_EQ(f->windowTitle(), QStringLiteral("新規作成"));
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("新規作成.TXT」を作れませんでした")))
        << desktop.boxes[0].text.toStdString();
}

// A 新規作成.TXT that is already there holds the user's text: New asks first, and only a Yes
// empties it. A link in its place is replaced, never written through.
TEST_F(Toolbar, NewOverAnExistingFileAsksAndEmptiesItOnlyOnYes)
{
    // Shift_JIS bytes with CRLF let the byte comparisons below prove the file was left exactly as
    // it was.
    const QByteArray kept = sjis::fromUnicode(QStringLiteral("前に書いた大事なメモ\r\n"));
    dir.write(QStringLiteral("新規作成.TXT"), kept);
    TyakuForm* f = viewer();
    f->rtfEd->setPlainText(QStringLiteral("表示中"));
    state.editorModified = false;

    // No: the file, the pane and the empty editor file all stay unchanged.
    desktop.answers = {msgbox::Answer::No};
    click(f->tbToolBar, "New");
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("確認"));
    EXPECT_EQ(desktop.boxes[0].buttons, msgbox::Buttons::YesNo);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("新規作成.TXT」は既にあります")));
    EXPECT_EQ(dir.read(QStringLiteral("新規作成.TXT")), kept);
    EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("表示中"));
    EXPECT_TRUE(state.editorFile.isEmpty());

    // Yes: the file is cut to zero bytes, the pane is emptied and the editor file becomes the
    // relative name.
    desktop.answers = {msgbox::Answer::Yes};
    click(f->tbToolBar, "New");
    EXPECT_EQ(desktop.boxes.size(), 2u);
    EXPECT_EQ(dir.read(QStringLiteral("新規作成.TXT")), QByteArray());
    EXPECT_TRUE(f->rtfEd->toPlainText().isEmpty());
    EXPECT_EQ(state.editorFile, QStringLiteral("新規作成.TXT"));

    // A link named 新規作成.TXT: confirmed, the link is replaced and its target keeps its text.
    state.editorFile = dir.path() + QStringLiteral("/sub/memo.txt");
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    dir.write(QStringLiteral("target.txt"), kept);
    // Creates a symbolic link sub/新規作成.TXT pointing at target.txt; the test stops if the link
    // cannot be made.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("target.txt")), dir.file(QStringLiteral("sub/新規作成.TXT"))));
    click(f->tbToolBar, "New");
    EXPECT_EQ(desktop.boxes.size(), 3u);
    EXPECT_EQ(dir.read(QStringLiteral("target.txt")), kept);
    EXPECT_FALSE(QFileInfo(dir.file(QStringLiteral("sub/新規作成.TXT"))).isSymLink());
    // The editor file is the absolute path in sub, because the folder came from the previous
    // editor file.
    EXPECT_EQ(state.editorFile, dir.path() + QStringLiteral("/sub/新規作成.TXT"));
}

TEST_F(Toolbar, OpenReadsUtf8AndShiftJisLinesAndRefusesWhatIsNotText)
{
    const QByteArray utf8 = QStringLiteral("日本語①〜\n絵文字😀\n").toUtf8();
    // Each case goes through the scripted Open dialog. CRLF and lone CR both become LF, with a
    // final LF even when the file had none: "a\r\nb\r\nc" shows as "a\nb\nc\n". The explicit sizes
    // keep the NUL bytes and exact lengths in the two byte cases.
    const struct {
        QByteArray bytes;
        QString pane;  // empty: refused, the pane keeps its text
    } cases[] = {
        {QByteArray("a\r\nb\r\nc"), QStringLiteral("a\nb\nc\n")},
        {QByteArray("a\rb\rc\r"), QStringLiteral("a\nb\nc\n")},
        {sjis::fromUnicode(QStringLiteral("日本語①\r\n半角ｶﾅ\r\n")), QStringLiteral("日本語①\n半角ｶﾅ\n")},
        // UTF-8, as text files on this desktop are, with and without a byte order mark.
        {utf8, QStringLiteral("日本語①〜\n絵文字😀\n")},
        {QByteArray("\xEF\xBB\xBF") + utf8, QStringLiteral("日本語①〜\n絵文字😀\n")},
        {QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), QString()},
        {QByteArray("ok\r\n\x82", 5), QString()},
    };
    WriteForm* f = compose();
    for (const auto& c : cases) {
        f->rtfEd->setPlainText(QStringLiteral("元の本文"));
        desktop.boxes.clear();
        dir.write(QStringLiteral("in.txt"), c.bytes);
        desktop.fileNames = {dir.file(QStringLiteral("in.txt"))};
        click(f->tbToolBar, "Open");
        // An empty expected pane marks a refused file: the pane keeps its text and one box names
        // the file.
        if (c.pane.isEmpty()) {
            EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("元の本文"));
            ASSERT_EQ(desktop.boxes.size(), 1u);
            EXPECT_EQ(desktop.boxes[0].text,
                      QStringLiteral("「in.txt」はテキストファイル（UTF-8 または Shift_JIS）ではないため開けません。"));
        } else {
            EXPECT_EQ(f->rtfEd->toPlainText(), c.pane);
            EXPECT_TRUE(desktop.boxes.empty());
        }
    }
    // Cancelled: nothing at all.
    click(f->tbToolBar, "Open");
    EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("元の本文"));
}

TEST_F(Toolbar, SaveAddsTheMessageHeadEvenWhenCancelledAndWritesShiftJisWithCrLf)
{
    TyakuForm* f = viewer();
    f->Text7->setText(QStringLiteral("hi"));
    f->Text8->setText(QStringLiteral("a@example.jp"));
    f->Text9->setText(QStringLiteral("2026/12/12"));
    f->rtfEd->setPlainText(QStringLiteral("本文①\n二行目"));
    click(f->tbToolBar, "Save");  // cancelled
    // The head is built from Text7, Text8 and Text9 with two spaces after each label, and is put
    // on top of the pane even though the dialog was cancelled.
    const QString head = QStringLiteral("Subject:  hi\nFrom:  a@example.jp\nDate:  2026/12/12\nBody:  ");
    EXPECT_EQ(f->rtfEd->toPlainText(), head + QStringLiteral("本文①\n二行目"));

    // The dialog proposes the subject as a text file in the documents folder, text files first.
    EXPECT_EQ(desktop.dialogFolder,
              QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("hi.txt")));
    EXPECT_TRUE(desktop.dialogFilter.startsWith(QStringLiteral("テキストファイル (*.txt);;"))) << desktop.dialogFilter.toStdString();

    const QString caption = f->windowTitle();
    const QString out = dir.file(QStringLiteral("保存.txt"));
    desktop.fileNames = {out};
    click(f->tbToolBar, "Save");  // another head on top
    EXPECT_EQ(f->windowTitle(), caption);  // the viewer keeps its caption
    // The second Save put a second head on top, so the file holds head twice, then the body in
    // stored line ends and Shift_JIS, ending with CRLF.
    EXPECT_EQ(dir.read(QStringLiteral("保存.txt")),
              sjis::fromUnicode(lineends::toStored(head + head + QStringLiteral("本文①\n二行目")) + QStringLiteral("\r\n")));
    EXPECT_TRUE(desktop.boxes.empty());
}

// A character Shift_JIS cannot hold is not lost silently: the user is told which, and decides.
TEST_F(Toolbar, SaveSaysWhichCharactersShiftJisCannotHold)
{
    TyakuForm* f = viewer();
    const QString out = dir.file(QStringLiteral("絵文字.txt"));
    // No and then Yes with the same path: No must leave no file, Yes writes it.
    for (const msgbox::Answer answer : {msgbox::Answer::No, msgbox::Answer::Yes}) {
        // 😀 appears twice, ✈ once; 〓 itself and the half-width kana are representable.
        f->rtfEd->setPlainText(QStringLiteral("笑顔😀と〓とﾃｽﾄ😀と✈"));
        desktop.boxes.clear();
        desktop.answers = {answer};
        desktop.fileNames = {out};
        click(f->tbToolBar, "Save");
        ASSERT_EQ(desktop.boxes.size(), 1u);
        EXPECT_EQ(desktop.boxes[0].buttons, msgbox::Buttons::YesNo);
        // Each character once; the geta mark itself is written as it is.
        EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("\n😀✈\n"))) << desktop.boxes[0].text.toStdString();
        EXPECT_EQ(QFileInfo::exists(out), answer == msgbox::Answer::Yes);
    }
    // In the written file every character Shift_JIS lacks is replaced by 〓.
    EXPECT_TRUE(sjis::toUnicode(dir.read(QStringLiteral("絵文字.txt"))).endsWith(QStringLiteral("笑顔〓と〓とﾃｽﾄ〓と〓\r\n")));
    // Circled digits, ㈱, full-width tilde, 〓 and half-width kana are all representable, so the
    // list is empty.
    EXPECT_TRUE(sjis::unrepresentable(QStringLiteral("日本語①㈱～〓ｶﾅ")).isEmpty());
}

// Bold, italic and underline are single switches in the shared state; a click flips the switch and
// applies it only to the pane of the window clicked.
TEST_F(Toolbar, FontSwitchesAreSharedBetweenTheWindows)
{
    TyakuForm* v = viewer();
    WriteForm* c = compose();
    click(v->tbToolBar, "Bold");
    EXPECT_TRUE(v->rtfEd->font().bold());
    click(c->tbToolBar, "Bold");  // the switch is on: the compose pane's bold goes off
    EXPECT_TRUE(v->rtfEd->font().bold());
    EXPECT_FALSE(c->rtfEd->font().bold());
    click(c->tbToolBar, "Italic");
    click(c->tbToolBar, "Underline");
    EXPECT_TRUE(c->rtfEd->font().italic());
    EXPECT_TRUE(c->rtfEd->font().underline());
    click(c->tbToolBar, "Italic");
    EXPECT_FALSE(c->rtfEd->font().italic());
    // Underline on, italic on then off, bold turned on then off from the other window: only
    // underline is left in the shared state.
    EXPECT_TRUE(state.underline);
    EXPECT_FALSE(state.italic || state.bold);
}

TEST_F(Toolbar, ClipboardCommands)
{
    WriteForm* f = compose();
    f->rtfEd->setPlainText(QStringLiteral("いろはにほへと"));
    // Copy with nothing selected empties the clipboard and puts the caret at the start.
    desktop.clipboard = QStringLiteral("前の内容");
    // The caret goes to the end first so that Copy's move to position 0 can be seen.
    QTextCursor end = f->rtfEd->textCursor();
    end.movePosition(QTextCursor::End);
    f->rtfEd->setTextCursor(end);
    click(f->tbToolBar, "Copy");
    EXPECT_TRUE(desktop.clipboard.isEmpty());
    EXPECT_EQ(f->rtfEd->textCursor().position(), 0);

    select(f->rtfEd, 2, 4);
    click(f->tbToolBar, "Copy");
    EXPECT_EQ(desktop.clipboard, QStringLiteral("はに"));
    // After Copy the caret stays at the selection's end and the selection is dropped.
    EXPECT_EQ(f->rtfEd->textCursor().position(), 4);
    EXPECT_FALSE(f->rtfEd->textCursor().hasSelection());

    select(f->rtfEd, 0, 2);
    click(f->tbToolBar, "Cut");
    EXPECT_EQ(desktop.clipboard, QStringLiteral("いろ"));
    EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("はにほへと"));

    // Pasting "  ちり  " over へと (positions 3 to 5 of "はにほへと") gives "はにほちり": the spaces around the
    // clipboard text are dropped.
    desktop.clipboard = QStringLiteral("  ちり  ");
    select(f->rtfEd, 3, 5);
    click(f->tbToolBar, "Paste");
    EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("はにほちり"));
}

TEST_F(Toolbar, PrintGoesThroughThePrintDialogIntoAPdfWithTheWholeTextOrTheSelection)
{
    WriteForm* f = compose();
    f->rtfEd->setPlainText(QStringLiteral("印刷のテスト①\n二行目の文章"));
    // The scripted print dialog sends its output into this PDF file.
    desktop.printToPdf = dir.file(QStringLiteral("all.pdf"));
    click(f->tbToolBar, "Print");
    QString text = pdfText(desktop.printToPdf);
    EXPECT_TRUE(text.contains(QStringLiteral("印刷のテスト①"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("二行目の文章"))) << text.toStdString();

    // Positions 8 to 14 are exactly the second line: the first line is seven characters and the
    // line break is position 7.
    select(f->rtfEd, 8, 14);
    desktop.printToPdf = dir.file(QStringLiteral("part.pdf"));
    click(f->tbToolBar, "Print");
    text = pdfText(desktop.printToPdf);
    EXPECT_TRUE(text.contains(QStringLiteral("二行目の文章"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("印刷のテスト"))) << text.toStdString();
    // One entry per accepted print, true when only the selection was printed.
    EXPECT_EQ(desktop.printSelections, (std::vector<bool>{false, true}));
    EXPECT_TRUE(desktop.boxes.empty());

    // Cancelled: nothing printed, nothing said.
    desktop.printAccepted = false;
    desktop.printToPdf = dir.file(QStringLiteral("none.pdf"));
    click(f->tbToolBar, "Print");
    EXPECT_FALSE(dir.exists(QStringLiteral("none.pdf")));
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(Toolbar, PrintWithNoPrinterInstalledSaysSo)
{
    WriteForm* f = compose();
    f->rtfEd->setPlainText(QStringLiteral("本文"));
    // The dialog is accepted but leaves the system's printer, and this machine has none.
    desktop.printToPdf.clear();
    click(f->tbToolBar, "Print");
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.startsWith(QStringLiteral("印刷できるプリンターがありません。")));
}

TEST(DirectoryPart, UpToTheLastSeparatorOrTheWholePath)
{
    // The result keeps the last separator, / or \; a path without one comes back whole, not empty.
    EXPECT_EQ(EditorCommands::directoryPart(QStringLiteral("/home/u/a.txt")), QStringLiteral("/home/u/"));
    EXPECT_EQ(EditorCommands::directoryPart(QStringLiteral("C:\\文書\\a.txt")), QStringLiteral("C:\\文書\\"));
    EXPECT_EQ(EditorCommands::directoryPart(QStringLiteral("a.txt")), QStringLiteral("a.txt"));
}

} // namespace
