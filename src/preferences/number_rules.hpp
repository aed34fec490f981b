#pragma once

// Normalisation of numeric settings, written as tables of data: each section lists its numeric
// fields with the rule that brings each into range, and `apply_number_rules` runs a table.

#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>

namespace folio_harbor::preferences {

enum class NumberRuleKind {
    // Clamped to low..high.
    Clamp,
    // Clamped to low..high, then rounded to one decimal (halves away from zero; -0.0 is 0.0).
    ClampToTenths,
    // Exactly one of `allowed`, else `fallback`.
    OneOf,
};

// One field of a section. For floating-point fields a value that is not finite becomes
// `fallback` before the rule is applied.
template <class Section, class Number>
struct NumberRule {
    Number Section::*member;
    NumberRuleKind kind;
    Number low{};
    Number high{};
    std::span<const Number> allowed{};
    Number fallback{};
};

template <class Section, class Number>
constexpr NumberRule<Section, Number> clamp_rule(Number Section::*member, Number low, Number high,
                                                 Number fallback = Number{}) {
    return {member, NumberRuleKind::Clamp, low, high, {}, fallback};
}

template <class Section, class Number>
constexpr NumberRule<Section, Number> tenths_rule(Number Section::*member, Number low, Number high, Number fallback) {
    return {member, NumberRuleKind::ClampToTenths, low, high, {}, fallback};
}

template <class Section, class Number>
constexpr NumberRule<Section, Number> one_of_rule(Number Section::*member, std::span<const Number> allowed,
                                                  Number fallback) {
    return {member, NumberRuleKind::OneOf, {}, {}, allowed, fallback};
}

// Rounds to one decimal: times ten, to the nearest whole number with halves away from zero,
// divided by ten; a negative zero becomes 0.0.
inline double round_to_tenths(double value) {
    const double rounded = std::round(value * 10.0) / 10.0;
    return rounded == 0.0 ? 0.0 : rounded;
}

template <class Number>
Number apply_number_rule(Number value, NumberRuleKind kind, Number low, Number high, std::span<const Number> allowed,
                         Number fallback) {
    if constexpr (std::is_floating_point_v<Number>) {
        if (!std::isfinite(value)) value = fallback;
    }
    switch (kind) {
        case NumberRuleKind::Clamp: return value < low ? low : (value > high ? high : value);
        case NumberRuleKind::ClampToTenths: {
            const Number clamped = value < low ? low : (value > high ? high : value);
            if constexpr (std::is_floating_point_v<Number>) {
                return static_cast<Number>(round_to_tenths(static_cast<double>(clamped)));
            } else {
                return clamped;
            }
        }
        case NumberRuleKind::OneOf:
            for (const Number candidate : allowed) {
                if (candidate == value) return value;
            }
            return fallback;
    }
    return value;
}

template <class Section, class Number>
void apply_number_rules(Section& section, std::span<const NumberRule<Section, Number>> rules) {
    for (const auto& rule : rules) {
        Number& value = section.*rule.member;
        value = apply_number_rule(value, rule.kind, rule.low, rule.high, rule.allowed, rule.fallback);
    }
}

}  // namespace folio_harbor::preferences
