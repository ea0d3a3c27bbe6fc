#include "user_text.h"

#include <QCoreApplication>
#include <QString>

#include <utility>
#include <vector>

namespace rivarad {

std::string Tr(const char* context, const char* sourceText) {
    return Tr(context, sourceText, nullptr, -1);
}

std::string Tr(const char* context, const char* sourceText, const char* disambiguation, int n) {
    return QCoreApplication::translate(context, sourceText, disambiguation, n).toStdString();
}

namespace {

template <std::size_t... I>
QString WithArguments(const QString& pattern, const std::vector<QString>& args,
                      std::index_sequence<I...>) {
    return pattern.arg(args[I]...);
}

// QString::arg with as many arguments as args holds (at most 9).
template <std::size_t N = 1>
QString WithArguments(const QString& pattern, const std::vector<QString>& args) {
    if (args.size() == N) {
        return WithArguments(pattern, args, std::make_index_sequence<N>{});
    }
    if constexpr (N < 9) {
        return WithArguments<N + 1>(pattern, args);
    }
    return pattern;
}

}  // namespace

// QString::arg in one call, so that an argument holding "%2" is never replaced in its turn. It
// gives its arguments to the markers in the order of their numbers: it gets the arguments of
// the markers the text holds, and a marker without one is left to stand. Each byte is one
// character (Latin-1) on the way, so that bytes that are no UTF-8 come back as they were; the
// markers are ASCII.
std::string FormatText(std::string text, std::initializer_list<std::string> args) {
    const QString pattern = QString::fromLatin1(text.data(), qsizetype(text.size()));
    std::vector<QString> present;
    int number = 0;
    for (const std::string& arg : args) {
        if (++number <= 9 && text.find('%' + std::to_string(number)) != std::string::npos) {
            present.push_back(QString::fromLatin1(arg.data(), qsizetype(arg.size())));
        }
    }
    if (present.empty()) {
        return text;
    }
    return WithArguments(pattern, present).toLatin1().toStdString();
}

}  // namespace rivarad
