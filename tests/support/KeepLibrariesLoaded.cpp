// Under AddressSanitizer, libraries opened at run time (the GL driver and the audio backends SDL
// loads) stay mapped until the process exits. Once unloaded, the memory their globals still
// held would be reported as leaked, with stacks into a module that is no longer there; mapped,
// it is reachable and a leak report names real code.
#if defined(__SANITIZE_ADDRESS__)
#define RS_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RS_TEST_ASAN 1
#endif
#endif

#ifdef RS_TEST_ASAN
extern "C" int dlclose(void*) { return 0; }
#endif
