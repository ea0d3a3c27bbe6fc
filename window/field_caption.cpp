#include "field_caption.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

namespace rivarad {

QString WithoutMnemonic(const QString& caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype at = 0; at < caption.size(); ++at) {
        if (caption[at] == u'&' && at + 1 < caption.size()) {
            ++at;
        }
        plain += caption[at];
    }
    return plain;
}

QString CaptionOf(const QWidget& control) {
    const QWidget* window = control.window();
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() == &control && !label->text().isEmpty()) {
            return WithoutMnemonic(label->text());
        }
    }
    return control.accessibleName();
}

QString NamingField(const QString& field, const std::string& message) {
    const QString text = QString::fromStdString(message);
    if (field.isEmpty()) {
        return text;
    }
    return QCoreApplication::translate("FieldCaption", "The field \"%1\": %2").arg(field, text);
}

}  // namespace rivarad
