// The console of a run, through a pseudo-terminal: "p" asks whether to assume convergence and
// then whether to quit (two "no" answers let the run go on, a "yes" to the second question ends
// it with status 1); progress is one line rewritten in place with a closing line naming the
// results; a failed run ends at once unless -p asked for pauses. On a pipe the plain lines stay.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/progress.h"
#include "testutil.h"

namespace {

// The minimal project as a transient airflow run over the given period line.
std::string transientMinimal(const std::string& period)
{
    std::string text = readFile(std::string(FLOWMIR_TEST_PROJECTS) + "/prj_minimal.prj");
    auto swap = [&](const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    };
    swap("\n0 0 30 1e-5", "\n1 0 30 1e-5");
    swap("Jan01 12:00:00 Jan01 00:00:00 Jan01 24:00:00 1:00:00 1:00:00 1:00:00", period);
    return text;
}

// A transient run of a year in one-second steps: long enough to be interrupted.
std::string longRun()
{
    return transientMinimal("Jan01 12:00:00 Jan01 00:00:00 Dec31 24:00:00 1 3600 3600");
}

// The host running in a pseudo-terminal, in the given folder.
struct Terminal {
    int fd = -1;
    pid_t pid = -1;
    std::string seen;

    // The host on the project (with options before it) in dir; not quiet: a quiet run shows
    // nothing and never waits for a key.
    explicit Terminal(const std::string& dir, std::vector<std::string> args = {"year"})
    {
        std::vector<char*> argv{const_cast<char*>(FLOWMIR_HOST)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = forkpty(&fd, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(99);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            execv(FLOWMIR_HOST, argv.data());
            _exit(98);
        }
    }
    // Everything the run writes until it ends.
    std::string rest()
    {
        char buf[512];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) seen.append(buf, n);
        return seen;
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Reads until the text appears (true) or the time runs out (false).
    bool waitFor(const std::string& text, int seconds = 20)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (seen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return false;
            seen.append(buf, n);
        }
        seen.erase(0, seen.find(text) + text.size());
        return true;
    }
    // Presses the pause key until the run asks its first question (a key pressed before the loop
    // starts is discarded by the run).
    bool pause()
    {
        for (int i = 0; i < 40; i++) {
            type("p");
            if (waitFor("Paused: answer each question with y or n and Enter (the time paused is not counted in "
                        "elapsed and left).\r\nA yes to assuming convergence goes on with the run unchanged; a no "
                        "asks whether to quit.\r\n",
                        1))
                return waitFor("Assume convergence at end of current day? (y/n)  ");
        }
        return false;
    }
    void type(const std::string& keys) { EXPECT_EQ(write(fd, keys.data(), keys.size()), (ssize_t)keys.size()); }
    // A run left behind by a failed expectation is ended.
    ~Terminal()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) close(fd);
    }
    int status()
    {
        // Drain the terminal so the run never blocks on a full output buffer.
        char buf[512];
        while (read(fd, buf, sizeof buf) > 0) {
        }
        int st = 0;
        waitpid(pid, &st, 0);
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
};

}  // namespace

TEST(Pause, TwoNoAnswersGoOnAndAYesToQuitEndsTheRun)
{
    std::string dir = scratchDir();
    writeFile(dir + "/year.prj", longRun());
    // -p: a pause before the run starts, and one before closing after the quit.
    Terminal t(dir, {"-p", "year"});
    ASSERT_GT(t.pid, 0);
    ASSERT_TRUE(t.waitFor("Press any key to start transient simulation now.")) << t.seen;
    t.type("\n");
    ASSERT_TRUE(t.pause()) << t.seen;
    t.type("n\n");
    ASSERT_TRUE(t.waitFor("Quit the simulation now? (y/n)  ")) << t.seen;
    t.type("n\n");
    // The run goes on and can be paused again.
    ASSERT_TRUE(t.pause()) << t.seen;
    t.type("x\n");
    ASSERT_TRUE(t.waitFor(" Valid responses are:  y or Y for yes, n or N for no.")) << t.seen;
    t.type("n\n");
    ASSERT_TRUE(t.waitFor("Quit the simulation now? (y/n)  ")) << t.seen;
    t.type("y\n");
    // With -p the end waits for a key before the window may close.
    ASSERT_TRUE(t.waitFor("Press any key to close Flowmir text window")) << t.seen;
    t.type("k");
    EXPECT_EQ(t.status(), 1);
    std::string log = readFile(dir + "/year.xlog");
    EXPECT_NE(log.find("Flowmir finish(1)\n"), std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_EQ(log.find("Simulation completed successfully."), std::string::npos);
}

TEST(Pause, WithoutPauseOptionAQuitOnATerminalEndsAtOnce)
{
    std::string dir = scratchDir();
    writeFile(dir + "/year.prj", longRun());
    Terminal t(dir);
    ASSERT_GT(t.pid, 0);
    ASSERT_TRUE(t.pause()) << t.seen;
    t.type("n\n");
    ASSERT_TRUE(t.waitFor("Quit the simulation now? (y/n)  ")) << t.seen;
    t.type("y\n");
    // No key typed: the run ends by itself, and says nothing about closing.
    std::string rest = t.rest();
    EXPECT_EQ(t.status(), 1);
    EXPECT_EQ(rest.find("Press any key"), std::string::npos) << rest;
}

TEST(Pause, AFailedRunOnATerminalEndsAtOnce)
{
    std::string text = readFile(std::string(FLOWMIR_TEST_PROJECTS) + "/prj_minimal.prj");
    size_t z = text.find("1 3 0 0 0 1 0 60 293.15");
    ASSERT_NE(z, std::string::npos);
    text[z] = '2';  // zone record numbered 2 in first place: project errors, FATAL
    std::string dir = scratchDir();
    writeFile(dir + "/bad.prj", text);
    Terminal t(dir, {"bad"});
    ASSERT_GT(t.pid, 0);
    std::string out = t.rest();
    EXPECT_EQ(t.status(), 2);
    EXPECT_NE(out.find("FATAL Project file errors must be fixed."), std::string::npos) << out;
    EXPECT_EQ(out.find("Press any key"), std::string::npos) << out;
}

namespace {

// Two days in hourly steps from the minimal project.
std::string twoDays()
{
    return transientMinimal("Jan01 12:00:00 Jan01 00:00:00 Jan02 24:00:00 3600 3600 3600");
}

}  // namespace

TEST(Progress, OnATerminalOneLineInPlaceAndAClosingLine)
{
    std::string dir = scratchDir();
    writeFile(dir + "/days.prj", twoDays());
    Terminal t(dir, {"days"});
    ASSERT_GT(t.pid, 0);
    std::string out = t.rest();
    ASSERT_EQ(t.status(), 0) << out;
    EXPECT_NE(out.find("Press p to pause or stop transient simulation."), std::string::npos) << out;
    EXPECT_EQ(out.find("<alt>P"), std::string::npos) << out;
    // Drawn over itself: a carriage return, the share done, the simulated date and time, the
    // times; the last drawing is the end of the period.
    EXPECT_NE(out.find("\r 100.0%  Jan02 24:00:00  elapsed "), std::string::npos) << out;
    EXPECT_NE(out.find("  left 0:00:00  (p pauses)"), std::string::npos) << out;
    EXPECT_EQ(out.find(" DATE: Jan01   time: 01:00:00   day:"), std::string::npos) << out;
    // The closing line names the folder and the results files, the .sim among them.
    char real[4096];
    ASSERT_NE(realpath(dir.c_str(), real), nullptr);
    std::string closing = std::string("Results written to ") + real + ": ";
    size_t at = out.find(closing);
    ASSERT_NE(at, std::string::npos) << out;
    std::string names = out.substr(at + closing.size(), out.find('\n', at) - at - closing.size());
    EXPECT_NE(names.find("days.sim"), std::string::npos) << names;
}

TEST(Progress, OnAPipeThePlainLinesStay)
{
    std::string dir = scratchDir();
    writeFile(dir + "/days.prj", twoDays());
    ChildResult r = runHost("days", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\nPress <alt>P to pause or stop transient simulation.\n\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n DATE: Jan01   time: 01:00:00   day:   1   step: 1\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n DATE: Jan02   time: 24:00:00   day:   2   step: 48\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_EQ(r.err.find("Results written"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("%"), std::string::npos) << r.err;
}

// The time a run waits for answers is taken out of its elapsed time (and so of the time left).
TEST(Pause, TheTimePausedIsNotCounted)
{
    TestState t;
    progress_begin(t.fms);
    double start = t->progress.wallStart;
    progress_paused(t.fms, 90.0);
    EXPECT_DOUBLE_EQ(t->progress.wallStart, start + 90.0);
    progress_paused(t.fms, -1.0);
    EXPECT_DOUBLE_EQ(t->progress.wallStart, start + 90.0);
}

