// The support services beside the tools that do the same job, in one run: the stored zip of
// the diagnostic package (six 100 KB files) beside zip -0, the update signature check of a
// 100 MB package beside minisign -V, and the one-time migration of 5,000 files / 500 MB beside
// cp -a. Everything is made under /tmp and removed afterwards. Medians of several runs.
//
//   build/bin/bench_support [zip|signature|migration]

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "diagnostics/zip.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "storage/data_migration/data_migration.hpp"
#include "support/process.hpp"
#include "updater/minisign.hpp"

namespace {

namespace fs = std::filesystem;
namespace b = folio_harbor::bench;
namespace fh = folio_harbor;

// Each draw of the generator fills eight bytes, and a tail of size % 8 bytes would stay zero. The
// sizes used here, 100,000 and 100,000,000, divide by 8, so the content is random throughout. The
// generator comes by reference, so successive files continue one sequence instead of repeating the
// same bytes.
std::string random_bytes(std::size_t size, std::mt19937_64& rng) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const auto v = rng();
        std::memcpy(out.data() + i, &v, 8);
    }
    return out;
}

// Parent folders are made first, so a caller can name a nested path directly. A failed write
// aborts the process, which leaves the scratch folder behind.
void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    if (!fh::platform::fs::atomic_write_bytes(file, bytes)) std::abort();
}

// Takes a copy, so the caller's samples keep their order. The round counts here are odd, so the
// element at size / 2 is the true middle: index 10 of 21, 5 of 11, 1 of 3. The list must not be
// empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* what, double ours, const char* tool, double theirs, const char* target) {
    // A ratio below 1 means our code was faster: 30 ms beside 40 ms prints 0.75x. The target is
    // printed text and is not compared with the ratio.
    fmt::print("{:<44} ours {:9.2f} ms   {:<10} {:9.2f} ms   ratio {:.2f}x  (target {})\n", what, ours, tool, theirs,
               ours / theirs, target);
}

fs::path scratch(const char* name) {
    // The process id keeps simultaneous runs apart; the removal clears what an aborted run with
    // the same id may have left.
    const auto dir = fs::path("/tmp") / fmt::format("corvane-bench-support-{}-{}", name, ::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void bench_zip() {
    const auto dir = scratch("zip");
    std::mt19937_64 rng(1);
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back(fmt::format("file{}.bin", i));
        write(dir / "in" / names.back(), random_bytes(100 * 1000, rng));
    }
    std::vector<double> ours, theirs, packing;
    for (int round = 0; round < 21; ++round) {
        // This clock covers the reads, the packing and the flushed write, while the inner one
        // started at `packed` covers the packing alone.
        const auto start = b::Clock::now();
        std::vector<fh::diagnostics::zip::ZipFile> files;
        for (const auto& name : names)
            files.push_back({name, *fh::platform::fs::read_file(dir / "in" / name, {.cap = 1 << 20})});
        const auto packed = b::Clock::now();
        const auto archive = fh::diagnostics::zip::zip_stored(files);
        // Taken before the archive is written, so that the disk does not count in the packing
        // figure.
        packing.push_back(b::ms_since(packed));
        // Written as the package is: a temporary file flushed to the disk and renamed.
        if (!fh::platform::fs::atomic_write_bytes(dir / "ours.zip", archive)) std::abort();
        ours.push_back(b::ms_since(start));
        // zip updates an archive that already exists, so the previous round's file has to go for
        // each round to create one afresh.
        fs::remove(dir / "theirs.zip");
        std::vector<std::string> argv = {"zip", "-0", "-q", "-X", (dir / "theirs.zip").string()};
        for (const auto& name : names) argv.push_back((dir / "in" / name).string());
        const auto run = b::spawn(argv);
        // The status is the raw wait status, zero for a normal exit with code 0; spawn sets -1
        // when the program could not be started.
        if (run.status != 0) std::abort();
        theirs.push_back(run.ms);
    }
    report("read, zip_stored, flushed write: six 100 KB", median(ours), "zip -0", median(theirs), "none, for scale");
    fmt::print("{:<44} ours {:9.2f} ms   (the packing alone, in memory)\n", "zip_stored", median(packing));
    fs::remove_all(dir);
}

void bench_signature() {
    const auto dir = scratch("sig");
    std::mt19937_64 rng(2);
    write(dir / "package.tar", random_bytes(100 * 1000 * 1000, rng));
    const auto pub = (dir / "key.pub").string();
    const auto sec = (dir / "key.sec").string();
    const auto pkg = (dir / "package.tar").string();
    // -W makes a key without a password, so neither this step nor the signing below stops to ask
    // for one.
    if (b::spawn({"minisign", "-G", "-W", "-p", pub, "-s", sec}).status != 0) std::abort();
    // Signing writes package.tar.minisig beside the package, the file that both verifiers read in
    // the rounds.
    if (b::spawn({"minisign", "-S", "-s", sec, "-m", pkg, "-t", "corvane-update 1.0.0"}).status != 0) std::abort();
    // The key is parsed once, outside the timing; the measured part reads and parses the signature
    // and checks the package.
    const auto key = *fh::updater::parse_public_key(*fh::platform::fs::read_file(pub, {.cap = 4096}));
    std::vector<double> ours, theirs;
    for (int round = 0; round < 11; ++round) {
        const auto start = b::Clock::now();
        const auto sig = fh::updater::parse_signature(*fh::platform::fs::read_file(pkg + ".minisig", {.cap = 4096}));
        if (!sig || !fh::updater::verify_file(pkg, *sig, key)) std::abort();
        ours.push_back(b::ms_since(start));
        const auto run = b::spawn({"minisign", "-V", "-q", "-p", pub, "-m", pkg});
        if (run.status != 0) std::abort();
        theirs.push_back(run.ms);
    }
    report("signature check, 100 MB package", median(ours), "minisign -V", median(theirs), "<= 1.0x");
    fs::remove_all(dir);
}

void bench_migration() {
    const auto dir = scratch("migration");
    std::mt19937_64 rng(3);
    const auto old = dir / "data" / std::string(fh::platform::kPreviousBundleIdentifier);
    // Frames are dealt over 50 folders of 100 files each: number 123 becomes
    // shoot23/frame0123.bin.
    for (int i = 0; i < 5000; ++i)
        write(old / fmt::format("shoot{:02}/frame{:04}.bin", i % 50, i), random_bytes(100 * 1000, rng));
    const fh::storage::data_migration::Homes homes{dir / "data", dir / "config", dir / "cache"};
    const auto current = dir / "data" / std::string(fh::platform::kBundleIdentifier);
    std::vector<double> ours, theirs;
    for (int round = 0; round < 3; ++round) {
        // The previous round's result is removed so that there is something to migrate again; an
        // outcome other than Migrated aborts below.
        fs::remove_all(current);
        // If the copy still existed, cp would place the tree inside it rather than create it.
        fs::remove_all(dir / "copy");
        ::sync();
        const auto start = b::Clock::now();
        fh::storage::data_migration::Log log;
        const auto outcome = fh::storage::data_migration::migrate(homes, "0.9.3", log);
        if (!outcome || outcome->kind != fh::storage::data_migration::OutcomeKind::Migrated) std::abort();
        ours.push_back(b::ms_since(start));
        ::sync();
        // The copy reads the same old folder after the migration, so this comparison and the next
        // round both depend on the migration leaving that folder in place.
        const auto run = b::spawn({"cp", "-a", old.string(), (dir / "copy").string()});
        if (run.status != 0) std::abort();
        theirs.push_back(run.ms);
    }
    report("migration, 5,000 files / 500 MB", median(ours), "cp -a", median(theirs), "<= 1.3x");
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    // Without an argument all three benchmarks run; a name that matches none runs nothing and
    // still returns 0.
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "zip") bench_zip();
    if (only.empty() || only == "signature") bench_signature();
    if (only.empty() || only == "migration") bench_migration();
    return 0;
}
