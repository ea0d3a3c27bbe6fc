#pragma once

#include <QString>
#include <QStringList>

namespace rivarad {

// Installs the translations of the user's language into the application object (which must
// exist): Rivarad's own texts and Qt's (the standard dialogs and buttons). The language is the
// first of QLocale's UI languages (LANGUAGE, else LC_ALL, LC_MESSAGES, LANG; no locale need be
// installed) that Rivarad has a translation for; English, the source language, and the C
// locale need none and end the search, so LANGUAGE=uk:ru gives Russian and LANGUAGE=en:ru
// English. A later call replaces the translations of an earlier one. Gives the language
// installed, "en" when none was.
QString InstallTranslations();
QString InstallTranslations(const QStringList& uiLanguages);

// The language of the messages, as the last InstallTranslations chose it ("en" before any): the
// language other parts are asked to answer in (the print server's messages, say).
QString MessageLanguage();

}  // namespace rivarad
