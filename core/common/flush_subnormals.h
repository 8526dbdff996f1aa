#pragma once
// Subnormal numbers read and written as zero for the life of a scope, on this thread.
// A recursive envelope that decays through a long silence reaches subnormal values,
// where arithmetic is many times slower; values that small lie far below every floor
// the kernels apply, so their results do not change. Whether a value is flushed
// depends on the value alone, so a run in chunks still equals one run. On processors
// other than x86-64 it does nothing.

namespace pellisar {

class FlushSubnormals {
public:
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    FlushSubnormals() : _saved(__builtin_ia32_stmxcsr()) { __builtin_ia32_ldmxcsr(_saved | FLUSH_TO_ZERO | DENORMALS_ARE_ZERO); }
    ~FlushSubnormals() { __builtin_ia32_ldmxcsr(_saved); }
#else
    FlushSubnormals() = default;
#endif
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;

private:
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static constexpr unsigned FLUSH_TO_ZERO = 1u << 15;      // MXCSR.FZ
    static constexpr unsigned DENORMALS_ARE_ZERO = 1u << 6;  // MXCSR.DAZ
    unsigned _saved;
#endif
};

}  // namespace pellisar
