// Runs a program with its standard input on a pipe made by Windows itself,
// holding what this program read from its own standard input; the write end
// is closed before the program starts, so its last read fails with a broken
// pipe, as on Windows when the writer has gone.
//
//   through_windows_pipe PROGRAM
//
// Standard output and error are this program's; the exit status is its own.
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 125;
    std::string input;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0)
        input.append(buffer, n);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    // Room for all of it, so that the write does not wait for a reader.
    if (!CreatePipe(&read_end, &write_end, &inheritable, static_cast<DWORD>(input.size() + 4096))) return 126;
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    if (!input.empty() && (!WriteFile(write_end, input.data(), static_cast<DWORD>(input.size()), &n, nullptr) ||
                           n != input.size()))
        return 126;
    CloseHandle(write_end);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = read_end;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command = std::string("\"") + argv[1] + "\"";
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return 126;
    CloseHandle(read_end);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
