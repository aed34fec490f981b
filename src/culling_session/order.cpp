/*
 * Works out a shoot's capture order and returns the frames, identities and signals permuted alike.
 * capture_order sorts by the stored times when each frame has one, with the name as tie-break, and
 * otherwise hands over to numbering_order. That one splits names into prefix and counter, sorts
 * each prefix group by counter, rotates it to a likely start and then sorts the groups by the time
 * read there. Both paths yield a list of indices, so the three input lists must run parallel:
 * index i means the same photo in all of them.
 */
#include "culling_session/order.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <map>
#include <string>

#include "text/unicode_case.hpp"

namespace folio_harbor::culling_session::order {

namespace {

struct Parsed {
    std::string prefix;
    std::uint32_t digits = 0;
    std::uint64_t counter = 0;
};

// Splits the digits off the end of the stem: IMG_0042.CR3 gives the prefix img_, digits 4 and
// counter 42. At most nine digits are taken and earlier ones stay in the prefix; a stem that ends
// in none gets counter 0.
Parsed parse_name(const std::string& name) {
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::size_t run = 0;
    while (run < stem.size() && run < 9) {
        const char c = stem[stem.size() - 1 - run];
        if (c < '0' || c > '9') break;
        ++run;
    }
    Parsed parsed;
    parsed.digits = static_cast<std::uint32_t>(run);
    for (std::size_t i = stem.size() - run; i < stem.size(); ++i)
        parsed.counter = parsed.counter * 10 + (stem[i] - '0');
    parsed.prefix = text::to_lower_full(stem.substr(0, stem.size() - run));
    return parsed;
}

// strong_order ranks NaN and signed zeros too, so this stays a strict weak order, which
// stable_sort requires; a plain < would not with a NaN.
bool time_less(double a, double b) { return std::strong_order(a, b) < 0; }

struct Group {
    std::uint32_t width = 0;
    std::vector<std::pair<std::uint64_t, std::size_t>> entries;
};

struct GroupResult {
    std::optional<double> start;
    std::vector<std::size_t> indices;
};

}  // namespace

std::vector<std::size_t> numbering_order(const std::vector<CullFrame>& frames,
                                         const std::vector<FrameIdentity>& identities,
                                         const CaptureTimeReader& capture_time) {
    std::map<std::string, Group> groups;
    for (std::size_t i = 0; i < identities.size(); ++i) {
        Parsed parsed = parse_name(identities[i].name);
        Group& group = groups[parsed.prefix];
        group.width = std::max(group.width, parsed.digits);
        group.entries.emplace_back(parsed.counter, i);
    }
    std::vector<GroupResult> results;
    for (auto& [prefix, group] : groups) {
        auto& entries = group.entries;
        std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return identities[a.second].name < identities[b.second].name;
        });
        const std::size_t n = entries.size();
        std::uint64_t modulus = 1;
        for (std::uint32_t d = 0; d < group.width; ++d) modulus *= 10;
        std::vector<std::pair<std::uint64_t, std::size_t>> gaps;  // size, position
        // The gap across the rollover, from the last counter round to the first. The modulus
        // exceeds every counter in the group, so this cannot underflow. With 0001, 0002, 9998 and
        // 9999 the gaps are 2 at position 0, then 1, 9996 and 1, so 9998 is the first candidate to
        // start from and 0001 the second.
        gaps.emplace_back(modulus - entries[n - 1].first + entries[0].first, 0);
        for (std::size_t k = 1; k < n; ++k) gaps.emplace_back(entries[k].first - entries[k - 1].first, k);
        std::stable_sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first > b.first;
            return a.second < b.second;
        });
        const std::size_t first = gaps[0].second;
        const std::optional<double> first_time = capture_time(frames[entries[first].second]);
        std::size_t chosen = first;
        std::optional<double> start = first_time;
        if (gaps.size() > 1) {
            const std::size_t second = gaps[1].second;
            const std::optional<double> second_time = capture_time(frames[entries[second].second]);
            // The second largest gap wins only with a strictly earlier time, or when the first has
            // no time; equal times keep the largest gap.
            if (second_time && (!first_time || time_less(*second_time, *first_time))) {
                chosen = second;
                start = second_time;
            }
        }
        GroupResult result;
        result.start = start;
        for (std::size_t k = 0; k < n; ++k) result.indices.push_back(entries[(chosen + k) % n].second);
        results.push_back(std::move(result));
    }
    std::stable_sort(results.begin(), results.end(), [](const GroupResult& a, const GroupResult& b) {
        if (a.start && b.start) return time_less(*a.start, *b.start);
        // Groups without a start time go last and keep the map's prefix order among themselves.
        return a.start.has_value() && !b.start.has_value();
    });
    std::vector<std::size_t> order;
    order.reserve(frames.size());
    for (const GroupResult& result : results) order.insert(order.end(), result.indices.begin(), result.indices.end());
    return order;
}

Ordered capture_order(std::vector<CullFrame> frames, std::vector<FrameIdentity> identities,
                      std::vector<std::optional<FrameSignals>> signals, const CaptureTimeReader& capture_time) {
    const bool all_timed = std::all_of(signals.begin(), signals.end(), [](const std::optional<FrameSignals>& s) {
        return s && s->capture_time.has_value();
    });
    std::vector<std::size_t> order;
    if (all_timed) {
        order.resize(frames.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            // all_timed guarantees that both values are there to dereference.
            const double ta = *signals[a]->capture_time;
            const double tb = *signals[b]->capture_time;
            if (const auto c = std::strong_order(ta, tb); c != 0) return c < 0;
            return identities[a].name < identities[b].name;
        });
    } else {
        order = numbering_order(frames, identities, capture_time);
    }
    Ordered out;
    out.frames.reserve(order.size());
    out.identities.reserve(order.size());
    out.signals.reserve(order.size());
    for (const std::size_t i : order) {
        out.frames.push_back(std::move(frames[i]));
        out.identities.push_back(std::move(identities[i]));
        out.signals.push_back(std::move(signals[i]));
    }
    return out;
}

}  // namespace folio_harbor::culling_session::order
