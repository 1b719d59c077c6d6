// Saves a growing document into the data folder given as argument, forever;
// writes one byte to its standard output when the first save is done.
// The profile carries a large avatar, as a picture chosen by the user does,
// so that a kill often lands while the file is being written.
#include <string>

#include <unistd.h>

#include "store/data_file.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    orvane::store::DataDirResolver resolver = [&]() -> orvane::Result<std::filesystem::path> { return dir; };
    orvane::AppData data = orvane::store::default_app_data();
    data.profiles.front().avatar_path = "data:image/png;base64," + std::string(512 * 1024, 'A');
    for (unsigned i = 0;; ++i) {
        data.launcher.status = "save " + std::to_string(i) + std::string(i % 5000, 'x');
        if (!orvane::store::save_app_data(resolver, data)) return 1;
        if (i == 0 && ::write(STDOUT_FILENO, "s", 1) != 1) return 1;  // the first save is done
    }
}
