/*
 * Lets a later start find the running window through a local socket whose path both work out from
 * the same key. Call raiseRunning() first and listen() only when it returns false, because
 * listen() removes a socket file that stands in its way. The exchange is one line each way:
 * "raise", then "ok".
 */
#include "ui/single_instance.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace ambertide {

namespace {

const QByteArray RAISE = QByteArrayLiteral("raise\n");
constexpr int ANSWER_MS = 1000;

} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent) {
    // Hashed, because a data directory's path may be longer than a socket path may be.
    const QByteArray digest =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    path = folder + QStringLiteral("/ambertide-") + QString::fromLatin1(digest) +
           QStringLiteral(".socket");
}

// Blocks the caller for up to a second at each of three steps: connecting, writing and waiting for
// the answer.
bool SingleInstance::raiseRunning() const {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(ANSWER_MS)) {
        return false;
    }
    socket.write(RAISE);
    if (!socket.waitForBytesWritten(ANSWER_MS)) {
        return false;
    }
    // The running window answers once it has taken the request.
    return socket.waitForReadyRead(ANSWER_MS) && socket.readAll().startsWith("ok");
}

bool SingleInstance::listen(std::function<void()> raise) {
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        // A socket left behind by a window that crashed: nobody answered on it.
        QLocalServer::removeServer(path);
        if (!server->listen(path)) {
            return false;
        }
    }
    connect(server, &QLocalServer::newConnection, this, [this, raise] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, peer, [peer, raise] {
                // The request may arrive in pieces: "raise" without its line end is waited on,
                // while more than 6 bytes without one end the connection.
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > RAISE.size()) {
                        peer->abort();
                    }
                    return;
                }
                // Any other line is closed without an answer, so the asking side gets false.
                if (peer->readLine(RAISE.size() + 1) == RAISE) {
                    raise();
                    peer->write("ok\n");
                }
                // Closing waits for the pending answer to be written; disconnected then deletes
                // the peer.
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}

} // namespace ambertide
