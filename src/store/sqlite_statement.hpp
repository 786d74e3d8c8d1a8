#pragma once
// RAII wrappers around the SQLite C interface: one compiled statement, its parameter binding and
// row stepping, and the texts of every store failure. Used only by SQLiteStore, under its locks.

#include "core/errors.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace ambertide::detail {

// A parameter map is a JSON object; its keys iterate in ascending order, as binding requires.
using SqlParams = nlohmann::json;
// Column name to value; a NULL column has no entry.
using SqlRow = std::map<std::string, nlohmann::json>;

namespace messages {
ShowError openFailed(const std::string& path);
ShowError batchFailed(const char* sqliteMessage);
ShowError closed();
ShowError prepareFailed(const char* sqliteMessage, const std::string& sql);
ShowError stepFailed(sqlite3* db);
ShowError bindNotFound(const std::string& name);
ShowError bindAmbiguous(const std::string& name);
ShowError bindUnsupported(const std::string& name);
} // namespace messages

// Runs a batch without parameters.
void execBatch(sqlite3* db, const std::string& sql);

class Statement {
public:
    // Compiles the first statement of the text; a null connection means the store is closed.
    Statement(sqlite3* connection, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Named "@" or ":" parameters first, else by position among anonymous ones.
    void bind(const SqlParams& params);
    // SQLite's result code of one step.
    int step();
    // Steps to the next row: false once the rows are done; fails with the step error, so a
    // failed listing never reads as a short one.
    bool next();
    SqlRow row() const;
    // One column of the current row; absent when NULL.
    std::optional<nlohmann::json> column(int index) const;

private:
    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
};

} // namespace ambertide::detail
