// Parsing a core-data-sized JSON text (about 5 MB of item, map and monster
// tables with GBK names) and a 50 KB action answer with our codec, next to a
// well-known fast DOM parser on the same bytes. The *Ratio benchmarks report
// codec time over RapidJSON time measured in the same iterations.
// BM_HostileAnswer hands answers with one huge member to the game's answer
// processing and reports the time and the most it held at once.
// BM_KeptList does the same with a leaderboard of 700,000 rows and a
// mailbox of 1,000,000 mails that a panel keeps, and reports what stays held.
#include "core/game_request.h"
#include "core/json_codec.h"
#include "tests/support/allocation_meter.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kNames[] = {"青锋剑", "木剑",   "云纹扇", "玄铁杖", "碧玉权杖", "铁盔",   "布袍",
                              "疗伤药", "魔法药", "传送石", "磨刀油", "铜号角",   "银项链", "鳞甲"};
const char* const kMaps[] = {"东林镇", "西岭城", "古井村", "石塔", "红叶峡谷", "雾谷", "青岛"};
const char* const kWords[] = {"攻击", "魔法", "道术", "防御", "魔御", "生命", "幸运", "准确", "敏捷", "暴击"};

// Deterministic so that every run measures the same text.
std::string make_core_data(std::size_t target_bytes) {
    std::mt19937 random(20240501);
    const auto pick = [&](auto& list) { return std::string(list[random() % std::size(list)]); };
    const auto number = [&](int limit) { return std::to_string(static_cast<int>(random() % limit)); };
    const auto description = [&] {
        std::string text;
        const int words = 4 + static_cast<int>(random() % 12);
        for (int i = 0; i < words; ++i) {
            text += pick(kWords) + "+" + number(100) + "，";
        }
        return text;
    };

    std::string out = "{\"item\":{";
    int id = 1000;
    const std::size_t item_share = target_bytes / 2;
    while (out.size() < item_share) {
        ++id;
        out += "\"" + std::to_string(id) + "\":{\"id\":" + std::to_string(id) + ",\"name\":\"" +
               pick(kNames) + "\",\"type\":" + number(30) + ",\"lv\":" + number(100) +
               ",\"price\":" + number(100000) + ",\"weight\":" + number(50) + "." + number(10) +
               ",\"desc\":\"" + description() + "\",\"bind\":" + (random() % 2 ? "true" : "false") +
               ",\"attr\":[";
        const int attrs = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < attrs; ++i) {
            out += (i ? ",[" : "[") + number(20) + "," + number(500) + "," + number(500) + "]";
        }
        out += "]},";
    }
    out.back() = '}';
    out += ",\"map\":{";
    id = 1;
    const std::size_t map_share = target_bytes * 6 / 10;
    while (out.size() < map_share) {
        ++id;
        out += "\"" + std::to_string(id) + "\":{\"name\":\"" + pick(kMaps) + number(10) +
               "\",\"lv\":" + number(200) + ",\"boss\":" + number(5000) + ",\"monsters\":[";
        const int count = 2 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            out += (i ? "," : "") + number(5000);
        }
        out += "],\"exit\":{\"x\":" + number(800) + ",\"y\":" + number(600) + "}},";
    }
    out.back() = '}';
    out += ",\"monster\":[";
    while (out.size() < target_bytes) {
        out += "{\"name\":\"" + pick(kNames) + "怪\",\"hp\":" + number(1000000) + ",\"atk\":[" + number(900) +
               "," + number(900) + "],\"exp\":" + number(100000) + ",\"rate\":0." + number(1000) +
               ",\"drop\":[{\"item\":" + number(5000) + ",\"p\":" + number(10000) +
               "},{\"item\":" + number(5000) + ",\"p\":" + number(10000) + "}],\"note\":\"" + description() +
               "\"},";
    }
    out.back() = ']';
    out += "}";
    return out;
}

const std::string& core_data() {
    static const std::string text = make_core_data(5 * 1024 * 1024);
    return text;
}

// The answer of a busy action: the envelope, the user section and a bag of
// items, about 50 KB.
std::string make_answer(std::size_t target_bytes) {
    std::mt19937 random(20240502);
    const auto pick = [&](auto& list) { return std::string(list[random() % std::size(list)]); };
    const auto number = [&](int limit) { return std::to_string(static_cast<int>(random() % limit)); };
    std::string out = "{\"b\":1,\"t\":\"<绿>获得<黄>" + pick(kNames) + "<白>x1\",\"user\":{";
    const char* const fields[] = {"name", "job", "sex",   "lvl",   "met", "dj",  "exp", "gold", "yb",
                                  "hp",   "mp",  "maxhp", "maxmp", "gj1", "gj2", "fy1", "fy2",  "severtime"};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        out += (i ? ",\"" : "\"") + std::string(fields[i]) + "\":";
        out += i == 0 ? "\"" + pick(kMaps) + "\"" : number(1000000);
    }
    out += "},\"item\":[";
    int id = 500000;
    while (out.size() < target_bytes) {
        ++id;
        out += "{\"id\":" + std::to_string(id) + ",\"itemid\":" + number(5000) + ",\"num\":" + number(99) +
               ",\"seat\":" + number(200) + ",\"x1\":" + number(50) + ",\"x2\":" + number(50) +
               ",\"x3\":" + number(50) + ",\"x4\":" + number(50) + ",\"x5\":" + number(50) +
               ",\"x6\":" + number(50) + ",\"xhp\":" + number(500) + ",\"xmp\":" + number(500) +
               ",\"slvl\":" + number(15) + ",\"binding\":" + number(2) + ",\"suo\":" + number(2) +
               ",\"price\":" + number(100000) + ",\"name\":\"" + pick(kNames) + "\",\"rate\":0." +
               number(100) + "},";
    }
    out.back() = ']';
    out += "}";
    return out;
}

const std::string& answer_50k() {
    static const std::string text = make_answer(50 * 1024);
    return text;
}

// Reads every value the way a caller does: names of an object, then each
// member by name; each element by position; each scalar as its own kind.
struct CodecWalker {
    std::vector<std::vector<std::string>> names_per_level;

    std::int64_t walk(const core::JsonValue& value, std::size_t level = 0) {
        switch (value.type()) {
        case core::json_int64:
            return value.as_int64();
        case core::json_double:
            return static_cast<std::int64_t>(value.as_double());
        case core::json_text:
            return static_cast<std::int64_t>(value.as_text().size());
        case core::json_bool:
            return value.as_bool() ? 1 : 0;
        case core::json_array: {
            std::int64_t sum = 0;
            const std::int32_t count = value.count();
            for (std::int32_t i = 1; i <= count; ++i) {
                sum += walk(value.element(i), level + 1);
            }
            return sum;
        }
        case core::json_object: {
            if (names_per_level.size() <= level) {
                names_per_level.resize(level + 1);
            }
            // Not a reference: deeper levels may grow the outer vector.
            std::vector<std::string> names = std::move(names_per_level[level]);
            value.member_names(names);
            std::int64_t sum = 0;
            for (const std::string& name : names) {
                sum += walk(value.member(name), level + 1);
            }
            names_per_level[level] = std::move(names);
            return sum;
        }
        default:
            return 0;
        }
    }
};

std::int64_t rapidjson_walk(const rapidjson::Value& value) {
    if (value.IsInt64()) {
        return value.GetInt64();
    }
    if (value.IsNumber()) {
        return static_cast<std::int64_t>(value.GetDouble());
    }
    if (value.IsString()) {
        return static_cast<std::int64_t>(value.GetStringLength());
    }
    if (value.IsBool()) {
        return value.GetBool() ? 1 : 0;
    }
    std::int64_t sum = 0;
    if (value.IsArray()) {
        for (const auto& element : value.GetArray()) {
            sum += rapidjson_walk(element);
        }
    } else if (value.IsObject()) {
        for (const auto& member : value.GetObject()) {
            sum += rapidjson_walk(member.value);
        }
    }
    return sum;
}

// Parse and read every value of `text` with the codec and with RapidJSON,
// alternately, so both see the same machine load; `ratio` is the codec's
// total time over RapidJSON's.
void parse_and_walk_ratio(benchmark::State& state, const std::string& text) {
    using Clock = std::chrono::steady_clock;
    const core::JsonCodec codec;
    CodecWalker walker;
    Clock::duration ours{};
    Clock::duration theirs{};
    std::int64_t our_sum = 0;
    std::int64_t their_sum = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            bool ok = false;
            std::string error;
            const core::JsonValue value = codec.parse(text, ok, error);
            our_sum += walker.walk(value);
        }
        const auto t1 = Clock::now();
        {
            rapidjson::Document document;
            document.Parse(text.data(), text.size());
            their_sum += rapidjson_walk(document);
        }
        const auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    benchmark::DoNotOptimize(our_sum);
    benchmark::DoNotOptimize(their_sum);
    const double ours_ms = std::chrono::duration<double, std::milli>(ours).count();
    const double theirs_ms = std::chrono::duration<double, std::milli>(theirs).count();
    state.counters["codec_ms"] = benchmark::Counter(ours_ms / static_cast<double>(state.iterations()));
    state.counters["rapidjson_ms"] = benchmark::Counter(theirs_ms / static_cast<double>(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(theirs_ms > 0 ? ours_ms / theirs_ms : 0);
}

void BM_ParseAndReadAnswerRatio(benchmark::State& state) {
    parse_and_walk_ratio(state, answer_50k());
}
BENCHMARK(BM_ParseAndReadAnswerRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ParseAndReadCoreDataRatio(benchmark::State& state) {
    parse_and_walk_ratio(state, core_data());
}
BENCHMARK(BM_ParseAndReadCoreDataRatio)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// An object whose members arrive in descending order costs what the same
// members cost in ascending order, give or take the one sort: parse, then
// read every member by name. `ratio` is descending time over ascending.
std::string make_members(int count, bool descending) {
    std::string out = "{";
    for (int i = 0; i < count; ++i) {
        const int n = descending ? count - 1 - i : i;
        char key[16];
        std::snprintf(key, sizeof key, "k%07d", n);
        out += (i ? ",\"" : "\"") + std::string(key) + "\":" + std::to_string(n);
    }
    out += "}";
    return out;
}

void BM_DescendingMembersRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int count = static_cast<int>(state.range(0));
    const std::string ascending = make_members(count, false);
    const std::string descending = make_members(count, true);
    const core::JsonCodec codec;
    std::vector<std::string> names;
    const auto parse_and_read = [&](const std::string& text) {
        bool ok = false;
        std::string error;
        const core::JsonValue value = codec.parse(text, ok, error);
        value.member_names(names);
        std::int64_t sum = 0;
        for (const std::string& name : names) {
            sum += value.member(name).as_int64();
        }
        return sum;
    };
    Clock::duration up{};
    Clock::duration down{};
    std::int64_t sum = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sum += parse_and_read(ascending);
        const auto t1 = Clock::now();
        sum += parse_and_read(descending);
        const auto t2 = Clock::now();
        up += t1 - t0;
        down += t2 - t1;
    }
    benchmark::DoNotOptimize(sum);
    const double up_ms = std::chrono::duration<double, std::milli>(up).count();
    const double down_ms = std::chrono::duration<double, std::milli>(down).count();
    state.counters["ascending_ms"] = benchmark::Counter(up_ms / static_cast<double>(state.iterations()));
    state.counters["descending_ms"] = benchmark::Counter(down_ms / static_cast<double>(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(up_ms > 0 ? down_ms / up_ms : 0);
}
BENCHMARK(BM_DescendingMembersRatio)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_JsonCodecParse(benchmark::State& state) {
    const std::string& text = core_data();
    const core::JsonCodec codec;
    for (auto _ : state) {
        bool ok = false;
        std::string error;
        core::JsonValue value = codec.parse(text, ok, error);
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonCodecParse)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State& state) {
    const std::string& text = core_data();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) {
            state.SkipWithError("rapidjson refused the text");
            break;
        }
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

// Both parsers on the same text, alternately, so both see the same machine
// load; `ratio` is the codec's total time over RapidJSON's.
void BM_ParseTimeRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string& text = core_data();
    const core::JsonCodec codec;
    Clock::duration ours{};
    Clock::duration theirs{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            bool ok = false;
            std::string error;
            core::JsonValue value = codec.parse(text, ok, error);
            benchmark::DoNotOptimize(value);
        }
        const auto t1 = Clock::now();
        {
            rapidjson::Document document;
            document.Parse(text.data(), text.size());
            benchmark::DoNotOptimize(document);
        }
        const auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    const double ours_ms = std::chrono::duration<double, std::milli>(ours).count();
    const double theirs_ms = std::chrono::duration<double, std::milli>(theirs).count();
    state.counters["codec_ms"] = benchmark::Counter(ours_ms / static_cast<double>(state.iterations()));
    state.counters["rapidjson_ms"] = benchmark::Counter(theirs_ms / static_cast<double>(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(theirs_ms > 0 ? ours_ms / theirs_ms : 0);
}
BENCHMARK(BM_ParseTimeRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What a loader does next: every item's name and level, every map's
// monster list.
void BM_JsonCodecWalkTables(benchmark::State& state) {
    bool ok = false;
    std::string error;
    const core::JsonValue data = core::JsonCodec().parse(core_data(), ok, error);
    std::int64_t sum = 0;
    for (auto _ : state) {
        const core::JsonValue items = data.member("item");
        std::vector<std::string> names;
        items.member_names(names);
        for (const std::string& name : names) {
            const core::JsonValue item = items.member(name);
            sum += item.member("lv").as_int64() +
                   static_cast<std::int64_t>(item.member("name").as_text().size());
        }
        const core::JsonValue maps = data.member("map");
        maps.member_names(names);
        for (const std::string& name : names) {
            sum += maps.member(name).member("monsters").count();
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_JsonCodecWalkTables)->Unit(benchmark::kMillisecond);

// An answer of a chat poll with one more member of about `bytes` that no
// part of the client reads: `count` copies of `item` in a list, or one text.
std::string hostile_answer(std::string_view member, std::string_view item, bool list, std::size_t bytes) {
    std::string answer = R"({"b":1,"date":"20240101","talk":[],")";
    answer += member;
    answer += list ? "\":[" : "\":\"";
    const std::size_t end = answer.size() + bytes;
    while (answer.size() < end) {
        answer += item;
        if (list) {
            answer += ", ";
        }
    }
    if (list) {
        answer.resize(answer.size() - 2);
    }
    answer += list ? "]}" : "\"}";
    return answer;
}

struct HostileCase {
    const char* what;
    std::string answer;
};

const std::vector<HostileCase>& hostile_cases() {
    // 10,485,760 zeros make the 31.5 MB list the issue was found with.
    constexpr std::size_t kBytes = 10485760 * 3 - 2;
    static const std::vector<HostileCase> cases = {
        {"zeros", hostile_answer("list", "0", true, kBytes)},
        {"small_objects", hostile_answer("list", R"({"a":1})", true, kBytes)},
        {"long_name", hostile_answer("name", "名", false, kBytes)},
        {"long_text", hostile_answer("t", "<黄>公告", false, kBytes)},
    };
    return cases;
}

void BM_HostileAnswer(benchmark::State& state) {
    const HostileCase& c = hostile_cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.what);
    std::size_t peak = 0;
    for (auto _ : state) {
        const test_support::AllocationMeter meter;
        const core::JsonValue answer = core::process_game_answer(c.answer);
        core::apply_answer_sections(answer);
        benchmark::DoNotOptimize(answer.member("b").as_int64());
        peak = std::max(peak, meter.peak_bytes());
    }
    const double bytes = static_cast<double>(c.answer.size());
    state.counters["answer_mb"] = benchmark::Counter(bytes / 1048576.0);
    state.counters["peak_mb"] = benchmark::Counter(static_cast<double>(peak) / 1048576.0);
    state.counters["peak_per_byte"] = benchmark::Counter(static_cast<double>(peak) / bytes);
}
BENCHMARK(BM_HostileAnswer)->DenseRange(0, 3)->Iterations(3)->Unit(benchmark::kMillisecond);

// Lists as the demo world writes them, as large as a server may send: the
// board's rows (83 bytes each) and the mailbox's mails (55 bytes each).
std::string leaderboard_answer(int rows) {
    const char* const names[] = {"风云", "无双", "天涯", "孤鸿", "青衫", "白衣", "落雪"};
    std::string answer = R"({"b": 1, "time": "e", "phb": [)";
    for (int i = 1; i <= rows; ++i) {
        answer += (i > 1 ? ", " : "") + std::string(R"({"id": )") + std::to_string(20000 + i) +
                  R"(, "name": ")" + names[i % 7] + R"(", "met": )" + std::to_string(i % 6) + R"(, "lvl": )" +
                  std::to_string(90 + i % 60) + R"(, "job": )" + std::to_string(1 + i % 3) + R"(, "exp": ")" +
                  std::to_string(99'000'000 - i) + "\"}";
    }
    return answer + "]}";
}

std::string mailbox_answer(int mails) {
    const char* const titles[] = {"欢迎来到游戏", "新手礼包", "好友留言", "竞技场周奖励", "系统维护补偿"};
    std::string answer = R"({"b": 1, "t": "", "mail": [)";
    for (int i = 1; i <= mails; ++i) {
        answer += (i > 1 ? ", " : "") + std::string(R"({"id": )") + std::to_string(1'000'000 + i) +
                  R"(, "mailname": ")" + titles[i % 5] + R"(", "state": )" + std::to_string(i % 2) + "}";
    }
    return answer + "]}";
}

struct KeptListCase {
    const char* what;
    const char* member;
    std::string answer;
};

const std::vector<KeptListCase>& kept_list_cases() {
    static const std::vector<KeptListCase> cases = {
        {"leaderboard_700000", "phb", leaderboard_answer(700'000)},
        {"mailbox_1000000", "mail", mailbox_answer(1'000'000)},
    };
    return cases;
}

// The answer processed and its list kept as the board cache and the mailbox
// keep it (a copy of the member), then one page of 12 rows read from what is
// kept, each row copied as a row of the page keeps it.
void BM_KeptList(benchmark::State& state) {
    const KeptListCase& c = kept_list_cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.what);
    std::size_t peak = 0;
    std::size_t held = 0;
    for (auto _ : state) {
        const test_support::AllocationMeter meter;
        core::JsonValue kept;
        {
            const core::JsonValue answer = core::process_game_answer(c.answer);
            kept = answer.member(c.member).copy();
        }
        held = std::max(held, meter.held_bytes());
        std::int64_t ids = 0;
        for (std::int32_t n = 1; n <= 12; ++n) {
            ids += kept.element(kept.count() / 2 + n).copy().member("id").as_int64();
        }
        benchmark::DoNotOptimize(ids);
        peak = std::max(peak, meter.peak_bytes());
    }
    const double bytes = static_cast<double>(c.answer.size());
    state.counters["answer_mb"] = benchmark::Counter(bytes / 1048576.0);
    state.counters["peak_mb"] = benchmark::Counter(static_cast<double>(peak) / 1048576.0);
    state.counters["peak_per_byte"] = benchmark::Counter(static_cast<double>(peak) / bytes);
    state.counters["held_mb"] = benchmark::Counter(static_cast<double>(held) / 1048576.0);
    state.counters["held_per_byte"] = benchmark::Counter(static_cast<double>(held) / bytes);
}
BENCHMARK(BM_KeptList)->DenseRange(0, 1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Freed memory stays with the process, for both parsers: otherwise each
    // iteration of a large parse may get fresh pages from the system, which
    // on a virtual machine cost more than the parse, and which of the two
    // pays depends on the allocator's running thresholds.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
