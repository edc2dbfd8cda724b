#!/usr/bin/env bash
# The help page beside an older build, by default the build before the page
# program (861c6ba), on real documentation pages. Builds that commit in a
# tree of its own outside the repository (RelWithDebInfo, tests off),
# compiles this tree's bench/help_page_compare_bench.cpp against it, builds
# the same benchmark here, and runs both on the same pages in one run: each
# page a process of its own, the two builds taking turns to go first, then
# the long pages' memory three times each. Prints a Markdown table of the medians.
#
#   bash tools/compare_help_page.sh            # this tree's build/ beside the old build
#   RUNS=5 DPI=150 bash tools/compare_help_page.sh
#   OLD_COMMIT=f58f113 bash tools/compare_help_page.sh   # beside the first page program
#
# OLD_COMMIT (default 861c6ba) is the build compared against; OLD_DIR (default
# $TMPDIR or /tmp, quarvel-<OLD_COMMIT>) holds its tree and its build;
# NEW_BUILD (default build/) is this tree's build folder; OUT (default
# /tmp/compare_help_page) gets each run's JSON, the load and the table, and
# in OUT/old/shots and OUT/new/shots each build's window with each page's top.
set -euo pipefail

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
old_commit=${OLD_COMMIT:-861c6ba}
old_dir=${OLD_DIR:-${TMPDIR:-/tmp}/quarvel-$old_commit}
new_build=${NEW_BUILD:-$repo/build}
runs=${RUNS:-3}
dpi=${DPI:-100}
jobs=${JOBS:-3}
out=${OUT:-/tmp/compare_help_page}
bench=help_page_compare_bench

# The old tree: the commit's files, not a worktree, so the repository's
# worktree list stays as it is.
if [ ! -f "$old_dir/CMakeLists.txt" ]; then
  mkdir -p "$old_dir"
  git -C "$repo" archive "$old_commit" | tar -x -C "$old_dir"
fi
# Copied only when changed, so a tree built beforehand is not built again
# here, on the cores the run measures on.
for file in "$bench.cpp" server_process.h; do
  cmp -s "$repo/bench/$file" "$old_dir/bench/$file" || cp "$repo/bench/$file" "$old_dir/bench/"
done
if ! grep -q "$bench" "$old_dir/bench/CMakeLists.txt"; then
  cat >>"$old_dir/bench/CMakeLists.txt" <<'EOF'
# The help page's comparison benchmark, from the newer tree: the stand-in
# server and the demo world are compiled in, as the demo server does here.
target_sources(help_page_compare_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/stand_in_server.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/demo_world.cpp)
target_compile_definitions(help_page_compare_bench PRIVATE QUARVEL_DEMO_WORLD_DIR="${PROJECT_SOURCE_DIR}/tools/demo_world")
add_dependencies(help_page_compare_bench demo_data)
# A build with the page program starts it beside the benchmark.
if(TARGET quarvel_page)
  add_dependencies(help_page_compare_bench quarvel_page)
endif()
EOF
fi
if [ ! -f "$old_dir/build/build.ninja" ]; then
  cmake -S "$old_dir" -B "$old_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_TESTS=OFF
fi
cmake --build "$old_dir/build" -j "$jobs" --target $bench
cmake --build "$new_build" -j "$jobs" --target $bench

mkdir -p "$out/old/shots" "$out/new/shots"
rm -f "$out"/old/*.json "$out"/new/*.json
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen QUARVEL_COMPARE_DPI=$dpi

# The machine's load over the run, every 10 s.
(while sleep 10; do cut -d' ' -f1-3 /proc/loadavg; done) >"$out/load.txt" &
load_pid=$!
trap 'kill $load_pid 2>/dev/null || true; rm -rf "$runtime"' EXIT

run() { # build name filter repetitions
  local dir=$old_dir/build/bin
  [ "$1" = new ] && dir=$new_build/bin
  (cd "$dir" && QUARVEL_COMPARE_SHOTS="$out/$1/shots" ./$bench --benchmark_filter="^$3" --benchmark_repetitions="$4" \
    --benchmark_format=json --benchmark_out="$out/$1/$2.json" >/dev/null 2>&1) ||
    echo "$1 $2: the benchmark failed" >&2
}

pages=$(cd "$new_build/bin" && ./$bench --benchmark_list_tests | grep '^BM_Page/' | sed 's,^BM_Page/,,; s,/iterations:1$,,')
echo "$pages" >"$out/pages.txt"
turn=0
for page in $pages; do
  first=old second=new
  if [ $((turn % 2)) = 1 ]; then first=new second=old; fi
  turn=$((turn + 1))
  echo "$page" >&2
  run $first "$page" "BM_Page/$page/" "$runs"
  run $second "$page" "BM_Page/$page/" "$runs"
done
for i in 1 2 3; do
  echo "memory $i" >&2
  run old "memory$i" "BM_LongPagesMemory/" 1
  run new "memory$i" "BM_LongPagesMemory/" 1
done

python3 - "$out" "$dpi" <<'EOF' | tee "$out/table.md"
import json, statistics, sys
from pathlib import Path

out, dpi = Path(sys.argv[1]), sys.argv[2]

def runs(build, name):
    path = out / build / f"{name}.json"
    if not path.exists():
        return []
    return [b for b in json.loads(path.read_text())["benchmarks"] if b.get("run_type") == "iteration"]

def med(rows, key):
    values = [r[key] for r in rows if r.get(key, -1) >= 0]
    return statistics.median(values) if values else None

def worst(rows, key):
    values = [r[key] for r in rows if r.get(key, -1) >= 0]
    return max(values) if values else None

def ms(v):
    return "-" if v is None else (f"{v:.1f}" if v < 100 else f"{v:.0f}")

def pct(v):
    return "-" if v is None else f"{100 * v:.0f} %"

pages = (out / "pages.txt").read_text().split()
print(f"At {dpi} %; medians of each page's runs, old -> new (max over the runs' presses in brackets).\n")
print("| page | first screen ms | whole page ms | PageDown to screen painted ms | wheel step to screen painted ms | blank frames, PageDown held |")
print("|---|---|---|---|---|---|")
startup = {"old": [], "new": []}
for page in pages:
    o, n = runs("old", page), runs("new", page)
    for build, rows in (("old", o), ("new", n)):
        startup[build] += [r["startup_first_ms"] for r in rows[:1] if r.get("startup_first_ms", -1) >= 0]
    cells = [
        f"{ms(med(o, 'first_ms'))} -> {ms(med(n, 'first_ms'))}",
        f"{ms(med(o, 'whole_ms'))} -> {ms(med(n, 'whole_ms'))}",
        f"{ms(med(o, 'key_med_ms'))} ({ms(worst(o, 'key_max_ms'))}) -> {ms(med(n, 'key_med_ms'))} ({ms(worst(n, 'key_max_ms'))})",
        f"{ms(med(o, 'wheel_med_ms'))} ({ms(worst(o, 'wheel_max_ms'))}) -> {ms(med(n, 'wheel_med_ms'))} ({ms(worst(n, 'wheel_max_ms'))})",
        f"{pct(med(o, 'held_blank'))} -> {pct(med(n, 'held_blank'))}",
    ]
    print(f"| {page} | " + " | ".join(cells) + " |")

def all_rows(build):
    return [r for p in pages for r in runs(build, p)]

print()
for key, what in (("key_med_ms", "PageDown to the screen painted whole, median of the pages' medians"),
                  ("key_first_med_ms", "PageDown to its first frame with content, likewise"),
                  ("wheel_med_ms", "wheel step to the screen painted whole, likewise"),
                  ("wheel_first_med_ms", "wheel step to its first frame with content, likewise")):
    print(f"- {what}: {ms(med(all_rows('old'), key))} -> {ms(med(all_rows('new'), key))} ms")
print(f"- the worst PageDown: {ms(worst(all_rows('old'), 'key_max_ms'))} -> {ms(worst(all_rows('new'), 'key_max_ms'))} ms")
print(f"- blank frames while PageDown is held, median over the pages: {pct(med(all_rows('old'), 'held_blank'))} -> {pct(med(all_rows('new'), 'held_blank'))}; the worst page: {pct(worst(all_rows('old'), 'held_blank'))} -> {pct(worst(all_rows('new'), 'held_blank'))}")
first = lambda b: statistics.median(startup[b]) if startup[b] else None
print(f"- the first page after start-up (the demo world's help page a second after the main window, one per process): {ms(first('old'))} -> {ms(first('new'))} ms")
for build in ("old", "new"):
    rows = [r for i in (1, 2, 3) for r in runs(build, f"memory{i}")]
    print(f"- {build}: after the nine long pages twice, PSS client {ms(med(rows, 'client_pss_mb'))} MB + page program {ms(med(rows, 'program_pss_mb'))} MB = {ms(med(rows, 'pair_pss_mb'))} MB (median of {len(rows)} processes)")
loads = [float(l.split()[0]) for l in (out / "load.txt").read_text().split("\n") if l.strip()]
if loads:
    print(f"- the machine's load over the run (1-minute average): {min(loads):.0f}-{max(loads):.0f}, median {statistics.median(loads):.0f}")
EOF
