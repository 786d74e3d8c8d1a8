#pragma once
// One window per data directory: a later start asks the running one, through a local socket
// only this user can reach, to raise its window. Main thread only.

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace ambertide {

class SingleInstance : public QObject {
public:
    // `key` names the show, for example its data directory.
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);

    // The socket's full path, in the user's runtime directory.
    const QString& socketPath() const { return path; }
    // True when a running window answered and was asked to come forward.
    bool raiseRunning() const;
    // Serves later starts: each one that asks calls `raise`. False when the socket could not
    // be made.
    bool listen(std::function<void()> raise);

private:
    QString path;
    QLocalServer* server = nullptr;
};

} // namespace ambertide
