#include "core/pack_file.h"

#include "platform/codepage.h"
#include "platform/decompress.h"
#include "platform/digest.h"
#include "platform/files.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace core {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'P', 'K'};

std::string block_key(std::string_view password, std::int64_t block) {
    std::string seed(password);
    seed += ':';
    seed += std::to_string(block);
    return platform::md5_hex(seed);
}

std::uint32_t u32_at(const char* p) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(p[i]);
    }
    return value;
}

void append_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void append_counted(std::string& out, std::string_view bytes) {
    append_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

bool pread_all(int fd, char* data, std::size_t count, off_t offset) {
    while (count > 0) {
        const ssize_t got = ::pread(fd, data, count, offset);
        if (got <= 0) {
            return false;
        }
        data += got;
        count -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

} // namespace

PackFile::PackFile(int fd, std::int64_t size, std::string password)
    : m_fd(fd), m_size(size), m_password(std::move(password)) {}

PackFile::~PackFile() {
    ::close(m_fd);
}

std::unique_ptr<PackFile> PackFile::open(const std::filesystem::path& path, std::string_view password) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    char head[kPackHeadSize];
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= kPackHeadSize &&
                    pread_all(fd, head, sizeof head, 0) && std::memcmp(head, kMagic, sizeof kMagic) == 0 &&
                    u32_at(head + 4) == kPackFileVersion;
    if (!ok) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<PackFile>(new PackFile(fd, info.st_size - kPackHeadSize, std::string(password)));
}

void PackFile::seek(std::int64_t position) {
    m_position = std::clamp<std::int64_t>(position, 0, m_size);
}

bool PackFile::load_block(std::int64_t block) {
    if (block == m_block) {
        return true;
    }
    const std::int64_t start = block * kPackBlockSize;
    const std::int64_t length = std::min(kPackBlockSize, m_size - start);
    std::string cipher(static_cast<std::size_t>(length), '\0');
    if (!pread_all(m_fd, cipher.data(), cipher.size(), static_cast<off_t>(kPackHeadSize + start))) {
        // The file shrank under us: nothing more can be read.
        m_block = -1;
        return false;
    }
    m_plain = platform::rc4(cipher, block_key(m_password, block));
    m_block = block;
    return true;
}

bool PackFile::read_raw(std::int64_t count, std::string& out) {
    out.clear();
    if (count < 0 || count > m_size - m_position) {
        m_position = m_size;
        return false;
    }
    out.reserve(static_cast<std::size_t>(count));
    std::int64_t at = m_position;
    const std::int64_t end = m_position + count;
    while (at < end) {
        const std::int64_t block = at / kPackBlockSize;
        if (!load_block(block)) {
            out.clear();
            m_position = m_size;
            return false;
        }
        const std::int64_t offset = at - block * kPackBlockSize;
        const std::int64_t take = std::min(end - at, static_cast<std::int64_t>(m_plain.size()) - offset);
        out.append(m_plain, static_cast<std::size_t>(offset), static_cast<std::size_t>(take));
        at += take;
    }
    m_position = end;
    return true;
}

std::int32_t PackFile::read_int32() {
    std::string raw;
    if (!read_raw(4, raw)) {
        return 0;
    }
    return static_cast<std::int32_t>(u32_at(raw.data()));
}

std::string PackFile::read_bytes() {
    std::string raw;
    if (!read_raw(4, raw)) {
        return {};
    }
    std::string bytes;
    read_raw(u32_at(raw.data()), bytes);
    return bytes;
}

std::string PackFile::read_text() {
    return read_bytes();
}

void PackFile::skip_bytes() {
    std::string raw;
    if (!read_raw(4, raw)) {
        return;
    }
    const std::int64_t length = u32_at(raw.data());
    if (length > m_size - m_position) {
        m_position = m_size;
        return;
    }
    m_position += length;
}

std::string encode_pack_body(std::string_view header, const std::vector<PackFileEntry>& entries) {
    std::string body;
    append_counted(body, header);
    append_u32(body, static_cast<std::uint32_t>(entries.size()));
    for (const auto& entry : entries) {
        append_counted(body, entry.name);
        append_counted(body, entry.data);
        append_u32(body, static_cast<std::uint32_t>(entry.x));
        append_u32(body, static_cast<std::uint32_t>(entry.y));
    }
    return body;
}

std::string seal_pack_file(std::string_view body, std::string_view password) {
    std::string out(kMagic, sizeof kMagic);
    append_u32(out, kPackFileVersion);
    out.reserve(out.size() + body.size());
    for (std::int64_t start = 0, block = 0; start < static_cast<std::int64_t>(body.size());
         start += kPackBlockSize, ++block) {
        out += platform::rc4(
            body.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(kPackBlockSize)),
            block_key(password, block));
    }
    return out;
}

std::string make_pack_file(std::string_view header, const std::vector<PackFileEntry>& entries,
                           std::string_view password) {
    return seal_pack_file(encode_pack_body(header, entries), password);
}

std::optional<std::vector<PackFileEntry>> read_pack_folder(const std::filesystem::path& folder,
                                                           std::string* error) {
    const auto fail = [error](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    };
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        if (item.is_regular_file() && item.path().filename() != "offsets.txt") {
            files.push_back(item.path());
        }
    }
    if (ec) {
        return fail("cannot list " + folder.string());
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });

    std::map<std::string, std::pair<std::int32_t, std::int32_t>> offsets;
    if (const auto path = folder / "offsets.txt"; platform::file_exists(path)) {
        const auto text = platform::read_whole_file(path);
        if (!text) {
            return fail("cannot read " + path.string());
        }
        std::istringstream lines(*text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            std::istringstream fields(line);
            std::string name;
            std::string x;
            std::string y;
            if (!(fields >> name)) {
                continue;
            }
            std::int32_t vx = 0;
            std::int32_t vy = 0;
            const bool ok = (fields >> x >> y) &&
                            std::from_chars(x.data(), x.data() + x.size(), vx).ptr == x.data() + x.size() &&
                            std::from_chars(y.data(), y.data() + y.size(), vy).ptr == y.data() + y.size();
            if (!ok) {
                return fail(path.string() + ":" + std::to_string(number) + ": expected \"file-name x y\"");
            }
            offsets[name] = {vx, vy};
        }
    }

    std::vector<PackFileEntry> entries;
    for (const auto& file : files) {
        const auto bytes = platform::read_whole_file(file);
        if (!bytes) {
            return fail("cannot read " + file.string());
        }
        PackFileEntry entry;
        const std::string name = file.filename().string();
        entry.name = platform::utf8_to_gbk(name);
        entry.data = platform::compress_data(*bytes);
        if (const auto found = offsets.find(name); found != offsets.end()) {
            entry.x = found->second.first;
            entry.y = found->second.second;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace core
