// The rich-text boxes read whatever RTF they are given: any bytes must load
// into a document without a crash, a hang or a read past the input.
#include "fuzz/gui_application.h"
#include "platform/rtf_reader.h"

#include <QTextDocument>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ensure_gui_application();
    QTextDocument document;
    platform::load_rtf_into_document(std::string_view(reinterpret_cast<const char*>(data), size), document);
    // Lay the result out as the box would, so odd sizes and formats are drawn too.
    document.setTextWidth(300);
    if (document.size().height() < 0) {
        std::abort();
    }
    return 0;
}
