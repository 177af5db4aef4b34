// Runs a fuzz target over saved inputs without libFuzzer, so that the test
// suite can replay the seed corpora and the inputs that once failed.
//
//   fuzz_<target> [--timeout=SECONDS] PATH...
//
// A PATH is a file, a folder (every file below it, in name order) or
// @LIST, a file naming one path per line (missing ones are skipped: the seed
// lists name files of ../shared that a checkout may not have). An input that
// runs longer than the timeout (default 30 s) fails the replay as a hang.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace fs = std::filesystem;

namespace {
const char *gCurrent = "";

void onAlarm(int)
{
    const char head[] = "replay: input runs too long (hang): ";
    (void)!::write(2, head, sizeof head - 1);
    (void)!::write(2, gCurrent, std::strlen(gCurrent));
    (void)!::write(2, "\n", 1);
    std::_Exit(70);
}

void collect(const std::string &arg, std::vector<std::string> &out)
{
    if (!arg.empty() && arg[0] == '@') {
        std::ifstream list(arg.substr(1));
        for (std::string line; std::getline(list, line);) {
            if (!line.empty() && fs::exists(line))
                collect(line, out);
        }
        return;
    }
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
        std::vector<std::string> found;
        for (const auto &e : fs::recursive_directory_iterator(arg, ec)) {
            if (e.is_regular_file(ec))
                found.push_back(e.path().string());
        }
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(arg, ec)) {
        out.push_back(arg);
    } else {
        std::fprintf(stderr, "replay: no such input: %s\n", arg.c_str());
        std::exit(2);
    }
}
}  // namespace

int main(int argc, char **argv)
{
    unsigned timeout = 30;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--timeout=", 0) == 0)
            timeout = unsigned(std::strtoul(arg.c_str() + 10, nullptr, 10));
        else
            collect(arg, inputs);
    }
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::signal(SIGALRM, onAlarm);
    for (const std::string &path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        gCurrent = path.c_str();
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        ::alarm(timeout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        ::alarm(0);
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    if (inputs.empty())
        std::printf("replay: NOTHING TO REPLAY (no seeds or saved inputs found)\n");
    return 0;
}
