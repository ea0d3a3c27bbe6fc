#include "window_server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace rivarad {

namespace {

using namespace std::chrono_literals;

// What a start sends first, so that nothing else on the socket is taken for arguments.
const char* const kGreeting = "rivarad-window 1";
// More than any command line of the window needs.
constexpr quint32 kMostBytes = 64 * 1024;
// How long a later start may take to send its arguments once connected.
constexpr int kSendMs = 5000;
constexpr char kTaken = '1';
constexpr char kRefused = '0';

// A directory only this user may enter: owned by the user, no rights for anybody else, and no
// symlink to one.
bool IsPrivateDirectory(const QByteArray& path) {
    struct stat status {};
    return lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == geteuid() && (status.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR, else /tmp/rivarad-<uid>, made when missing; empty when neither is private.
QString SocketDirectory() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && IsPrivateDirectory(runtime)) {
        return QString::fromLocal8Bit(runtime);
    }
    const QByteArray own = "/tmp/rivarad-" + QByteArray::number(geteuid());
    if (mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    if (!IsPrivateDirectory(own)) {
        // Refused, but not in silence: without the socket every start opens a window of its own.
        std::fprintf(stderr, "%s\n",
                     QCoreApplication::translate(
                         "WindowServer",
                         "rivarad: the folder %1 is not private to you (it must be your own "
                         "folder, not a link, that nobody else may enter), so the window opens "
                         "no socket there and every start opens a window of its own: remove it, "
                         "or set XDG_RUNTIME_DIR to a private folder")
                         .arg(QString::fromLocal8Bit(own))
                         .toLocal8Bit()
                         .constData());
        return {};
    }
    return QString::fromLocal8Bit(own);
}

// The user the other end of a connected local socket runs as.
bool PeerIsThisUser(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == geteuid();
}

// An exclusive lock on a file beside the socket for as long as it lives, waited for a few
// seconds at most: past that the start goes on without it.
class StartLock {
  public:
    explicit StartLock(const QString& socketName) {
        const QByteArray path = (socketName + QStringLiteral(".lock")).toLocal8Bit();
        fd_ = open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        QElapsedTimer waited;
        waited.start();
        while (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0 && waited.elapsed() < 15000) {
            std::this_thread::sleep_for(20ms);
        }
    }
    ~StartLock() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

  private:
    int fd_ = -1;
};

QByteArray Message(const QStringList& arguments) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out << QString::fromLatin1(kGreeting) << arguments;
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed << static_cast<quint32>(body.size());
    return message + body;
}

// The arguments of a whole message at the start of buffer; false while it is incomplete,
// throws on anything that is no message of a start.
bool ReadMessage(const QByteArray& buffer, QStringList& arguments) {
    if (buffer.size() < 4) {
        return false;
    }
    quint32 size = 0;
    QDataStream(buffer.left(4)) >> size;
    if (size > kMostBytes) {
        throw std::runtime_error("too long");
    }
    if (static_cast<quint32>(buffer.size()) < 4 + size) {
        return false;
    }
    QDataStream in(buffer.mid(4, static_cast<qsizetype>(size)));
    QString greeting;
    in >> greeting >> arguments;
    if (in.status() != QDataStream::Ok || greeting != QLatin1String(kGreeting)) {
        throw std::runtime_error("no start");
    }
    return true;
}

// Hands the arguments to the window on name: HandedOver when it took them, Serving when no
// window listens there (so that this start may), Alone when one is there but did not take them.
WindowStart HandOver(const QString& name, const QStringList& arguments,
                     std::chrono::milliseconds answerWithin) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(2000)) {
        const auto error = socket.error();
        const bool nobody = error == QLocalSocket::ServerNotFoundError ||
                            error == QLocalSocket::ConnectionRefusedError;
        return nobody ? WindowStart::Serving : WindowStart::Alone;
    }
    if (!PeerIsThisUser(socket.socketDescriptor())) {
        return WindowStart::Alone;
    }
    socket.write(Message(arguments));
    QElapsedTimer waited;
    waited.start();
    while (socket.bytesAvailable() < 1 && waited.elapsed() < answerWithin.count()) {
        if (socket.bytesToWrite() > 0) {
            socket.waitForBytesWritten(100);
        } else if (!socket.waitForReadyRead(100) &&
                   socket.state() != QLocalSocket::ConnectedState) {
            break;
        }
    }
    char answer = 0;
    const bool taken = socket.getChar(&answer) && answer == kTaken;
    return taken ? WindowStart::HandedOver : WindowStart::Alone;
}

}  // namespace

QString WindowServerName(const std::string& registryPath, const std::string& pipe) {
    const QString directory = SocketDirectory();
    if (directory.isEmpty()) {
        return {};
    }
    const QByteArray key = QByteArray::fromStdString(registryPath) + '\n' +
                           QByteArray::fromStdString(pipe.empty() ? "rivarad" : pipe);
    const QString name =
        directory + QStringLiteral("/rivarad-window-") +
        QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
    // A socket's path holds at most 107 bytes; ".lock" goes beside it.
    return name.toLocal8Bit().size() < 100 ? name : QString();
}

WindowServer::WindowServer(QObject* parent) : QObject(parent) {}

WindowServer::~WindowServer() = default;

WindowStart WindowServer::Start(const QString& name, const QStringList& arguments,
                                std::chrono::milliseconds answerWithin) {
    if (name.isEmpty()) {
        return WindowStart::Alone;
    }
    StartLock lock(name);
    const WindowStart start = HandOver(name, arguments, answerWithin);
    if (start != WindowStart::Serving) {
        return start;
    }
    // Nobody answers there: whatever socket is left there is a killed window's.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        delete server_;
        server_ = nullptr;
        return WindowStart::Alone;
    }
    connect(server_, &QLocalServer::newConnection, this, &WindowServer::Accept);
    return WindowStart::Serving;
}

void WindowServer::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        // A start that sends nothing, or not all of it, is dropped after a while.
        QTimer::singleShot(kSendMs, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            QStringList arguments;
            try {
                if (!ReadMessage(*buffer, arguments)) {
                    return;
                }
            } catch (const std::runtime_error&) {
                socket->abort();
                return;
            }
            buffer->clear();
            const bool taken = taken_ && taken_(arguments);
            socket->putChar(taken ? kTaken : kRefused);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

}  // namespace rivarad
