#pragma once
// PELLISAR_VECTOR_CLONES before a hot sample loop's definition builds it twice, for
// plain x86-64 and for AVX2, and picks the one the processor runs when the program
// loads. The arithmetic is the same IEEE arithmetic in both (AVX2 carries no fused
// multiply-add), so results do not depend on the machine. Left out where the
// loader's resolver cannot be relied on: other compilers and architectures, and
// sanitizer builds (the resolver runs before the sanitizer's runtime is up).

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define PELLISAR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PELLISAR_VECTOR_CLONES
#endif
