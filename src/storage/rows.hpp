#pragma once

// Walking the rows of a prepared statement, and reading a row's columns into fields by
// their types, so each query says only what it selects and where the values go.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "storage/connection.hpp"
#include "storage/storage_error.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage {

// Steps `statement` to its end and calls `on_row(statement)` (a StorageResult) on every
// row; the first error of either stops the walk and is returned.
template <class OnRow>
[[nodiscard]] StorageResult for_each_row(Statement& statement, OnRow&& on_row) {
    for (;;) {
        CORVANE_STORAGE_TRY_ASSIGN(bool has_row, statement.step());
        if (!has_row) return {};
        CORVANE_STORAGE_TRY(on_row(static_cast<const Statement&>(statement)));
    }
}

namespace rows_detail {

template <class T>
inline constexpr bool kUnreadable = false;

template <class Field>
StorageResult read_column(const Statement& statement, int column, Field& out) {
    if constexpr (std::is_same_v<Field, std::string>) {
        CORVANE_STORAGE_TRY_ASSIGN(out, statement.column_text(column));
    } else if constexpr (std::is_same_v<Field, std::optional<std::string>>) {
        CORVANE_STORAGE_TRY_ASSIGN(out, statement.column_optional_text(column));
    } else if constexpr (std::is_same_v<Field, std::int64_t>) {
        CORVANE_STORAGE_TRY_ASSIGN(out, statement.column_int64(column));
    } else if constexpr (std::is_same_v<Field, std::optional<std::int64_t>>) {
        CORVANE_STORAGE_TRY_ASSIGN(out, statement.column_optional_int64(column));
    } else if constexpr (std::is_same_v<Field, double>) {
        CORVANE_STORAGE_TRY_ASSIGN(out, statement.column_double(column));
    } else {
        static_assert(kUnreadable<Field>, "no column reader for this field type");
    }
    return {};
}

}  // namespace rows_detail

// Reads the current row's columns 0, 1, … into `fields` in order, each by its type (text,
// optional text, integer, optional integer, real); stops at the first column that does not read.
template <class... Fields>
[[nodiscard]] StorageResult read_columns(const Statement& statement, Fields&... fields) {
    int column = 0;
    StorageResult result;
    (void)((result = rows_detail::read_column(statement, column++, fields), result.has_value()) && ...);
    return result;
}

// Every row of `statement`, each a Row filled by `read_row(statement, row)`.
template <class Row, class ReadRow>
[[nodiscard]] std::expected<std::vector<Row>, StorageError> collect_rows(Statement& statement, ReadRow&& read_row) {
    std::vector<Row> rows;
    CORVANE_STORAGE_TRY(
        for_each_row(statement, [&](const Statement& current) { return read_row(current, rows.emplace_back()); }));
    return rows;
}

}  // namespace folio_harbor::storage
