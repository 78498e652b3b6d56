// Forced first into every file that clang builds: libstdc++ 12's std::stable_sort calls its own
// std::get_temporary_buffer, which it marks deprecated, and clang reports the library's call as
// ours. Reading the header once with the deprecation off quiets only the library's own line
// (libstdc++ 13 does the same inside the header); a use in our code is still reported.
#pragma once
#include <version>
#if defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE < 13
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
#include <bits/stl_tempbuf.h>
#pragma clang diagnostic pop
#endif
