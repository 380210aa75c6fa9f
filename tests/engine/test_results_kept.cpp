// The results of an earlier run survive every run that fails, is stopped or is killed: a run
// writes its results under a temporary name and renames it into place only when it completes.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"

namespace
{

const char PERIOD[] = "Jan01 00:00:00 Jan01 00:00:00 Jan02 24:00:00 1:00:00 1:00:00 1:00:00\n";

// The two-day stack project staged with its weather file, run once: its results are the
// earlier run's that the failing runs below must leave alone.
struct EarlierRun {
    std::string dir, prj, sim, good;
    EarlierRun()
    {
        dir = scratchDir();
        prj = dir + "/tr_stack.prj";
        sim = dir + "/tr_stack.sim";
        writeFile(prj, fixture("tr_stack.prj"));
        writeFile(dir + "/tr_stack.wth", fixture("tr_stack.wth"));
        ChildResult r = runHost("-q '" + prj + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        good = readFile(sim);
        EXPECT_GT(good.size(), 100u);
    }
    void expectKept(const char* what) const
    {
        EXPECT_EQ(readFile(sim), good) << what << ": the earlier results changed";
        EXPECT_FALSE(fileExists(sim + ".part")) << what << ": a temporary file was left";
    }
};

// Runs the host in a subshell under a file size limit (SIGXFSZ ignored, so writes past it
// fail with EFBIG). Its standard error is read through a pipe, which the limit does not
// reach; the last 4 KiB of it are kept.
ChildResult runHostLimited(int kib, const std::string& args)
{
    std::string dir = scratchDir();
    std::string cmd = "( trap '' XFSZ; ulimit -f " + std::to_string(kib) + "; ASAN_OPTIONS=detect_leaks=0 '" +
                      std::string(FLOWMIR_HOST) + "' " + args + " </dev/null >/dev/null; echo $? >'" + dir +
                      "/status' ) 2>&1 | tail -c 4096 >'" + dir + "/err'";
    system(cmd.c_str());
    ChildResult r;
    r.status = atoi(readFile(dir + "/status").c_str());
    r.err = readFile(dir + "/err");
    return r;
}

// text with its line n (from 1) replaced by line.
std::string withLine(const std::string& text, int n, const std::string& line)
{
    size_t at = 0;
    for (int i = 1; i < n; i++) at = text.find('\n', at) + 1;
    size_t end = text.find('\n', at);
    return text.substr(0, at) + line + text.substr(end);
}

// Every results switch of a project off: the .sim's three on line 28 of the run control, and
// the summaries', the zone files' and the others', the listings' and the database's on the
// three lines after it.
std::string resultsOff(const std::string& prj)
{
    size_t at = 0;
    for (int i = 1; i < 28; i++) at = prj.find('\n', at) + 1;
    std::string line = prj.substr(at, prj.find('\n', at) - at);
    size_t second = line.find(' ', line.find(' ') + 1);
    std::string t = withLine(prj, 28, line.substr(0, second) + " 0 0 0");
    t = withLine(t, 29, "0 0 0 0 0 0 0 0");
    t = withLine(t, 30, "0 0 0 0 0 0");
    return withLine(t, 31, "0 0 0 0 0");
}

// A fixture project staged in a folder of its own, with the inputs it names.
std::string stage(const std::string& dir, const std::string& name, const std::vector<std::string>& inputs = {})
{
    writeFile(dir + "/" + name + ".prj", fixture(name + ".prj"));
    for (const std::string& in : inputs) writeFile(dir + "/" + in, fixture(in));
    return dir + "/" + name + ".prj";
}

// The host started with -p on a project, its standard input a pipe that stays open and silent,
// and its standard error read until the run waits for its key at the start.
struct PausedHost {
    pid_t pid = -1;
    int in = -1, err = -1;  // the run's standard input (to write) and standard error (to read)
    std::string seen;       // what the run said before it waited

    explicit PausedHost(const std::string& prj)
    {
        int i[2], e[2];
        if (pipe(i) != 0 || pipe(e) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(i[0], 0);
            dup2(e[1], 2);
            close(i[1]);
            close(e[0]);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            execl(FLOWMIR_HOST, FLOWMIR_HOST, "-q", "-p", prj.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(i[0]);
        close(e[1]);
        in = i[1];
        err = e[0];
        char buf[256];
        while (!waiting()) {
            ssize_t n = read(err, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, n);
        }
    }
    bool waiting() const { return seen.find("Press any key to start") != std::string::npos; }
    // The rest of what the run says, until it closes its standard error.
    void drain()
    {
        char buf[256];
        while (read(err, buf, sizeof buf) > 0) {
        }
    }
};

} // namespace

TEST(ResultsKept, FailingRunsLeaveTheEarlierResults)
{
    struct Case {
        const char* name;
        std::string prj, wth; // replacements, empty: the fixture's
        std::string args;
        int status;
        const char* message;
    };
    std::string prj = fixture("tr_stack.prj"), wth = fixture("tr_stack.wth");
    const Case cases[] = {
        {"input test", "", "", "-t", 0, "Input test completed"},
        {"project error", replaceFirst(prj, "1 ! levels", "2 ! levels"), "", "", 2, "Project file errors must be fixed."},
        // Counts no file holds are project errors, not internal ones.
        {"level count", replaceFirst(prj, "1 ! levels", "65536 ! levels"), "", "", 2,
         "Project file errors must be fixed."},
        {"negative level count", replaceFirst(prj, "1 ! levels", "-3 ! levels"), "", "", 2,
         "Project file errors must be fixed."},
        {"weather header", "", replaceFirst(wth, "WeatherFile Flowpad 2.0", "WeatherFile Flowpad 9.9"), "", -1,
         "FATAL"},
        {"weather missing", replaceFirst(prj, "tr_stack.wth", "gone.wth"), "", "", -1, "gone.wth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EarlierRun earlier;
        if (!c.prj.empty()) writeFile(earlier.prj, c.prj);
        if (!c.wth.empty()) writeFile(earlier.dir + "/tr_stack.wth", c.wth);
        ChildResult r = runHost("-q " + c.args + " '" + earlier.prj + "'");
        if (c.status >= 0)
            EXPECT_EQ(r.status, c.status) << r.err;
        else
            EXPECT_NE(r.status, 0) << r.err;
        EXPECT_NE((r.err + readFile(earlier.dir + "/tr_stack.xlog")).find(c.message), std::string::npos) << r.err;
        earlier.expectKept(c.name);
    }
}

// A second run of a project that is still running finds the results name held and stops
// without touching the running run's file.
TEST(ResultsKept, SecondRunLeavesTheRunningRunsFile)
{
    EarlierRun earlier;
    std::string part = earlier.sim + ".part";
    int fd = open(part.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    ASSERT_EQ(write(fd, "running", 7), 7);
    ChildResult r = runHost("-q '" + earlier.prj + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Could not open SIM file; is it already open?"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(part), "running");
    EXPECT_EQ(readFile(earlier.sim), earlier.good);
    close(fd);
    unlink(part.c_str());
}

// Results that did not all reach the disk do not replace the earlier ones: the run fails.
TEST(ResultsKept, FailedWritesFailTheRun)
{
    EarlierRun earlier;
    // Ten days of hourly records outgrow an 8 KiB file size limit; the log's own writes are
    // not checked, so the outcome is read from standard error.
    writeFile(earlier.prj, replaceFirst(replaceFirst(fixture("tr_stack.prj"), "tr_stack.wth", "null"), PERIOD,
                                    "Jan01 00:00:00 Jan01 00:00:00 Jan10 24:00:00 1:00:00 1:00:00 1:00:00\n"));
    ChildResult r = runHostLimited(8, "-q '" + earlier.prj + "'");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("ERROR fwrite failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("FATAL Results file " + earlier.sim + " could not be written completely"), std::string::npos)
        << r.err;
    earlier.expectKept("full disk");
}

// SIGINT, SIGTERM and SIGHUP stop a run between steps: a log line names the signal, the
// temporary file goes, the earlier results stay and the status is 128 + the signal.
TEST(ResultsKept, TerminationSignalsStopTheRunCleanly)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        EarlierRun earlier;
        // A year of one-minute steps without weather: long enough to be stopped midway.
        writeFile(earlier.prj,
                  replaceFirst(replaceFirst(fixture("tr_stack.prj"), "tr_stack.wth", "null"), PERIOD,
                           "Jan01 00:00:00 Jan01 00:00:00 Dec31 24:00:00 0:01:00 1:00:00 24:00:00\n"));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            execl(FLOWMIR_HOST, FLOWMIR_HOST, "-q", earlier.prj.c_str(), (char*)nullptr);
            _exit(127);
        }
        auto start = std::chrono::steady_clock::now();
        while (!fileExists(earlier.sim + ".part") && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fileExists(earlier.sim + ".part"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, sig);
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFEXITED(st)) << "killed by " << WTERMSIG(st);
        EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
        std::string log = readFile(earlier.dir + "/tr_stack.xlog");
        EXPECT_NE(log.find("Simulation stopped by signal " + std::to_string(sig) + " ("), std::string::npos) << log;
        EXPECT_EQ(log.find("Simulation completed successfully."), std::string::npos);
        earlier.expectKept("signal");
    }
}

// A completed run replaces the results, and a stale file whose switches are now off goes
// only when the run completes.
TEST(ResultsKept, CompletedRunsReplaceAndDeleteStaleResults)
{
    EarlierRun earlier;
    ChildResult r = runHost("-q '" + earlier.prj + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(earlier.sim), earlier.good);
    EXPECT_FALSE(fileExists(earlier.sim + ".part"));

    // Switches off: an input test keeps the old file, a completed run deletes it.
    std::string off = replaceFirst(fixture("tr_stack.prj"), "0 0 1 1 0\n", "0 0 0 0 0\n");
    writeFile(earlier.prj, off);
    r = runHost("-q -t '" + earlier.prj + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(earlier.sim), earlier.good);
    r = runHost("-q '" + earlier.prj + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fileExists(earlier.sim));
}

// All or nothing: when one results file cannot be completed (here a folder holds the restart
// file's name), no other file of the run replaces the earlier one, no temporary file stays,
// and the report names the real cause.
TEST(ResultsKept, OneFileThatCannotBeCompletedKeepsThemAll)
{
    EarlierRun earlier;
    std::string rst = earlier.dir + "/tr_stack.rst";
    ASSERT_TRUE(fileExists(rst));
    unlink(rst.c_str());
    ASSERT_EQ(mkdir(rst.c_str(), 0755), 0);
    // A changed wind speed makes new results that must not appear.
    writeFile(earlier.prj, replaceFirst(fixture("tr_stack.prj"), "1e-5 1e-5 0.75", "1e-5 1e-5 0.70"));
    ChildResult r = runHost("-q '" + earlier.prj + "'");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("Could not complete results file " + rst + ": Is a directory"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Results files could not be completed"), std::string::npos) << r.err;
    earlier.expectKept("folder at the restart name");
    EXPECT_FALSE(fileExists(rst + ".part"));
}

// A full disk (a small tmpfs, where this machine lets a user namespace mount one): the earlier
// results stay and the report gives "No space left on device".
TEST(ResultsKept, FullDiskKeepsTheEarlierResultsAndSaysWhy)
{
    if (system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user namespaces to mount a tmpfs";
    std::string dir = scratchDir(), mnt = dir + "/disk";
    mkdir(mnt.c_str(), 0755);
    writeFile(dir + "/tr_stack.prj", replaceFirst(replaceFirst(fixture("tr_stack.prj"), "tr_stack.wth", "null"), PERIOD,
                                                  "Jan01 00:00:00 Jan01 00:00:00 Jan10 24:00:00 1:00:00 1:00:00 1:00:00\n"));
    // Earlier run, then the rest of the disk filled, then the run that cannot fit.
    std::string host = std::string("ASAN_OPTIONS=detect_leaks=0 ") + FLOWMIR_HOST + " -q " + mnt + "/tr_stack.prj";
    std::string script = "mount -t tmpfs -o size=256k tmpfs " + mnt + " || exit 90; cp " + dir + "/tr_stack.prj " +
                         mnt + "/ && " + host + " </dev/null >/dev/null 2>&1 || exit 91; cp " + mnt + "/tr_stack.sim " +
                         dir + "/good.sim; dd if=/dev/zero of=" + mnt + "/filler bs=1k 2>/dev/null; " + host +
                         " </dev/null >/dev/null 2>" + dir + "/err; echo $? >" + dir + "/status; cp " + mnt +
                         "/tr_stack.sim " + dir + "/after.sim; ls " + mnt + " >" + dir + "/left";
    int rc = system(("unshare -rm sh -c '" + script + "'").c_str());
    if (WEXITSTATUS(rc) == 90) GTEST_SKIP() << "tmpfs cannot be mounted here";
    ASSERT_EQ(WEXITSTATUS(rc), 0);
    std::string err = readFile(dir + "/err");
    EXPECT_EQ(atoi(readFile(dir + "/status").c_str()), 2) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_EQ(err.find("No such file or directory"), std::string::npos) << err;
    EXPECT_EQ(readFile(dir + "/after.sim"), readFile(dir + "/good.sim"));
    EXPECT_EQ(readFile(dir + "/left").find(".part"), std::string::npos) << readFile(dir + "/left");
}

// A commit cut short between two renames (a crash) leaves its record; the next run of the
// project completes the renames before it writes anything, however the project's path is typed
// (the record names files within the project's folder).
TEST(ResultsKept, NextRunCompletesACommitCutShort)
{
    const struct {
        const char* typed;
        const char* cwd;  // "folder", "parent" or "/"
    } typings[] = {
        {"tr_stack.prj", "folder"},
        {"ABS/tr_stack.prj", "/"},
        {"../NAME/tr_stack.prj", "folder"},
        {"LINK/tr_stack.prj", "parent"},
    };
    for (const auto& t : typings) {
        SCOPED_TRACE(t.typed);
        EarlierRun earlier;
        std::string rst = earlier.dir + "/tr_stack.rst", record = earlier.dir + "/tr_stack.commit";
        std::string ach = earlier.dir + "/tr_stack.ach", link = scratchDir() + "/link";
        ASSERT_EQ(symlink(earlier.dir.c_str(), link.c_str()), 0);
        std::string arg = t.typed, name = earlier.dir.substr(earlier.dir.rfind('/') + 1);
        for (const auto& [key, value] :
             std::vector<std::pair<std::string, std::string>>{{"ABS", earlier.dir}, {"NAME", name}, {"LINK", link}})
            if (arg.find(key) != std::string::npos) arg = replaceFirst(arg, key, value);
        std::string cwd = !strcmp(t.cwd, "folder") ? earlier.dir : !strcmp(t.cwd, "parent") ? "/" : t.cwd;
        // The .sim was renamed already, the .rst not yet; an earlier run's .ach was to be deleted.
        writeFile(rst + ".part", "new restart");
        writeFile(ach, "Jan01\tJan02\t3600\t1\t0\t100.00\nday\ttime\tpath\tduct\ttotal\n");
        const std::string z(1, '\0');
        writeFile(record, "Rtr_stack.sim.part" + z + "tr_stack.sim" + z + "Rtr_stack.rst.part" + z + "tr_stack.rst" + z +
                              "Dtr_stack.ach" + z);
        ChildResult r = runHost("-q -t '" + arg + "'", cwd);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(rst), "new restart");
        EXPECT_EQ(readFile(earlier.sim), earlier.good);
        EXPECT_FALSE(fileExists(rst + ".part"));
        EXPECT_FALSE(fileExists(ach));
        EXPECT_FALSE(fileExists(record));
        EXPECT_TRUE(contains(readFile(earlier.dir + "/tr_stack.xlog"),
                             "Completed the results of an earlier run cut short while committing: 1 renamed, 1 deleted"));
    }
}

// A commit record is trusted only for the project's own results names and their temporary
// names: anything else it names is ignored and logged, on a run, an input test, a check and a
// description alike, and nothing is said to be completed.
TEST(ResultsKept, ForeignNamesInACommitRecordAreIgnored)
{
    for (const char* mode : {"", "-t", "--check", "--describe"}) {
        SCOPED_TRACE(mode);
        std::string top = scratchDir(), dir = top + "/work";
        mkdir(dir.c_str(), 0755);
        stage(dir, "tr_stack", {"tr_stack.wth"});
        const struct {
            std::string name, text;
        } mine[] = {
            {dir + "/notes.txt", "the user's notes\n"},
            {dir + "/notes.txt.part", "the user's draft\n"},
            {dir + "/tr_stack.log", "the user's log of an earlier run\n"},
            {top + "/outside.txt", "outside the project's folder\n"},
            {dir + "/tr_stack.prj", fixture("tr_stack.prj")},
        };
        for (const auto& m : mine) writeFile(m.name, m.text);
        const std::string z(1, '\0');
        writeFile(dir + "/tr_stack.commit", "Dnotes.txt" + z + "Dtr_stack.prj" + z + "Rnotes.txt.part" + z + "notes.txt" +
                                                z + "D" + dir + "/notes.txt" + z + "D../outside.txt" + z +
                                                "Dtr_stack.log" + z);
        ChildResult r = runHost(std::string("-q ") + mode + " tr_stack.prj", dir);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& m : mine) EXPECT_EQ(readFile(m.name), m.text) << m.name;
        EXPECT_FALSE(fileExists(dir + "/tr_stack.commit"));
        std::string log = readFile(dir + "/tr_stack.xlog") + readFile(dir + "/tr_stack.check");
        for (const std::string& line : std::vector<std::string>{
                 "Ignored a deletion of notes.txt in tr_stack.commit: not a results file of this project",
              "Ignored a deletion of tr_stack.prj in tr_stack.commit",
              "Ignored a rename of notes.txt.part to notes.txt in tr_stack.commit",
              "Ignored a deletion of " + dir + "/notes.txt in tr_stack.commit",
              "Ignored a deletion of ../outside.txt in tr_stack.commit",
              std::string("Kept tr_stack.log: its results are off in this run")})
            EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
        EXPECT_FALSE(contains(log, "Completed the results of an earlier run")) << log;
    }
}

// Never through a link: stale temporary names, the log and a results name that are symbolic
// links to files outside the project's folder leave those files alone; a dangling link creates
// nothing outside; the results name becomes a regular file.
TEST(ResultsKept, LinksAreReplacedNotFollowed)
{
    EarlierRun earlier;
    std::string outside = scratchDir();
    std::string rst = earlier.dir + "/tr_stack.rst";
    struct Link {
        std::string name, target; // target empty: dangling
    };
    const Link links[] = {
        {earlier.sim + ".part", outside + "/part.txt"},
        {earlier.dir + "/tr_stack.xlog", outside + "/log.txt"},
        {rst + ".part", ""},
        {rst, outside + "/rst.txt"},
    };
    for (const Link& l : links) {
        unlink(l.name.c_str());
        if (!l.target.empty()) writeFile(l.target, "keep me");
        ASSERT_EQ(symlink(l.target.empty() ? (outside + "/dangling").c_str() : l.target.c_str(), l.name.c_str()), 0);
    }
    ChildResult r = runHost("-q '" + earlier.prj + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Link& l : links) {
        SCOPED_TRACE(l.name);
        if (!l.target.empty()) {
            EXPECT_EQ(readFile(l.target), "keep me");
        }
    }
    EXPECT_FALSE(fileExists(outside + "/dangling"));
    for (const std::string& name : {earlier.sim, rst, earlier.dir + "/tr_stack.xlog"}) {
        struct stat st;
        ASSERT_EQ(lstat(name.c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    }
    EXPECT_EQ(readFile(earlier.sim), earlier.good);
    EXPECT_NE(readFile(earlier.dir + "/tr_stack.xlog").find("Simulation completed successfully."), std::string::npos);
}

// A stale temporary name that is a folder is not removed; the report gives the real cause
// before the message that asks whether the file is open.
TEST(ResultsKept, FolderAtTheTemporaryNameGivesTheRealCause)
{
    EarlierRun earlier;
    std::string part = earlier.sim + ".part";
    ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
    writeFile(part + "/mine", "user data");
    ChildResult r = runHost("-q '" + earlier.prj + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ERROR Cannot create " + part + ": Is a directory\nFATAL Could not open SIM file; is it already open?"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(part + "/mine"), "user data");
    EXPECT_EQ(readFile(earlier.sim), earlier.good);
}

// SIGTERM while -p waits for its key stops the run as between two steps: the stop line and
// 128 + 15, not the end of input. Sent at once after the prompt it may arrive before the wait
// begins, which must not miss it either.
TEST(ResultsKept, SignalWhilePausedAtTheStartStopsTheRun)
{
    for (int delayMs : {100, 0}) {
        SCOPED_TRACE(delayMs);
        EarlierRun earlier;
        PausedHost run(earlier.prj);
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(run.waiting()) << run.seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(run.pid, SIGTERM);
        int st = 0;
        ASSERT_EQ(waitpid(run.pid, &st, 0), run.pid);
        close(run.in);
        run.drain();
        close(run.err);
        ASSERT_TRUE(WIFEXITED(st)) << "killed by " << WTERMSIG(st);
        EXPECT_EQ(WEXITSTATUS(st), 128 + SIGTERM);
        std::string log = readFile(earlier.dir + "/tr_stack.xlog");
        EXPECT_NE(log.find("Simulation stopped by signal 15 ("), std::string::npos) << log;
        EXPECT_EQ(log.find("Error or end of file"), std::string::npos) << log;
        earlier.expectKept("signal while paused");
    }
}

// A completed run deletes the stale results of every kind whose switch is now off, when each
// is an earlier run's file of that kind, and says so in the log.
TEST(ResultsKept, StaleResultsOfEarlierRunsAreDeletedAndSaid)
{
    const struct {
        const char* project;
        std::vector<std::string> inputs, files;  // files: the name endings an earlier run wrote
    } cases[] = {
        {"sum_series", {}, {".sim", ".ach", ".age"}},
        {"occ_office", {}, {".ebw"}},
        {"rst_mix", {}, {".csm", ".log"}},
        {"sts_series", {}, {".rxr", ".rzf", ".rzm"}},
        {"cex_room", {}, {".cex", "_tracer.cex", "_marker.cex", ".srf"}},
        {"sql_ducts", {"tr_stack.wth"}, {".sqlite3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        std::string dir = scratchDir(), prj = stage(dir, c.project, c.inputs);
        ChildResult r = runHost("-q '" + prj + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& f : c.files) ASSERT_TRUE(fileExists(dir + "/" + c.project + f)) << f;
        writeFile(prj, resultsOff(fixture(std::string(c.project) + ".prj")));
        r = runHost("-q '" + prj + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string log = readFile(dir + "/" + c.project + ".xlog");
        for (const std::string& f : c.files) {
            std::string path = dir + "/" + c.project + f;
            EXPECT_FALSE(fileExists(path)) << f;
            EXPECT_TRUE(contains(log, "Deleted " + path + ": results of an earlier run, off in this run")) << f;
        }
        EXPECT_FALSE(contains(log, "Kept ")) << log;
    }
}

// A file at a results name whose switch is off that this engine did not write for the project
// stays, and the log says so: the run's own output redirected there by the shell, a user's
// notes, another project's listing whose name is this project's name and a species.
TEST(ResultsKept, FilesOfOthersAtResultsNamesStay)
{
    const struct {
        const char* what;
        const char* project;
        const char* file;
        const char* shell;  // shell words after the project's name
    } cases[] = {
        {"the run's output redirected", "tr_stack", "tr_stack.log", ">tr_stack.log"},
        {"a user's notes", "tr_stack", "tr_stack.ach", ""},
        {"project cex_room_tracer's own listing", "cex_room", "cex_room_tracer.cex", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratchDir(), file = dir + "/" + c.file;
        stage(dir, c.project, {"tr_stack.wth"});
        if (!strcmp(c.file, "tr_stack.ach")) writeFile(file, "air changes measured on site: 0.5 per hour\n");
        if (!strcmp(c.file, "cex_room_tracer.cex")) {
            writeFile(dir + "/cex_room_tracer.prj", fixture("cex_room.prj"));
            ASSERT_EQ(runHost("-q cex_room_tracer.prj", dir).status, 0);
            ASSERT_TRUE(contains(readFile(file), "Project:  cex_room_tracer\n"));
        }
        std::string prj = dir + "/" + c.project + ".prj";
        writeFile(prj, resultsOff(fixture(std::string(c.project) + ".prj")));
        std::string before = fileExists(file) ? readFile(file) : "";
        ChildResult r = runHost(std::string("-q ") + c.project + ".prj " + c.shell, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fileExists(file));
        EXPECT_EQ(readFile(file), before);
        std::string log = readFile(dir + "/" + c.project + ".xlog");
        EXPECT_TRUE(contains(log, std::string("Kept ") + c.file + ": its results are off in this run, but it is not a "
                                                                  "results file of this project written by Flowmir"))
            << log;
        EXPECT_FALSE(contains(log, std::string("Deleted ") + c.file)) << log;
    }
}

// A log or a temporary results name that is a hard link to a user's file is replaced, never
// written into: the user's file keeps its text and the run completes as usual.
TEST(ResultsKept, HardLinksAreReplacedNotWrittenInto)
{
    for (const char* name : {"tr_stack.xlog", "tr_stack.sim.part"}) {
        SCOPED_TRACE(name);
        EarlierRun earlier;
        std::string mine = scratchDir() + "/mine.txt", at = earlier.dir + "/" + name;
        writeFile(mine, "the user's own file\n");
        unlink(at.c_str());
        ASSERT_EQ(link(mine.c_str(), at.c_str()), 0);
        ChildResult r = runHost("-q '" + earlier.prj + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(mine), "the user's own file\n");
        EXPECT_EQ(readFile(earlier.sim), earlier.good);
        EXPECT_TRUE(contains(readFile(earlier.dir + "/tr_stack.xlog"), "Simulation completed successfully."));
        EXPECT_FALSE(fileExists(earlier.sim + ".part"));
    }
}

// Another process holding the commit record: the run does not wait for it but gives up with a
// message, keeps the earlier results and leaves the record alone.
TEST(ResultsKept, HeldCommitRecordGivesUpInsteadOfWaiting)
{
    EarlierRun earlier;
    std::string record = earlier.dir + "/tr_stack.commit";
    int fd = open(record.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    ASSERT_EQ(write(fd, "Rx", 2), 2);
    // New results that must not appear. A run that waited would be ended by timeout (124).
    writeFile(earlier.prj, replaceFirst(fixture("tr_stack.prj"), "1e-5 1e-5 0.75", "1e-5 1e-5 0.70"));
    std::string out = scratchDir();
    int st = system(("ASAN_OPTIONS=detect_leaks=0 timeout 60 '" + std::string(FLOWMIR_HOST) + "' -q '" + earlier.prj +
                     "' </dev/null >/dev/null 2>'" + out + "/err'")
                        .c_str());
    std::string err = readFile(out + "/err");
    EXPECT_EQ(WEXITSTATUS(st), 2) << err;
    EXPECT_TRUE(contains(err, "Could not write " + record + ": held by another run of the project")) << err;
    EXPECT_TRUE(contains(err, "Results files could not be completed")) << err;
    earlier.expectKept("held record");
    EXPECT_EQ(readFile(record), "Rx");
    close(fd);
}

// The record of another commit cut short that appears while this run is going (an unlocked
// record is never a commit in progress) is completed at this run's end, not overwritten.
TEST(ResultsKept, RecordAppearingDuringTheRunIsCompletedNotOverwritten)
{
    EarlierRun earlier;
    std::string ach = earlier.dir + "/tr_stack.ach", record = earlier.dir + "/tr_stack.commit";
    // The run has set up (and found no record) and waits for its key.
    PausedHost run(earlier.prj);
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.waiting()) << run.seen;
    writeFile(ach, "Jan01\tJan02\t3600\t1\t0\t100.00\nday\ttime\tpath\tduct\ttotal\n");
    writeFile(record, "Dtr_stack.ach" + std::string(1, '\0'));
    // The key; standard input stays open, as a terminal's would.
    ASSERT_EQ(write(run.in, "\n", 1), 1);
    run.drain();
    close(run.err);
    int st = 0;
    ASSERT_EQ(waitpid(run.pid, &st, 0), run.pid);
    close(run.in);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_FALSE(fileExists(ach));
    EXPECT_FALSE(fileExists(record));
    std::string log = readFile(earlier.dir + "/tr_stack.xlog");
    EXPECT_TRUE(contains(log, "Completed the results of an earlier run cut short while committing: 0 renamed, 1 deleted"))
        << log;
    EXPECT_TRUE(contains(log, "Simulation completed successfully.")) << log;
    EXPECT_EQ(readFile(earlier.sim), earlier.good);
}
