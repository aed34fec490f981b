// The lab catalog's hot paths, on the shipped code:
//   - verify_envelope of a 48 MiB envelope holding four 10 MiB ICC assets, in MB/s, beside
//     the anchor of the same run: `base64 -d | sha256sum` (coreutils) over the same four
//     asset texts;
//   - list_lab_catalogs and resolve_lab_selection (the store's list and resolve, what the
//     commands call) with 20 installed catalogs of 20 labs x 10 products each, in ms.
// Run: build/bin/bench_lab_catalog

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lab_catalog/builtin.hpp"
#include "lab_catalog/envelope_builder.hpp"
#include "lab_catalog/store.hpp"
#include "platform/fs/atomic_write.hpp"
#include "support/process.hpp"

namespace catalog = folio_harbor::lab_catalog;
namespace test = folio_harbor::lab_catalog::test;
namespace fs = std::filesystem;
using folio_harbor::bench::best;
using folio_harbor::bench::Clock;
using folio_harbor::bench::ms_since;

namespace {

// Stops the run on a failed write, so no figure is taken from an input that was not written.
void write_file(const fs::path& file, std::string_view bytes) {
    if (!folio_harbor::platform::fs::atomic_write_bytes(file, bytes)) std::abort();
}

// A catalog of `labs` labs with `products` copies of the carried catalog's first product.
std::string big_catalog(const std::string& id, std::size_t labs, std::size_t products) {
    catalog::LabCatalogManifest m = catalog::bundled_catalog();
    m.catalog_id = id;
    m.min_app_version = "0.9.0";
    // Both copies must be taken before labs is cleared, since they come from inside it. The
    // bundled catalog needs at least one lab with one product.
    const catalog::LabProduct product = m.labs[0].products[0];
    const catalog::LabEntry lab = m.labs[0];
    m.labs.clear();
    for (std::size_t l = 0; l < labs; ++l) {
        catalog::LabEntry entry = lab;
        // The copies would otherwise share one id; numbering runs from 0, which the selection in
        // main counts on.
        entry.id = "lab-" + std::to_string(l);
        entry.products.clear();
        for (std::size_t p = 0; p < products; ++p) {
            entry.products.push_back(product);
            entry.products.back().id = "product-" + std::to_string(p);
        }
        m.labs.push_back(std::move(entry));
    }
    return catalog::write_manifest(m);
}

}  // namespace

int main() {
    const auto pair = test::key_pair();
    const std::vector<catalog::TrustedKey> keys{test::trusted(pair)};
    const fs::path root =
        fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "corvane-bench-lab-catalog";
    // The folder name is fixed and an abort skips the removal at the end, so leftovers are cleared
    // first.
    fs::remove_all(root);
    fs::create_directories(root);

    // Four 10 MiB profiles, each different.
    std::vector<std::string> assets;
    // Keyed by content hash, so two equal assets would fall together into one entry; the different
    // fill characters keep the four apart.
    std::map<std::string, std::size_t> declared;
    for (char fill : {'a', 'b', 'c', 'd'}) {
        std::string bytes = test::icc_bytes(10'485'760, fill);
        // Starts after the 128-byte ICC header, leaving it as built, and writes the low byte of
        // the position: 128 at offset 128, 125 at 4221.
        for (std::size_t i = 128; i < bytes.size(); i += 4093) bytes[i] = static_cast<char>(i);
        // Hash and size must describe the final bytes, so this comes after the edit and before the
        // move.
        declared[catalog::sha256_hex(bytes)] = bytes.size();
        assets.push_back(std::move(bytes));
    }
    const test::EnvelopeParts parts = test::parts(pair, test::manifest("lab-bench", 1, declared), assets);
    const std::string envelope = test::envelope(parts);
    std::string script;
    int n = 0;
    for (const auto& [name, b64] : parts.assets_b64) {
        const fs::path file = root / ("asset" + std::to_string(n++) + ".b64");
        write_file(file, b64);
        // Joined by semicolons, the four pipelines run one after another in a single shell.
        script += "base64 -d '" + file.string() + "' | sha256sum > /dev/null; ";
    }

    // A failed check could return early and look fast, so it aborts instead of being timed.
    const double verify_ms = best(5, [&] {
        if (!catalog::verify_envelope(envelope, keys)) std::abort();
    });
    // Starts above any real run so that the first result replaces it; the lowest of five is kept,
    // shell start-up included.
    double anchor_ms = 1e12;
    for (int i = 0; i < 5; ++i) anchor_ms = std::min(anchor_ms, folio_harbor::bench::spawn({"sh", "-c", script}).ms);
    const double mb = static_cast<double>(envelope.size()) / 1e6;
    // The rate divides by seconds: 50 MB in 100 ms would be 50 / 0.1 = 500 MB/s.
    std::printf("verify_envelope  %.1f MB envelope: %.1f ms, %.0f MB/s\n", mb, verify_ms, mb / (verify_ms / 1000));
    std::printf("anchor base64 -d | sha256sum over the assets: %.1f ms (ratio %.2f, target <= 1.5)\n", anchor_ms,
                verify_ms / anchor_ms);

    // 20 installed catalogs of 20 labs x 10 products.
    const catalog::CatalogStore store(root / "data" / "lab-catalogs", root / "config");
    std::size_t manifest_bytes = 0;
    for (int c = 0; c < 20; ++c) {
        const std::string text = big_catalog("bench-" + std::to_string(c), 20, 10);
        // Ends up as the size of the last manifest, which the report prints for all of them.
        manifest_bytes = text.size();
        // One path serves all 20 imports, each pass replacing the previous envelope.
        const fs::path file = root / "in.albumlab";
        write_file(file, test::envelope(test::parts(pair, text)));
        if (!store.import_path(file, keys)) std::abort();
    }
    const double list_ms = best(10, [&] {
        // The 20 imports and one entry more that the store lists without an import here.
        if (store.list().size() != 21) std::abort();
    });
    // The highest-numbered catalog, lab and product. These ids must match what big_catalog and the
    // import loop made, or resolve fails and the run aborts.
    const folio_harbor::domain::album::LabSelection selection{
        "bench-19", 1, "lab-19", "product-9", "30x30", "srgb-standard", "linen-window"};
    const double resolve_ms = best(10, [&] {
        if (!store.resolve(selection)) std::abort();
    });
    std::printf("list_lab_catalogs, 20 catalogs of %.1f MB: %.1f ms (target <= 20)\n",
                static_cast<double>(manifest_bytes) / 1e6, list_ms);
    std::printf("resolve_lab_selection, same store: %.1f ms (target <= 5)\n", resolve_ms);
    fs::remove_all(root);
    return 0;
}
