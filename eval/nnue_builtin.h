// The net file built into the program: the bytes of eval/nets/default.vnn,
// written into a source file by the build (eval/nets/embed_net.cmake).
#pragma once

#include <cstddef>

extern const unsigned char builtin_net_bytes[];
extern const size_t builtin_net_size;
