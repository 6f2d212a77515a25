/*
 * Implements every MailService member by forwarding its arguments unchanged to the component
 * function it mirrors and returning that function's result, with no state of its own.
 */
#include "MailService.h"

#include "MailComponent.h"

#include <utility>

// The three lifecycle members keep shorter names and map onto MailInitializeWinSock, MailSetOption
// and MailEndWinSock.
int ComponentMailService::initialize() { return ::MailInitializeWinSock(); }
int ComponentMailService::setOption(int option, int value) { return ::MailSetOption(option, value); }
int ComponentMailService::end() { return ::MailEndWinSock(); }
// The :: qualifier is required throughout: inside the class a bare MailSetTlsMemory names this
// member, so the call would recurse forever.
int ComponentMailService::MailSetTlsMemory(const std::string& path) { return ::MailSetTlsMemory(path); }

int ComponentMailService::MailPop3Connect(const std::string& server) { return ::MailPop3Connect(server); }

int ComponentMailService::MailPop3Authenticate(int handle, const std::string& user, const std::string& password,
                                               int apop)
{
    // Any nonzero apop turns APOP on.
    return ::MailPop3Authenticate(handle, user, password, apop);
}

long ComponentMailService::MailPop3GetMailSize(int handle, int number)
{
    return ::MailPop3GetMailSize(handle, number);
}

int ComponentMailService::MailPop3GetMail(int handle, int number, std::string& subject, std::string& date,
                                          std::string& sender, std::string& header, std::string& body, int flag1,
                                          int flag2)
{
    // flag1 and flag2 are passed along although MailPop3GetMail does not read either.
    return ::MailPop3GetMail(handle, number, subject, date, sender, header, body, flag1, flag2);
}

int ComponentMailService::MailReadMessage(std::string&& raw, std::string& subject, std::string& date,
                                          std::string& sender, std::string& header, std::string& body)
{
    // raw is an lvalue inside this function, so std::move is needed for it to bind to the rvalue
    // parameter; the component erases the header from it and moves the rest into body.
    return ::MailReadMessage(std::move(raw), subject, date, sender, header, body);
}

int ComponentMailService::MailPop3GetUidl(int handle, int number, std::string& uidl)
{
    return ::MailPop3GetUidl(handle, number, uidl);
}

int ComponentMailService::MailPop3DeleteMails(int handle, const std::vector<int>& numbers, std::vector<int>& refused)
{
    // The component empties refused before asking the session, so old entries never survive.
    return ::MailPop3DeleteMails(handle, numbers, refused);
}
int ComponentMailService::MailPop3Connected(int handle) { return ::MailPop3Connected(handle); }
// Both remove the handle from the table; Close returns the session's quit result, while Abort
// returns MAIL_OK once the handle was known.
int ComponentMailService::MailPop3Abort(int handle) { return ::MailPop3Abort(handle); }
int ComponentMailService::MailPop3Close(int handle) { return ::MailPop3Close(handle); }

int ComponentMailService::MailAttachmentFileFirst(int flag, const std::string& subject, const std::string& date,
                                                  const std::string& sender, const std::string& header,
                                                  std::string& body, const std::string& folder,
                                                  const std::string& scratchPath, const std::string& scratchText,
                                                  int last)
{
    return ::MailAttachmentFileFirst(flag, subject, date, sender, header, body, folder, scratchPath, scratchText,
                                     last);
}

int ComponentMailService::MailAttachmentFileClose(int flag) { return ::MailAttachmentFileClose(flag); }

int ComponentMailService::MailGetMessage(int flag, std::string& text, int& size)
{
    // size is read as the caller's capacity: with 10 the text is cut to at most 9 bytes, and with
    // 0 or less it is empty; the result is the text's length.
    return ::MailGetMessage(flag, text, size);
}

int ComponentMailService::MailSetSmtpAccount(const std::string& user, const std::string& password)
{
    return ::MailSetSmtpAccount(user, password);
}

int ComponentMailService::MailSmtpSendMail(const std::string& server, const std::string& to, const std::string& cc,
                                           const std::string& bcc, const std::string& from,
                                           const std::string& subject, const std::string& body,
                                           const std::string& extraHeader, const std::string& attachments, int flag)
{
    // The SMTP members are forwarded the same way as the receive ones.
    return ::MailSmtpSendMail(server, to, cc, bcc, from, subject, body, extraHeader, attachments, flag);
}

int ComponentMailService::MailSmtpOpen(const std::string& server)
{
    return ::MailSmtpOpen(server);
}

int ComponentMailService::MailSmtpSessionSend(int handle, const std::string& to, const std::string& cc,
                                              const std::string& bcc, const std::string& from,
                                              const std::string& subject, const std::string& body,
                                              const std::string& extraHeader, const std::string& attachments, int flag)
{
    return ::MailSmtpSessionSend(handle, to, cc, bcc, from, subject, body, extraHeader, attachments, flag);
}

int ComponentMailService::MailSmtpClose(int handle)
{
    return ::MailSmtpClose(handle);
}
