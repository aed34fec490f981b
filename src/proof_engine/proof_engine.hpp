#pragma once

// The one soft-proof engine of the application: where its pictures are cached (the folder
// "proof" of the thumbnail cache, made only when a proof is written) and the cancel counter
// that cancel_proof raises and running renders watch.

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace folio_harbor::color::proof_engine {

class ProofEngine {
public:
    explicit ProofEngine(std::filesystem::path cache_dir) : cache_dir_(std::move(cache_dir)) {}

    [[nodiscard]] const std::filesystem::path& cache_dir() const { return cache_dir_; }
    // The counter a render reads when it starts and compares at its checkpoints.
    [[nodiscard]] std::uint64_t generation() const { return cancel_counter_.load(); }
    // Stops the renders running now; later renders are not affected.
    void cancel() { cancel_counter_.fetch_add(1); }

private:
    std::filesystem::path cache_dir_;
    std::atomic<std::uint64_t> cancel_counter_{0};
};

}  // namespace folio_harbor::color::proof_engine
