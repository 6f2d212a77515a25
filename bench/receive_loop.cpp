// The program's full receive loop against one POP3 mailbox, for the benchmark: per message
// status, size, get, the attachment step (with its scratch file, as the program writes it)
// and delete; close at the end. Usage: mail_receive_bench SERVER USER PASSWORD FOLDER
#include "MailComponent.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SERVER USER PASSWORD FOLDER\n", argv[0]);
        return 2;
    }
    MailInitializeWinSock();
    MailSetOption(1, 8192);
    int h = MailPop3Connect(argv[1]);
    if (h < 0)
        return 1;
    int count = MailPop3Authenticate(h, argv[2], argv[3], 0);
    std::string folder = std::string(argv[4]) + "/";
    std::string scratch = folder + "0.txt";
    for (int m = 1; m <= count; ++m) {
        std::string subject, date, sender, header, body;
        if (MailPop3GetMailStatus(h, m, subject, date, sender, header, 0) != MAIL_OK)
            return 1;
        long size = MailPop3GetMailSize(h, m);
        body.assign(static_cast<size_t>(size > 0 ? size : 0) + 1, ' ');
        if (MailPop3GetMail(h, m, subject, date, sender, header, body, 0, 0) != MAIL_OK)
            return 1;
        std::string joined = header + "\r\n" + body + "\r\n";
        std::ofstream(scratch, std::ios::binary) << joined;
        MailAttachmentFileFirst(0, subject, date, sender, header, body, folder, scratch, joined, 0);
        MailAttachmentFileClose(0);
        std::remove(scratch.c_str());
        if (MailPop3DeleteMail(h, m) != MAIL_OK)
            return 1;
    }
    int r = MailPop3Close(h);
    MailEndWinSock();
    std::printf("%d\n", count);
    return r == MAIL_OK ? 0 : 1;
}
