// The launcher's process entry: hands the GTK backend, the embedded front
// end and the embedded window icon to the application shell, which never
// returns.
#include "app/assets.hpp"
#include "app/run.hpp"
#include "host/gtk_backend.hpp"
#include "host/window_icon.hpp"

int main() {
    orvane::app::run(orvane::host::make_gtk_backend(), orvane::app::embedded_assets(),
                     orvane::host::default_window_icon());
}
