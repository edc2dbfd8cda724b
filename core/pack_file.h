#pragma once
// The container of the resource packages ("data/item.dll" ... "data/tupu.dll").
//
// File layout (every integer little-endian):
//   head  8 bytes, in the clear: "QVPK" and u32 format version 2
//   body  the rest, encrypted with RC4 in blocks of 4096 bytes: block b
//         (from 0; the last one may be shorter) is RC4 under the 16 bytes
//         md5(password + ":" + b in decimal). Keys per block let a fetch
//         decrypt only the blocks it touches instead of the whole stream
//         before it.
//
// The body is a sequence of typed values:
//   text   u32 byte length, then that many bytes (GBK)
//   bytes  u32 byte length, then that many bytes
//   int32  4 bytes, two's complement
// and holds, in this order:
//   text   header (never empty in a good package)
//   int32  entry count n
//   n index lines, each: int32 position of the entry's record, text name
//   n entry records, each: text name, bytes data (one CompressedBlock),
//                          int32 x offset, int32 y offset
// The index sits in the first blocks, so opening a package reads and
// decrypts only those; a record is reached by one seek. Positions count
// from the first byte of the body.
//
// Version 1 (no index; md5 in hexadecimal as the block key) is no longer
// read: such a file opens as no package, like a damaged one.
//
// Every read is bounded by the file: a length that runs past the end fails
// that read (an empty text or byte array, an integer 0) and leaves the
// position at the end, so every later read fails the same way.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr std::uint32_t kPackFileVersion = 2;
inline constexpr std::int64_t kPackBlockSize = 4096;
inline constexpr std::int64_t kPackHeadSize = 8;
inline constexpr std::int64_t kPackReadAhead = 16 * kPackBlockSize;

// The least room one entry takes in the body: its index line (a position
// and an empty name) and its record (an empty name, empty data, two integers).
inline constexpr std::int64_t kPackMinRecordSize = 8 + 16;

class PackFile {
public:
    ~PackFile();
    PackFile(const PackFile&) = delete;
    PackFile& operator=(const PackFile&) = delete;

    // Nothing when the file is missing, unreadable or no package.
    static std::unique_ptr<PackFile> open(const std::filesystem::path& path, std::string_view password);

    std::string read_text();
    std::string read_bytes();
    // The same read into a buffer the file keeps: valid until the next read.
    // Fetching entry after entry then allocates nothing for their data.
    std::string_view read_bytes_view();
    // Moves past a byte array without decrypting it.
    void skip_bytes();
    std::int32_t read_int32();

    std::int64_t position() const { return m_position; }
    // Clamped to the body.
    void seek(std::int64_t position);
    // Bytes of the body.
    std::int64_t size() const { return m_size; }

private:
    struct Block {
        std::int64_t number = -1;
        std::uint64_t used = 0; // when last read, for choosing one to reuse
        std::string plain;
    };

    PackFile(int fd, std::int64_t size, std::string password);

    bool read_raw(std::int64_t count, char* out);
    // A u32 length that fits in the rest of the body, or -1 (then the
    // position is at the end).
    std::int64_t read_length();
    const Block* load_block(std::int64_t block);
    // The encrypted bytes of one block (or its first `length`).
    bool read_cipher(std::int64_t block, char* out, std::int64_t length);
    void decrypt(std::int64_t block, char* data, std::size_t size) const;

    int m_fd = -1;
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;
    std::string m_key_seed; // password + ":"
    // Blocks that two reads share (small entries lie several to a block)
    // are decrypted once; a read's whole blocks go straight to the caller.
    Block m_blocks[4];
    std::uint64_t m_reads = 0;
    std::string m_scratch; // read_bytes_view's buffer
    // Encrypted bytes read ahead when blocks are loaded in file order (the
    // index at opening, small entries fetched one after another), so such a
    // run reads the file in large pieces rather than block by block.
    std::string m_ahead;
    std::int64_t m_ahead_first = 0; // its first block
    std::int64_t m_ahead_size = 0;
    std::int64_t m_next_block = 0; // the block after the last one loaded
};

struct PackFileEntry {
    std::string name;
    std::string data; // stored as given: the packer puts a CompressedBlock here
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The clear body of a package.
std::string encode_pack_body(std::string_view header, const std::vector<PackFileEntry>& entries);

// Head plus the body encrypted under the password.
std::string seal_pack_file(std::string_view body, std::string_view password);

std::string make_pack_file(std::string_view header, const std::vector<PackFileEntry>& entries,
                           std::string_view password);

// The header text the packer writes.
inline constexpr const char* kPackHeader = "Quarvel resource package";

// The packer's view of a folder: every regular file except "offsets.txt",
// in byte order of the file names (number them with leading zeros), becomes
// one entry named after its file, its bytes compressed. "offsets.txt" gives
// drawing offsets, one "file-name x y" line per entry that has any.
// Nothing when a file cannot be read or an offsets line is malformed.
std::optional<std::vector<PackFileEntry>> read_pack_folder(const std::filesystem::path& folder,
                                                           std::string* error = nullptr);

} // namespace core
