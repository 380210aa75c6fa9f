// Results files under temporary names, committed together when the run completes.
#include "results/resfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "results/resfile_kinds.h"
#include "support/error.h"
#include "support/log.h"
#include "support/platform.h"

static const char TEMP_SUFFIX[] = ".part";
static const char COMMIT_EXT[] = ".commit";

// --- the stream: writes through the record's descriptor and keeps the errno of a failure ---

static ssize_t streamWrite(void* cookie, const char* buf, size_t size)
{
    ResFile* rf = (ResFile*)cookie;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(rf->fd, buf + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!rf->err) rf->err = n < 0 ? errno : ENOSPC;
            rf->failed = 1;
            return 0;
        }
        done += (size_t)n;
    }
    return (ssize_t)size;
}

static int streamSeek(void* cookie, off64_t* offset, int whence)
{
    off_t at = lseek(((ResFile*)cookie)->fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

static int streamClose(void* cookie)
{
    ResFile* rf = (ResFile*)cookie;
    int rc = close(rf->fd);
    if (rc != 0 && !rf->err) rf->err = errno;
    rf->fd = -1;
    return rc;
}

// --- the list of the run ---

// The run's record of path, or a new one; none when the list is full.
static ResFile* recordFor(ResultsState* fms, const char* path)
{
    for (int i = 0; i < fms->nResFiles; i++)
        if (!strcmp(fms->resFiles[i].path, path)) return &fms->resFiles[i];
    if (fms->nResFiles >= RESFILE_MAX) {
        errorf(fms, FATAL, __FILE__, __LINE__, "Too many results files: %s", path);
        return nullptr;
    }
    ResFile* rf = &fms->resFiles[fms->nResFiles++];
    memset(rf, 0, sizeof *rf);
    rf->fd = -1;
    snprintf(rf->path, sizeof rf->path, "%s", path);
    snprintf(rf->temp, sizeof rf->temp, "%s%s", path, TEMP_SUFFIX);
    return rf;
}

ResFile* resfile_open(ResultsState* fms, const char* path)
{
    if (strlen(path) + sizeof TEMP_SUFFIX > RESFILE_PATH) {
        errorf(fms, FATAL, __FILE__, __LINE__, "Results file name too long (%d characters, at most %d): %s",
               (int)strlen(path), RESFILE_PATH - (int)sizeof TEMP_SUFFIX, path);
        return nullptr;
    }
    ResFile* rf = recordFor(fms, path);
    if (!rf) return nullptr;
    if (rf->fp) return rf;
    // Never through a link: a stale temporary name that is not a regular file is replaced.
    int fd = platformCreateFile(rf->temp);
    if (fd < 0) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Cannot create %s: %s", rf->temp, strerror(errno));
        return nullptr;
    }
    // Another run of the same project holds the name: leave its file alone.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        errorf(fms, ERROR, __FILE__, __LINE__, "%s is held by another run of the project", rf->temp);
        close(fd);
        return nullptr;
    }
    if (ftruncate(fd, 0) != 0) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Cannot create %s: %s", rf->temp, strerror(errno));
        close(fd);
        return nullptr;
    }
    rf->fd = fd;
    rf->err = 0;
    rf->failed = 0;
    rf->fp = fopencookie(rf, "w", cookie_io_functions_t{nullptr, streamWrite, streamSeek, streamClose});
    if (!rf->fp) {
        unlink(rf->temp);
        close(fd);
        rf->fd = -1;
        return nullptr;
    }
    return rf;
}

int resfile_restart(ResultsState* fms, FILE* fp)
{
    for (int i = 0; i < fms->nResFiles; i++) {
        ResFile* rf = &fms->resFiles[i];
        if (!fp || rf->fp != fp) continue;
        if (fflush(fp) != 0 || ftruncate(rf->fd, 0) != 0) {
            resfile_failed(rf);
            return -1;
        }
        rewind(fp);
        return 0;
    }
    return -1;
}

// Closes the stream of rf; its temporary file stays.
static void closeStream(ResFile* rf)
{
    if (!rf->fp) return;
    if (fclose(rf->fp) != 0 && !rf->err) rf->err = errno ? errno : EIO;
    rf->fp = nullptr;
    rf->fd = -1;
}

void resfile_remove_on_commit(ResultsState* fms, const char* path)
{
    ResFile* rf = recordFor(fms, path);
    if (rf && rf->fp) {
        // The switch went off after the file was opened: its results are not wanted.
        unlink(rf->temp);
        closeStream(rf);
    }
}

void resfile_failed(ResFile* rf)
{
    if (!rf) return;
    rf->failed = 1;
    if (!rf->err && errno) rf->err = errno;
}

const ResFile* resfile_first_failed(ResultsState* fms)
{
    for (int i = 0; i < fms->nResFiles; i++) {
        const ResFile* rf = &fms->resFiles[i];
        if (rf->fp && (rf->failed || ferror(rf->fp))) return rf;
    }
    return nullptr;
}

// --- committing ---

static std::string projectFolder(ResultsState* fms)
{
    return std::string(fms->_pdrive) + fms->_pdir;
}

static std::string commitPath(ResultsState* fms)
{
    return projectFolder(fms) + fms->_prjname + COMMIT_EXT;
}

// The name of a results file within the project's folder (where every one lies), as the commit
// record keeps it: the record means the same files however the project's path was typed.
static const char* nameInFolder(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The folder of path, for syncing its entries.
static void syncFolderOf(const char* path)
{
    std::string dir(path);
    size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash + 1);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

static bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

// A stale results file (its switch is off) goes only when it is recognisably one this engine
// wrote for the project; a file of the user's or of another project at that name stays.
static void logKept(ResultsState* fms, const char* path)
{
    LOG(fms, "Kept %s: its results are off in this run, but it is not a results file of this project "
             "written by Flowmir\n", path);
}

static void logDeleted(ResultsState* fms, const char* path)
{
    LOG(fms, "Deleted %s: results of an earlier run, off in this run\n", path);
}

// The commit record lists the renames ("R" temporary, final) and deletions ("D" final), each
// name within the project's folder and ended by a zero byte; it exists, locked and synced,
// while the names change, so that a run that finds it unlocked knows an earlier commit was cut
// short and completes it (resfile_recover).

// Checks one file of the run before any name changes; 0 or the errno that rules it out. An
// open file is flushed, synced and closed (lock keeps a descriptor so that it stays held).
static int prepare(ResFile* rf, int* lock)
{
    struct stat st;
    if (!rf->fp) return 0;
    if (fflush(rf->fp) != 0 && !rf->err) rf->err = errno ? errno : EIO;
    if (!rf->err && ferror(rf->fp)) rf->err = EIO;
    if (!rf->err && fsync(rf->fd) != 0) rf->err = errno;
    *lock = dup(rf->fd);
    closeStream(rf);
    if (rf->err) return rf->err;
    // The temporary file must still be the one written (its folder may have gone).
    struct stat held;
    if (*lock < 0 || fstat(*lock, &held) != 0) return errno;
    if (lstat(rf->temp, &st) != 0) return errno;
    if (st.st_dev != held.st_dev || st.st_ino != held.st_ino) return ENOENT;
    if (lstat(rf->path, &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
    return 0;
}

// Writes the commit record and gives it its name only once it is locked, written and synced,
// so that no other run ever finds the record of a commit in progress unlocked. Returns its
// locked descriptor, or -1 with errno (EEXIST: a record has the name already).
static int publishRecord(const std::string& folder, const char* record, const std::string& text)
{
    // An unnamed file in the project's folder, linked to the record's name when ready...
    int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) {
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && writeAll(fd, text) && fsync(fd) == 0 &&
            linkat(AT_FDCWD, self, AT_FDCWD, record, AT_SYMLINK_FOLLOW) == 0)
            return fd;
        int why = errno;
        close(fd);
        errno = why;
        if (why == EEXIST) return -1;
    }
    // ...or, where the file system has no unnamed files, a unique name removed once linked.
    std::string temp = std::string(record) + ".XXXXXX";
    fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    bool ok = flock(fd, LOCK_EX | LOCK_NB) == 0 && writeAll(fd, text) && fsync(fd) == 0 &&
              link(temp.c_str(), record) == 0;
    int why = errno;
    unlink(temp.c_str());
    if (ok) return fd;
    close(fd);
    errno = why;
    return -1;
}

// Whether another run holds the record: it is committing now.
static bool recordHeld(const char* record)
{
    int fd = open(record, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

int resfile_commit_all(ResultsState* fms)
{
    enum Action { KEEP, RENAME, DELETE };
    int n = fms->nResFiles;
    std::vector<int> locks(n, -1);
    std::vector<Action> actions(n, KEEP);
    std::vector<bool> written(n, false);
    int failures = 0;
    for (int i = 0; i < n; i++) {
        ResFile* rf = &fms->resFiles[i];
        written[i] = rf->fp != nullptr;
        int err = prepare(rf, &locks[i]);
        if (err) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Could not complete results file %s: %s", rf->path, strerror(err));
            failures++;
            continue;
        }
        struct stat st;
        if (written[i])
            actions[i] = RENAME;
        else if (lstat(rf->path, &st) == 0) {
            // Known before any name changes: a file the run is about to replace may vouch for it.
            actions[i] = resfile_recognised(fms, rf->path) ? DELETE : KEEP;
            if (actions[i] == KEEP) logKept(fms, rf->path);
        }
    }

    // The record of the commit, durable before the first name changes.
    std::string recordName = commitPath(fms);
    const char* record = recordName.c_str();
    std::string text;
    for (int i = 0; i < n; i++) {
        const ResFile* rf = &fms->resFiles[i];
        if (actions[i] == KEEP) continue;
        text += actions[i] == RENAME ? 'R' : 'D';
        if (actions[i] == RENAME) text.append(nameInFolder(rf->temp), strlen(nameInFolder(rf->temp)) + 1);
        text.append(nameInFolder(rf->path), strlen(nameInFolder(rf->path)) + 1);
    }
    int rfd = -1;
    if (!failures && !text.empty()) {
        std::string folder = projectFolder(fms);
        rfd = publishRecord(folder, record, text);
        int why = errno;
        bool held = rfd < 0 && why == EEXIST && recordHeld(record);
        if (rfd < 0 && why == EEXIST && !held) {
            // The record of an earlier commit cut short while this run ran: complete it first.
            resfile_recover(fms);
            rfd = publishRecord(folder, record, text);
            why = errno;
            held = rfd < 0 && why == EEXIST && recordHeld(record);
        }
        if (rfd < 0) {
            // Never wait for another run: this one gives up and keeps the earlier results.
            errorf(fms, ERROR, __FILE__, __LINE__, "Could not write %s: %s", record,
                   held ? "held by another run of the project" : strerror(why));
            failures++;
        }
    }
    if (failures) {
        // Nothing has changed names yet: the earlier results stay whole.
        for (int i = 0; i < n; i++) {
            if (written[i]) unlink(fms->resFiles[i].temp);
            if (locks[i] >= 0) close(locks[i]);
        }
        fms->nResFiles = 0;
        return failures;
    }
    if (rfd >= 0) syncFolderOf(record);

    for (int i = 0; i < n; i++) {
        ResFile* rf = &fms->resFiles[i];
        if (actions[i] == RENAME && rename(rf->temp, rf->path) != 0) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Could not complete results file %s: %s", rf->path, strerror(errno));
            failures++;
        } else if (actions[i] == DELETE) {
            if (unlink(rf->path) == 0)
                logDeleted(fms, rf->path);
            else if (errno != ENOENT) {
                errorf(fms, ERROR, __FILE__, __LINE__, "Could not delete results file %s: %s", rf->path,
                       strerror(errno));
                failures++;
            }
        }
        if (locks[i] >= 0) close(locks[i]);
    }
    if (rfd >= 0) {
        syncFolderOf(record);
        unlink(record);
        close(rfd);
    }
    fms->nResFiles = 0;
    return failures;
}

void resfile_recover(ResultsState* fms)
{
    std::string recordName = commitPath(fms);
    const char* record = recordName.c_str();
    int fd = open(record, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    // A run that is committing right now holds the record; one that finished has removed it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0 ||
        st.st_size > 2 * RESFILE_MAX * RESFILE_PATH + RESFILE_MAX) {
        close(fd);
        return;
    }
    std::string text((size_t)st.st_size, '\0');
    bool whole = read(fd, text.data(), text.size()) == (ssize_t)text.size();
    // Only the project's own results names, in its folder, are acted on: a record that names
    // anything else is not one this engine wrote.
    std::string folder = projectFolder(fms);
    int renamed = 0, deleted = 0;
    size_t at = 0;
    auto nextName = [&](std::string& name) {
        size_t end = text.find('\0', at);
        if (end == std::string::npos) return false;
        name = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    while (whole && at < text.size()) {
        char kind = text[at++];
        std::string first, final;
        if ((kind != 'R' && kind != 'D') || !nextName(first) || (kind == 'R' && !nextName(final))) {
            LOG(fms, "Ignored the rest of %s: not a record of results files\n", record);
            break;
        }
        if (kind == 'D') {
            if (!resfile_owned(fms, first.c_str())) {
                LOG(fms, "Ignored a deletion of %s in %s: not a results file of this project\n", first.c_str(), record);
                continue;
            }
            std::string path = folder + first;
            if (lstat(path.c_str(), &st) != 0) continue;  // deleted before the commit was cut short
            if (!resfile_recognised(fms, path.c_str())) {
                logKept(fms, path.c_str());
            } else if (unlink(path.c_str()) == 0) {
                logDeleted(fms, path.c_str());
                deleted++;
            }
            continue;
        }
        if (!resfile_owned(fms, final.c_str()) || first != final + TEMP_SUFFIX) {
            LOG(fms, "Ignored a rename of %s to %s in %s: not a results file of this project\n", first.c_str(),
                final.c_str(), record);
            continue;
        }
        std::string temp = folder + first, path = folder + final;
        int tfd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (tfd < 0) continue;  // renamed before the commit was cut short
        if (fstat(tfd, &st) == 0 && S_ISREG(st.st_mode) && flock(tfd, LOCK_EX | LOCK_NB) == 0 &&
            rename(temp.c_str(), path.c_str()) == 0)
            renamed++;
        close(tfd);
    }
    syncFolderOf(record);
    unlink(record);
    close(fd);
    if (renamed + deleted > 0)
        LOG(fms, "Completed the results of an earlier run cut short while committing: %d renamed, %d deleted\n",
            renamed, deleted);
}

void resfile_abandon_all(ResultsState* fms)
{
    for (int i = 0; i < fms->nResFiles; i++) {
        ResFile* rf = &fms->resFiles[i];
        if (!rf->fp) continue;
        unlink(rf->temp);
        closeStream(rf);
    }
    fms->nResFiles = 0;
}

void resfile_unlink_temps(ResultsState* fms)
{
    for (int i = 0; i < fms->nResFiles; i++)
        if (fms->resFiles[i].fp) unlink(fms->resFiles[i].temp);
}
