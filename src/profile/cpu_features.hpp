// Which instruction sets the kernels may use. One answer for the whole
// program: the alignment kernel and the window filter both ask here.
#pragma once

// 1 where the build carries AVX2 code beside the plain code (functions
// compiled with target("avx2"), chosen at run time), and SSE2 intrinsics
// where every x86-64 has them. 0 on other processors and in a build with
// VORNE_PORTABLE (the CMake option of that name): plain C++ only, no x86
// intrinsics, no target attributes.
#if defined(__x86_64__) && !defined(VORNE_PORTABLE)
#define VORNE_X86_PATHS 1
#else
#define VORNE_X86_PATHS 0
#endif

namespace vorne {

// Whether the AVX2 code may run: the build has it and this CPU and its
// operating system run AVX2 instructions. Asked of the CPU once.
bool cpuRunsAvx2();

}  // namespace vorne
