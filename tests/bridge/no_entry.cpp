// A libaweman.so that is not a manager: it has no AWEManager entry.
extern "C" __attribute__((visibility("default"))) int NotTheManager(void) { return 0; }
