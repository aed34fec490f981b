#pragma once

// Face and frame embeddings for the culling benchmarks: random unit vectors and neighbours
// of them at a given distance.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace folio_harbor::bench {

inline std::vector<float> unit_vector(std::mt19937& rng, std::size_t dims) {
    std::normal_distribution<float> n(0, 1);
    std::vector<float> v(dims);
    double norm = 0;
    for (auto& x : v) x = n(rng), norm += static_cast<double>(x) * x;
    for (auto& x : v) x = static_cast<float>(x / std::sqrt(norm));
    return v;
}

// v + noise of about `spread` in Euclidean length.
inline std::vector<float> near(const std::vector<float>& v, double spread, std::mt19937& rng) {
    std::normal_distribution<float> n(0, static_cast<float>(spread / std::sqrt(static_cast<double>(v.size()))));
    std::vector<float> out = v;
    for (auto& x : out) x += n(rng);
    return out;
}

}  // namespace folio_harbor::bench
