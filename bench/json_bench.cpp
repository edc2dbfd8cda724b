// Parsing a core-data-sized JSON text (about 5 MB of item, map and monster
// tables with GBK names) with our codec, next to a well-known fast DOM
// parser on the same bytes. BM_ParseTimeRatio reports codec time over
// RapidJSON time measured in the same iterations.
#include "core/json_codec.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace {

const char* const kNames[] = {"屠龙刀", "木剑",   "逍遥扇", "裁决之杖", "骨玉权杖", "圣战头盔", "天尊道袍",
                              "金创药", "魔法药", "回城卷", "祝福油",   "沃玛号角", "记忆项链", "雷霆战甲"};
const char* const kMaps[] = {"比奇城", "盟重土城", "沃玛寺庙", "祖玛阁", "赤月峡谷", "封魔谷", "苍月岛"};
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

} // namespace

BENCHMARK_MAIN();
