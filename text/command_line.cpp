#include "command_line.h"

#include <QCoreApplication>

namespace rivarad {

namespace {

QString Dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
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
