/*
 * Builds resource packages from pictures made in memory and registers them. Entries are named by
 * number from 1 up, and every package but the sixth gets a single one.
 */
#include "tests/support/numbered_ui_package.h"

#include "core/pack_file.h"
#include "core/resource_pack.h"
#include "platform/decompress.h"

#include <QBuffer>
#include <QImage>
#include <string>
#include <vector>

namespace test_support {
namespace {

// The buffer writes into `bytes`, so the encoded PNG is there once save returns. Only the width
// carries meaning.
std::string png_of_width(int width) {
    QImage image(width, 2, QImage::Format_ARGB32);
    image.fill(QColor(255, 200, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace

void install_numbered_ui_package(const TempProgramDir& dir, int entries) {
    constexpr const char* kNames[] = {"item", "map",   "show", "boss", "skill",
                                      "ui",   "sound", "car",  "city", "tupu"};
    core::clear_resource_packages();
    for (int k = 1; k <= 10; ++k) {
        std::vector<core::PackFileEntry> pack;
        const int count = k == 6 ? entries : 1;
        for (int n = 1; n <= count; ++n) {
            pack.push_back({std::to_string(n), platform::compress_data(png_of_width(n)), 0, 0});
        }
        dir.write(std::string("\\data\\") + kNames[k - 1] + ".dll",
                  core::make_pack_file(core::kPackHeader, pack, core::kDefaultPackagePassword));
    }
    core::register_resource_packages();
}

} // namespace test_support
