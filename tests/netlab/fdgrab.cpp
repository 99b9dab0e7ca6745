// Tries to take another process's open files as a process of the same user can when that
// process is dumpable: pidfd_getfd(2) on each of its first 64 descriptors, and its folder
// /proc/PID/fd. Usage: fdgrab PID. Prints "nothing" when all of that was refused, else one
// line per way in that worked ("pidfd_getfd 3 socket", "/proc/PID/fd").
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const int pid = std::atoi(argv[1]);
    bool got = false;
    const long pidfd = syscall(SYS_pidfd_open, pid, 0);
    if (pidfd < 0) {
        std::perror("pidfd_open");
        return 2;
    }
    for (int fd = 0; fd < 64; ++fd) {
        const long taken = syscall(SYS_pidfd_getfd, int(pidfd), fd, 0);
        if (taken < 0)
            continue; // EPERM for a process that is not dumpable, EBADF for no such file
        struct stat st {};
        fstat(int(taken), &st);
        std::printf("pidfd_getfd %d %s\n", fd, S_ISSOCK(st.st_mode) ? "socket" : "file");
        close(int(taken));
        got = true;
    }
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR *d = opendir(folder.c_str())) {
        int entries = 0;
        while (dirent *e = readdir(d))
            entries += e->d_name[0] != '.';
        closedir(d);
        std::printf("%s %d\n", folder.c_str(), entries);
        got = true;
    }
    for (int fd = 0; fd < 8; ++fd) {
        const std::string link = folder + "/" + std::to_string(fd);
        const int opened = open(link.c_str(), O_RDONLY | O_NONBLOCK);
        if (opened >= 0) {
            std::printf("%s opened\n", link.c_str());
            close(opened);
            got = true;
        }
    }
    if (!got)
        std::printf("nothing\n");
    return 0;
}
