/*
 * Compares the entries of a database's sqlite_master with a reference schema and refuses the first
 * that does not match. The reference is built once per process by running the migrations on an
 * in-memory database, with a few older table forms added. Both sides go through the same tokenizer
 * and are compared as normalized text: tables part by part, indexes whole. Schemas that passed are
 * remembered as raw text, and a later file with the same text skips the comparison. The reference
 * and that memory are shared by all callers in the process.
 */
#include "storage/schema_check.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/migration.hpp"
#include "storage/rows.hpp"
#include "storage/sql_scripts.hpp"
#include "storage/storage_try.hpp"
#include "text/ascii_case.hpp"

namespace folio_harbor::storage {

namespace {

// Forms of tables this program reads but no longer creates, and SQLite's own statistics
// tables, which a file may carry after an ANALYZE.
constexpr std::string_view kEarlierForms[] = {
    // A recovery slot written before slots recorded the project's save generation.
    "CREATE TABLE recovery_context (id INTEGER PRIMARY KEY, project_path TEXT, project_name TEXT)",
    "CREATE TABLE sqlite_stat1(tbl,idx,stat)",
    "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)",
};

// Bytes from 0x80 up count as word bytes, so a UTF-8 name stays one token; the cast is needed
// because char may be signed. A number such as 1.5 becomes three tokens, on both sides alike.
bool is_word_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           byte >= 0x80;
}

// The length of a quoted token starting at `start` (doubled closing quotes stay inside),
// up to the end of the text when it is never closed.
std::size_t quoted_length(std::string_view sql, std::size_t start, char close) {
    std::size_t at = start + 1;
    while (at < sql.size()) {
        if (sql[at] == close) {
            // A doubled quote is an escaped one and does not end the token: 'it''s' gives 7, not
            // 4. Brackets have no such escape, so the first ] closes.
            if (close != ']' && at + 1 < sql.size() && sql[at + 1] == close) {
                at += 2;
                continue;
            }
            return at + 1 - start;
        }
        ++at;
    }
    return sql.size() - start;
}

// The statement as tokens: comments and white space dropped, unquoted words in lower case,
// quoted names and literals exactly as written.
std::vector<std::string> tokens_of(std::string_view sql) {
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at < sql.size()) {
        const char c = sql[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++at;
        } else if (sql.substr(at, 2) == "--") {
            const std::size_t end = sql.find('\n', at);
            at = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(at, 2) == "/*") {
            const std::size_t end = sql.find("*/", at + 2);
            at = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const std::size_t length = quoted_length(sql, at, c == '[' ? ']' : c);
            tokens.emplace_back(sql.substr(at, length));
            at += length;
        } else if ((c == 'x' || c == 'X') && at + 1 < sql.size() && sql[at + 1] == '\'') {
            // Blob literals are tested before words, since the word branch would take the x as a
            // token of its own. Only the prefix is brought to one case, so x'ab' and x'AB' still
            // differ.
            const std::size_t length = 1 + quoted_length(sql, at + 1, '\'');
            std::string blob(sql.substr(at, length));
            blob[0] = 'x';
            tokens.push_back(std::move(blob));
            at += length;
        } else if (is_word_byte(c)) {
            std::string word;
            while (at < sql.size() && is_word_byte(sql[at])) word.push_back(text::to_ascii_lower(sql[at++]));
            tokens.push_back(std::move(word));
        } else {
            tokens.emplace_back(1, c);
            ++at;
        }
    }
    return tokens;
}

std::string joined(const std::vector<std::string>& tokens, std::size_t begin, std::size_t end) {
    std::string text;
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) text.push_back(' ');
        text += tokens[i];
    }
    return text;
}

std::string normalized(std::string_view sql) {
    const std::vector<std::string> tokens = tokens_of(sql);
    return joined(tokens, 0, tokens.size());
}

// A CREATE TABLE statement: what stands before its list, the column definitions and table
// constraints of the list, and what follows it.
struct TableForm {
    std::string head;
    std::vector<std::string> parts;
    std::string tail;
};

// Splits only at commas directly inside the outer list. "CREATE TABLE t (a INT, b INT CHECK (b IN
// (1, 2)))" gives the head "create table t", the parts "a int" and "b int check ( b in ( 1 , 2 )
// )", and an empty tail; the comma between 1 and 2 stands at depth 3. Text without a parenthesis
// ends up wholly in the head.
TableForm table_form(std::string_view sql) {
    const std::vector<std::string> tokens = tokens_of(sql);
    TableForm form;
    std::size_t open = 0;
    while (open < tokens.size() && tokens[open] != "(") ++open;
    form.head = joined(tokens, 0, open);
    if (open == tokens.size()) return form;
    int depth = 0;
    std::size_t part_start = open + 1;
    std::size_t at = open;
    for (; at < tokens.size(); ++at) {
        const std::string& token = tokens[at];
        if (token == "(") {
            ++depth;
        } else if (token == ")") {
            if (--depth == 0) {
                form.parts.push_back(joined(tokens, part_start, at));
                break;
            }
        } else if (token == "," && depth == 1) {
            form.parts.push_back(joined(tokens, part_start, at));
            part_start = at + 1;
        }
    }
    // The marker can never equal a real tail: joined would put spaces around the parentheses. A
    // list that is never closed therefore matches no known table.
    form.tail = at < tokens.size() ? joined(tokens, at + 1, tokens.size()) : "(unclosed)";
    return form;
}

struct KnownTable {
    std::string head;
    std::string tail;
    std::set<std::string> parts;  // of every known form
};

struct KnownIndex {
    std::string table;
    std::string statement;  // tokens joined; empty for the indexes of constraints
};

struct KnownSchema {
    std::map<std::string, KnownTable> tables;   // by name in lower case
    std::map<std::string, KnownIndex> indexes;  // by name in lower case
};

// A row of sqlite_master; sql is NULL for the indexes SQLite makes itself for UNIQUE and PRIMARY
// KEY constraints.
struct SchemaEntry {
    std::string type;
    std::string name;
    std::string table;
    std::optional<std::string> sql;
};

std::expected<std::vector<SchemaEntry>, StorageError> read_entries(Connection& connection) {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                               connection.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master"));
    return collect_rows<SchemaEntry>(statement, [](const Statement& current, SchemaEntry& entry) {
        return read_columns(current, entry.type, entry.name, entry.table, entry.sql);
    });
}

// Adds one form of a table to what is known of it. Parts of several forms gather in one set, but
// head and tail are overwritten by the form added last, so all forms of a table must agree in
// these two.
void add_table_form(KnownSchema& known, const std::string& name, std::string_view sql) {
    TableForm form = table_form(sql);
    KnownTable& table = known.tables[text::to_ascii_lower(name)];
    table.head = std::move(form.head);
    table.tail = std::move(form.tail);
    table.parts.insert(form.parts.begin(), form.parts.end());
}

// The schema this program creates, taken from a new database in memory that received it
// the way every project file does, and the earlier forms.
std::expected<KnownSchema, StorageError> build_known_schema() {
    CORVANE_STORAGE_TRY_ASSIGN(Connection connection, Connection::open(":memory:", OpenMode::ReadWriteCreate));
    CORVANE_STORAGE_TRY(connection.execute_batch("PRAGMA foreign_keys = ON"));
    CORVANE_STORAGE_TRY(MigrationRunner::run(connection));
    CORVANE_STORAGE_TRY(connection.execute_batch(sql_scripts::recovery_context()));
    CORVANE_STORAGE_TRY_ASSIGN(std::vector<SchemaEntry> entries, read_entries(connection));
    KnownSchema known;
    for (const SchemaEntry& entry : entries) {
        if (entry.type == "table" && entry.sql) {
            add_table_form(known, entry.name, *entry.sql);
        } else if (entry.type == "index") {
            known.indexes[text::to_ascii_lower(entry.name)] = {text::to_ascii_lower(entry.table),
                                                               entry.sql ? normalized(*entry.sql) : ""};
        }
    }
    for (std::string_view sql : kEarlierForms) {
        const std::vector<std::string> tokens = tokens_of(sql);
        // The tokens of each form above begin with create, table and the name, so the name is at
        // index 2.
        add_table_form(known, tokens.at(2), sql);
    }
    return known;
}

// Built on the first call, which the language makes once-only even with several threads. A failed
// build is kept as well, and every later check then returns that error.
const std::expected<KnownSchema, StorageError>& known_schema() {
    static const std::expected<KnownSchema, StorageError> known = build_known_schema();
    return known;
}

// The entries as one text, every field closed by a NUL byte (which no field holds).
std::string schema_text(const std::vector<SchemaEntry>& entries) {
    std::string text;
    for (const SchemaEntry& entry : entries) {
        for (const std::string* field : {&entry.type, &entry.name, &entry.table}) text.append(*field).push_back('\0');
        // The leading letter keeps a NULL sql apart from an empty one.
        text.append(entry.sql ? "s" + *entry.sql : "n").push_back('\0');
    }
    return text;
}

// The schema texts accepted so far, a few at most (the first ones kept).
class AcceptedSchemas {
public:
    [[nodiscard]] bool contains(const std::string& text) const {
        std::lock_guard lock(mutex_);
        return texts_.contains(text);
    }
    void add(std::string text) {
        std::lock_guard lock(mutex_);
        // Once full, further schemas are simply compared in full each time; nothing is evicted.
        if (texts_.size() < kMostKept) texts_.insert(std::move(text));
    }

private:
    static constexpr std::size_t kMostKept = 8;
    mutable std::mutex mutex_;
    std::set<std::string> texts_;
};

AcceptedSchemas& accepted_schemas() {
    static AcceptedSchemas accepted;
    return accepted;
}

StorageError refusal(std::string detail) { return StorageError::invalid_database(std::move(detail)); }

StorageResult check_table(const KnownSchema& known, const SchemaEntry& entry) {
    const auto found = known.tables.find(text::to_ascii_lower(entry.name));
    if (found == known.tables.end()) {
        return std::unexpected(refusal("the project file holds a table this program does not create: " + entry.name));
    }
    const KnownTable& table = found->second;
    const TableForm form = table_form(entry.sql.value_or(""));
    // The head and tail must be equal, while the list need only be a subset of the known parts.
    // With the parts a, b and c known, a table listing c, a passes, but a changed b or an added d
    // fails. A missing sql gives an empty head and so fails too.
    bool same = form.head == table.head && form.tail == table.tail;
    for (const std::string& part : form.parts) same = same && table.parts.contains(part);
    if (!same) {
        return std::unexpected(
            refusal("the table " + entry.name + " in the project file is not defined as this program defines it"));
    }
    return {};
}

StorageResult check_index(const KnownSchema& known, const SchemaEntry& entry) {
    const auto found = known.indexes.find(text::to_ascii_lower(entry.name));
    if (found == known.indexes.end()) {
        return std::unexpected(refusal("the project file holds an index this program does not create: " + entry.name));
    }
    // Unlike a table, an index must match as a whole, since the order of its columns matters. A
    // missing sql becomes empty text, which equals only the entry of a constraint's own index.
    const std::string statement = entry.sql ? normalized(*entry.sql) : std::string();
    if (found->second.table != text::to_ascii_lower(entry.table) || found->second.statement != statement) {
        return std::unexpected(
            refusal("the index " + entry.name + " in the project file is not defined as this program defines it"));
    }
    return {};
}

}  // namespace

StorageResult check_schema(Connection& connection) {
    const auto& known = known_schema();
    if (!known) return std::unexpected(known.error());
    CORVANE_STORAGE_TRY_ASSIGN(std::vector<SchemaEntry> entries, read_entries(connection));
    // Most files carry one of a few schemas: one already accepted is not taken apart again.
    const std::string text = schema_text(entries);
    if (accepted_schemas().contains(text)) return {};
    for (const SchemaEntry& entry : entries) {
        if (entry.type == "table") {
            CORVANE_STORAGE_TRY(check_table(*known, entry));
        } else if (entry.type == "index") {
            CORVANE_STORAGE_TRY(check_index(*known, entry));
        } else {
            return std::unexpected(
                refusal("the project file holds a " + entry.type + " this program does not create: " + entry.name));
        }
    }
    // Reached only when every entry has passed, so a refused schema is never remembered.
    accepted_schemas().add(text);
    return {};
}

}  // namespace folio_harbor::storage
