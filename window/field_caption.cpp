/*
 * Reads label captions to name the controls beside them, and lays out word-wrapped labels. The
 * buddy ties a caption to its control, so buddies must be set first. FitWrappedCaptions rewrites
 * the label texts, so CaptionOf called later gives them with their no-break characters.
 */
#include "field_caption.h"

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

namespace rivarad {

QString WithoutMnemonic(const QString& caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype at = 0; at < caption.size(); ++at) {
        // The character after a mark is taken unexamined, so "R&&D" gives "R&D"; a lone "&" at the
        // very end stays.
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

QString KeptTogether(const QString& caption) {
    // A line may still break after a dash before a no-break space; the word joiner after it
    // forbids that too.
    const QChar noBreak(0x00A0);
    const QChar joiner(0x2060);
    QString kept = caption;
    for (const QChar dash : {QChar(u'-'), QChar(0x2013), QChar(0x2014)}) {
        // A second call changes nothing, as no plain blanks are left around the dash.
        kept.replace(QString(u' ') + dash + u' ', QString(noBreak) + dash + joiner + noBreak);
    }
    return kept;
}

void FitWrappedCaptions(QWidget& window) {
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->wordWrap() || label->text().isEmpty()) {
            continue;
        }
        // A screen reader says the caption as written, without the marks that keep it together.
        QWidget* named = label->buddy();
        // The name is taken before the text is rewritten below; one already set is kept.
        if (named != nullptr && named->accessibleName().isEmpty()) {
            named->setAccessibleName(WithoutMnemonic(label->text()));
        }
        label->setText(KeptTogether(label->text()));
        // Measured after the new text is set, since tied words can wrap into more lines.
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height()) {
            label->resize(label->width(), needed);
        }
    }
}

QString NamingField(const QString& field, const std::string& message) {
    const QString text = QString::fromStdString(message);
    if (field.isEmpty()) {
        return text;
    }
    // Both arguments go in by one call, so a "%2" inside the field's name is not replaced.
    return QCoreApplication::translate("FieldCaption", "The field \"%1\": %2").arg(field, text);
}

}  // namespace rivarad
