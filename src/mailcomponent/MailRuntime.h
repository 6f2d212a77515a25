#pragma once
// The one owner of the component's process-wide state: its settings, whether the libraries
// are started, the open POP3 sessions and what is remembered of the last fetched message.
// Every member may be called from any thread.
//
// A session is used only while its own lock is held (the table's lock is not held meanwhile,
// so one slow server never blocks another handle), and a handle names one session for as long
// as it is open: a new handle is never one that is still in use, even after the numbers wrap.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class Pop3Session;

namespace mailruntime {

// Starts libcurl and GMime once; a second call does nothing. Result 0, or -1.
int start();
// Ends them (only when started). Result 0.
int end();

// Registers an open session and returns its handle (> 0).
int addSession(std::unique_ptr<Pop3Session> session);
// Runs `use` with the session locked. An unknown or closed handle gives MAIL_ERR_ARGUMENT
// (error text set) without calling `use`.
long withSession(int handle, const std::function<long(Pop3Session&)>& use);
// Removes the session from the table and hands it over once no other call is using it;
// nullptr for an unknown handle (error text set).
std::unique_ptr<Pop3Session> takeSession(int handle);

// The full header of the last fetched message, and a fingerprint of its body (the body itself
// is not kept: a big message would stay in memory for the rest of the run).
void rememberMessage(const std::string& header, std::string_view body);
// `header` extended to the remembered full header when it is a cut copy of it and `body` is the
// remembered message's body; otherwise `header` itself.
std::string fullHeader(const std::string& header, std::string_view body);

} // namespace mailruntime
