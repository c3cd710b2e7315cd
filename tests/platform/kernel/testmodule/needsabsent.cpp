// A module whose dependent library is not there when it is loaded.
extern "C" int AbsentValue();

extern "C" __attribute__((visibility("default"))) int UsesAbsent() {
    return AbsentValue();
}
