// The leaks of fontconfig the sanitizer builds already pass over (cmake/lsan-suppressions.txt):
// it keeps parts of the configuration it parses at its first use. A fuzzing process is started
// without those options, so the target names them itself; LeakSanitizer asks for this hook.
#pragma once

extern "C" __attribute__((used)) const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
