#pragma once
// What the windows ask of one another. A window emits a request; the application (src/app)
// connects each request to the window that answers it, creating that window when needed. So no
// window includes, links or even knows the class of another.
#include <QObject>
#include <QString>

class WindowRequests : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The last message a receive stored, for the viewer's detail fields and body pane.
    struct StoredMail {
        QString subject;
        QString sender;
        QString date;
        QString body;  // lines end in CR LF
    };

signals:
    // Windows opened from a button: the settings chooser, the account and server dialogs, a
    // new message, the address book, the face-character picker.
    void settingsRequested();
    void accountSettingsRequested();
    void serverSettingsRequested();
    void composeRequested();
    void addressBookRequested();
    void faceCharactersRequested();

    // The viewer as the list of the received mail, read afresh from the store.
    void receivedMailRequested();
    // A reply to the message the viewer shows: the reply window opens filled.
    void replyRequested(const QString& subject, const QString& to, const QString& bodyRtf);
    // The address book opens with this address in its address field, to be named and added.
    void addressCaptureRequested(const QString& address);
    // The face-character picker's insertions into the body of a new message or of a reply.
    void insertIntoNewMailRequested(const QString& text);
    void insertIntoReplyRequested(const QString& text);

    // A receive found no account to log in with: the account dialog opens with what is known.
    void accountNeeded();
    // A receive ended: the last message it stored (when it stored any) and whether new mail
    // arrived, so the viewer can show it and bring its list up to date. quiet: the receive ran
    // by itself (the automatic check): no window opens or comes forward for it.
    void mailReceived(const WindowRequests::StoredMail& last, bool stored, bool newMail, bool quiet);

    // The program is about to end: windows undo what they changed outside themselves.
    void closingDown();
};
