// The show's message templates and its whole history, beside the queue's own statements.

#include "store/row_mapping.hpp"
#include "store/sqlite_store.hpp"

namespace ambertide {

using nlohmann::json;

// The table itself is the marker: examples are written only along with its creation. An operator
// who has emptied the list therefore does not get them back at the next start.
void SQLiteStore::ensureTemplates() {
    const auto existing = scalar(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'message_templates'",
        json::object());
    if (existing && existing->is_number_integer() && existing->get<std::int64_t>() > 0) {
        return;
    }
    detail::execBatch(_db.get(), "CREATE TABLE message_templates (\n"
                                 "  position INTEGER PRIMARY KEY,\n"
                                 "  text TEXT NOT NULL\n"
                                 ")");
    std::int64_t position = 0;
    for (const char* text : {"Happy birthday ____!", "Welcome to table ____"}) {
        run("INSERT INTO message_templates(position, text) VALUES(@p, @t)",
            {{"p", position++}, {"t", text}});
    }
}

std::vector<std::string> SQLiteStore::listTemplates() {
    std::lock_guard guard(lock);
    std::vector<std::string> texts;
    for (const auto& row :
         rows("SELECT text FROM message_templates ORDER BY position", json::object())) {
        if (auto text = row.find("text"); text != row.end() && text->second.is_string()) {
            texts.push_back(text->second.get<std::string>());
        }
    }
    return texts;
}

// The new list replaces the old one whole, and its order becomes the positions 0, 1, 2 and so on.
// An empty list leaves the table empty.
void SQLiteStore::replaceTemplates(const std::vector<std::string>& texts) {
    std::lock_guard guard(lock);
    detail::Transaction write(_db.get());
    // The old rows must go first: position is the primary key, and the new rows start again at 0.
    run("DELETE FROM message_templates", json::object());
    std::int64_t position = 0;
    for (const std::string& text : texts) {
        run("INSERT INTO message_templates(position, text) VALUES(@p, @t)",
            {{"p", position++}, {"t", text}});
    }
    // Committing comes last, after the final insert, so a failure halfway does not leave a
    // shortened list.
    write.commit();
}

std::vector<QueueItem> SQLiteStore::listAllQueueItems() {
    std::lock_guard guard(lock);
    std::vector<QueueItem> items;
    // Items with the same created_at fall back to rowid, which keeps their order stable between
    // calls.
    for (const auto& row :
         rows("SELECT * FROM queue_items ORDER BY created_at ASC, rowid ASC", json::object())) {
        // A row that yields no item is left out and does not fail the whole listing.
        if (auto item = detail::queueItemFromRow(row)) {
            items.push_back(std::move(*item));
        }
    }
    return items;
}

} // namespace ambertide
