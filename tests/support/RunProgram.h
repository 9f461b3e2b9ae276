#pragma once
// Runs a program of the build to its end, with no shell between: the
// arguments reach it exactly as given.
//   std::string out;
//   int code = tmtest::runProgram(TM_BINARY_DIR "/bin/tidemarrow-sim", {"--help"}, out);
//   tmtest::ProgramRun r = tmtest::runProgram(path, tmtest::words("--spins 10 --seed 9"));
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace tmtest {

// Runs a program to its end with the arguments as given (no shell between);
// its stdout and stderr go to out. Returns its exit status, -1 when it did
// not exit normally or could not start.
inline int runProgram(const std::string& program, const std::vector<std::string>& args, std::string& out) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ProgramRun {
    int code = -1;
    std::string out;   // stdout and stderr
};

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args) {
    ProgramRun r;
    r.code = runProgram(program, args, r.out);
    return r;
}

// An argument line split at spaces (test lines carry no quoting).
inline std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

} // namespace tmtest
