// A library that exists at build time only: the module that needs it cannot be loaded.
extern "C" __attribute__((visibility("default"))) int AbsentValue() {
    return 42;
}
