#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace {

const QByteArray ActivateRequest = "activate\n";
const QByteArray ActivateAnswer = "ok\n";
constexpr int ConnectWaitMs = 3000;
// A running window answers from its event loop, which may still be starting or busy with an
// operation; the lock says it lives, so its answer is worth waiting for.
constexpr int AnswerWaitMs = 60000;

} // namespace

TSingleInstance::TSingleInstance(const QString& DataFolder) {
    const QString folder = QDir(DataFolder).absolutePath();
    FLockPath = QDir(folder).filePath(QStringLiteral("talvora-zevo.lock"));
    // Socket names are short; the folder and the user make them unique.
    const QByteArray key = QCryptographicHash::hash((folder + QLatin1Char(':') + QString::number(::getuid())).toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(16);
    FServerName = QStringLiteral("talvora-zevo-") + QString::fromLatin1(key);
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Claim() {
    FLock = std::make_unique<QLockFile>(FLockPath);
    // A lock left by a process that has died is taken over.
    FLock->setStaleLockTime(0);
    if (!FLock->tryLock(0)) {
        FLock.reset();
        FRaised = AskRunning();
        return false;
    }
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket left behind belongs to no running window.
    QLocalServer::removeServer(FServerName);
    FServer->listen(FServerName);
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = FServer->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->readAll().startsWith(ActivateRequest.trimmed()))
                    return;
                if (OnActivate)
                    OnActivate();
                peer->write(ActivateAnswer);
                peer->flush();
            });
        }
    });
    return true;
}

bool TSingleInstance::AskRunning() {
    QLocalSocket socket;
    socket.connectToServer(FServerName);
    if (!socket.waitForConnected(ConnectWaitMs))
        return false;
    socket.write(ActivateRequest);
    if (!socket.waitForBytesWritten(ConnectWaitMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(AnswerWaitMs))
        answer += socket.readAll();
    return answer == ActivateAnswer;
}
