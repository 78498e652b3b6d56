// opac-sandbox: the fake backend as a program, for running the client by hand.
#include "sandbox.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <pthread.h>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: opac-sandbox [--host HOST] [--port PORT] [--data DIR] [--https]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    opac::sandbox::Sandbox::Options options;
    options.port = 8787;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--host" && hasValue) {
            options.host = argv[++i];
        } else if (arg == "--port" && hasValue) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535)
                return usage();
            options.port = static_cast<int>(port);
        } else if (arg == "--data" && hasValue) {
            options.dataDir = argv[++i];
        } else if (arg == "--https") {
            options.https = true;
        } else {
            return usage();
        }
    }

    // Block the stop signals before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A shell starts background jobs with SIGINT ignored, and ignored signals never reach sigwait.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    try {
        opac::sandbox::Sandbox sandbox(options);
        if (!sandbox.start()) {
            std::cerr << "opac-sandbox: cannot listen on " << options.host << ":" << options.port << "\n";
            return 1;
        }
        std::cout << "opac-sandbox listening on " << sandbox.baseUrl() << std::endl;
        // The certificate authority goes to stderr: stdout carries the one line that scripts wait for.
        if (options.https)
            std::cerr << sandbox.caCertificatePem() << std::flush;
        int received = 0;
        sigwait(&stopSignals, &received);
        sandbox.stop();
    } catch (const std::exception& error) {
        std::cerr << "opac-sandbox: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
