/*
 * Wraps the SQLite C interface in objects that release what they hold and turn error codes into
 * ShowError exceptions. A query is compiled by the Statement constructor, filled by bind and
 * advanced by step or next; row and column read only the row the last step reached. Values travel
 * as JSON in both directions: bindValue picks the SQLite type from the JSON type, and column maps
 * it back, with NULL as an absent value. A Transaction brackets several such statements on the
 * same connection.
 */
#include "store/sqlite_statement.hpp"

#include <cstdint>
#include <limits>
#include <vector>

namespace ambertide::detail {

using nlohmann::json;

namespace messages {

ShowError openFailed(const std::string& path) {
    return ShowError::internalError("Could not open SQLite database at " + path);
}
// sqlite3_exec may fail without setting a message, so null is accepted here.
ShowError batchFailed(const char* sqliteMessage) {
    return ShowError::internalError(std::string("SQLite: ") +
                                    (sqliteMessage ? sqliteMessage : "unknown SQLite error"));
}
ShowError closed() {
    return ShowError::internalError("SQLite store is closed");
}
ShowError prepareFailed(const char* sqliteMessage, const std::string& sql) {
    return ShowError::internalError(std::string("SQLite prepare: ") +
                                    (sqliteMessage ? sqliteMessage : "unknown") + " [" + sql + "]");
}
// Reads the connection's latest error, so it must be built before another call on that connection
// replaces the text.
ShowError stepFailed(sqlite3* db) {
    return ShowError::internalError(std::string("SQLite step: ") +
                                    (db ? sqlite3_errmsg(db) : "unknown"));
}
ShowError bindNotFound(const std::string& name) {
    return ShowError::internalError("SQLite bind: parameter " + name + " not found in statement");
}
ShowError bindAmbiguous(const std::string& name) {
    return ShowError::internalError("SQLite bind: parameter " + name +
                                    " not found and positional binding is ambiguous");
}
ShowError bindUnsupported(const std::string& name) {
    return ShowError::internalError("SQLite bind: unsupported type for key " + name);
}

} // namespace messages

void execBatch(sqlite3* db, const std::string& sql) {
    if (db == nullptr) {
        throw messages::closed();
    }
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The text is copied into the exception first, because SQLite allocated it and it has to
        // be freed before the throw.
        ShowError failure = messages::batchFailed(error);
        sqlite3_free(error);
        throw failure;
    }
}

DatabaseHandle openDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    // FULLMUTEX lets several threads use this one connection; SQLite serialises their calls.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int result = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // SQLite hands back a handle to close even when opening fails.
    DatabaseHandle handle(db);
    if (result != SQLITE_OK) {
        throw messages::openFailed(path);
    }
    return handle;
}

Transaction::Transaction(sqlite3* connection) : db(connection) {
    execBatch(db, "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    // A failure SQLite answers by rolling back itself leaves no transaction to end.
    if (!committed && sqlite3_get_autocommit(db) == 0) {
        // Calls SQLite directly, not through execBatch: an exception leaving a destructor would
        // end the program.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    // The flag is set only after COMMIT succeeds. If it throws, the destructor still rolls back a
    // transaction left open.
    execBatch(db, "COMMIT");
    committed = true;
}

Statement::Statement(sqlite3* connection, const std::string& sql) : db(connection) {
    if (db == nullptr) {
        throw messages::closed();
    }
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        // A constructor that throws never runs its destructor, so the statement is finalised here,
        // after the error text has been taken from the connection.
        ShowError failure = messages::prepareFailed(sqlite3_errmsg(db), sql);
        sqlite3_finalize(stmt);
        throw failure;
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt);
}

namespace {

// Binds one JSON value at a 1-based index and returns SQLite's result code.
int bindValue(sqlite3_stmt* stmt, int index, const json& value, const std::string& name) {
    switch (value.type()) {
    case json::value_t::null:
        return sqlite3_bind_null(stmt, index);
    case json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        // The explicit size keeps text with embedded zero bytes whole, and SQLITE_TRANSIENT makes
        // SQLite copy it, so the JSON need not outlive the call.
        return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    case json::value_t::number_integer:
        return sqlite3_bind_int64(stmt, index, value.get<std::int64_t>());
    case json::value_t::number_unsigned: {
        auto unsignedValue = value.get<std::uint64_t>();
        // SQLite integers are signed 64-bit: 9223372036854775807 still fits, one more is refused
        // instead of turning negative.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw messages::bindUnsupported(name);
        }
        return sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(unsignedValue));
    }
    case json::value_t::number_float:
        return sqlite3_bind_double(stmt, index, value.get<double>());
    case json::value_t::boolean:
        // SQLite has no boolean type, so true is read back as the integer 1.
        return sqlite3_bind_int(stmt, index, value.get<bool>() ? 1 : 0);
    case json::value_t::binary: {
        const auto& bytes = value.get_binary();
        return sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    // Arrays and objects end here; callers encode them as text first.
    default:
        throw messages::bindUnsupported(name);
    }
}

} // namespace

void Statement::bind(const SqlParams& params) {
    // Reset comes first, as SQLite refuses to bind a statement that is mid-run. Clearing then
    // makes a parameter with no key in the map NULL, not its earlier value.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!params.is_object()) {
        return;
    }
    int position = 0;
    for (auto it = params.begin(); it != params.end(); ++it, ++position) {
        const std::string& name = it.key();
        int index = sqlite3_bind_parameter_index(stmt, ("@" + name).c_str());
        if (index == 0) {
            index = sqlite3_bind_parameter_index(stmt, (":" + name).c_str());
        }
        if (index == 0) {
            // For a plain "?" SQLite reports no name. A name at this position means the statement
            // wants a named parameter that this key does not match.
            const char* positional = sqlite3_bind_parameter_name(stmt, position + 1);
            if (positional != nullptr && std::string(positional) != "?") {
                throw messages::bindNotFound(name);
            }
            // Position is trusted only when the counts agree. With one "?" and {"v": 5}, "v"
            // matches no name, position is 0, both counts are 1, and 5 goes to index 1.
            if (static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt)) != params.size()) {
                throw messages::bindAmbiguous(name);
            }
            index = position + 1;
        }
        bindValue(stmt, index, it.value(), name);
    }
}

int Statement::step() {
    return sqlite3_step(stmt);
}

bool Statement::next() {
    switch (step()) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        throw messages::stepFailed(db);
    }
}

std::optional<json> Statement::column(int index) const {
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        return json(static_cast<std::int64_t>(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT:
        return json(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT: {
        // The text is fetched before its size, since fetching may convert the encoding and change
        // the byte count.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, index));
        return json(std::string(text, size));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, index));
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, index));
        std::vector<std::uint8_t> bytes;
        // SQLite returns a null pointer for a blob of zero length; it becomes empty binary,
        // distinct from an absent NULL.
        if (data != nullptr) {
            bytes.assign(data, data + size);
        }
        return json::binary(std::move(bytes));
    }
    default:
        return std::nullopt;
    }
}

SqlRow Statement::row() const {
    SqlRow row;
    int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i) {
        if (auto value = column(i)) {
            const char* name = sqlite3_column_name(stmt, i);
            // Columns sharing a name share one entry, so the last non-NULL one wins; joins need
            // aliases.
            row[name ? name : ""] = std::move(*value);
        }
    }
    return row;
}

} // namespace ambertide::detail
