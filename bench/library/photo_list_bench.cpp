// The stages of listing a project's library of 20,000 photos for the page: reading the rows
// into records, writing the reply text from them directly or through a value tree, and
// writing it straight from the rows as the command does. Prints each stage's time and the
// reply size.
//
// Run: build/bin/bench_photo_list

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "json/record.hpp"
#include "json/write.hpp"
#include "storage/photo_asset.hpp"
#include "storage/sqlite_storage.hpp"
#include "support/photo_rows.hpp"

namespace {

using namespace folio_harbor;
using storage::SqliteStorage;

constexpr std::size_t kPhotos = 20000;

std::vector<storage::PhotoAssetRow> photo_rows() { return bench::wedding_asset_rows(kPhotos, "", 64); }

const SqliteStorage& library() {
    static SqliteStorage storage = [] {
        const auto dir = std::filesystem::temp_directory_path() / fmt::format("photo-list-bench-{}", ::getpid());
        std::filesystem::create_directories(dir);
        auto opened = SqliteStorage::open(dir / "Large.albumproj");
        if (!opened || !opened->sync_photo_assets(photo_rows()) || !opened->checkpoint()) std::abort();
        return std::move(*opened);
    }();
    return storage;
}

const std::vector<storage::PhotoAssetRecord>& records() {
    static const auto listed = library().list_photo_assets().value();
    return listed;
}

void BM_ReadRows(benchmark::State& state) {
    for (auto _ : state) {
        auto listed = library().list_photo_assets();
        if (!listed || listed->size() != kPhotos) state.SkipWithError("list failed");
        benchmark::DoNotOptimize(listed);
    }
}

void BM_RecordsToText(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = storage::write_photo_asset_records(records());
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_RecordsToValueTree(benchmark::State& state) {
    for (auto _ : state) {
        auto value = json::to_value(records());
        benchmark::DoNotOptimize(value);
    }
}

void BM_ValueTreeToText(benchmark::State& state) {
    const auto value = json::to_value(records());
    for (auto _ : state) {
        auto text = json::write_compact(value);
        benchmark::DoNotOptimize(text);
    }
}

// The whole native reply through a value tree (rows, records, tree, text) and through the
// records alone.
void BM_ReplyThroughValueTree(benchmark::State& state) {
    for (auto _ : state) {
        auto text = json::write_compact(json::to_value(library().list_photo_assets().value()));
        benchmark::DoNotOptimize(text);
    }
}

void BM_ReplyAsText(benchmark::State& state) {
    for (auto _ : state) {
        auto text = storage::write_photo_asset_records(library().list_photo_assets().value());
        benchmark::DoNotOptimize(text);
    }
}

// The reply as the command writes it: each row written as it is read.
void BM_ReplyFromRows(benchmark::State& state) {
    for (auto _ : state) {
        auto text = library().list_photo_assets_json();
        if (!text) state.SkipWithError("list failed");
        benchmark::DoNotOptimize(text);
    }
}

}  // namespace

BENCHMARK(BM_ReadRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsToText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsToValueTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueTreeToText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyThroughValueTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyAsText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyFromRows)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
