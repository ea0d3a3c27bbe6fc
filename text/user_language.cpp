#include "user_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTranslator>

#include <vector>

namespace rivarad {
namespace {

// Installed, the .qm files lie in share/rivarad/translations beside bin; in the build tree in
// translations/ beside app/ and tests/.
QStringList TranslationDirectories() {
    const QString programs = QCoreApplication::applicationDirPath();
    return {programs + QStringLiteral("/../share/rivarad/translations"),
            programs + QStringLiteral("/../translations")};
}

std::vector<QPointer<QTranslator>>& Installed() {
    static std::vector<QPointer<QTranslator>> installed;
    return installed;
}

QString& Chosen() {
    static QString chosen = QStringLiteral("en");
    return chosen;
}

void RemoveInstalled() {
    for (const QPointer<QTranslator>& translator : Installed()) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    Installed().clear();
}

// A translator of the file found in one of the directories, owned by the application; null
// when there is none.
QTranslator* Loaded(const QString& file, const QStringList& directories) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& directory : directories) {
        if (translator->load(file, directory)) {
            return translator;
        }
    }
    delete translator;
    return nullptr;
}

void Install(QTranslator* translator) {
    QCoreApplication::installTranslator(translator);
    Installed().emplace_back(translator);
}

// "ru" of "ru-RU", "ru_RU.UTF-8" or "ru"; "c" of "C" and "C.UTF-8".
QString LanguageOf(const QString& uiLanguage) {
    static const QRegularExpression separators(QStringLiteral("[-_.@]"));
    return uiLanguage.section(separators, 0, 0).toLower();
}

}  // namespace

QString InstallTranslations() {
    return InstallTranslations(QLocale::system().uiLanguages());
}

QString InstallTranslations(const QStringList& uiLanguages) {
    RemoveInstalled();
    for (const QString& uiLanguage : uiLanguages) {
        const QString language = LanguageOf(uiLanguage);
        if (language == QLatin1String("en") || language == QLatin1String("c") ||
            language == QLatin1String("posix")) {
            break;
        }
        QTranslator* own = Loaded(QStringLiteral("rivarad_") + language, TranslationDirectories());
        if (own == nullptr) {
            continue;
        }
        Install(own);
        if (QTranslator* qt = Loaded(QStringLiteral("qtbase_") + language,
                                     {QLibraryInfo::path(QLibraryInfo::TranslationsPath)})) {
            Install(qt);
        }
        Chosen() = language;
        return language;
    }
    // English needs only the plural forms of the texts with a count.
    if (QTranslator* plurals = Loaded(QStringLiteral("rivarad_en"), TranslationDirectories())) {
        Install(plurals);
    }
    Chosen() = QStringLiteral("en");
    return Chosen();
}

QString MessageLanguage() {
    return Chosen();
}

}  // namespace rivarad
