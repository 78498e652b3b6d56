// Entry of the vellora_opac program.
#include "host_startup.h"

#if defined(_WIN32)
#include "win32/win32_host_platform.h"
#else
#include "linux_host_platform.h"
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
    opac::host::Win32HostPlatform platform;
#else
    // Read before QApplication takes its own options out of argv.
    opac::host::LinuxHostPlatform platform(argc, argv);
#endif
    return opac::host::hostMain(platform, argc, argv);
}
