// Rich-text files opened in a text pane: any bytes, read as the editor reads a file, through
// the RTF reader; what the writer makes of the result reads back the same.
#include "FuzzSupport.h"
#include "RichText.h"
#include "ShiftJis.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = sjis::toUnicode(bytes);
    const richtext::Document doc = richtext::fromRtf(text);
    (void)richtext::isRtf(text);
    const QString rtf = richtext::toRtf(doc);
    FUZZ_CHECK(richtext::isRtf(rtf));
    const richtext::Document again = richtext::fromRtf(rtf);
    FUZZ_CHECK(again == doc);
    // The UTF-8 reading of the same bytes (a file from another program) as well.
    (void)richtext::fromRtf(QString::fromUtf8(bytes));
    return 0;
}
