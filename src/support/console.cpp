// Console questions: prompts go to the standard error stream, answers come from standard
// input one line at a time. There is no window system, so message-box questions are fatal.
#include "support/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "support/error.h"
#include "support/platform.h"

int getkey_nowait(void)
{
    return platformKeyNowait();
}

// One byte of standard input, read past stdio so that the wait itself can watch for a stop
// signal: the signals are blocked from the check until ppoll waits, which unblocks them
// atomically, so a signal that arrives just before the wait still ends it.
// At a safe point: the engine ends the run when a termination signal has arrived.
static void stopCheck(CommonState* fms)
{
    if (common(fms)->stopFcn) common(fms)->stopFcn(record(fms));
}

static int readByte(CommonState* fms)
{
    sigset_t stops, old;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    for (;;) {
        if (fms) {
            sigprocmask(SIG_BLOCK, &stops, &old);
            bool stopped = common(fms)->stopSignal != 0;
            struct pollfd in = {STDIN_FILENO, POLLIN, 0};
            int ready = stopped ? 0 : ppoll(&in, 1, nullptr, &old);
            int waitErrno = errno;
            sigprocmask(SIG_SETMASK, &old, nullptr);
            if (stopped || (ready < 0 && waitErrno == EINTR)) {
                stopCheck(fms);
                continue;
            }
        }
        unsigned char c = 0;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) {
            if (fms) stopCheck(fms);
            continue;
        }
        return EOF;
    }
}

// Reads one line from standard input, keeping at most size - 1 characters in buffer (when
// given) and dropping the rest of the line, so that an overlong answer is not read again
// as the next one. Returns the line's first character, or EOF when input has ended.
static int readLine(CommonState* fms, char* buffer, int size, int* length)
{
    int first = EOF;
    int n = 0;
    int c;
    while ((c = readByte(fms)) != EOF) {
        if (first == EOF) first = c;
        if (c == '\n') break;
        if (buffer && n < size - 1) buffer[n++] = (char)c;
    }
    if (buffer && size > 0) buffer[n] = '\0';
    if (length) *length = n;
    return first;
}

int getkey_wait(CommonState* fms)
{
    // A termination signal interrupts the wait: waiting for a key is a safe point to stop at.
    int c = readLine(fms, nullptr, 0, nullptr);
    if (c == EOF && fms) stopCheck(fms);
    if (c == EOF) error(fms, FATAL, __FILE__, __LINE__, "Error or end of file", "");
    return c;
}

int noyes_console(CommonState* fms, const char* question)
{
    for (;;) {
        fprintf(stderr, "%s? (y/n)  ", question ? question : "");
        fflush(stderr);
        int c = getkey_wait(fms);
        if (c == 'y' || c == 'Y') return 1;
        if (c == 'n' || c == 'N') return 0;
        fprintf(stderr, " Valid responses are:  y or Y for yes, n or N for no.\n");
    }
}

int noyes_gui(CommonState* fms, const char* question)
{
    (void)question;
    error(fms, FATAL, __FILE__, __LINE__, "No dialog calls allowed", "");
    return 0;
}

void Pause(CommonState* fms)
{
    fprintf(stderr, "Press any key to continue...");
    fflush(stderr);
    getkey_wait(fms);
    fprintf(stderr, "\n");
}

char* Getstr(CommonState* fms, const char* prompt, char* buffer, int size)
{
    if (prompt && prompt[0]) {
        fprintf(stderr, "%s: ", prompt);
        fflush(stderr);
    }
    if (!buffer || size < 1) {
        error(fms, FATAL, __FILE__, __LINE__, "Failed to process input", "");
        return buffer;
    }
    int n = 0;
    if (readLine(fms, buffer, size, &n) == EOF)
        error(fms, FATAL, __FILE__, __LINE__, "Failed to process input", "");
    return buffer + n;
}
