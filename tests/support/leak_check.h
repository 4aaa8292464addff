/* Leaves what is allocated in a scope out of the leak check, for a leak of
 * a library whose frames have no names that a suppression could match. Each
 * use says which library leaks and how that was shown without our code. */
#ifndef HINTOR_TEST_LEAK_CHECK_H
#define HINTOR_TEST_LEAK_CHECK_H

#if defined(__SANITIZE_ADDRESS__)
#define HINTOR_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HINTOR_TEST_LSAN 1
#endif
#endif

#ifdef HINTOR_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

class TestLeakCheckPause {
public:
#ifdef HINTOR_TEST_LSAN
  TestLeakCheckPause() {
    __lsan_disable();
  }
  ~TestLeakCheckPause() {
    __lsan_enable();
  }
#else
  TestLeakCheckPause() {}
  ~TestLeakCheckPause() {}
#endif
  TestLeakCheckPause(const TestLeakCheckPause &) = delete;
  TestLeakCheckPause &operator=(const TestLeakCheckPause &) = delete;
};

#endif
