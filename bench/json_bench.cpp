// JSON parse and print speed on a 1 MB client list (the shape of the
// receiver's TYPE_CLIENT_LIST). Google Benchmark prints bytes per second.
// BM_ReadClientList reads lists of 8,000 to 64,000 minimal entries as the
// session does and prints the time per entry and the fitted complexity.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/net/client_list.h"
#include "engine/net/json_item.h"

namespace {

// About 1 MB of client entries.
const std::string& ClientList() {
  static const std::string text = [] {
    std::string s = "[";
    char entry[512];
    for (int i = 0; s.size() < 1024 * 1024; ++i) {
      std::snprintf(entry, sizeof(entry),
                    "%s{\"client\":%llu,\"name\":\"Laptop \\u00e9 %d \\\"meeting\\\"\",\"isLock\":%s,"
                    "\"speaker\":%s,\"isShare\":false,\"isStop\":true,\"isReverseMirroring\":false,"
                    "\"clientMode\":\"windows\",\"ratio\":%d.25}",
                    i ? "," : "", 18000000000000000000ull + static_cast<unsigned long long>(i) * 7919, i,
                    i % 3 ? "false" : "true", i % 7 ? "false" : "true", i);
      s += entry;
    }
    return s + "]";
  }();
  return text;
}

void BM_JsonParse(benchmark::State& state) {
  const std::string& text = ClientList();
  for (auto _ : state) {
    JsonItemPtr root(JsonParse(text.c_str(), nullptr));
    benchmark::DoNotOptimize(root.get());
    if (!root) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["input_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);

void Print(benchmark::State& state, bool formatted) {
  JsonItemPtr root(JsonParse(ClientList().c_str(), nullptr));
  std::string out;
  size_t bytes = 0;
  for (auto _ : state) {
    if (!JsonPrintTo(root.get(), formatted, &out)) state.SkipWithError("print failed");
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_JsonPrintCompact(benchmark::State& state) { Print(state, false); }
BENCHMARK(BM_JsonPrintCompact)->Unit(benchmark::kMillisecond);

void BM_JsonPrintFormatted(benchmark::State& state) { Print(state, true); }
BENCHMARK(BM_JsonPrintFormatted)->Unit(benchmark::kMillisecond);

// The C-style printer that hands back a heap copy, as callers use it.
void BM_JsonPrintValue(benchmark::State& state) {
  JsonItemPtr root(JsonParse(ClientList().c_str(), nullptr));
  size_t bytes = 0;
  for (auto _ : state) {
    char* text = JsonPrintValue(root.get(), 0, 0);
    if (!text) state.SkipWithError("print failed");
    bytes = text ? std::char_traits<char>::length(text) : 0;
    JsonFree(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_JsonPrintValue)->Unit(benchmark::kMillisecond);

// The session's reading of TYPE_CLIENT_LIST (parse, walk, cap) over a list
// of state.range(0) minimal entries of distinct ids.
void BM_ReadClientList(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += "{\"client\":" + std::to_string(i + 1) + "}";
  }
  text += "]";
  size_t kept = 0;
  for (auto _ : state) {
    const ClientListRead read = ReadClientList(text);
    kept = read.entries.size();
    benchmark::DoNotOptimize(read.entries.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
  state.SetComplexityN(static_cast<int64_t>(count));
  state.counters["input_bytes"] = static_cast<double>(text.size());
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_ReadClientList)
    ->RangeMultiplier(2)
    ->Range(8000, 64000)
    ->Arg(65000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
