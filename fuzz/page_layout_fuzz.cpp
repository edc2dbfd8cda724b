// A server's page is a stranger's document: whatever it holds, the page the
// help box writes of it, with the style sheets it names and pictures of any
// size, must lay out in the box's width at a bounded cost and height.
// An input is the page, then optionally a NUL and the text every style sheet
// the page names answers with.
#include "fuzz/gui_application.h"
#include "fuzz/page_layout.h"
#include "page/safe_page.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Sizes the page's pictures are found to have, by the page's own bytes.
constexpr page::PictureSize kSizes[] = {
    {16, 16}, {5700, 5700}, {1, 100000}, {100000, 1}, {2000, 1500}, {65535, 65535}, {0, 0},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ensure_gui_application();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view page = input.substr(0, split);
    const std::string_view sheet =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const std::string address = "http://game.example/help/page.html";
    const page::PageView view{746, 534};

    page::PageResources resources;
    page::SafePage written = page::safe_page(page, address, view, resources);
    // Sheets may name sheets: fetched as the box fetches them, a few rounds;
    // the pictures' sizes come with the first.
    for (int round = 0; round < 4 && (round == 0 ? !written.pictures.empty() || !written.sheets.empty()
                                                 : !written.sheets.empty());
         ++round) {
        for (const std::string& wanted : written.sheets) {
            resources.sheets[wanted] = std::string(sheet);
        }
        resources.picture_sizes.clear();
        for (std::size_t i = 0; i < written.pictures.size(); ++i) {
            const std::uint8_t pick = size > 0 ? data[(i * 7919) % size] : 0;
            resources.picture_sizes.push_back(kSizes[pick % std::size(kSizes)]);
        }
        written = page::safe_page(page, address, view, resources);
    }

    fuzz_page::lay_out(written.html, view);
    return 0;
}
