// Process entry point: one App, its run() result is the exit code. No arguments are read.
#include "app/App.h"

int main() {
    kesto::app::AppConfig config;
    config.width = 1280;
    config.height = 720;
    config.title = "Quorvane";
    kesto::app::App app(config);
    return app.run();
}
