#pragma once

// One window per user, settings file and office pipe: the first rivarad listens on a local
// socket of the user's own; a later start hands it its arguments and ends, and the window takes
// them as if they had been given on its command line.
//
// The socket lies in $XDG_RUNTIME_DIR, else in /tmp/rivarad-<uid>, a directory only the user
// may enter; both ends check that the other runs as the same user. A socket left by a window
// that was killed answers nobody and is replaced by the next start.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace rivarad {

// The socket's path for this user, settings file and office pipe (empty: the default pipe);
// empty when no private directory for it can be had, and then every start has its own window.
QString WindowServerName(const std::string& registryPath, const std::string& pipe);

// What becomes of a start.
enum class WindowStart {
    HandedOver,  // the window already open took the arguments: end with 0
    Serving,     // this start is the window: it listens for later starts
    Alone,       // no socket to be had, or the open window did not answer: a window of its own
};

// Listens for later starts and hands their arguments on.
class WindowServer : public QObject {
    Q_OBJECT
  public:
    // True when the arguments were taken; false when they are no command line of the window.
    using Arguments = std::function<bool(const QStringList& arguments)>;

    explicit WindowServer(QObject* parent = nullptr);
    ~WindowServer() override;

    // Under a lock that makes two starts at once decide one after the other: hands the
    // arguments to a window listening on name, else listens there itself (replacing a socket
    // nobody answers on). The open window has answerWithin to take them.
    WindowStart Start(const QString& name, const QStringList& arguments,
                      std::chrono::milliseconds answerWithin);

    // Called with the arguments of every later start, already checked to come from the user.
    void OnArguments(Arguments taken) { taken_ = std::move(taken); }

  private:
    void Accept();

    QLocalServer* server_ = nullptr;
    Arguments taken_;
};

}  // namespace rivarad
