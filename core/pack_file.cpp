/*
 * Reads and writes pack files: a plain head of magic and version, then a body encrypted in blocks,
 * each under its own key made from the password and the block number. The reader keeps a position
 * within the body; the typed reads go through read_raw(), which takes decrypted bytes from a small
 * block cache or decrypts whole blocks straight into the caller's buffer. A failed read moves the
 * position to the end, so that later reads of one or more bytes fail too. For writing,
 * read_pack_folder() collects the entries, encode_pack_body() lays them out and seal_pack_file()
 * adds the head and encrypts.
 */
#include "core/pack_file.h"

#include "platform/codepage.h"
#include "platform/decompress.h"
#include "platform/digest.h"
#include "platform/files.h"

#include <algorithm>
#include <array>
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

// The key is the MD5 of the seed followed by the block number in decimal: seed "abc:" and block 2
// hash "abc:2". The 24 spare bytes hold the longest 64-bit number (20 characters), so to_chars
// cannot run out of room. A longer seed takes the string path, which hashes the same bytes.
std::array<unsigned char, 16> block_key(std::string_view key_seed, std::int64_t block) {
    char seed[512];
    if (key_seed.size() + 24 > sizeof seed) {
        return platform::md5_bytes(std::string(key_seed) + std::to_string(block));
    }
    std::memcpy(seed, key_seed.data(), key_seed.size());
    const auto [end, ec] = std::to_chars(seed + key_seed.size(), seed + sizeof seed, block);
    return platform::md5_bytes(std::string_view(seed, static_cast<std::size_t>(end - seed)));
}

// Little-endian on any host: bytes 01 02 00 00 give 0x0201, 513. The cast to unsigned char keeps a
// byte above 127 from spreading its sign over the higher bits.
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

// pread may return fewer bytes than asked, hence the loop. End of file counts as a failure just
// like an error, and the buffer may then be partly filled.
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

// Takes over the descriptor, which the destructor closes. The size is that of the body without the
// head, and the ":" added to the password has to match the seed in seal_pack_file().
PackFile::PackFile(int fd, std::int64_t size, std::string password)
    : m_fd(fd), m_size(size), m_key_seed(std::move(password) + ":") {}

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
    // The size test comes before the read and keeps the body size from going negative; a file that
    // is only a head opens with an empty body. The password plays no part here, so a wrong one
    // shows only in what later reads return.
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= kPackHeadSize &&
                    pread_all(fd, head, sizeof head, 0) && std::memcmp(head, kMagic, sizeof kMagic) == 0 &&
                    u32_at(head + 4) == kPackFileVersion;
    if (!ok) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<PackFile>(new PackFile(fd, info.st_size - kPackHeadSize, std::string(password)));
}

// Positions count from the start of the body, like the record offsets in the index. The end itself
// is allowed; a read of one or more bytes there fails.
void PackFile::seek(std::int64_t position) {
    m_position = std::clamp<std::int64_t>(position, 0, m_size);
}

// The key stream starts afresh with each block, so data has to begin at the block's first byte,
// though it may stop before its end. RC4 is its own inverse, which is why sealing uses the same
// call.
void PackFile::decrypt(std::int64_t block, char* data, std::size_t size) const {
    const auto key = block_key(m_key_seed, block);
    platform::rc4_in_place(data, size,
                           std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

// A cache that gives up the least recently used slot: each use stamps the slot with a growing
// counter, and the lowest stamp is replaced. The returned pointer holds only until a later call
// reuses that slot.
const PackFile::Block* PackFile::load_block(std::int64_t block) {
    Block* reuse = &m_blocks[0];
    for (Block& cached : m_blocks) {
        if (cached.number == block) {
            cached.used = ++m_reads;
            return &cached;
        }
        if (cached.used < reuse->used) {
            reuse = &cached;
        }
    }
    const std::int64_t start = block * kPackBlockSize;
    // The last block may be short: with blocks of 4096 and a body of 10000 bytes, block 2 would
    // have 1808.
    const std::int64_t length = std::min(kPackBlockSize, m_size - start);
    reuse->plain.resize(static_cast<std::size_t>(length));
    // The slot's old contents are already overwritten here, so on failure it gets number -1, which
    // no block has, and cannot be taken for a cached block.
    if (!read_cipher(block, reuse->plain.data(), length)) {
        // The file shrank under us: nothing more can be read.
        reuse->number = -1;
        return nullptr;
    }
    decrypt(block, reuse->plain.data(), reuse->plain.size());
    reuse->number = block;
    reuse->used = ++m_reads;
    return reuse;
}

// Fetches encrypted bytes of one block, from the read-ahead window if they lie wholly inside it.
// Outside the window, a block that directly follows the last one asked for here refills the window
// from its own start; any other is read alone and leaves the window as it was.
bool PackFile::read_cipher(std::int64_t block, char* out, std::int64_t length) {
    const std::int64_t start = block * kPackBlockSize;
    const bool in_order = block == m_next_block;
    m_next_block = block + 1;
    if (block < m_ahead_first || start + length > m_ahead_first * kPackBlockSize + m_ahead_size) {
        if (!in_order) {
            // A fetch somewhere else: only this block, nothing ahead.
            return pread_all(m_fd, out, static_cast<std::size_t>(length),
                             static_cast<off_t>(kPackHeadSize + start));
        }
        const std::int64_t size = std::min(kPackReadAhead, m_size - start);
        m_ahead.resize(static_cast<std::size_t>(size));
        m_ahead_first = block;
        // The window counts as empty until the read succeeds, so a failed read cannot leave
        // half-replaced bytes that a later call would copy.
        m_ahead_size = 0;
        if (!pread_all(m_fd, m_ahead.data(), m_ahead.size(), static_cast<off_t>(kPackHeadSize + start))) {
            return false;
        }
        m_ahead_size = size;
    }
    // Needs kPackReadAhead to be at least one block; with less, a freshly filled window could end
    // before the block does.
    std::memcpy(out, m_ahead.data() + (start - m_ahead_first * kPackBlockSize),
                static_cast<std::size_t>(length));
    return true;
}

bool PackFile::read_raw(std::int64_t count, char* out) {
    // Comparing with what is left, rather than adding count to the position, cannot overflow for a
    // huge count.
    if (count < 0 || count > m_size - m_position) {
        m_position = m_size;
        return false;
    }
    std::int64_t at = m_position;
    const std::int64_t end = m_position + count;
    // Traced with blocks of 4096 and a body of 10000, reading 6000 bytes from 4000: the first 96
    // come from cached block 0, then 4096 to 10000 is read at once into the buffer and decrypted
    // as blocks 1 and 2.
    while (at < end) {
        const std::int64_t block = at / kPackBlockSize;
        const std::int64_t block_start = block * kPackBlockSize;
        const std::int64_t block_end = std::min(block_start + kPackBlockSize, m_size);
        if (at == block_start && block_end <= end) {
            // Whole blocks: read and decrypted in the caller's buffer, in one read.
            std::int64_t whole_end = block_end;
            while (whole_end + kPackBlockSize <= end) {
                whole_end += kPackBlockSize;
            }
            // A read that reaches the end of the body covers its short last block completely, so
            // that block can join the same run.
            if (end == m_size) {
                whole_end = end;
            }
            char* target = out + (at - m_position);
            if (!pread_all(m_fd, target, static_cast<std::size_t>(whole_end - at),
                           static_cast<off_t>(kPackHeadSize + at))) {
                m_position = m_size;
                return false;
            }
            // One disk read may span several blocks, but each needs its own key, so they are
            // decrypted one by one.
            for (std::int64_t b = block; b * kPackBlockSize < whole_end; ++b) {
                const std::int64_t from = b * kPackBlockSize;
                const std::int64_t to = std::min(from + kPackBlockSize, whole_end);
                decrypt(b, target + (from - at), static_cast<std::size_t>(to - from));
            }
            at = whole_end;
            continue;
        }
        const Block* cached = load_block(block);
        if (cached == nullptr) {
            m_position = m_size;
            return false;
        }
        const std::int64_t take = std::min(end, block_end) - at;
        std::memcpy(out + (at - m_position), cached->plain.data() + (at - block_start),
                    static_cast<std::size_t>(take));
        at += take;
    }
    m_position = end;
    return true;
}

// A failed read gives 0, the same as a stored 0.
std::int32_t PackFile::read_int32() {
    char raw[4];
    if (!read_raw(4, raw)) {
        return 0;
    }
    return static_cast<std::int32_t>(u32_at(raw));
}

// Returns -1 on failure. The length is checked against the rest of the body before anyone
// allocates for it, so a damaged count cannot ask for more memory than the body has bytes.
std::int64_t PackFile::read_length() {
    char raw[4];
    if (!read_raw(4, raw)) {
        return -1;
    }
    const std::int64_t length = u32_at(raw);
    if (length > m_size - m_position) {
        m_position = m_size;
        return -1;
    }
    return length;
}

// An empty result means either a stored length of 0 or a failed read.
std::string PackFile::read_bytes() {
    const std::int64_t length = read_length();
    if (length < 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (!read_raw(length, bytes.data())) {
        return {};
    }
    return bytes;
}

// The view points into m_scratch, which the next call overwrites or replaces, so a caller has to
// copy whatever it wants to keep longer.
std::string_view PackFile::read_bytes_view() {
    const std::int64_t length = read_length();
    if (length < 0) {
        return {};
    }
    // Grown, never shrunk: the old bytes need not be kept or cleared.
    if (m_scratch.size() < static_cast<std::size_t>(length)) {
        m_scratch = std::string();
        m_scratch.resize(static_cast<std::size_t>(length));
    }
    if (!read_raw(length, m_scratch.data())) {
        return {};
    }
    return std::string_view(m_scratch.data(), static_cast<std::size_t>(length));
}

// The bytes come back as stored, with no code page conversion; the names read_pack_folder() makes
// are GBK.
std::string PackFile::read_text() {
    return read_bytes();
}

void PackFile::skip_bytes() {
    const std::int64_t length = read_length();
    if (length > 0) {
        // Moves on without reading or decrypting the data; read_length() has already made sure the
        // position stays within the body.
        m_position += length;
    }
}

std::string encode_pack_body(std::string_view header, const std::vector<PackFileEntry>& entries) {
    std::string body;
    append_counted(body, header);
    append_u32(body, static_cast<std::uint32_t>(entries.size()));
    std::size_t index_size = 0;
    for (const auto& entry : entries) {
        index_size += 4 + 4 + entry.name.size();
    }
    // The index comes before the records, so its full size is needed to know where the first
    // record starts. With a 2-byte header and two 5-byte names, 6 + 4 + 26 puts it at 36.
    std::size_t record = body.size() + index_size;
    for (const auto& entry : entries) {
        append_u32(body, static_cast<std::uint32_t>(record));
        append_counted(body, entry.name);
        // Has to match the record layout written below: counted name, counted data, x and y. A
        // 5-byte name with 100 bytes of data takes 121, so a record after one at 36 starts at 157.
        record += 4 + entry.name.size() + 4 + entry.data.size() + 8;
    }
    for (const auto& entry : entries) {
        append_counted(body, entry.name);
        append_counted(body, entry.data);
        append_u32(body, static_cast<std::uint32_t>(entry.x));
        append_u32(body, static_cast<std::uint32_t>(entry.y));
    }
    return body;
}

// The head stays unencrypted so that PackFile::open() can check it. Magic and version together
// have to fill exactly kPackHeadSize bytes, because encryption starts there and block numbers
// count from there.
std::string seal_pack_file(std::string_view body, std::string_view password) {
    std::string out(kMagic, sizeof kMagic);
    append_u32(out, kPackFileVersion);
    out.reserve(out.size() + body.size());
    out.append(body);
    const std::string key_seed = std::string(password) + ":";
    for (std::int64_t start = 0, block = 0; start < static_cast<std::int64_t>(body.size());
         start += kPackBlockSize, ++block) {
        const auto key = block_key(key_seed, block);
        platform::rc4_in_place(out.data() + kPackHeadSize + start,
                               static_cast<std::size_t>(std::min<std::int64_t>(
                                   kPackBlockSize, static_cast<std::int64_t>(body.size()) - start)),
                               std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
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
        // The offsets file describes the entries and does not become one; subfolders are not
        // entered.
        if (item.is_regular_file() && item.path().filename() != "offsets.txt") {
            files.push_back(item.path());
        }
    }
    if (ec) {
        return fail("cannot list " + folder.string());
    }
    // Directory order is unspecified; sorting by name gives the entries a fixed order.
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
            // Blank lines are skipped but still counted, so an error names the real line of the
            // file.
            if (!(fields >> name)) {
                continue;
            }
            std::int32_t vx = 0;
            std::int32_t vy = 0;
            // Both numbers have to be used up to their last character: "a.png -3 12" passes,
            // "a.png 3px 12" fails. Fields after y are ignored.
            const bool ok = (fields >> x >> y) &&
                            std::from_chars(x.data(), x.data() + x.size(), vx).ptr == x.data() + x.size() &&
                            std::from_chars(y.data(), y.data() + y.size(), vy).ptr == y.data() + y.size();
            if (!ok) {
                return fail(path.string() + ":" + std::to_string(number) + ": expected \"file-name x y\"");
            }
            // If a name is listed twice, the later line wins.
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
        // Looked up by the file name as the folder gives it, not by the GBK form stored in the
        // entry. A file without a line keeps the entry's default x and y.
        if (const auto found = offsets.find(name); found != offsets.end()) {
            entry.x = found->second.first;
            entry.y = found->second.second;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace core
