/* A small Windows program that stands in for the game in tests and benches.
 *
 * It is told what to do by game.cfg beside it, since the launcher starts it
 * without arguments; each line is a key and a number:
 *   exit N    exit with code N (default 0)
 *   sleep MS  stay up this many milliseconds before exiting (default 0)
 *   child MS  first start a copy of itself with CreateProcess, given the one
 *             argument "child", which stays up MS milliseconds
 *
 * It writes marker.txt beside it:
 *   start=T   the system time (100 ns units since 1601) at its first step
 *   args=N    how many arguments it was given, then one "arg=" line each
 *   cwd=D     its working folder
 *   user=U    what username.txt beside it holds ("(none)" without the file)
 * A child writes child.txt beside it ("running") once it is up.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char folder[MAX_PATH];

static FILE* open_beside(const char* name, const char* mode) {
    char path[MAX_PATH * 2];
    snprintf(path, sizeof path, "%s\\%s", folder, name);
    return fopen(path, mode);
}

int main(int argc, char** argv) {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const unsigned long long start = ((unsigned long long)now.dwHighDateTime << 32) | now.dwLowDateTime;

    GetModuleFileNameA(NULL, folder, sizeof folder);
    char* slash = strrchr(folder, '\\');
    if (slash != NULL) *slash = '\0';

    if (argc == 3 && strcmp(argv[1], "child") == 0) {
        FILE* out = open_beside("child.txt", "wb");
        if (out != NULL) {
            fputs("running", out);
            fclose(out);
        }
        Sleep((DWORD)strtoul(argv[2], NULL, 10));
        return 0;
    }

    long long exit_code = 0, sleep_ms = 0, child_ms = -1;
    FILE* cfg = open_beside("game.cfg", "rb");
    if (cfg != NULL) {
        char key[32];
        long long value;
        while (fscanf(cfg, "%31s %lld", key, &value) == 2) {
            if (strcmp(key, "exit") == 0) exit_code = value;
            else if (strcmp(key, "sleep") == 0) sleep_ms = value;
            else if (strcmp(key, "child") == 0) child_ms = value;
        }
        fclose(cfg);
    }

    char user[256] = "(none)";
    FILE* name = open_beside("username.txt", "rb");
    if (name != NULL) {
        const size_t n = fread(user, 1, sizeof user - 1, name);
        user[n] = '\0';
        fclose(name);
    }
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);

    FILE* marker = open_beside("marker.txt", "wb");
    if (marker != NULL) {
        fprintf(marker, "start=%llu\nargs=%d\n", start, argc - 1);
        for (int i = 1; i < argc; ++i) fprintf(marker, "arg=%s\n", argv[i]);
        fprintf(marker, "cwd=%s\nuser=%s\n", cwd, user);
        fclose(marker);
    }

    if (child_ms >= 0) {
        char self[MAX_PATH], line[MAX_PATH + 64];
        GetModuleFileNameA(NULL, self, sizeof self);
        snprintf(line, sizeof line, "\"%s\" child %lld", self, child_ms);
        STARTUPINFOA si;
        PROCESS_INFORMATION pi;
        memset(&si, 0, sizeof si);
        si.cb = sizeof si;
        if (CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    }
    if (sleep_ms > 0) Sleep((DWORD)sleep_ms);
    return (int)exit_code;
}
