// A module that imports a function that no library provides.
extern "C" int R42NoSuchImport();

extern "C" __attribute__((visibility("default"))) int UsesMissingImport() {
    return R42NoSuchImport();
}
