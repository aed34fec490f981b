#pragma once

// A soft proof: the spread, a region of it or the cover rendered at a screen-sized
// resolution, flattened over white, shown through the print profile in Display P3 and, when
// asked, with a mask of the colours the print cannot reach. Pictures and their record go
// into the proof cache under a key made from the request's content, so the same request is
// answered from disk, also after a restart; the cache keeps its 64 most recently used files.

#include <functional>
#include <string>
#include <variant>

#include "color/profiles.hpp"
#include "proof_engine/proof_engine.hpp"
#include "proof_engine/request.hpp"
#include "rasterizer/photo_source.hpp"

namespace folio_harbor::color::proof_engine {

inline constexpr std::size_t kProofCacheEntries = 64;

struct ProofError {
    enum class Kind { Cancelled, InvalidRequest, ColorFailed, IoFailed };
    Kind kind = Kind::InvalidRequest;
    std::string text;

    // "proof.cancelled", or "proof.<code>: <text>".
    [[nodiscard]] std::string reply_text() const;
};

// Called once in a fresh render right after the rasterizer returns (tests cancel there).
using RenderHook = std::function<void()>;

[[nodiscard]] std::expected<ProofResult, ProofError> render(const ProofEngine& engine, const ProofRequest& request,
                                                            const rasterizer::PhotoSource& photos,
                                                            const profiles::ProfileStore& profiles,
                                                            const RenderHook& hook = {});

// Keeps the folder to kProofCacheEntries entries, dropping the oldest modification times
// first (then the smaller paths); failures are ignored.
void prune(const std::filesystem::path& folder);

// The cache key of a request at its render dpi (exposed for tests).
[[nodiscard]] std::string cache_key(const ProofRequest& request, std::uint32_t dpi, bool region_render);

}  // namespace folio_harbor::color::proof_engine
