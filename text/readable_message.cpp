/*
 * Rebuilds a message piece by piece, swapping file URLs for local paths and copying the text
 * between them unchanged.
 */
#include "readable_message.h"

#include <QRegularExpression>
#include <QUrl>

namespace rivarad {

QString ReadableMessage(const std::string& message) {
    QString text = QString::fromStdString(message);
    static const QRegularExpression fileUrl(QStringLiteral(R"(file://[^\s<>"']*)"));
    QString readable;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& url : fileUrl.globalMatch(text)) {
        readable += text.mid(done, url.capturedStart() - done);
        const QUrl parsed(url.captured(), QUrl::TolerantMode);
        // A URL that QUrl does not take for a local file stays as written.
        readable += parsed.isLocalFile() ? parsed.toLocalFile() : url.captured();
        done = url.capturedEnd();
    }
    return readable + text.mid(done);
}

}  // namespace rivarad
