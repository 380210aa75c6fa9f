/*
 * Helpers shared by the tests: scratch directories and whole-file reads and writes, a state record
 * built the way the engine builds one, and ways to run code or a program in another process while
 * capturing its exit status and output. runChild forks so that code ending the process through
 * exit, _Exit or a fatal report can be checked without ending the test run; runProgram does the
 * same for built binaries through the shell. Each call makes its own scratch directory, so the
 * captured files of one run never mix with another's.
 */
#include "testutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/run.h"

// Under the leak checker a child that ends through exit() would report the run's memory,
// which the engine leaves to the process end on purpose after a fatal error.
extern "C" void __lsan_disable(void) __attribute__((weak));
#include "support/log.h"

// Makes a new, empty directory under TMPDIR, or under /tmp when TMPDIR is unset or empty, and
// aborts the test program when that fails; each call gives a different directory.
std::string scratchDir()
{
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/flowmir-test-XXXXXX";
    char buf[512];
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must sit in a writable buffer
    // and not in the std::string.
    snprintf(buf, sizeof buf, "%s", tmpl.c_str());
    if (!mkdtemp(buf)) abort();
    return buf;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string fixture(const std::string& name)
{
    return readFile(std::string(FLOWMIR_TEST_PROJECTS) + "/" + name);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// calloc zeroes the record before initFlowmirState runs, so every field that the init leaves
// alone, such as logFile, _UNXT and the hooks, starts as null or zero.
TestState::TestState()
{
    fms = static_cast<FlowmirState*>(calloc(1, sizeof(FlowmirState)));
    initFlowmirState(fms);
}

TestState::~TestState()
{
    // Closes whatever the test left open, the log and the input stream, so a test can stop at any
    // point without closing them itself.
    if (fms->logFile) fclose(fms->logFile);
    if (fms->_UNXT) fclose(fms->_UNXT);
    free(fms);
}

void TestState::openLog()
{
    logPath = scratchDir() + "/test.xlog";
    fms->logFile = fopen(logPath.c_str(), "w");
    // Pointing logFcn at printToLog lets error reports copy their text into the new log file.
    fms->logFcn = printToLog;
}

std::string TestState::log()
{
    // Flushes first, so text that is still buffered in the open stream also appears in what is
    // read back from the file.
    if (fms->logFile) fflush(fms->logFile);
    return readFile(logPath);
}

ChildResult runChild(const std::function<void()>& fn, const std::string& input)
{
    // Flushes both streams before the fork, so text still buffered in the parent is not copied
    // into the child and written a second time.
    fflush(stdout);
    fflush(stderr);
    std::string dir = scratchDir();
    std::string inPath = dir + "/in", outPath = dir + "/out", errPath = dir + "/err";
    writeFile(inPath, input);
    pid_t pid = fork();
    if (pid == 0) {
        // Descriptors 0, 1 and 2 are replaced, so the child reads its standard input from the
        // given text and writes its output and errors to the two capture files.
        if (__lsan_disable) __lsan_disable();
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        fn();
        fflush(stdout);
        fflush(stderr);
        // _exit skips atexit handlers and stdio flushing, hence the explicit fflush calls just
        // above; a child that returns normally reports status 0.
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ChildResult r;
    // A child killed by a signal reports 128 plus the signal number, so a SIGFPE death is told
    // apart from an exit with a small status.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

// Runs a program through the shell from cwd (when given), standard input closed; a wrapper
// (shell words ending in a space) goes before the program, e.g. a time limit.
static ChildResult runProgram(const std::string& program, const std::string& args, const std::string& cwd,
                              const std::string& wrapper)
{
    std::string dir = scratchDir();
    std::string cmd;
    // The paths are wrapped in single quotes, but args is passed to the shell unquoted, so a
    // caller can give several words and redirections in it.
    if (!cwd.empty()) cmd = "cd '" + cwd + "' && ";
    cmd += "ASAN_OPTIONS=detect_leaks=0 " + wrapper + "'" + program + "' " + args + " </dev/null >'" + dir +
           "/out' 2>'" + dir + "/err'";
    int st = system(cmd.c_str());
    ChildResult r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = readFile(dir + "/out");
    r.err = readFile(dir + "/err");
    return r;
}

ChildResult runHost(const std::string& args, const std::string& cwd)
{
    return runProgram(FLOWMIR_HOST, args, cwd, "");
}

std::string simTool()
{
    std::string host = FLOWMIR_HOST;
    // The simulation tool is looked up in the same directory as the host binary, keeping
    // everything up to and including the last '/'.
    return host.substr(0, host.rfind('/') + 1) + "flowmir-sim";
}

ChildResult runSimTool(const std::string& args, const std::string& cwd, const std::string& wrapper)
{
    return runProgram(simTool(), args, cwd, wrapper);
}

std::string replaceFirst(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    // When from is absent, the test fails and the text is returned unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}
