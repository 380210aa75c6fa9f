// Error reports, the log copy, counting, the fatal end and the log file itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <cfenv>

#include <string>

#include "engine/run.h"
#include "support/error.h"
#include "support/log.h"
#include "testutil.h"

// A display hook that shows nothing and returns 0; with it in place, reports only update the
// count, lastError and the log, and the standard error stream stays empty.
static int quietFcn(FlowmirState*, const char*, const char*, int*)
{
    return 0;
}

TEST(Error, CountsQueriesAndResets)
{
    TestState s;
    s.openLog();
    s->errorFcn = quietFcn;
    // NOTE and WARNING leave the count at 0, while each ERROR returns the new running count, so
    // the first ERROR returns 1 and the errorf call returns 2.
    EXPECT_EQ(error(s.fms, NOTE, __FILE__, 1, "a note", ""), 0);
    EXPECT_EQ(error(s.fms, WARNING, __FILE__, 2, "a warning", ""), 0);
    EXPECT_EQ(error(s.fms, ERROR, __FILE__, 3, "first", ""), 1);
    EXPECT_EQ(errorf(s.fms, ERROR, __FILE__, 4, "second %d", 2), 2);
    // Severity -1 only returns the current count: its text appears in neither lastError nor the
    // log.
    EXPECT_EQ(error(s.fms, -1, __FILE__, 5, "ignored", ""), 2);
    // lastError holds the severity name, two blanks and the text, but not the file and line that
    // the log copy carries.
    EXPECT_STREQ(s->lastError, "ERROR  second 2\n");
    // After the -2 call, the -1 query finds a count of 0 and an empty lastError.
    EXPECT_EQ(error(s.fms, -2, __FILE__, 6, ""), 0);
    EXPECT_EQ(error(s.fms, -1, __FILE__, 7, ""), 0);
    EXPECT_STREQ(s->lastError, "");
    std::string log = s.log();
    EXPECT_NE(log.find("NOTE  (file test_error, line 1)\n a note\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR  (file test_error, line 4)\n second 2\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("ignored"), std::string::npos);
}

TEST(Error, PiecesAreJoinedCutAndLoggedLiterally)
{
    TestState s;
    s.openLog();
    s->errorFcn = quietFcn;
    // The text pieces are joined until the first empty one, so "not shown" is never read; the
    // percent signs are written exactly as given and not treated as a format.
    error(s.fms, WARNING, "/a/b/module.cpp", 9, "100% of ", "%d and %s", "", "not shown", "");
    std::string log = s.log();
    EXPECT_NE(log.find("WARNING  (file module, line 9)\n 100% of %d and %s\n"), std::string::npos) << log;

    std::string longText(5000, 'x');
    error(s.fms, NOTE, __FILE__, 10, longText.c_str(), "tail", "");
    // 5000 x's plus "tail" are cut to the first 4092 characters, so "tail" is lost, and the cut
    // text still ends with its newline.
    EXPECT_EQ(std::string(s->lastError), "NOTE  " + std::string(4092, 'x') + "\n");
    log = s.log();
    size_t loc = log.find("NOTE  (file test_error, line 10)\n");
    ASSERT_NE(loc, std::string::npos);
    EXPECT_EQ(log.substr(loc + 33), " " + std::string(4092, 'x') + "\n");
}

TEST(Error, SourceBaseNameIsCut)
{
    char out[32];
    // Both backslash separators and the extension are removed, and the hyphen in the name is kept.
    EXPECT_STREQ(srcBaseName("C:\\src\\support\\error-trap.c", out), "error-trap");
    EXPECT_STREQ(srcBaseName("plain", out), "plain");
    // Forty n's followed by ".cpp" give 31 n's, which is as much as fits in the 32-byte buffer
    // with its terminator.
    EXPECT_STREQ(srcBaseName(std::string(40, 'n').append(".cpp").c_str(), out), std::string(31, 'n').c_str());
}

TEST(Error, DisplayGoesToHostFunctionOrStandardError)
{
    ChildResult r = runChild([] {
        TestState s;
        error(s.fms, WARNING, __FILE__, 1, "shown", "");
    });
    // With no display hook set, the report reaches the standard error stream as the severity name,
    // a single blank and the text, without the place.
    EXPECT_EQ(r.err, "WARNING shown\n");
    r = runChild([] {
        TestState s;
        s.openLog();
        s->errorFcn = quietFcn;
        error(s.fms, WARNING, __FILE__, 1, "hidden", "");
        fprintf(stdout, "%s", s.log().c_str());
    });
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "WARNING  (file test_error, line 1)\n hidden\n");
}

TEST(Error, FatalEndsTheProcessThroughFinish)
{
    for (int severity : {3, 7}) {
        std::string logPath;
        // The log path is printed first, so the parent can read the log from r.out; output that is
        // exactly that path also shows that the call never returned.
        ChildResult r = runChild([severity] {
            TestState s;
            s.openLog();
            printf("%s", s.logPath.c_str());
            fflush(stdout);
            s->finishFcn = finish;
            error(s.fms, severity, __FILE__, 1, "the end", "");
            printf("returned");
        });
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out.find("returned"), std::string::npos);
        EXPECT_NE(r.err.find("FATAL the end\n"), std::string::npos);
        std::string log = readFile(r.out);
        // finish writes its own line to the log right after the fatal report, which shows the end
        // went through it with status 2.
        EXPECT_NE(log.find(" the end\nFlowmir finish(2)\n"), std::string::npos) << log;
    }
    // Even without a state record, a fatal report still writes to standard error and exits with
    // status 2.
    ChildResult r = runChild([] { error(nullptr, FATAL, __FILE__, 1, "no state", ""); });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "FATAL no state\n");
}

TEST(Error, MinimalReport)
{
    ChildResult r = runChild([] {
        TestState s;
        s.openLog();
        errorMinimal(s.fms, ERROR, "pathsplit: file name overrun");
        fprintf(stdout, "%s", s.log().c_str());
        // A fatal reduced report ends the process by itself: the finish function is not called.
        s->finishFcn = [](FlowmirState*, int) {
            fputs("finish called\n", stdout);
            exit(3);
        };
        errorMinimal(s.fms, 9, "gone");
    });
    // A fatal reduced report ends with status 1, not the 2 of a full fatal report, and the
    // standard output holds only the non-fatal line copied from the log.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR: pathsplit: file name overrun\n");
    EXPECT_NE(r.err.find("gone\n"), std::string::npos);
    // Without a state record the text alone goes to the standard error stream.
    r = runChild([] { errorMinimal(nullptr, FATAL, "no state"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "no state\n");
}

TEST(Error, LastErrorForHost)
{
    TestState s;
    s->errorFcn = quietFcn;
    char buf[64];
    // Return codes: -1 without a state, 1 without a buffer, 2 when the size is smaller than the
    // text (9 < 10), and 0 when a size of 10 holds all ten characters.
    EXPECT_EQ(getLastError(nullptr, buf, 10), -1);
    EXPECT_EQ(getLastError(s.fms, nullptr, 10), 1);
    error(s.fms, NOTE, __FILE__, 1, "abc", "");  // "NOTE  abc\n": 10 characters
    EXPECT_EQ(getLastError(s.fms, buf, 9), 2);
    EXPECT_EQ(getLastError(s.fms, buf, 10), 0);
    EXPECT_STREQ(buf, "NOTE  abc\n");
}

TEST(Error, MathLibraryHook)
{
    char name[] = "log";
    ChildResult r = runChild([&] {
        // The record types are judged by the expected output: 6 gives an ERROR and the run goes
        // on, 4 adds nothing, and 1 gives a FATAL that exits with status 2.
        struct _exception e = {6, name, -1.0, 0.0, 0.0};
        _matherr(&e);
        struct _exception under = {4, name, 1e-310, 0.0, 0.0};
        _matherr(&under);
        printf("continued");
        fflush(stdout);
        struct _exception d = {1, name, -1.0, 0.0, 0.0};
        _matherr(&d);
    });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "continued");
    EXPECT_EQ(r.err, "ERROR partial loss of significance: log( -1 )\nFATAL argument domain error: log( -1 )\n");
}

TEST(Error, FloatingPointSignal)
{
    ChildResult r = runChild([] {
        setErrorTraps();
        feenableexcept(FE_DIVBYZERO);
        volatile double one = 1.0, zero = 0.0;
        double x = one / zero;
        printf("%g", x);
    });
    // Once setErrorTraps has installed its handler, a trapped division by zero becomes a FATAL
    // report with exit status 2 instead of a signal death, which would report 128 plus the signal
    // number.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "FATAL Floating-point divide by zero\n");
    r = runChild([] {
        setErrorTraps();
        raise(SIGFPE);
    });
    EXPECT_EQ(r.status, 2);
    // A raised SIGFPE that carries no arithmetic cause gets the unspecified text, the same text
    // fpeMessage gives for 137.
    EXPECT_EQ(r.err, "FATAL Unspecified floating-point error\n");
    EXPECT_STREQ(fpeMessage(136), "Square root of negative value");
    EXPECT_STREQ(fpeMessage(137), "Unspecified floating-point error");
}

TEST(Log, HeldNamesGetACounter)
{
    std::string dir = scratchDir();
    std::string path = dir + "/office.xlog";
    TestState first, second, third;
    ASSERT_NE(openLogFile(first.fms, path.c_str()), nullptr);
    ASSERT_NE(openLogFile(second.fms, path.c_str()), nullptr);
    // A second open of a held name inserts "-1" before the extension.
    EXPECT_TRUE(fileExists(dir + "/office-1.xlog"));
    closeLogFile(&second->logFile);
    // A released name is taken again.
    ASSERT_NE(openLogFile(third.fms, path.c_str()), nullptr);
    fprintf(third->logFile, "x");
    closeLogFile(&third->logFile);
    // office-1 was free again once second closed it, so third opened that name and its text ended
    // up there.
    EXPECT_EQ(readFile(dir + "/office-1.xlog"), "x");

    TestState held[19];
    // With office.xlog held by first and office-1 free again after third closed it, the nineteen
    // opens take office-1 through office-19.
    for (auto& h : held) ASSERT_NE(openLogFile(h.fms, path.c_str()), nullptr);
    TestState last;
    // When every numbered name through 19 is held, the open returns null and no office-20 is made.
    EXPECT_EQ(openLogFile(last.fms, path.c_str()), nullptr);
    EXPECT_TRUE(fileExists(dir + "/office-19.xlog"));
    EXPECT_FALSE(fileExists(dir + "/office-20.xlog"));
    closeLogFile(&first->logFile);
}

TEST(Log, PrintAndNote)
{
    TestState s;
    // lognote returns 1 when no log is open, and 0 once it has written.
    EXPECT_EQ(lognote(s.fms, "x", __FILE__, 3), 1);
    s.openLog();
    EXPECT_EQ(printToLog(s->logFile, "%d-%s|", 5, "a"), 0);
    EXPECT_EQ(printToLogAndFlush(s->logFile, "%s", "b|"), 0);
    EXPECT_EQ(lognote(s.fms, "a note", "/x/y/heap.c", 42), 0);
    // The note is written as a blank, the text, then the file's base name and the line in
    // parentheses, appended right after the earlier unflushed output.
    EXPECT_EQ(s.log(), "5-a|b| a note (file heap, line 42)\n");
    char name[260];
    s->dirChar = '/';
    // The directory and the name are joined with ".xlog" added; the directory here already ends in
    // the dirChar separator.
    getXLogFileName(s.fms, "", "/tmp/run/", "office", name, sizeof name);
    EXPECT_STREQ(name, "/tmp/run/office.xlog");
}
