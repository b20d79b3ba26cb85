// quorvane-batch entry point: the arguments go to runBatchTool, whose result is the exit code.
#include <string>
#include <vector>

#include "batch/BatchTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return kesto::batch::runBatchTool(args, stdout, stderr);
}
