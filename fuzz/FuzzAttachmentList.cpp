// The attachment list as the user may type or paste it into the attachment box, through the
// cutting into paths and the content-type lookup. Whatever the text: no empty path, every path
// is a stretch of the text (without blanks at its ends, unless the list is in the exact NUL
// form), a text without a comma before a "/" is one path, the exact form of any paths gives
// them back unchanged, and every content type is a "type/subtype" fit for a header.
#include "AttachmentList.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string list(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> paths = attachmentlist::split(list);
    const bool exact = list.find('\0') != std::string::npos;
    for (const std::string& p : paths) {
        FUZZ_CHECK(!p.empty());
        FUZZ_CHECK(list.find(p) != std::string::npos);
        FUZZ_CHECK(exact || (p.front() != ' ' && p.front() != '\t' && p.back() != ' ' && p.back() != '\t'));
        FUZZ_CHECK(p.find('\0') == std::string::npos);
    }
    // Pieces of the text taken as chosen paths come back exactly, in order.
    std::vector<std::string> pieces;
    for (size_t start = 0; start < list.size(); start += 7) {
        std::string piece = list.substr(start, 7);
        std::erase(piece, '\0');
        if (!piece.empty())
            pieces.push_back(piece);
    }
    FUZZ_CHECK(attachmentlist::split(attachmentlist::join(pieces)) == pieces);
    bool commaBeforeSlash = false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] != ',')
            continue;
        const size_t j = list.find_first_not_of(" \t", i + 1);
        commaBeforeSlash = commaBeforeSlash || (j != std::string::npos && list[j] == '/');
    }
    if (!commaBeforeSlash && !exact)
        FUZZ_CHECK(paths.size() <= 1);

    const std::string type = attachmentlist::contentType(list, list);
    FUZZ_CHECK(type.find('/') != std::string::npos);
    FUZZ_CHECK(type.find_first_of(" \t\r\n;\"") == std::string::npos);
    return 0;
}
