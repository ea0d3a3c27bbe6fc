// The "submit" sub-command's text files go as text/plain; every other command line is left as
// it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "submit_format.h"

namespace rivarad::printer_app {
namespace {

using Args = std::vector<std::string>;

struct Case {
    Args args;
    Args expected;
};

class SubmitFormatTest : public ::testing::TestWithParam<Case> {};

TEST_P(SubmitFormatTest, TextFilesGoAsText) {
    EXPECT_EQ(WithTextFormat(GetParam().args), GetParam().expected);
}

const Args kText{"-o", "document-format=text/plain"};

INSTANTIATE_TEST_SUITE_P(
    CommandLines, SubmitFormatTest,
    ::testing::Values(Case{{"submit", "a.txt"},
                           {"submit", "-o", "document-format=text/plain", "a.txt"}},
                      Case{{"-d", "lp", "submit", "-n", "2", "A.TXT", "b.txt"},
                           {"-d", "lp", "submit", "-o", "document-format=text/plain", "-n", "2",
                            "A.TXT", "b.txt"}},
                      Case{{"submit", "--", "-odd.txt"},
                           {"submit", "-o", "document-format=text/plain", "--", "-odd.txt"}},
                      // a raw file among them, a format of its own, no file, another sub-command
                      Case{{"submit", "a.txt", "b.prn"}, {"submit", "a.txt", "b.prn"}},
                      Case{{"submit", "-o", "document-format=application/vnd.cups-raw", "a.txt"},
                           {"submit", "-o", "document-format=application/vnd.cups-raw", "a.txt"}},
                      Case{{"submit"}, {"submit"}}, Case{{"submit", "-"}, {"submit", "-"}},
                      Case{{"server", "a.txt"}, {"server", "a.txt"}},
                      Case{{"-d", "submit", "jobs", "a.txt"}, {"-d", "submit", "jobs", "a.txt"}}));

}  // namespace
}  // namespace rivarad::printer_app
