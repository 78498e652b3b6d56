#pragma once

#include <csignal>
#include <sys/resource.h>

// A disk that fills up, for this process only and without root: files cannot grow past `bytes`
// while it lives. A write that would cross the bound writes what fits and the next one fails with
// the system's own error (EFBIG, "File too large"), as on a full disk a write stops at its last free
// block and the next fails with ENOSPC. The signal the kernel sends with it is ignored meanwhile.
namespace opac::test {

class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &_saved);
        rlimit bound = _saved;
        bound.rlim_cur = bytes;
        _active = setrlimit(RLIMIT_FSIZE, &bound) == 0;
    }
    ~FullDisk() { free(); }
    // Space again: files may grow as before.
    void free() {
        if (_active)
            setrlimit(RLIMIT_FSIZE, &_saved);
        _active = false;
        if (_signal != SIG_ERR) {
            std::signal(SIGXFSZ, _signal);
            _signal = SIG_ERR;
        }
    }
    bool active() const { return _active; }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit _saved{};
    void (*_signal)(int) = SIG_ERR;
    bool _active = false;
};

} // namespace opac::test
