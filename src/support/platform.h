// The few operating-system services the engine needs, behind one small interface.
#ifndef FLOWMIR_SUPPORT_PLATFORM_H
#define FLOWMIR_SUPPORT_PLATFORM_H

#include <cstdio>

// Path of the loaded engine module (the shared object or the program it is linked into).
const char* platformModulePath(void);
// Last-write time of a file as the 24-character local-time text plus newline; "" when missing.
int platformFileTime(const char* path, char* out, int outLength);
// Open a file for writing, shared for reading but held against other writers; null when held.
FILE* platformOpenExclusive(const char* path);
// Opens path for writing, creating it, without ever writing through a link: a link, FIFO,
// socket or device at that name, or a file that has other names too (a hard link), is removed
// and a regular file created in its place (a folder stays and fails with EISDIR). The file is
// neither truncated nor locked. Returns the descriptor, or -1 with errno set.
int platformCreateFile(const char* path);
// Opens path for reading ("r" or "rb") only when it is a regular file, without ever blocking on
// a FIFO or a device; null with errno set otherwise (EISDIR for a folder, EINVAL for any other
// kind, described by platformOpenError).
FILE* platformOpenRegular(const char* path, const char* mode);
// "Not a regular file" for EINVAL from platformOpenRegular, else strerror(err).
const char* platformOpenError(int err);
// Processor time of the process, s.
double platformCpuSeconds(void);
// Keyboard: a waiting key without blocking, 0 when none or when standard input is no terminal.
int platformKeyNowait(void);
int platformStdinIsTerminal(void);
// Same file on disk (device and inode).
int platformSameFile(const char* a, const char* b);

#endif
