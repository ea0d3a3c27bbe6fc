// Connecting "running or new": starting an office when none listens, attaching to one that
// runs, releasing without ending it, and failing clearly when an office does not answer.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "office_app.h"
#include "office_uno.h"
#include "private_office.h"

namespace rivarad::testing {
namespace {

// Drives application objects against real office processes and checks the outcome from outside,
// through a separate probe of the pipe and the list of offices started headless. The pipe name
// decides what happens: an office listening on it is attached to, otherwise one is started. The
// process id in that name and a profile under the case's own directory keep runs apart. The list
// outlives a single case, so the first two compare it with a count taken beforehand, and each case
// ends what it started.
OfficeOptions FreshOptions(const TempDir& dir, const std::string& tag) {
    OfficeOptions options;
    options.pipeName = "rivarad-connect-" + tag + "-" + std::to_string(getpid());
    options.userInstallation = office::Utf8(office::FileUrl((dir / "profile").string()));
    return options;
}

// The probe's connection is a local that is gone on return, so a probe holds nothing open for the
// checks that follow.
bool Answers(const std::string& pipeName) {
    auto connection = office::TryConnect(pipeName);
    return connection.has_value();
}

TEST(OfficeConnect, StartsAnOfficeWhenNoneListensAndReleaseLeavesItRunning) {
    TempDir dir;
    const OfficeOptions options = FreshOptions(dir, "new");
    ASSERT_FALSE(Answers(options.pipeName));
    const auto startedBefore = office::OfficesStartedHeadless().size();

    auto app = CreateOfficeApp(options);
    app->Connect();
    const auto started = office::OfficesStartedHeadless();
    ASSERT_EQ(started.size(), startedBefore + 1);
    // The ASSERT on the size guards this: back() on an empty list would be undefined.
    const pid_t pid = started.back();
    EXPECT_TRUE(office::ChildRunning(pid));
    EXPECT_TRUE(app->Headless());
    EXPECT_EQ(app->WorkbookCount(), 0);
    EXPECT_EQ(app->ActiveWorkbook(), nullptr);
    app->Release();
    EXPECT_TRUE(Answers(options.pipeName));
    EXPECT_TRUE(office::ChildRunning(pid));

    // A second application object attaches to it: no further office is started.
    auto again = CreateOfficeApp(options);
    // Connect() is not called here, so the count has to make the connection itself.
    EXPECT_EQ(again->WorkbookCount(), 0);
    EXPECT_EQ(office::OfficesStartedHeadless().size(), startedBefore + 1);
    again.reset();  // dropping it releases, too
    EXPECT_TRUE(Answers(options.pipeName));

    EndOfficeStartedHeadless();
    EXPECT_FALSE(office::ChildRunning(pid));
    EXPECT_FALSE(Answers(options.pipeName));
    EXPECT_TRUE(office::OfficesStartedHeadless().empty());
}

TEST(OfficeConnect, AttachesToARunningOfficeAndNeverEndsIt) {
    auto& running = PrivateOffice::Shared();
    const auto startedBefore = office::OfficesStartedHeadless().size();
    auto app = CreateOfficeApp(running.Options());
    app->Connect();
    EXPECT_GE(app->WorkbookCount(), 0);
    EXPECT_EQ(office::OfficesStartedHeadless().size(), startedBefore);
    app->Release();
    // This case started nothing, so the call must leave the attached office alone, as the next two
    // checks confirm.
    EndOfficeStartedHeadless();
    EXPECT_TRUE(running.Running());
    EXPECT_TRUE(Answers(running.Options().pipeName));
}

TEST(OfficeConnect, AnOfficeThatGoesAwayFailsAndIsReconnected) {
    PrivateOffice own;
    auto app = CreateOfficeApp(own.Options());
    // Makes the connection that Stop() then breaks. Without it the later count would find nobody
    // listening and start an office instead of throwing.
    EXPECT_EQ(app->WorkbookCount(), 0);
    own.Stop();
    EXPECT_THROW(app->WorkbookCount(), std::runtime_error);
    // The broken connection was dropped: the next call connects afresh, and here starts an
    // office of its own on that pipe.
    OfficeOptions options = own.Options();
    TempDir dir;
    options.userInstallation = office::Utf8(office::FileUrl((dir / "profile").string()));
    auto fresh = CreateOfficeApp(options);
    EXPECT_EQ(fresh->WorkbookCount(), 0);
    fresh->Release();
    EndOfficeStartedHeadless();
    EXPECT_FALSE(Answers(options.pipeName));
}

std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir / name;
    // The stream is a temporary, closed at the end of this statement. Linux refuses to execute a
    // file still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path.string();
}

TEST(OfficeConnect, FailsClearlyWhenNoOfficeAnswers) {
    TempDir dir;
    struct Case {
        std::string soffice;
        std::string expected;
    };
    // Exit status 0 leaves the wait running until the timeout, while status 3 is reported as an
    // early end. For the missing program only its name is expected in the message.
    const std::vector<Case> cases = {
        {Script(dir, "quiet", "exit 0"), "did not answer on the pipe"},
        {Script(dir, "broken", "exit 3"), "ended before it answered"},
        {(dir / "no-such-soffice").string(), "no-such-soffice"},
    };
    for (const auto& [soffice, expected] : cases) {
        SCOPED_TRACE(soffice);
        OfficeOptions options = FreshOptions(dir, "none");
        options.sofficePath = soffice;
        options.startTimeoutSeconds = 1;
        auto app = CreateOfficeApp(options);
        try {
            app->Connect();
            ADD_FAILURE() << "connected";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(expected), std::string::npos) << message;
        }
    }
    EndOfficeStartedHeadless();
}

}  // namespace
}  // namespace rivarad::testing
