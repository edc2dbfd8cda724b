// Entering the game opens and indexes the ten packages and loads the core
// data. Measured on the generated demo data beside the program, next to
// the time of only reading the same files' bytes.
//
// BM_FetchEveryEntryAgainstTheFloor and BM_OpenAgainstReading measure the
// client and its reference in the same iterations and report the ratio:
// the floor of fetching every entry is one read of the files, one RC4 pass
// (OpenSSL's) over every block and one inflate per entry; the reference of
// opening is reading the same files.
#include "core/core_data.h"
#include "core/pack_file.h"
#include "core/resource_pack.h"
#include "platform/digest.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>
// The low-level RC4 calls are deprecated in OpenSSL 3 but still the
// fastest RC4 at hand: the floor uses them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <fcntl.h>
#include <openssl/rc4.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The ten packages and, last, the data file. kPackages further down leaves data out, because the
// loops that open and fetch go over packages 1 to 10.
const char* const kFiles[] = {"item",  "map", "show", "boss", "skill", "ui",
                              "sound", "car", "city", "tupu", "data"};

// Stops at the first missing file. Each benchmark here asks this before its loop, so a tree
// without the demo data reports a skip instead of a time.
bool demo_data_present() {
    for (const char* name : kFiles) {
        if (!platform::file_exists(platform::program_file(std::string("/data/") + name + ".dll"))) {
            return false;
        }
    }
    return true;
}

void BM_ReadFileBytes(benchmark::State& state) {
    if (!demo_data_present()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const char* name : kFiles) {
            const auto data =
                platform::read_whole_file(platform::program_file(std::string("/data/") + name + ".dll"));
            bytes += static_cast<std::int64_t>(data->size());
            benchmark::DoNotOptimize(data->data());
        }
    }
    // The total covers all iterations; the library divides it by the measured time to show a rate.
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

// What entering the game does, plus one fetch of every entry.
void BM_OpenPackagesReadEveryEntryLoadCoreData(benchmark::State& state) {
    if (!demo_data_present()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    std::int64_t entries = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // Clearing first makes each iteration open and index the packages afresh, instead of
        // starting from the table the previous iteration filled.
        core::clear_resource_packages();
        core::register_resource_packages();
        for (int package = 1; package <= 10; ++package) {
            // Packages are numbered from 1 but the table counts from 0, so package 10 is element
            // 9.
            const auto count =
                core::resource_package_table()[static_cast<std::size_t>(package) - 1].index.size();
            // Entry numbers start at 1 too, so the last valid one is count itself.
            for (std::size_t j = 1; j <= count; ++j) {
                bytes += static_cast<std::int64_t>(
                    core::load_pack_resource(static_cast<std::int64_t>(j), package).size());
                ++entries;
            }
        }
        core::load_core_data();
        benchmark::DoNotOptimize(core::core_data_tables().item_table.count());
    }
    core::clear_resource_packages();
    // The sum runs over all iterations and kAvgIterations divides it by their number, which leaves
    // the entries of one pass.
    state.counters["entries"] =
        benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OpenPackagesReadEveryEntryLoadCoreData)->Unit(benchmark::kMillisecond);

// Opening and indexing alone: the part the progress bar waits for.
void BM_OpenPackages(benchmark::State& state) {
    if (!demo_data_present()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    for (auto _ : state) {
        core::clear_resource_packages();
        core::register_resource_packages();
        benchmark::DoNotOptimize(core::resource_package_table().data());
    }
    core::clear_resource_packages();
}
BENCHMARK(BM_OpenPackages)->Unit(benchmark::kMillisecond);

// One fetch of an animation frame, as the figures do on every tick.
void BM_LoadPackImage(benchmark::State& state) {
    if (!demo_data_present()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    // Opening happens before the loop, so the time is that of fetching alone.
    core::clear_resource_packages();
    core::register_resource_packages();
    std::int64_t entry = 0;
    for (auto _ : state) {
        // Walks entries 1 to 160 in a circle: 0 gives 1, 159 gives 160, and 160 gives 1 again.
        // Successive iterations therefore fetch different entries.
        entry = entry % 160 + 1;
        benchmark::DoNotOptimize(core::load_pack_image(entry, 4).bytes.size());
    }
    core::clear_resource_packages();
}
BENCHMARK(BM_LoadPackImage)->Unit(benchmark::kMicrosecond);

using Clock = std::chrono::steady_clock;

const char* const kPackages[] = {"item", "map",   "show", "boss", "skill",
                                 "ui",   "sound", "car",  "city", "tupu"};

// Copies the bytes out because the offsets in a package need not be multiples of four, and a cast
// pointer would need alignment. The caller must leave four bytes from the offset on.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4); // little-endian machine
    return value;
}

// The floor: read each file whole, decrypt every block once, inflate each
// entry once. Gives the bytes inflated.
std::int64_t floor_pass(const std::string& password, bool openssl_rc4) {
    // Only sizes are summed; the inflated bytes themselves are overwritten by the next entry. The
    // benchmark compares this sum with the client's, so a file skipped below shows up there as a
    // difference.
    std::int64_t produced = 0;
    std::string out;
    for (const char* name : kPackages) {
        // One read into a buffer kept between calls.
        static std::string body;
        const int fd =
            ::open(platform::program_file(std::string("/data/") + name + ".dll").c_str(), O_RDONLY);
        struct stat info {};
        // A file shorter than the head would make the size computed below negative, so it is
        // passed over, and an opened descriptor is closed first.
        if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size < core::kPackHeadSize) {
            if (fd >= 0) {
                ::close(fd);
            }
            continue;
        }
        // The body starts right after the head. Block numbers and the offsets stored in the index
        // both count from here, not from the start of the file.
        body.resize(static_cast<std::size_t>(info.st_size - core::kPackHeadSize));
        const bool read_ok =
            ::pread(fd, body.data(), body.size(), core::kPackHeadSize) == static_cast<ssize_t>(body.size());
        ::close(fd);
        if (!read_ok) {
            continue;
        }
        // Each block has its own key, the MD5 of the password, a colon and the block number in
        // decimal, and the numbers restart at 0 in each file. The cipher must therefore be set up
        // again for every block; one running stream would garble everything after the first.
        for (std::size_t start = 0, block = 0; start < body.size(); start += core::kPackBlockSize, ++block) {
            const auto key = platform::md5_bytes(password + ":" + std::to_string(block));
            // The last block may be short: a body of two and a half blocks is decrypted as blocks
            // 0, 1 and a half-length 2.
            const std::size_t length = std::min<std::size_t>(core::kPackBlockSize, body.size() - start);
            if (openssl_rc4) {
                RC4_KEY schedule;
                RC4_set_key(&schedule, static_cast<int>(key.size()), key.data());
                auto* data = reinterpret_cast<unsigned char*>(body.data() + start);
                // RC4 combines the data with a key stream byte by byte, so input and output may be
                // the same buffer and the length does not change.
                RC4(&schedule, length, data, data);
            } else {
                platform::rc4_in_place(
                    body.data() + start, length,
                    std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
            }
        }
        // Header, count, index; then each record's data is one compressed block.
        std::size_t at = 4 + u32_at(body, 0);
        const std::uint32_t count = u32_at(body, at);
        at += 4;
        for (std::uint32_t j = 0; j < count; ++j) {
            const std::size_t record = u32_at(body, at);
            // An index record is the entry's offset, a length, and that many bytes. With a length
            // of 5 the step is 13, so the records can only be walked in order. The offset must be
            // read before this moves on.
            at += 8 + u32_at(body, at + 4);
            // The entry itself also begins with a length and that many bytes; its data follows
            // them.
            const std::size_t data_at = record + 4 + u32_at(body, record);
            const std::size_t data_size = u32_at(body, data_at);
            const std::size_t n = u32_at(body, data_at + 8);
            // The output buffer only grows, so after the largest entry has been met no further
            // allocation is counted in the floor.
            if (out.size() < n) {
                out.resize(n);
            }
            // Goes in as the room available and comes back as the bytes actually inflated, which
            // is what gets summed.
            uLongf out_size = static_cast<uLongf>(n);
            // data_size counts the two numbers after it as well as the compressed stream. A
            // data_size of 108 means 100 compressed bytes, starting 12 bytes after data_at.
            uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size,
                       reinterpret_cast<const Bytef*>(body.data() + data_at + 12),
                       static_cast<uLong>(data_size - 8));
            produced += static_cast<std::int64_t>(out_size);
        }
    }
    return produced;
}

// The client's side of the comparison: the same total of inflated bytes as floor_pass, reached
// through the package table. The packages stay registered on return, so clearing them is left to
// the caller.
std::int64_t open_and_fetch_every_entry() {
    std::int64_t produced = 0;
    core::clear_resource_packages();
    core::register_resource_packages();
    for (int package = 1; package <= 10; ++package) {
        const auto count = core::resource_package_table()[static_cast<std::size_t>(package) - 1].index.size();
        for (std::size_t j = 1; j <= count; ++j) {
            produced += static_cast<std::int64_t>(
                core::load_pack_resource(static_cast<std::int64_t>(j), package).size());
        }
    }
    return produced;
}

void BM_FetchEveryEntryAgainstTheFloor(benchmark::State& state) {
    if (!demo_data_present()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    // Fetched before the loop so that neither side's time includes it.
    const std::string password = core::package_password();
    double client_seconds = 0;
    double floor_seconds = 0;
    double own_floor_seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::int64_t client = open_and_fetch_every_entry();
        const auto t1 = Clock::now();
        const std::int64_t floor = floor_pass(password, true);
        const auto t2 = Clock::now();
        // The pass with our own cipher is timed from t2, and its total is not used: only the
        // OpenSSL pass is checked against the client.
        floor_pass(password, false);
        own_floor_seconds += std::chrono::duration<double>(Clock::now() - t2).count();
        // A ratio means something only if both sides did the same work. This stands before the
        // client's and the floor's times are added, so a differing iteration does not enter those
        // sums.
        if (client != floor) {
            state.SkipWithError("the client and the floor inflated different amounts");
            break;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        client_seconds += seconds;
        floor_seconds += std::chrono::duration<double>(t2 - t1).count();
        // Only the client's part is reported as the iteration's time; the two floor passes appear
        // in the counters alone.
        state.SetIterationTime(seconds);
    }
    core::clear_resource_packages();
    state.counters["floor_ms"] = benchmark::Counter(floor_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["inflated_MB"] = static_cast<double>(open_and_fetch_every_entry()) / 1e6;
    // Both sums cover the same iterations, so no averaging is needed: 90 ms against 60 ms gives
    // 1.5. The test avoids dividing by zero when the loop ended before any time was added.
    state.counters["ratio"] = floor_seconds > 0 ? client_seconds / floor_seconds : 0;
    // The same floor with our own cipher loop, which is faster here than
    // OpenSSL's: the stricter figure.
    state.counters["ratio_own_rc4_floor"] = own_floor_seconds > 0 ? client_seconds / own_floor_seconds : 0;
}
// Manual time makes the library use the seconds handed to SetIterationTime; otherwise the floor
// passes in the loop would count as the client's.
BENCHMARK(BM_FetchEveryEntryAgainstTheFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenAgainstReading(benchmark::State& state) {
    if (!demo_data_present()) {
        state.SkipWithError("demo data missing: build the demo_data target");
        return;
    }
    double client_seconds = 0;
    double read_seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Dropping the previous iteration's packages falls inside the client's time, as it does in
        // BM_OpenPackages.
        core::clear_resource_packages();
        core::register_resource_packages();
        const auto t1 = Clock::now();
        // Goes over kPackages and not kFiles, because registering the packages is compared with
        // reading those ten files and the data file is no part of it.
        for (const char* name : kPackages) {
            const auto data =
                platform::read_whole_file(platform::program_file(std::string("/data/") + name + ".dll"));
            benchmark::DoNotOptimize(data->data());
        }
        const auto t2 = Clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        client_seconds += seconds;
        read_seconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(seconds);
    }
    core::clear_resource_packages();
    state.counters["read_ms"] = benchmark::Counter(read_seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = read_seconds > 0 ? client_seconds / read_seconds : 0;
}
BENCHMARK(BM_OpenAgainstReading)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
