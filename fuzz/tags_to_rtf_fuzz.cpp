// Any message text a server or a player sends goes through tags_to_rtf into
// a rich-text box: whatever the bytes, the rich text must read back without
// a crash, and the text must not be able to end the document or change the
// reader's state (a marker written after it must still show).
#include "core/globals.h"
#include "core/message_log.h"
#include "fuzz/gui_application.h"
#include "platform/rtf_reader.h"

#include <QTextDocument>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ensure_gui_application();
    // The first byte picks the display scale, the rest is the message.
    static constexpr int k_percents[] = {100, 150, 80, 125};
    core::globals().dpi_percent = size > 0 ? k_percents[data[0] % 4] : 100;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view message = size > 0 ? text.substr(1) : text;

    const std::string rtf = core::tags_to_rtf(message, core::rtf_prologue());
    if (rtf.compare(0, core::rtf_prologue().size(), core::rtf_prologue()) != 0) {
        std::abort();
    }
    QTextDocument document;
    platform::load_rtf_into_document(rtf + "\\par ZQXJ", document);
    if (!document.toPlainText().endsWith(QStringLiteral("\nZQXJ"))) {
        std::abort();
    }
    return 0;
}
