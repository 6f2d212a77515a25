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
#include <string>

// Process-wide start and end of the transport and MIME libraries. Call MailInitializeWinSock
// once at start-up before anything else, and MailEndWinSock once at shut-down.
int MailInitializeWinSock();
// Option 1 sets the size in bytes of the component's work buffers (the program passes 8192).
int MailSetOption(int option, int value);
int MailEndWinSock();
