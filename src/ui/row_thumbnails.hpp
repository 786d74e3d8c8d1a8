#pragma once
// The small photo thumbnails of the queue rows, read from disk once per photo off the main
// thread and kept for the rows built later. Main thread only.

#include "ui/background_calls.hpp"

#include <QObject>
#include <QPixmap>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace ambertide {

class ShowOperations;

class RowThumbnails : public QObject {
public:
    // `loaded` is told of each thumbnail as it arrives, to put it on the rows that show it.
    RowThumbnails(ShowOperations& showOperations,
                  std::function<void(const std::string& assetId, const QPixmap&)> loaded,
                  QObject* parent = nullptr);

    // The photo's thumbnail once read; the first ask reads it in the background.
    std::optional<QPixmap> find(const std::string& assetId);
    void stopBackgroundCalls() { calls.requestStop(); }

private:
    ShowOperations& operations;
    std::function<void(const std::string&, const QPixmap&)> onLoaded;
    std::map<std::string, QPixmap> ready;
    std::set<std::string> asked;
    BackgroundCalls calls{this};
};

} // namespace ambertide
