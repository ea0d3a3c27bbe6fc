// rivarad-import-bench: the cost of --import against the size of the export. Exports of the
// sizes given in MB (default 5 and 40) are made in the UTF-16 form the registry editor writes:
// keys of other programs with text, dword and continued hex(2) values, and among them the
// tool's profile keys. Each size is imported in a process of its own into an empty registry
// file; the figures are its wall time, its throughput and its peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "registry_import.h"
#include "test_files.h"
#include "unicode_text.h"

namespace rivarad {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// "hex(2):" data of a text as the editor writes it: UTF-16LE bytes, 25 a line, continued.
std::string HexText(const std::string& text) {
    const std::string bytes = Utf8ToUtf16Le(text) + std::string(2, '\0');
    std::string out = "hex(2):";
    char byte[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(bytes[i]));
        out += byte;
        if (i + 1 < bytes.size()) {
            out += ',';
            if (i % 25 == 24) {
                out += "\\\n  ";
            }
        }
    }
    return out + "\n";
}

// An export of about megabytes MB (UTF-16: two bytes a character).
std::string MakeExport(double megabytes) {
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    const std::size_t target = static_cast<std::size_t>(megabytes * 1e6 / 2);
    for (int block = 0; text.size() < target; ++block) {
        if (block % 10 == 0) {
            text += "[HKEY_CURRENT_USER\\Software\\Rudev\\Rivarad\\Settings\\list_" +
                    std::to_string(block / 10) + "]\n";
            text +=
                "\"startcol\"=\"A\"\n\"fincol\"=\"H\"\n\"startrow\"=dword:00000001\n"
                "\"finrow\"=dword:00000064\n\"tabstart\"=dword:00000003\n"
                "\"colswidth\"=\"10,8,8,8,8,8,8,12\"\n\"horlines\"=\"3,10\"\n"
                "\"horspaces\"=\"\"\n\"commas\"=\"0,2,2,2,2,2,2,2\"\n\n";
            continue;
        }
        text += "[HKEY_CURRENT_USER\\Software\\Vendor\\Program\\Recent\\Item" +
                std::to_string(block) + "]\n";
        text += "\"Name\"=\"Документ " + std::to_string(block) + "\"\n";
        text += "\"Count\"=dword:" + std::to_string(10000000 + block) + "\n";
        text += "\"Path\"=" + HexText("%USERPROFILE%\\Документы\\Отчёт " + std::to_string(block));
        text += "\n";
    }
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    text = std::move(crlf);
    return "\xFF\xFE" + Utf8ToUtf16Le(text);
}

struct Figures {
    double megabytes = 0;
    double seconds = 0;
    long peakKiB = 0;
    int profiles = 0;
};

// The import of one export in a child process, so that its peak memory is its own.
Figures ImportInChild(const fs::path& exportFile, const fs::path& registry) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        Figures f;
        f.megabytes = static_cast<double>(fs::file_size(exportFile)) / 1e6;
        const auto start = Clock::now();
        f.profiles = ImportRegistryExport(exportFile.string(), registry.string());
        f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        f.peakKiB = usage.ru_maxrss;
        const bool written = write(pipeFds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
        _exit(written ? 0 : 1);
    }
    close(pipeFds[1]);
    Figures f;
    const bool read = ::read(pipeFds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the import of " + exportFile.string() + " failed");
    }
    return f;
}

int Bench(int argc, char* argv[]) {
    std::vector<double> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::stod(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {5, 40};
    }
    testing::TempDir dir("rivarad-import-bench-");
    std::vector<Figures> figures;
    for (double size : sizes) {
        const fs::path exportFile = dir / ("export-" + std::to_string(figures.size()) + ".reg");
        WriteAll(exportFile, MakeExport(size));
        const Figures f = ImportInChild(
            exportFile, dir / ("registry-" + std::to_string(figures.size()) + ".reg"));
        std::printf("import of %6.1f MB: %7.2f s, %6.1f MB/s, peak %6.1f MB, %d profiles\n",
                    f.megabytes, f.seconds, f.megabytes / f.seconds,
                    static_cast<double>(f.peakKiB) / 1024, f.profiles);
        figures.push_back(f);
    }
    if (figures.size() >= 2) {
        const Figures& small = figures.front();
        const Figures& large = figures.back();
        const double sizeRatio = large.megabytes / small.megabytes;
        const double timeRatio = large.seconds / small.seconds;
        // Linear: the time grows as the size does, with room for the noise of a short run.
        std::printf(
            "size x%.1f, time x%.1f: %s\n", sizeRatio, timeRatio,
            timeRatio <= 1.5 * sizeRatio ? "linear (goal met)" : "NOT linear (goal missed)");
    }
    return 0;
}

}  // namespace
}  // namespace rivarad

int main(int argc, char* argv[]) {
    try {
        return rivarad::Bench(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "rivarad-import-bench: " << e.what() << '\n';
        return 1;
    }
}
