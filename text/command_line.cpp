#include "command_line.h"

#include <QCoreApplication>

#include <algorithm>

namespace rivarad {

namespace {

QString Dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The office makes a socket of the pipe's name in the temporary directory, whose path holds at
// most 107 bytes with the user's number in it: a longer name, or one with a character a file
// name of that socket cannot hold, would only fail after the whole wait for the office.
constexpr int kLongestPipeName = 64;

void CheckPipeName(const QString& name) {
    const bool plain = std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_' || c == u'-' || c == u'.';
    });
    if (name.isEmpty() || !plain || name.size() > kLongestPipeName) {
        throw CommandLineError(
            QCoreApplication::translate("CommandLine",
                                        "--pipe \"%1\" is no pipe name: give 1 to %2 letters, "
                                        "digits, \"_\", \"-\" or \".\"")
                .arg(name)
                .arg(kLongestPipeName)
                .toStdString());
    }
}

}  // namespace

CommandLine::CommandLine(std::initializer_list<QCommandLineOption> own) {
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    std::initializer_list<QCommandLineOption> shared = {
        QCommandLineOption(QStringList{QStringLiteral("sheet")}, QString(), QStringLiteral("N")),
        QCommandLineOption(QStringList{QStringLiteral("active")}),
        QCommandLineOption(QStringList{QStringLiteral("pipe")}, QString(), QStringLiteral("NAME")),
        QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
        QCommandLineOption(QStringList{QStringLiteral("version")}),
    };
    for (const auto& options : {shared, own}) {
        for (const QCommandLineOption& option : options) {
            parser_.addOption(option);
            for (const QString& name : option.names()) {
                (option.valueName().isEmpty() ? flags_ : valueOptions_) << Dashed(name);
            }
        }
    }
}

void CommandLine::Parse(const QStringList& arguments) {
    if (parser_.parse(QStringList{QStringLiteral("program")} + arguments)) {
        if (parser_.isSet(QStringLiteral("pipe"))) {
            CheckPipeName(parser_.value(QStringLiteral("pipe")));
        }
        return;
    }
    // Qt's own message does not name the argument as it was given: the arguments are read
    // again for the one that failed.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--")) {
            break;
        }
        if (!argument.startsWith(QLatin1Char('-')) || argument == QStringLiteral("-")) {
            continue;
        }
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        const bool joinedShortValue = argument.size() > 2 &&
                                      !argument.startsWith(QStringLiteral("--")) &&
                                      valueOptions_.contains(argument.left(2));
        if (valueOptions_.contains(name) || joinedShortValue) {
            if (name == argument && !joinedShortValue && ++i >= arguments.size()) {
                throw CommandLineError(
                    QCoreApplication::translate("CommandLine", "%1 needs a value")
                        .arg(argument)
                        .toStdString());
            }
        } else if (!flags_.contains(argument)) {
            throw CommandLineError(QCoreApplication::translate("CommandLine", "unknown option %1")
                                       .arg(argument)
                                       .toStdString());
        }
    }
    throw CommandLineError(parser_.errorText().toStdString());
}

}  // namespace rivarad
