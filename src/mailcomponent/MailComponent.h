#pragma once
// The mail component: POP3 (APOP, TLS), SMTP and MIME for the program, on libcurl and GMime.
//
// Conventions at this boundary:
//  - Message texts (subjects, senders, dates, headers, bodies, user IDs, passwords, addresses)
//    are Shift_JIS (CP932) byte strings.
//  - File and folder paths are file-system paths as the operating system spells them (UTF-8
//    on Linux), because they name files on disk and Japanese file names must survive.
//  - Output strings replace the caller's buffers of the original interface; the buffer sizes
//    of that interface stay limits (8192 bytes for status texts and error messages).
//  - Results: see each function. Nothing here throws.
//
// Server names: "host" or "host:port" (STARTTLS/STLS whenever the server offers it, clear text
// only with a server that offers no TLS), "pop3s://host[:port]" / "smtps://host[:port]" (TLS
// from the start), "pop3+starttls://host[:port]" / "smtp+starttls://host[:port]" (STARTTLS,
// which must succeed). Certificates are always verified, against the system's trusted
// certificates, or the file and folder named by SSL_CERT_FILE and SSL_CERT_DIR when set.
#include <string>
#include <vector>

// Result values shared by the functions below. Every failure also sets the Japanese text
// that MailGetMessage returns.
enum MailResult {
    MAIL_OK = 0,
    MAIL_ERR_CONNECT = -1,   // the server could not be reached (name, port, refused)
    MAIL_ERR_AUTH = -2,      // the server refused the ID or password (or APOP)
    MAIL_ERR_PROTOCOL = -3,  // the server answered an error, broke off, or answered nonsense
    MAIL_ERR_TIMEOUT = -4,   // the server stayed silent longer than the time-out
    MAIL_ERR_FILE = -5,      // a file could not be created, opened or read
    MAIL_ERR_PARTIAL = -6,   // parts of a split message (message/partial) are still missing
    MAIL_ERR_ARGUMENT = -7,  // a bad handle, message number, server name or address
    MAIL_ERR_TLS = -8,       // TLS could not be set up or the certificate was refused
    MAIL_ERR_TOO_LARGE = -9, // a message or a reply line exceeded the component's limits
};

// Process-wide start and end of the transport and MIME libraries. Call MailInitializeWinSock
// once at start-up before anything else, and MailEndWinSock once at shut-down.
// Results: 0, or -1 when libcurl could not be started.
int MailInitializeWinSock();
// Options (result 0 when accepted, -1 for an unknown option or a value out of range):
//   1: size in bytes of the status and message buffers (the program passes 8192); status texts
//      and error messages are cut below it, never inside a double-byte character;
//   2: network time-out in seconds (default 60): a server silent this long has failed;
//   3: largest message in bytes that is accepted (default 64 MiB).
int MailSetOption(int option, int value);
int MailEndWinSock();
// The file (a path in the file system's encoding) in which the names of servers that offered
// TLS (STLS / STARTTLS) are kept: such a name is from then on spoken to only with TLS, and a
// session where the offer is missing ends with MAIL_ERR_TLS before any ID or password is sent.
// An empty path keeps nothing. Result: 0.
int MailSetTlsMemory(const std::string& path);

// ---- POP3 ------------------------------------------------------------------------------
// One handle is one connection, from MailPop3Connect to MailPop3Close. Deletions take effect
// only when MailPop3Close ends the session normally (QUIT): a session that is cut short
// leaves every message on the server. After a failed transfer the session refuses further
// commands and MailPop3Close drops the connection without QUIT.

// Connects and reads the server's greeting (and switches to TLS when asked).
// Result: a handle (> 0), or -1 when the connection failed (error text set).
int MailPop3Connect(const std::string& server);

// Logs in with USER/PASS, or APOP when apop is non-zero (the program passes -1 for APOP).
// Result: the number of waiting messages (>= 0), or a negative MailResult: MAIL_ERR_AUTH when
// the server refused the login (the error text carries the server's reply).
int MailPop3Authenticate(int handle, const std::string& user, const std::string& password, int apop);

// Fetches message `number` (1-based) and returns its subject and sender decoded to CP932,
// its Date field as delivered and its raw header block (each cut below the buffer size).
// `flag` is reserved (pass 0). Result: MAIL_OK or a negative MailResult.
int MailPop3GetMailStatus(int handle, int number, std::string& subject, std::string& date,
                          std::string& sender, std::string& header, int flag);

// The size of message `number` as the server lists it (one LIST for the whole session, LIST n
// when the server refuses that). Result: bytes (>= 0) or a negative MailResult. A message
// listed larger than the limit of option 3 is never fetched: MailPop3GetMailStatus and
// MailPop3GetMail refuse it with MAIL_ERR_TOO_LARGE and the session goes on. Otherwise the
// whole message is returned whatever the server said here.
long MailPop3GetMailSize(int handle, int number);

// As MailPop3GetMailStatus, and `body` receives every byte after the header, unchanged.
// `flag1`, `flag2` are reserved (pass 0). Result: MAIL_OK or a negative MailResult.
int MailPop3GetMail(int handle, int number, std::string& subject, std::string& date, std::string& sender,
                    std::string& header, std::string& body, int flag1, int flag2);

// A whole message (header, empty line, body) that did not come from the server, such as one
// read from a mail file: split into the same texts as MailPop3GetMail returns, so that the
// attachment step and the record are made from it exactly as from a fetched message. `raw` is
// taken over (its bytes become `body`). Result: MAIL_OK.
int MailReadMessage(std::string&& raw, std::string& subject, std::string& date, std::string& sender,
                    std::string& header, std::string& body);

// The server's unique id of message `number` (one UIDL for the whole session, UIDL n when the
// server refuses that). Result: MAIL_OK or a negative MailResult.
int MailPop3GetUidl(int handle, int number, std::string& uidl);

// Marks message `number` for deletion (DELE n); it is removed when the session ends with
// MailPop3Close. A message whose transfer failed in this session is never deleted.
// Result: MAIL_OK or a negative MailResult.
int MailPop3DeleteMail(int handle, int number);

// Marks several messages for deletion at once: with a server that takes commands in a row
// (PIPELINING) the DELE commands go out together and their replies are read afterwards, instead
// of one round trip each. The numbers the server (or this session, for a failed transfer)
// refused are put in `refused`; they stay on the server. Result: MAIL_OK when every command got
// its reply, or a negative MailResult when the session broke off (then nothing is removed).
int MailPop3DeleteMails(int handle, const std::vector<int>& numbers, std::vector<int>& refused);

// 1 while the session is in step and can go on; 0 once it is not (a cut connection, a
// time-out, a reply that made no sense): only a new connection can go on then. Negative for an
// unknown handle.
int MailPop3Connected(int handle);

// Ends the connection without QUIT, so that nothing marked for deletion is removed (used when
// the caller could not make what it stored safe on the disk). Result: MAIL_OK or
// MAIL_ERR_ARGUMENT for an unknown handle.
int MailPop3Abort(int handle);

// Ends the session (QUIT, which makes the deletions take effect) and frees the handle.
// Result: MAIL_OK, or a negative MailResult when the server did not confirm (deletions may not
// have taken effect) or the handle is unknown.
int MailPop3Close(int handle);

// ---- Attachments and readable text -----------------------------------------------------
// Parses header + body (the full header is taken from the last fetched message when `header`
// was cut to the buffer size), writes every attachment, decoded, into `folder` under its own
// decoded name (Japanese names kept; path parts, "..", control characters removed; an existing
// file is never overwritten: the new one gets "name(2).ext"), and rewrites `body` to the
// message's readable text in CP932 with CR LF line ends (the text/plain part, or text/html as
// plain text when there is no plain part). Split messages (message/partial) are kept in
// `folder`/.分割メール until every part has arrived, then joined and handled as one message.
// `flag` (first argument) and `last` are reserved (pass 0); `scratchPath` is not used, and
// `scratchText` (header and body in one text) only when `header` and `body` are empty.
// Files are made readable by the user only; they are not flushed to the disk one by one (the
// caller flushes them all at once before it relies on them).
// Results: 1 = attachment files were written; 0 = the message had no attachments;
//          -5 (MAIL_ERR_FILE) = an attachment file could not be written (none of the message's
//          files are kept, the kept parts of a split message stay);
//          -6 (MAIL_ERR_PARTIAL) = parts of a split message are still missing.
int MailAttachmentFileFirst(int flag, const std::string& subject, const std::string& date,
                            const std::string& sender, const std::string& header, std::string& body,
                            const std::string& folder, const std::string& scratchPath,
                            const std::string& scratchText, int last);
// Ends the attachment step. Result: 0.
int MailAttachmentFileClose(int flag);

// ---- Errors ----------------------------------------------------------------------------
// The text of the last failure (Japanese, CP932), with the server's own reply where there was
// one; cut below `size` bytes. `flag` is reserved (pass 0). Result: the length of the text.
int MailGetMessage(int flag, std::string& text, int& size);

// ---- SMTP ------------------------------------------------------------------------------
// The account for SMTP AUTH (CP932). Used when the server offers AUTH; an empty user sends
// without logging in. Result: 0.
int MailSetSmtpAccount(const std::string& user, const std::string& password);

// Sends one message. `to`: one or more addresses separated by commas, each "addr",
// "name<addr>" or "\"name\" <addr>"; a comma separates only after an address, so a name card's
// name may hold commas ("Taro, Jr.<taro@example.jp>"). Names go out quoted or encoded;
// `cc`, `bcc`, `extraHeader` are reserved (pass empty); `from`: the bare sender address;
// `attachments`: file paths separated by commas (empty for none); `flag` is reserved (pass 0).
// No header gets a line break the component did not fold itself: line breaks in the subject
// or a name become blanks, other control characters are dropped, an address holding one is
// refused; header lines stay within 78 characters. The body goes out with CR LF line ends,
// as ISO-2022-JP when every character fits JIS X 0208, otherwise as UTF-8; attachments in
// base64 with the file name both as RFC 2231 and as an encoded word. Nothing is sent when an
// attachment cannot be read. A refused send's error text carries the server's refusal.
// Result: MAIL_OK, or a negative MailResult (MAIL_ERR_FILE for a missing attachment,
// MAIL_ERR_ARGUMENT for no usable recipient, MAIL_ERR_AUTH for a refused login, ...).
int MailSmtpSendMail(const std::string& server, const std::string& to, const std::string& cc,
                     const std::string& bcc, const std::string& from, const std::string& subject,
                     const std::string& body, const std::string& extraHeader, const std::string& attachments,
                     int flag);

// A run of messages over one connection (a bulk send): MailSmtpOpen makes a handle (> 0; the
// connection is made at the first message), MailSmtpSessionSend sends one message over it with
// the arguments and results of MailSmtpSendMail, and MailSmtpClose ends it (QUIT). A refused
// message leaves the session usable for the next; a dropped connection is made again for the
// next message (and for this one, when the drop came before its text was complete, so the server
// cannot have taken it). With a server that offers PIPELINING the commands of a message go in two
// round trips. Results of MailSmtpClose: MAIL_OK, or MAIL_ERR_ARGUMENT for an unknown handle.
int MailSmtpOpen(const std::string& server);
int MailSmtpSessionSend(int handle, const std::string& to, const std::string& cc, const std::string& bcc,
                        const std::string& from, const std::string& subject, const std::string& body,
                        const std::string& extraHeader, const std::string& attachments, int flag);
int MailSmtpClose(int handle);
