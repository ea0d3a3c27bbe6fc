#pragma once

#include <initializer_list>
#include <string>

namespace rivarad {

// A text that a user reads, through Qt's translation system. The source texts are English;
// the translations installed at start-up (Russian under a Russian locale) replace them. The
// context groups the texts of one part for the translators. lupdate finds the calls as it finds
// QCoreApplication::translate.
std::string Tr(const char* context, const char* sourceText);

// A plural form, %n standing for n, with a disambiguation (may be nullptr). lupdate reads a
// plural form only in this shape, with n a plain variable: Tr("RowLayout", "%n lines", nullptr,
// count).
std::string Tr(const char* context, const char* sourceText, const char* disambiguation, int n);

// text with %1 to %9 replaced by the arguments through QString::arg (a %N beyond them stays as
// it is; two digits, %10 to %99, are one marker, as QString::arg reads them); the arguments
// themselves are never scanned, so a file name holding "%2" comes through unchanged. Texts and
// arguments are bytes: UTF-8 or not, they come through unchanged.
std::string FormatText(std::string text, std::initializer_list<std::string> args);

}  // namespace rivarad
