#pragma once
#include <QString>

// The subject of a reply: "Re:", two blanks and the received subject without its surrounding
// blanks. A received subject can hold line breaks and other control characters (an encoded
// word may carry them); each line break becomes one blank and the other control characters
// are dropped, so the reply's subject is one line like any the user types. A subject that
// already begins with "Re:" (any case, a full-width colon too) is not given a second one.
QString replySubject(const QString& received);
