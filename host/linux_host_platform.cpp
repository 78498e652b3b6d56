#include "linux_host_platform.h"

#include "utf8_conversion.h"

namespace opac::host {

std::vector<std::string> entryArgumentsFromArgv(int argc, char** argv) {
    std::vector<std::string> result;
    if (argc <= 1 || !argv)
        return result;
    for (int i = 1; i < argc; ++i) {
        // Linux hands the program bytes; they go through the same strict UTF-16 conversion as the
        // Windows command line, so both accept exactly the same texts.
        const auto wide = argv[i] ? utf16FromUtf8(argv[i]) : std::nullopt;
        result.push_back(wide ? toUtf8(*wide) : std::string());
    }
    return result;
}

LinuxHostPlatform::LinuxHostPlatform(int argc, char** argv)
    : _rawArguments(entryArgumentsFromArgv(argc, argv)) {}

std::vector<std::string> LinuxHostPlatform::commandLineArguments() {
    return _rawArguments;
}

} // namespace opac::host
