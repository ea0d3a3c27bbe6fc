#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace rivarad {

// A wrong command line, with the message in the user's language.
struct CommandLineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command line of both programs, read by one QCommandLineParser: the options they share
// (--sheet N, --active, --pipe NAME, -h/--help, --version) and a program's own. "--" ends the
// options; values come after the option or after "=" ("--sheet=3"), a short option's also
// joined to it ("-dPRINTER").
class CommandLine {
  public:
    explicit CommandLine(std::initializer_list<QCommandLineOption> own = {});

    // Reads the arguments (without the program's name). Throws CommandLineError for an
    // unknown option ("unknown option --x") or an option without its value ("--sheet needs a
    // value").
    void Parse(const QStringList& arguments);

    bool IsSet(const QString& name) const { return parser_.isSet(name); }
    // The value of the option's last use.
    QString Value(const QString& name) const { return parser_.value(name); }
    QStringList Positional() const { return parser_.positionalArguments(); }

  private:
    QCommandLineParser parser_;
    QStringList valueOptions_;  // the options that take a value, with their dashes
    QStringList flags_;         // the options without a value
};

}  // namespace rivarad
