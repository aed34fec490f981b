#pragma once

// The capture order of a shoot at opening: by the stored capture times when every frame has
// one, else by the cameras' file numbering (groups of one name prefix, each following its
// counter, a counter that ran over found at its largest gaps, the groups ordered by the
// capture time of their first frames).

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "culling_session/files.hpp"

namespace folio_harbor::culling_session::order {

using CaptureTimeReader = std::function<std::optional<double>(const CullFrame&)>;

struct Ordered {
    std::vector<CullFrame> frames;
    std::vector<FrameIdentity> identities;
    std::vector<std::optional<FrameSignals>> signals;
};

// A permutation of 0..n-1 from the file numbering; reads at most two capture times per group.
[[nodiscard]] std::vector<std::size_t> numbering_order(const std::vector<CullFrame>& frames,
                                                       const std::vector<FrameIdentity>& identities,
                                                       const CaptureTimeReader& capture_time);

// The three lists (of equal length) permuted into capture order.
[[nodiscard]] Ordered capture_order(std::vector<CullFrame> frames, std::vector<FrameIdentity> identities,
                                    std::vector<std::optional<FrameSignals>> signals,
                                    const CaptureTimeReader& capture_time);

}  // namespace folio_harbor::culling_session::order
