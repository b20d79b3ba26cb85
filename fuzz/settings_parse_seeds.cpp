// Starting inputs for settings_parse: a typical file and the grammar's corner cases.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* seeds[] = {
        "# Quorvane settings\nui_scale = 1.25\nexport_dir = D:/renders\n",
        "ui_scale=3\n  export_dir =  /a b  \n #x = 1\n",
        "ui_scale = 0.25\nui_scale = nan\nui_scale = 1e30\n=\n==\n",
    };
    int i = 0;
    for (const char* s : seeds) std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(i++)) << s;
    return 0;
}
