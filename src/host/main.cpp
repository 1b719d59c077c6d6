// The launcher's process entry: hands the GTK backend and the embedded
// front end to the application shell, which never returns.
#include "app/assets.hpp"
#include "app/run.hpp"
#include "host/gtk_backend.hpp"

int main() { orvane::app::run(orvane::host::make_gtk_backend(), orvane::app::embedded_assets()); }
