// Saves a growing document into the data folder given as argument, forever.
#include <string>

#include "store/data_file.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    orvane::store::DataDirResolver resolver = [&]() -> orvane::Result<std::filesystem::path> { return dir; };
    orvane::AppData data = orvane::store::default_app_data();
    for (unsigned i = 0;; ++i) {
        data.launcher.status = "save " + std::to_string(i) + std::string(i % 5000, 'x');
        if (!orvane::store::save_app_data(resolver, data)) return 1;
    }
}
