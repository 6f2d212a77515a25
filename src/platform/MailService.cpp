/*
 * Each method forwards to the matching component function and returns its result unchanged.
 */
#include "MailService.h"

#include "MailComponent.h"

int ComponentMailService::initialize() { return MailInitializeWinSock(); }
int ComponentMailService::setOption(int option, int value) { return MailSetOption(option, value); }
int ComponentMailService::end() { return MailEndWinSock(); }
