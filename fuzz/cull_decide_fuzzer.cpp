// Reads arbitrary bytes as a list of measured frames and runs the decision code over them under
// each strictness: it never crashes, gives one verdict and one hint list per frame, keeps
// needs-edit off rejects and the best of a series at rank 0, and the learning works over lists
// of other lengths without reading past an end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "culling_engine/decide.hpp"
#include "culling_engine/hints.hpp"
#include "culling_engine/learn.hpp"
#include "culling_engine/signals.hpp"
#include "culling_engine/thresholds.hpp"
#include "json/record.hpp"

namespace ce = folio_harbor::culling_engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200'000) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto frames = folio_harbor::json::read_from_text<std::vector<ce::signals::FrameSignals>>(text);
    if (!frames || frames->size() > 64) return 0;
    const std::size_t n = frames->size();
    for (auto strictness : {ce::thresholds::Strictness::strict, ce::thresholds::Strictness::balanced,
                            ce::thresholds::Strictness::lenient}) {
        const auto t = ce::thresholds::Thresholds::make(strictness, size % 2 ? 0.2 : 0.4)
                           .with_learned({static_cast<std::int8_t>(size % 5 - 2), 1, -1});
        const auto verdicts = ce::decide::decide(*frames, t);
        if (verdicts.size() != n) __builtin_trap();
        for (const auto& v : verdicts) {
            if (v.level == ce::decide::Level::reject && v.needs_edit) __builtin_trap();
            if (v.series_best && (v.rank != 0 || v.level == ce::decide::Level::reject)) __builtin_trap();
            if (v.rank >= v.series_size || v.tier > 5) __builtin_trap();
        }
        if (ce::hints::eye_hints(*frames, verdicts, t).size() != n) __builtin_trap();

        // Marks, flags and verdicts of other lengths, drawn from the input bytes.
        std::vector<ce::learn::Mark> marks;
        std::vector<bool> reviewed;
        for (std::size_t i = 0; i < n + 2 && i < size; ++i) {
            const std::uint8_t b = data[size - 1 - i];
            marks.push_back(b % 4 == 3 ? std::nullopt : std::optional(static_cast<ce::decide::Level>(b % 4)));
            if (i % 2 == 0) reviewed.push_back(b & 8);
        }
        const std::vector<ce::decide::Verdict> fewer(verdicts.begin(),
                                                     verdicts.begin() + static_cast<std::ptrdiff_t>(n / 2));
        const auto examples = ce::learn::examples(*frames, verdicts, marks);
        if (examples.size() > n) __builtin_trap();
        (void)ce::learn::examples(*frames, fewer, marks);
        (void)ce::learn::examples_reviewed(verdicts, marks, reviewed);
        const auto model = ce::learn::Model::fit(examples, t);
        if (ce::learn::candidates(fewer, marks, model, t).size() != std::min(fewer.size(), marks.size()))
            __builtin_trap();
        (void)ce::learn::vote(verdicts, marks, t);
        if (ce::hints::eye_hints(*frames, fewer, t).size() != n) __builtin_trap();
    }
    return 0;
}
