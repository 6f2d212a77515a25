/*
 * Declares the abstract interface the program talks to for all mail work, and the one production
 * class that implements it, so code holding a MailService reference runs unchanged against the
 * component or a test double. Every member except the three lifecycle ones is named after the
 * component function it mirrors, and results follow that function: error codes, handles, sizes or
 * lengths.
 */
#pragma once
// The calls the program makes into the mail component (the receive session, the windows), one
// member per component function with the same name and arguments (texts are CP932 byte strings;
// see MailComponent.h). Production passes them straight to the component; tests may record
// them or script a fault.
#include <string>
#include <vector>

// Pure virtual throughout, so a test double must supply every member, even those a given test
// never calls.
class MailService {
public:
    // Virtual so that deleting a derived service through a MailService pointer runs its
    // destructor.
    virtual ~MailService() = default;
    virtual int initialize() = 0;                     // MailInitializeWinSock
    virtual int setOption(int option, int value) = 0; // MailSetOption
    virtual int end() = 0;                            // MailEndWinSock
    virtual int MailSetTlsMemory(const std::string& path) = 0;

    // Returns a handle above 0, or MAIL_ERR_CONNECT when the name cannot be parsed or the
    // connection fails.
    virtual int MailPop3Connect(const std::string& server) = 0;
    virtual int MailPop3Authenticate(int handle, const std::string& user, const std::string& password, int apop) = 0;
    // long, since a size passes through the runtime's long result unchanged.
    virtual long MailPop3GetMailSize(int handle, int number) = 0;
    // Fills the four texts cut to the buffer-size option minus one byte, and hands over the body
    // in full.
    virtual int MailPop3GetMail(int handle, int number, std::string& subject, std::string& date,
                                std::string& sender, std::string& header, std::string& body, int flag1,
                                int flag2) = 0;
    // Takes raw by rvalue: its header part is erased and the rest becomes body, so the caller's
    // string is consumed.
    virtual int MailReadMessage(std::string&& raw, std::string& subject, std::string& date, std::string& sender,
                                std::string& header, std::string& body) = 0;
    virtual int MailPop3GetUidl(int handle, int number, std::string& uidl) = 0;
    // refused is emptied first, then filled by the session.
    virtual int MailPop3DeleteMails(int handle, const std::vector<int>& numbers, std::vector<int>& refused) = 0;
    // 1 while the session reports a step in progress, 0 otherwise, or MAIL_ERR_ARGUMENT for an
    // unknown handle.
    virtual int MailPop3Connected(int handle) = 0;
    virtual int MailPop3Abort(int handle) = 0;
    // After Close or Abort the handle is unknown, so a later call on it gives MAIL_ERR_ARGUMENT.
    virtual int MailPop3Close(int handle) = 0;
    virtual int MailAttachmentFileFirst(int flag, const std::string& subject, const std::string& date,
                                        const std::string& sender, const std::string& header, std::string& body,
                                        const std::string& folder, const std::string& scratchPath,
                                        const std::string& scratchText, int last) = 0;
    virtual int MailAttachmentFileClose(int flag) = 0;
    // size is the caller's capacity in bytes, and the result is the length of the CP932 text
    // returned.
    virtual int MailGetMessage(int flag, std::string& text, int& size) = 0;
    virtual int MailSetSmtpAccount(const std::string& user, const std::string& password) = 0;
    virtual int MailSmtpSendMail(const std::string& server, const std::string& to, const std::string& cc,
                                 const std::string& bcc, const std::string& from, const std::string& subject,
                                 const std::string& body, const std::string& extraHeader,
                                 const std::string& attachments, int flag) = 0;
    virtual int MailSmtpOpen(const std::string& server) = 0;
    virtual int MailSmtpSessionSend(int handle, const std::string& to, const std::string& cc, const std::string& bcc,
                                    const std::string& from, const std::string& subject, const std::string& body,
                                    const std::string& extraHeader, const std::string& attachments, int flag) = 0;
    virtual int MailSmtpClose(int handle) = 0;
};

// The real component.
class ComponentMailService : public MailService {
public:
    // Each override only forwards, so the rules of the matching component function apply
    // unchanged.
    int initialize() override;
    int setOption(int option, int value) override;
    int end() override;
    int MailSetTlsMemory(const std::string& path) override;
    int MailPop3Connect(const std::string& server) override;
    int MailPop3Authenticate(int handle, const std::string& user, const std::string& password, int apop) override;
    long MailPop3GetMailSize(int handle, int number) override;
    int MailPop3GetMail(int handle, int number, std::string& subject, std::string& date, std::string& sender,
                        std::string& header, std::string& body, int flag1, int flag2) override;
    int MailReadMessage(std::string&& raw, std::string& subject, std::string& date, std::string& sender,
                        std::string& header, std::string& body) override;
    int MailPop3GetUidl(int handle, int number, std::string& uidl) override;
    int MailPop3DeleteMails(int handle, const std::vector<int>& numbers, std::vector<int>& refused) override;
    int MailPop3Connected(int handle) override;
    int MailPop3Abort(int handle) override;
    int MailPop3Close(int handle) override;
    int MailAttachmentFileFirst(int flag, const std::string& subject, const std::string& date,
                                const std::string& sender, const std::string& header, std::string& body,
                                const std::string& folder, const std::string& scratchPath,
                                const std::string& scratchText, int last) override;
    int MailAttachmentFileClose(int flag) override;
    int MailGetMessage(int flag, std::string& text, int& size) override;
    int MailSetSmtpAccount(const std::string& user, const std::string& password) override;
    int MailSmtpSendMail(const std::string& server, const std::string& to, const std::string& cc,
                         const std::string& bcc, const std::string& from, const std::string& subject,
                         const std::string& body, const std::string& extraHeader, const std::string& attachments,
                         int flag) override;
    int MailSmtpOpen(const std::string& server) override;
    int MailSmtpSessionSend(int handle, const std::string& to, const std::string& cc, const std::string& bcc,
                            const std::string& from, const std::string& subject, const std::string& body,
                            const std::string& extraHeader, const std::string& attachments, int flag) override;
    int MailSmtpClose(int handle) override;
};
