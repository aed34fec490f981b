#pragma once

// Carrying a StorageError up from a std::expected without monadic helpers.

#include <expected>
#include <utility>

// Returns the error of `expression` (an expected) from the enclosing function.
#define CORVANE_STORAGE_TRY(expression)                                     \
    do {                                                                    \
        auto&& corvane_try_result_ = (expression);                          \
        if (!corvane_try_result_) {                                         \
            return std::unexpected(std::move(corvane_try_result_.error())); \
        }                                                                   \
    } while (false)

#define CORVANE_STORAGE_CONCAT_INNER(a, b) a##b
#define CORVANE_STORAGE_CONCAT(a, b) CORVANE_STORAGE_CONCAT_INNER(a, b)

// Declares `variable` with the value of `expression` (an expected), or returns its error.
#define CORVANE_STORAGE_TRY_ASSIGN(variable, expression) \
    CORVANE_STORAGE_TRY_ASSIGN_IMPL(CORVANE_STORAGE_CONCAT(corvane_try_, __LINE__), variable, expression)
#define CORVANE_STORAGE_TRY_ASSIGN_IMPL(temporary, variable, expression)  \
    auto temporary = (expression);                                        \
    if (!temporary) return std::unexpected(std::move(temporary.error())); \
    variable = std::move(*temporary)
