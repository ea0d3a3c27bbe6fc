#include "command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace rivarad {
namespace {

CommandLine PrintLikeCommandLine() {
    return CommandLine({QCommandLineOption(QStringList{"d", "printer"}, QString(), "PRINTER"),
                        QCommandLineOption(QStringList{"stdout"})});
}

struct Refused {
    QStringList arguments;
    std::string message;
};

// A wrong command line names the argument as it was given.
TEST(CommandLine, RefusesNamingTheArgumentAsGiven) {
    for (const Refused& c : {
             Refused{{"--bogus"}, "unknown option --bogus"},
             Refused{{"--bogus=3", "a.xls"}, "unknown option --bogus=3"},
             Refused{{"-x"}, "unknown option -x"},
             Refused{{"--active=1"}, "unknown option --active=1"},
             Refused{{"--stdout=yes"}, "unknown option --stdout=yes"},
             Refused{{"a.xls", "--sheet"}, "--sheet needs a value"},
             Refused{{"-d"}, "-d needs a value"},
             Refused{{"--printer"}, "--printer needs a value"},
             // A pipe the office could never listen on is refused at once, not after its wait.
             Refused{{"--pipe", "/"},
                     "--pipe \"/\" is no pipe name: give 1 to 64 letters, digits, \"_\", \"-\" "
                     "or \".\""},
             Refused{{"--pipe=" + QString(200, 'p')},
                     "--pipe \"" + std::string(200, 'p') +
                         "\" is no pipe name: give 1 to 64 letters, digits, \"_\", \"-\" or "
                         "\".\""},
             Refused{{"--pipe="},
                     "--pipe \"\" is no pipe name: give 1 to 64 letters, digits, \"_\", \"-\" "
                     "or \".\""},
         }) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        CommandLine line = PrintLikeCommandLine();
        try {
            line.Parse(c.arguments);
            ADD_FAILURE() << "taken";
        } catch (const CommandLineError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// Values after the option, after "=", or joined to a short option; "--" ends the options and
// "-" is a file; the last use of an option counts.
TEST(CommandLine, ReadsValuesAndFilesAsGiven) {
    CommandLine line = PrintLikeCommandLine();
    line.Parse(
        {"--sheet", "3", "-dcapture", "book.xls", "--pipe=p", "--sheet=4", "-", "--", "--stdout"});
    EXPECT_EQ(line.Value("sheet"), "4");
    EXPECT_EQ(line.Value("printer"), "capture");
    EXPECT_EQ(line.Value("pipe"), "p");
    EXPECT_FALSE(line.IsSet("stdout"));
    EXPECT_FALSE(line.IsSet("active"));
    EXPECT_EQ(line.Positional(), (QStringList{"book.xls", "-", "--stdout"}));

    CommandLine shared;
    shared.Parse({"--active", "-h", "--version", "--sheet", "--active"});
    EXPECT_TRUE(shared.IsSet("help"));
    EXPECT_TRUE(shared.IsSet("version"));
    EXPECT_EQ(shared.Value("sheet"), "--active");  // a value may look like an option
}

}  // namespace
}  // namespace rivarad
