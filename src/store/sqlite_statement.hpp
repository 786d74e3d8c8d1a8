#pragma once
// RAII wrappers around the SQLite C interface: the connection, a transaction, one compiled
// statement with its parameter binding and row stepping, and the texts of every store failure.
// Used only by SQLiteStore, under its locks.

#include "core/errors.hpp"

#include <map>
#include <memory>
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

struct CloseDatabase {
    // Deferred: SQLite closes once statements still running elsewhere are finalised.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

// Opens or creates the file, one connection in serialized threading mode.
DatabaseHandle openDatabase(const std::string& path);

// The statements of one write land together or not at all: rolled back unless committed.
class Transaction {
public:
    // Takes the write lock at once, so the statements never wait for it half way.
    explicit Transaction(sqlite3* connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    sqlite3* db;
    bool committed = false;
};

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
