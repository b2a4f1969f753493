// Runs a program with variables added to its environment, as a Windows shell's
// "set" does, for names that cannot come in from outside: Wine passes on no
// variable named like "TALPO.OUT" or "-3".
//
//   with_environment NAME=VALUE... -- PROGRAM
//
// The program gets this program's standard handles; the exit status is its own.
#include <windows.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        // A name may begin with '='; the value starts after the next one.
        const char* equals = std::strchr(argv[i] + 1, '=');
        if (equals == nullptr) return 125;
        const std::string name(argv[i], static_cast<std::size_t>(equals - argv[i]));
        if (!SetEnvironmentVariableA(name.c_str(), equals + 1)) return 125;
    }
    if (i + 2 != argc) return 125;
    std::string command = std::string("\"") + argv[i + 1] + "\"";

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 126;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
